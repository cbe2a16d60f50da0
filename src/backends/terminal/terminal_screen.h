// The drawing primitives of the terminal backend: a screen of cells, drawn
// into and then shown, only the cells that changed since the last showing
// sent to the terminal (all of them after a start, a change of size or a
// repaint asked for).
//
// Texts come in the Windows character set and are turned into Unicode at
// the moment of drawing; a character takes the cells of its column width
// (terminal_text.h, terminal_cells.h).
#pragma once

#include <string_view>

#include "backends/terminal/terminal_cells.h"
#include "backends/terminal/terminal_layout.h"

// Clears the screen before it is drawn again; with repaint, the terminal
// is repainted from scratch at the next ShowScreen (its contents are lost).
void ClearScreen(bool repaint = false);
// Puts the terminal's cursor at a cell; a negative row hides it.
void PlaceCursor(int row, int col);
// Sends what was drawn to the terminal.
void ShowScreen();

// Draws text at a screen cell in a style, cut between characters at
// maxCols cells and at the screen's edges; the result is the cells taken.
// underline, when not negative, is the byte where the character drawn
// underlined as well starts.
int PutText(int row, int col, std::string_view text, unsigned style, int maxCols,
             int underline = -1);
// Fills cols cells of a row with blanks.
void PutBlank(int row, int col, int cols, unsigned style);
// A single-line frame around rect, its inside cleared, with a title in the
// top line starting two cells in.
void PutFrame(const CellRect& rect, std::string_view title, unsigned style);
