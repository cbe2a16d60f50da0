// UTF-8, strictly: the one decoder of the program and its tools. A
// sequence is well formed only in its shortest form, never encodes a
// surrogate (D800h-DFFFh) and never goes above 10FFFFh; anything else is
// malformed, as the standard requires (an overlong form could smuggle a
// '/' or a NUL past a check made on the decoded text).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

constexpr char32_t Utf8Malformed = 0xFFFFFFFF;

// Decodes the sequence at text[at] and steps past it. A malformed one gives
// Utf8Malformed and steps past its first byte only, so that a reader can
// resume at the next byte. at must be below text.size().
inline char32_t DecodeUtf8(std::string_view text, size_t& at) {
    const auto lead = static_cast<uint8_t>(text[at++]);
    if (lead < 0x80) {
        return lead;
    }
    int extra;
    char32_t code;
    if ((lead & 0xE0) == 0xC0) {
        extra = 1;
        code = lead & 0x1Fu;
    } else if ((lead & 0xF0) == 0xE0) {
        extra = 2;
        code = lead & 0x0Fu;
    } else if ((lead & 0xF8) == 0xF0) {
        extra = 3;
        code = lead & 0x07u;
    } else {
        return Utf8Malformed;  // a continuation byte, or F8h and above
    }
    size_t next = at;
    for (int i = 0; i < extra; ++i, ++next) {
        if (next >= text.size() || (static_cast<uint8_t>(text[next]) & 0xC0) != 0x80) {
            return Utf8Malformed;
        }
        code = (code << 6) | (static_cast<uint8_t>(text[next]) & 0x3Fu);
    }
    static constexpr char32_t smallest[] = {0, 0x80, 0x800, 0x10000};
    if (code < smallest[extra] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
        return Utf8Malformed;
    }
    at = next;
    return code;
}

// Whether the whole of text is well-formed UTF-8.
inline bool IsWellFormedUtf8(std::string_view text) {
    for (size_t at = 0; at < text.size();) {
        if (DecodeUtf8(text, at) == Utf8Malformed) {
            return false;
        }
    }
    return true;
}

// Puts code point (at most FFFFh here: the two character sets need no more)
// as UTF-8 at at, and returns where the next one goes (one to three bytes
// on).
inline char* PutUtf8(char* at, uint16_t code) {
    if (code < 0x80) {
        *at++ = static_cast<char>(code);
    } else if (code < 0x800) {
        *at++ = static_cast<char>(0xC0 | (code >> 6));
        *at++ = static_cast<char>(0x80 | (code & 0x3F));
    } else {
        *at++ = static_cast<char>(0xE0 | (code >> 12));
        *at++ = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        *at++ = static_cast<char>(0x80 | (code & 0x3F));
    }
    return at;
}

// Appends code point as UTF-8.
inline void AppendUtf8(std::string& out, uint16_t code) {
    char bytes[3];
    out.append(bytes, static_cast<size_t>(PutUtf8(bytes, code) - bytes));
}
