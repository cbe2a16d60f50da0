// UTF-16, as Windows' wide-character calls take it (wchar_t is 16 bits
// there), to and from UTF-8. Malformed input, in either form, comes out as
// U+FFFD, which no name or text of the program holds.
#pragma once

#include <string>
#include <string_view>

#include "formats/utf8.h"

// The loop has no increment because DecodeUtf8 moves at itself, by one byte on malformed input, so
// a cut-off E2 82 yields two U+FFFD.
inline std::wstring Utf16FromUtf8(std::string_view utf8) {
    std::wstring wide;
    for (size_t at = 0; at < utf8.size();) {
        char32_t code = DecodeUtf8(utf8, at);
        if (code == Utf8Malformed) {
            // This must come before the range test below, since Utf8Malformed is 0xFFFFFFFF and
            // would otherwise be split into a surrogate pair.
            code = 0xFFFD;
        }
        if (code >= 0x10000) {
            // U+1F600 leaves F600h here: its top ten bits, 3Dh, give D83D and its low ten, 200h,
            // give DE00.
            code -= 0x10000;
            wide += static_cast<wchar_t>(0xD800 + (code >> 10));
            wide += static_cast<wchar_t>(0xDC00 + (code & 0x3FF));
        } else {
            wide += static_cast<wchar_t>(code);
        }
    }
    return wide;
}

inline std::string Utf8FromUtf16(std::wstring_view wide) {
    std::string utf8;
    for (size_t at = 0; at < wide.size(); ++at) {
        // Only the low 16 bits count, even where wchar_t is wider.
        auto code = static_cast<char32_t>(static_cast<uint16_t>(wide[at]));
        if (code >= 0xD800 && code <= 0xDBFF && at + 1 < wide.size() &&
            static_cast<uint16_t>(wide[at + 1]) >= 0xDC00 && static_cast<uint16_t>(wide[at + 1]) <= 0xDFFF) {
            // The ++at consumes the low surrogate too, so the loop does not meet it again as a
            // lone one.
            code = 0x10000 + ((code - 0xD800) << 10) + (static_cast<uint16_t>(wide[++at]) - 0xDC00u);
        } else if (code >= 0xD800 && code <= 0xDFFF) {
            code = 0xFFFD;  // a lone surrogate
        }
        // No surrogate is left in code by now, so DecodeUtf8 accepts whatever is written; U+20AC
        // becomes E2 82 AC.
        if (code < 0x80) {
            utf8 += static_cast<char>(code);
        } else if (code < 0x800) {
            utf8 += static_cast<char>(0xC0 | (code >> 6));
            utf8 += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            utf8 += static_cast<char>(0xE0 | (code >> 12));
            utf8 += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            utf8 += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            utf8 += static_cast<char>(0xF0 | (code >> 18));
            utf8 += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
            utf8 += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            utf8 += static_cast<char>(0x80 | (code & 0x3F));
        }
    }
    return utf8;
}
