// The character-set conversions over the generated tables.
#include "platform/charsets.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "formats/utf8.h"
#include "platform/charset_tables.h"
#include "platform/oem_conversions.h"

namespace {

CharsetMode mode = CharsetMode::Classic;

// The identity of UTF-8 mode: the bytes as they are (source and destination
// may be the same buffer, or overlap as memmove allows).
void CopyString(const char* source, char* destination) {
    std::memmove(destination, source, std::strlen(source) + 1);
}

void MapBytes(const uint8_t* table, const char* source, char* destination, size_t length) {
    for (size_t i = 0; i < length; ++i) {
        destination[i] = static_cast<char>(table[static_cast<uint8_t>(source[i])]);
    }
}

// Maps a NUL-terminated string; the NUL maps to itself, so one pass copies it.
void MapString(const uint8_t* table, const char* source, char* destination) {
    size_t i = 0;
    do {
        destination[i] = static_cast<char>(table[static_cast<uint8_t>(source[i])]);
    } while (source[i++] != '\0');
}

// Both sets are ASCII below 80h (charsets_test checks the tables), so a
// text without a byte above 7Fh is its own UTF-8. Otherwise every byte
// becomes at most three bytes of UTF-8: they are put into room made at
// once, which is then cut to what they took.
std::string SetToUtf8(const uint16_t* table, std::string_view text) {
    size_t ascii = 0;
    while (ascii < text.size() && static_cast<uint8_t>(text[ascii]) < 0x80) {
        ++ascii;
    }
    if (ascii == text.size()) {
        return std::string(text);
    }
    std::string out(3 * text.size(), '\0');
    char* const start = out.data();
    char* at = start;
    for (char c : text) {
        at = PutUtf8(at, table[static_cast<uint8_t>(c)]);
    }
    out.resize(static_cast<size_t>(at - start));
    return out;
}

// The fit entry of a code point above 7Fh, or nullptr when it fits neither set.
const UnicodeFit* FindFit(uint32_t codePoint) {
    const UnicodeFit* end = UnicodeFitTable + UnicodeFitCount;
    const UnicodeFit* hit = std::lower_bound(
        UnicodeFitTable, end, codePoint,
        [](const UnicodeFit& entry, uint32_t value) { return entry.codePoint < value; });
    return hit != end && hit->codePoint == codePoint ? hit : nullptr;
}

// Selects the byte of one set from a fit entry.
using FitField = uint8_t UnicodeFit::*;

std::string Utf8ToSet(std::string_view utf8, FitField field) {
    std::string out;
    out.reserve(utf8.size());
    size_t pos = 0;
    while (pos < utf8.size()) {
        const uint32_t codePoint = DecodeUtf8(utf8, pos);
        if (codePoint < 0x80) {
            out += static_cast<char>(codePoint);
        } else {
            const UnicodeFit* fit = codePoint == Utf8Malformed ? nullptr : FindFit(codePoint);
            out += fit ? static_cast<char>(fit->*field) : '?';
        }
    }
    return out;
}

bool Utf8FitsSet(std::string_view utf8, FitField field, const uint16_t* toUnicode) {
    size_t pos = 0;
    while (pos < utf8.size()) {
        const uint32_t codePoint = DecodeUtf8(utf8, pos);
        if (codePoint < 0x80) {
            continue;
        }
        const UnicodeFit* fit = codePoint == Utf8Malformed ? nullptr : FindFit(codePoint);
        if (!fit || toUnicode[fit->*field] != codePoint) {
            return false;
        }
    }
    return true;
}

}  // namespace

void SetCharsetMode(CharsetMode newMode) {
    mode = newMode;
}

CharsetMode CurrentCharsetMode() {
    return mode;
}

void AnsiToOem(const char* source, char* destination) {
    if (mode == CharsetMode::Utf8) {
        CopyString(source, destination);
        return;
    }
    MapString(AnsiToOemTable, source, destination);
}

void OemToAnsi(const char* source, char* destination) {
    if (mode == CharsetMode::Utf8) {
        CopyString(source, destination);
        return;
    }
    MapString(OemToAnsiTable, source, destination);
}

void OemToAnsiBuff(const char* source, char* destination, uint16_t length) {
    if (mode == CharsetMode::Utf8) {
        std::memmove(destination, source, length);
        return;
    }
    MapBytes(OemToAnsiTable, source, destination, length);
}

void AnsiToOemBuff(const char* source, char* destination, uint16_t length) {
    if (mode == CharsetMode::Utf8) {
        std::memmove(destination, source, length);
        return;
    }
    MapBytes(AnsiToOemTable, source, destination, length);
}

std::string AnsiToUtf8(std::string_view ansi) {
    return mode == CharsetMode::Utf8 ? std::string(ansi) : SetToUtf8(AnsiToUnicodeTable, ansi);
}

std::string OemToUtf8(std::string_view oem) {
    return mode == CharsetMode::Utf8 ? std::string(oem) : SetToUtf8(OemToUnicodeTable, oem);
}

std::string Utf8ToAnsi(std::string_view utf8) {
    return mode == CharsetMode::Utf8 ? std::string(utf8) : Utf8ToSet(utf8, &UnicodeFit::ansi);
}

std::string Utf8ToOem(std::string_view utf8) {
    return mode == CharsetMode::Utf8 ? std::string(utf8) : Utf8ToSet(utf8, &UnicodeFit::oem);
}

bool Utf8FitsOem(std::string_view utf8) {
    return mode == CharsetMode::Utf8 || Utf8FitsSet(utf8, &UnicodeFit::oem, OemToUnicodeTable);
}

bool Utf8FitsAnsi(std::string_view utf8) {
    return mode == CharsetMode::Utf8 || Utf8FitsSet(utf8, &UnicodeFit::ansi, AnsiToUnicodeTable);
}
