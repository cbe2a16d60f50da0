// Text at the boundary to Windows' wide-character calls.
//
// Names and texts inside the program are in the DOS set (code page 437) or
// the Windows set (code page 1252); Windows' own calls take UTF-16. Every
// conversion goes through UTF-8 and the program's own tables, so that it is
// the same whatever code pages the system has: a DOS-set name becomes the
// same file name on every machine.
#pragma once

#include <string>
#include <string_view>

std::wstring WideFromUtf8(std::string_view utf8);
std::string Utf8FromWide(std::wstring_view wide);

// DOS set <-> UTF-16; characters the DOS set lacks get their best fit.
std::wstring WideFromOem(std::string_view oem);
std::string OemFromWide(std::wstring_view wide);

// Windows set <-> UTF-16, likewise.
std::wstring WideFromAnsi(std::string_view ansi);
std::string AnsiFromWide(std::wstring_view wide);

// Whether every character of the text has a twin in the DOS set; in both
// sets (so that the Windows set's form converts to the DOS set unchanged).
bool WideFitsOem(std::wstring_view wide);
bool WideFitsBothSets(std::wstring_view wide);
