// The screen of cells and the drawing primitives (see terminal_screen.h).
#include "backends/terminal/terminal_screen.h"

#include <string>

#include "backends/terminal/terminal_session.h"

namespace {

// The screen being drawn, and the one the terminal shows (as far as the
// session knows: from the last ShowScreen under the same start).
CellGrid drawn;
CellGrid shown;
unsigned shownStarts = 0;
bool repaintAsked = false;
int cursorRow = -1;
int cursorCol = 0;
bool cursorShown = false;

}  // namespace

void ClearScreen(bool repaint) {
    drawn.Reset(ScreenRows(), ScreenCols());
    repaintAsked = repaintAsked || repaint;
}

void PlaceCursor(int row, int col) {
    cursorRow = row;
    cursorCol = col;
}

// The cells that differ from the shown screen; after a start, a change of
// size or a repaint asked for, the terminal's screen is cleared and every
// cell that is not a plain blank is sent.
void ShowScreen() {
    std::string out;
    if (repaintAsked || shownStarts != TerminalStarts() || shown.rows != drawn.rows ||
        shown.cols != drawn.cols) {
        out += "\x1b[0m\x1b[?25l\x1b[H\x1b[2J";
        shown.Reset(drawn.rows, drawn.cols);
        shownStarts = TerminalStarts();
        repaintAsked = false;
        cursorShown = false;
    }
    AppendDifferences(drawn, shown, out);
    if (cursorRow >= 0 && cursorRow < drawn.rows && cursorCol >= 0 && cursorCol < drawn.cols) {
        AppendMoveTo(out, cursorRow, cursorCol);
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

int PutText(int row, int col, std::string_view text, unsigned style, int maxCols, int underline) {
    return drawn.PutText(row, col, text, style, maxCols, underline);
}

void PutBlank(int row, int col, int cols, unsigned style) {
    for (int i = 0; i < cols; ++i) {
        drawn.Put(row, col + i, U' ', style);
    }
}

// Drawn with the Unicode box characters: the output is UTF-8.
void PutFrame(const CellRect& rect, std::string_view title, unsigned style) {
    int right = rect.col + rect.cols - 1;
    int bottom = rect.row + rect.rows - 1;
    for (int c = rect.col + 1; c < right; ++c) {
        drawn.Put(rect.row, c, U'\u2500', style);
        drawn.Put(bottom, c, U'\u2500', style);
    }
    for (int r = rect.row + 1; r < bottom; ++r) {
        drawn.Put(r, rect.col, U'\u2502', style);
        PutBlank(r, rect.col + 1, rect.cols - 2, style);
        drawn.Put(r, right, U'\u2502', style);
    }
    drawn.Put(rect.row, rect.col, U'\u250C', style);
    drawn.Put(rect.row, right, U'\u2510', style);
    drawn.Put(bottom, rect.col, U'\u2514', style);
    drawn.Put(bottom, right, U'\u2518', style);
    if (!title.empty()) {
        std::string padded(1, ' ');
        padded.append(title).push_back(' ');
        PutText(rect.row, rect.col + 2, padded, style, rect.cols - 4);
    }
}
