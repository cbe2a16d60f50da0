#include "platform/shown_text.h"

#include <cstdio>

#include "platform/charsets.h"

namespace {

// Escapes the control characters of UTF-8 text; line feeds and tabs stay
// when keepLines is set.
std::string Escaped(std::string_view text, bool keepLines) {
    std::string shown;
    shown.reserve(text.size());
    for (size_t at = 0; at < text.size(); ++at) {
        const unsigned char c = static_cast<unsigned char>(text[at]);
        const unsigned char next = at + 1 < text.size() ? static_cast<unsigned char>(text[at + 1]) : 0;
        char escape[8];
        if ((c == '\n' || c == '\t') && keepLines) {
            shown += char(c);
        } else if (c == '\n') {
            shown += "\\n";
        } else if (c == '\t') {
            shown += "\\t";
        } else if (c < 0x20 || c == 0x7F) {
            std::snprintf(escape, sizeof escape, "\\x%02X", c);
            shown += escape;
        } else if (c == 0xC2 && next >= 0x80 && next <= 0x9F) {
            std::snprintf(escape, sizeof escape, "\\u%04X", next);
            shown += escape;
            ++at;
        } else {
            shown += char(c);
        }
    }
    return shown;
}

}  // namespace

std::string OneLine(std::string_view utf8) {
    return Escaped(utf8, false);
}

std::string ShownLines(std::string_view utf8) {
    return Escaped(utf8, true);
}

std::string ShownAnsiLines(std::string_view ansi) {
    return Utf8ToAnsi(ShownLines(AnsiToUtf8(ansi)));
}
