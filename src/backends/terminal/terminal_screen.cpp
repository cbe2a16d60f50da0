// The screen of cells and the drawing primitives (see terminal_screen.h).
#include "backends/terminal/terminal_screen.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "backends/terminal/terminal_session.h"
#include "formats/utf8.h"
#include "platform/charsets.h"

namespace {

struct Cell {
    char32_t code = U' ';
    unsigned style = StylePlain;

    bool operator==(const Cell& other) const { return code == other.code && style == other.style; }
};

// The screen being drawn, and the one the terminal shows (as far as the
// session knows: from the last ShowScreen under the same start).
struct Screen {
    int rows = 0;
    int cols = 0;
    std::vector<Cell> cells;
};
Screen drawn;
Screen shown;
unsigned shownStarts = 0;
bool repaintAsked = false;
int cursorRow = -1;
int cursorCol = 0;
bool cursorShown = false;

// Each byte of the Windows set as the code point that it shows.
char32_t ansiToCode[256];
bool tableBuilt = false;

// Control characters (C0, DEL, and C1, which a terminal of the UTF-8 set
// takes as controls too) would move the cursor or begin a sequence: the
// texts of the archive come here escaped; any other shows as a blank.
constexpr bool IsControl(char32_t code) {
    return code < 0x20 || (code >= 0x7F && code <= 0x9F);
}

void BuildCodeTable() {
    for (int b = 0; b < 256; ++b) {
        char c = static_cast<char>(b);
        size_t at = 0;
        const std::string utf8 = AnsiToUtf8(std::string_view(&c, 1));
        ansiToCode[b] = utf8.empty() ? U' ' : DecodeUtf8(utf8, at);
    }
    // The Windows set's unassigned bytes stand for C1 code points.
    for (char32_t& code : ansiToCode) {
        if (IsControl(code) || code == Utf8Malformed) {
            code = U' ';
        }
    }
    tableBuilt = true;
}

void PutCell(int row, int col, char32_t code, unsigned style) {
    if (row < 0 || row >= drawn.rows || col < 0 || col >= drawn.cols) {
        return;
    }
    drawn.cells[static_cast<size_t>(row) * drawn.cols + col] = Cell{code, style};
}

// CUP: the cursor to a cell (the terminal counts from 1).
void MoveTo(std::string& out, int row, int col) {
    out += "\x1b[";
    out += std::to_string(row + 1);
    out += ';';
    out += std::to_string(col + 1);
    out += 'H';
}

// SGR: all attributes off, then those of the style.
void SetStyle(std::string& out, unsigned style) {
    out += "\x1b[0";
    if (style & StyleBold) out += ";1";
    if (style & StyleDim) out += ";2";
    if (style & StyleUnderline) out += ";4";
    if (style & StyleReverse) out += ";7";
    out += 'm';
}

void AppendCode(std::string& out, char32_t code) {
    if (code <= 0xFFFF) {
        AppendUtf8(out, static_cast<uint16_t>(code));
        return;
    }
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
}

}  // namespace

void ClearScreen(bool repaint) {
    drawn.rows = ScreenRows();
    drawn.cols = ScreenCols();
    drawn.cells.assign(static_cast<size_t>(drawn.rows) * drawn.cols, Cell{});
    repaintAsked = repaintAsked || repaint;
}

void PlaceCursor(int row, int col) {
    cursorRow = row;
    cursorCol = col;
}

