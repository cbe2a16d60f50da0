#include "platform/shown_text.h"

#include <cstdio>

#include "formats/utf8.h"
#include "platform/charsets.h"

namespace {

// Escapes the control characters of UTF-8 text, and each byte that is no
// part of a well-formed character (a lone 9Bh is CSI to a terminal that
// takes 8-bit controls); line feeds and tabs stay when keepLines is set.
std::string Escaped(std::string_view text, bool keepLines) {
    std::string shown;
    shown.reserve(text.size());
    for (size_t at = 0; at < text.size();) {
        const size_t start = at;
        const char32_t code = DecodeUtf8(text, at);
        char escape[8];
        if ((code == '\n' || code == '\t') && keepLines) {
            shown += static_cast<char>(code);
        } else if (code == '\n') {
            shown += "\\n";
        } else if (code == '\t') {
            shown += "\\t";
        } else if (code == Utf8Malformed || code < 0x20 || code == 0x7F) {
            std::snprintf(escape, sizeof escape, "\\x%02X", static_cast<unsigned char>(text[start]));
            shown += escape;
        } else if (code >= 0x80 && code <= 0x9F) {
            std::snprintf(escape, sizeof escape, "\\u%04X", static_cast<unsigned>(code));
            shown += escape;
        } else {
            shown.append(text, start, at - start);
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
