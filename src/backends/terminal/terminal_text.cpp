// Texts measured in cells (see terminal_text.h).
#include "backends/terminal/terminal_text.h"

#include <string>

#include "backends/terminal/column_width.h"
#include "formats/utf8.h"
#include "platform/charsets.h"

namespace {

// Control characters (C0, DEL, and C1, which a terminal of the UTF-8 set
// takes as controls too and which the Windows set's unassigned bytes stand
// for) would move the cursor or begin a sequence: the texts of the archive
// come here escaped; any other shows as a blank.
bool IsControl(char32_t code) {
    return code < 0x20 || (code >= 0x7F && code <= 0x9F);
}

// Each byte of the Windows set as the code point that it shows.
char32_t ansiToCode[256];
bool tableBuilt = false;

void BuildCodeTable() {
    for (int b = 0; b < 256; ++b) {
        char c = static_cast<char>(b);
        size_t at = 0;
        const std::string utf8 = AnsiToUtf8(std::string_view(&c, 1));
        const char32_t code = utf8.empty() ? Utf8Malformed : DecodeUtf8(utf8, at);
        ansiToCode[b] = code == Utf8Malformed || IsControl(code) ? U' ' : code;
    }
    tableBuilt = true;
}

}  // namespace

ShownChar ShownCharAt(std::string_view text, size_t at) {
    ShownChar shown;
    if (!CharsetsAreUtf8()) {
        if (!tableBuilt) {
            BuildCodeTable();
        }
        shown.code = ansiToCode[static_cast<unsigned char>(text[at])];
    } else {
        size_t next = at;
        const char32_t code = DecodeUtf8(text, next);
        shown.bytes = next - at;
        shown.code = code == Utf8Malformed ? U'\uFFFD' : IsControl(code) ? U' ' : code;
    }
    shown.cols = ColumnWidth(shown.code);
    return shown;
}

int TextColumns(std::string_view text) {
    int cols = 0;
    for (size_t at = 0; at < text.size();) {
        const ShownChar shown = ShownCharAt(text, at);
        cols += shown.cols;
        at += shown.bytes;
    }
    return cols;
}

size_t BytesWithinColumns(std::string_view text, int cols) {
    int used = 0;
    size_t at = 0;
    while (at < text.size()) {
        const ShownChar shown = ShownCharAt(text, at);
        if (used + shown.cols > cols) {
            break;
        }
        used += shown.cols;
        at += shown.bytes;
    }
    return at;
}

size_t CharacterStart(std::string_view text, size_t at) {
    if (at >= text.size()) {
        return text.size();
    }
    if (!CharsetsAreUtf8()) {
        return at;
    }
    // A malformed sequence is a character of one byte: walk from a start
    // no sequence can straddle (at most three continuation bytes back).
    size_t from = at >= 3 ? at - 3 : 0;
    while (from > 0 && (static_cast<unsigned char>(text[from]) & 0xC0) == 0x80) {
        --from;
    }
    for (;;) {
        const size_t next = from + ShownCharAt(text, from).bytes;
        if (next > at) {
            return from;
        }
        from = next;
    }
}
