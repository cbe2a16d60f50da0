// The character-set conversions over the generated tables.
#include "platform/charsets.h"

#include <algorithm>
#include <cstdint>

#include "platform/charset_tables.h"
#include "platform/win16.h"

namespace {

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

void AppendUtf8(std::string& out, uint32_t codePoint) {
    if (codePoint < 0x80) {
        out += static_cast<char>(codePoint);
    } else if (codePoint < 0x800) {
        out += static_cast<char>(0xC0 | (codePoint >> 6));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (codePoint >> 12));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    }
}

std::string SetToUtf8(const uint16_t* table, std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        AppendUtf8(out, table[static_cast<uint8_t>(c)]);
    }
    return out;
}

constexpr uint32_t Malformed = 0xFFFFFFFF;

// Decodes one UTF-8 sequence at text[pos], advancing pos; Malformed for a
// bad, overlong or truncated sequence (pos then moves past one byte).
uint32_t NextCodePoint(std::string_view text, size_t& pos) {
    const auto lead = static_cast<uint8_t>(text[pos++]);
    if (lead < 0x80) {
        return lead;
    }
    int extra;
    uint32_t codePoint;
    if ((lead & 0xE0) == 0xC0) {
        extra = 1;
        codePoint = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        extra = 2;
        codePoint = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        extra = 3;
        codePoint = lead & 0x07;
    } else {
        return Malformed;
    }
    size_t at = pos;
    for (int i = 0; i < extra; ++i, ++at) {
        if (at >= text.size() || (static_cast<uint8_t>(text[at]) & 0xC0) != 0x80) {
            return Malformed;
        }
        codePoint = (codePoint << 6) | (static_cast<uint8_t>(text[at]) & 0x3F);
    }
    static constexpr uint32_t smallest[] = {0, 0x80, 0x800, 0x10000};
    if (codePoint < smallest[extra] || codePoint > 0x10FFFF ||
        (codePoint >= 0xD800 && codePoint <= 0xDFFF)) {
        return Malformed;
    }
    pos = at;
    return codePoint;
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
        const uint32_t codePoint = NextCodePoint(utf8, pos);
        if (codePoint < 0x80) {
            out += static_cast<char>(codePoint);
        } else {
            const UnicodeFit* fit = codePoint == Malformed ? nullptr : FindFit(codePoint);
            out += fit ? static_cast<char>(fit->*field) : '?';
        }
    }
    return out;
}

bool Utf8FitsSet(std::string_view utf8, FitField field, const uint16_t* toUnicode) {
    size_t pos = 0;
    while (pos < utf8.size()) {
        const uint32_t codePoint = NextCodePoint(utf8, pos);
        if (codePoint < 0x80) {
            continue;
        }
        const UnicodeFit* fit = codePoint == Malformed ? nullptr : FindFit(codePoint);
        if (!fit || toUnicode[fit->*field] != codePoint) {
            return false;
        }
    }
    return true;
}

}  // namespace

void AnsiToOem(const char* source, char* destination) {
    MapString(AnsiToOemTable, source, destination);
}

void OemToAnsi(const char* source, char* destination) {
    MapString(OemToAnsiTable, source, destination);
}

void OemToAnsiBuff(const char* source, char* destination, UINT length) {
    MapBytes(OemToAnsiTable, source, destination, length);
}

void AnsiToOemBuff(const char* source, char* destination, UINT length) {
    MapBytes(AnsiToOemTable, source, destination, length);
}

std::string AnsiToUtf8(std::string_view ansi) {
    return SetToUtf8(AnsiToUnicodeTable, ansi);
}

std::string OemToUtf8(std::string_view oem) {
    return SetToUtf8(OemToUnicodeTable, oem);
}

std::string Utf8ToAnsi(std::string_view utf8) {
    return Utf8ToSet(utf8, &UnicodeFit::ansi);
}

std::string Utf8ToOem(std::string_view utf8) {
    return Utf8ToSet(utf8, &UnicodeFit::oem);
}

bool Utf8FitsOem(std::string_view utf8) {
    return Utf8FitsSet(utf8, &UnicodeFit::oem, OemToUnicodeTable);
}

bool Utf8FitsAnsi(std::string_view utf8) {
    return Utf8FitsSet(utf8, &UnicodeFit::ansi, AnsiToUnicodeTable);
}
