// The drawing primitives of the terminal backend: a screen of cells, drawn
// into and then shown, only the cells that changed since the last showing
// sent to the terminal (all of them after a start, a change of size or a
// repaint asked for).
//
// Texts come in the Windows character set, one byte a character and one
// cell a character; they are turned into Unicode at the moment of drawing.
#pragma once

#include <string_view>

#include "backends/terminal/terminal_layout.h"

// Attributes of drawn text; they combine.
enum TextStyle : unsigned {
    StylePlain = 0,
    StyleBold = 1,
    StyleReverse = 2,
    StyleUnderline = 4,
    StyleDim = 8,
};

// Clears the screen before it is drawn again; with repaint, the terminal
// is repainted from scratch at the next ShowScreen (its contents are lost).
void ClearScreen(bool repaint = false);
// Puts the terminal's cursor at a cell; a negative row hides it.
void PlaceCursor(int row, int col);
// Sends what was drawn to the terminal.
void ShowScreen();

// Draws text at a screen cell in a style, cut at maxCols cells and at
// the screen's edges. underline, when not negative, is the position of a
// character drawn underlined as well.
void PutText(int row, int col, std::string_view text, unsigned style, int maxCols,
             int underline = -1);
// Fills cols cells of a row with blanks.
void PutBlank(int row, int col, int cols, unsigned style);
// A single-line frame around rect, its inside cleared, with a title in the
// top line starting two cells in.
void PutFrame(const CellRect& rect, std::string_view title, unsigned style);
