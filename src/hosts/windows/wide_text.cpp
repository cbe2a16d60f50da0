#include "hosts/windows/wide_text.h"

#include <windows.h>

#include "platform/charsets.h"

// Malformed input (a lone surrogate, bad UTF-8) comes out as U+FFFD, which
// no name or text of the program holds.
std::wstring WideFromUtf8(std::string_view utf8) {
    if (utf8.empty()) {
        return {};
    }
    const int length = static_cast<int>(utf8.size());
    const int needed = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), length, nullptr, 0);
    std::wstring wide(static_cast<size_t>(needed), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), length, wide.data(), needed);
    return wide;
}

std::string Utf8FromWide(std::wstring_view wide) {
    if (wide.empty()) {
        return {};
    }
    const int length = static_cast<int>(wide.size());
    const int needed = WideCharToMultiByte(CP_UTF8, 0, wide.data(), length, nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<size_t>(needed), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), length, utf8.data(), needed, nullptr, nullptr);
    return utf8;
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

bool WideFitsOem(std::wstring_view wide) {
    return Utf8FitsOem(Utf8FromWide(wide));
}
