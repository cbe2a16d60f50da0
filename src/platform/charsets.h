// Character sets: the DOS set (code page 437) and the Windows set (code
// page 1252), and UTF-8 at the boundary to the host and the backends.
//
// The KEYBOARD conversions of win16.h (oem_conversions.h) are in the same
// library, which the build step links alone, so that it converts names
// exactly as the stub does. A character that has no twin in the other set
// gets its best fit: a hand-picked look-alike for line drawing, Greek
// letters and a few symbols, else the base letter of an accented letter,
// else '?'. Characters below 20h (NUL included) and the ASCII range stay as
// they are.
//
// A file whose names need more than the DOS set runs in UTF-8 mode (the
// settings block marks it): the DOS and the Windows set are then both
// UTF-8, every conversion here is the identity (names and texts pass as
// bytes, limits stay in bytes), and every string fits both sets. A classic
// file never leaves the classic mode, which is where the process starts.
#pragma once

#include <string>
#include <string_view>

enum class CharsetMode { Classic, Utf8 };

// The mode the conversions follow, for the whole process; the stub sets it
// once, as soon as it has read the settings block.
void SetCharsetMode(CharsetMode mode);
CharsetMode CurrentCharsetMode();
inline bool CharsetsAreUtf8() {
    return CurrentCharsetMode() == CharsetMode::Utf8;
}

// Each byte of the set as UTF-8. Lossless: every byte has a code point.
std::string AnsiToUtf8(std::string_view ansi);
std::string OemToUtf8(std::string_view oem);

// UTF-8 to the set, with the best fit for characters it lacks and '?' for
// those without one and for malformed UTF-8.
std::string Utf8ToAnsi(std::string_view utf8);
std::string Utf8ToOem(std::string_view utf8);

// Whether every character of a well-formed UTF-8 string has a twin in the
// set, so that Utf8ToOem / Utf8ToAnsi lose nothing.
bool Utf8FitsOem(std::string_view utf8);
bool Utf8FitsAnsi(std::string_view utf8);