// The cells that differ from the shown screen, each run of them after one
// cursor move; after a start, a change of size or a repaint asked for, the
// terminal's screen is cleared and every cell that is not a plain blank
// is sent. The attributes are plain again at the end.
void ShowScreen() {
    std::string out;
    if (repaintAsked || shownStarts != TerminalStarts() || shown.rows != drawn.rows ||
        shown.cols != drawn.cols) {
        out += "\x1b[0m\x1b[?25l\x1b[H\x1b[2J";
        shown.rows = drawn.rows;
        shown.cols = drawn.cols;
        shown.cells.assign(drawn.cells.size(), Cell{});
        shownStarts = TerminalStarts();
        repaintAsked = false;
        cursorShown = false;
    }
    unsigned style = StylePlain;
    int atRow = -1;
    int atCol = -1;
    for (int row = 0; row < drawn.rows; ++row) {
        for (int col = 0; col < drawn.cols; ++col) {
            const size_t index = static_cast<size_t>(row) * drawn.cols + col;
            const Cell& cell = drawn.cells[index];
            if (cell == shown.cells[index]) {
                continue;
            }
            if (row != atRow || col != atCol) {
                MoveTo(out, row, col);
            }
            if (cell.style != style) {
                SetStyle(out, cell.style);
                style = cell.style;
            }
            AppendCode(out, cell.code);
            shown.cells[index] = cell;
            atRow = row;
            atCol = col + 1;
        }
    }
    if (style != StylePlain) {
        out += "\x1b[0m";
    }
    if (cursorRow >= 0 && cursorRow < drawn.rows && cursorCol >= 0 && cursorCol < drawn.cols) {
        MoveTo(out, cursorRow, cursorCol);
        if (!cursorShown) {
            out += "\x1b[?25h";
            cursorShown = true;
        }
    } else if (cursorShown) {
        out += "\x1b[?25l";
        cursorShown = false;
    }
    WriteTerminal(out);
}

// A text of the Windows set, one byte a cell. In UTF-8 mode the set is
// UTF-8: each character takes a cell (a malformed byte shows as U+FFFD,
// a control character as a blank), as far as maxCols cells reach; the
// underline names the byte where its character starts.
void PutText(int row, int col, std::string_view text, unsigned style, int maxCols,
             int underline) {
    if (!tableBuilt) {
        BuildCodeTable();
    }
    if (CharsetsAreUtf8()) {
        size_t at = 0;
        for (int cell = 0; cell < maxCols && at < text.size(); ++cell) {
            const int start = static_cast<int>(at);
            char32_t codePoint = DecodeUtf8(text, at);
            if (codePoint == Utf8Malformed) {
                codePoint = 0xFFFD;
            } else if (IsControl(codePoint)) {
                codePoint = U' ';
            }
            PutCell(row, col + cell, codePoint, start == underline ? style | StyleUnderline : style);
        }
        return;
    }
    int count = std::min(static_cast<int>(text.size()), maxCols);
    for (int i = 0; i < count; ++i) {
        PutCell(row, col + i, ansiToCode[static_cast<unsigned char>(text[i])],
                i == underline ? style | StyleUnderline : style);
    }
}

void PutBlank(int row, int col, int cols, unsigned style) {
    for (int i = 0; i < cols; ++i) {
        PutCell(row, col + i, U' ', style);
    }
}

// Drawn with the Unicode box characters: the output is UTF-8.
void PutFrame(const CellRect& rect, std::string_view title, unsigned style) {
    int right = rect.col + rect.cols - 1;
    int bottom = rect.row + rect.rows - 1;
    for (int c = rect.col + 1; c < right; ++c) {
        PutCell(rect.row, c, U'\u2500', style);
        PutCell(bottom, c, U'\u2500', style);
    }
    for (int r = rect.row + 1; r < bottom; ++r) {
        PutCell(r, rect.col, U'\u2502', style);
        PutBlank(r, rect.col + 1, rect.cols - 2, style);
        PutCell(r, right, U'\u2502', style);
    }
    PutCell(rect.row, rect.col, U'\u250C', style);
    PutCell(rect.row, right, U'\u2510', style);
    PutCell(bottom, rect.col, U'\u2514', style);
    PutCell(bottom, right, U'\u2518', style);
    if (!title.empty()) {
        std::string padded(1, ' ');
        padded.append(title).push_back(' ');
        PutText(rect.row, rect.col + 2, padded, style, rect.cols - 4);
    }
}
