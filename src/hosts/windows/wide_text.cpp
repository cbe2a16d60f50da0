#include "hosts/windows/wide_text.h"

#include "formats/utf16.h"
#include "platform/charsets.h"

std::wstring WideFromUtf8(std::string_view utf8) {
    return Utf16FromUtf8(utf8);
}

std::string Utf8FromWide(std::wstring_view wide) {
    return Utf8FromUtf16(wide);
}

std::wstring WideFromOem(std::string_view oem) {
    return WideFromUtf8(OemToUtf8(oem));
}

std::string OemFromWide(std::wstring_view wide) {
    return Utf8ToOem(Utf8FromWide(wide));
}

std::wstring WideFromAnsi(std::string_view ansi) {
    return WideFromUtf8(AnsiToUtf8(ansi));
}

std::string AnsiFromWide(std::wstring_view wide) {
    return Utf8ToAnsi(Utf8FromWide(wide));
}

// Asked before relying on OemFromWide, whose best fit may spell another name; on false, FillFound
// uses the 8.3 alias.
bool WideFitsOem(std::wstring_view wide) {
    return Utf8FitsOem(Utf8FromWide(wide));
}

bool WideFitsBothSets(std::wstring_view wide) {
    const std::string utf8 = Utf8FromWide(wide);
    return Utf8FitsAnsi(utf8) && Utf8FitsOem(utf8);
}
