/*
 * Copies a text byte by byte, putting visible escapes in place of control characters; other bytes,
 * including the rest of UTF-8, pass unchanged.
 */
#include "shown_text.h"

#include <cstdio>

std::string OneLine(const std::string& text) {
    std::string shown;
    for (size_t at = 0; at < text.size(); ++at) {
        const unsigned char c = static_cast<unsigned char>(text[at]);
        const unsigned char next = at + 1 < text.size() ? static_cast<unsigned char>(text[at + 1]) : 0;
        char escape[8];
        if (c == '\n') {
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
