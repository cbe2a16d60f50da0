// The terminal session and the drawing primitives of the terminal backend.
//
// StartTerminal puts the terminal into the mode the backend needs: ncurses
// with wide characters and UTF-8 output, raw input (Ctrl-C is a key, not a
// signal), no echo, function keys decoded, mouse reporting on. Whatever way
// the process leaves (a normal exit, exit() from anywhere, SIGTERM, SIGHUP,
// SIGINT sent from outside, SIGQUIT, and as a best effort SIGSEGV, SIGBUS,
// SIGFPE and SIGABRT) the terminal is restored first.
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

// Starts the session, or takes the terminal back after StopTerminal; false
// when standard output is no usable terminal.
bool StartTerminal();
// Restores the terminal; safe to call more than once.
void StopTerminal();

// While deferred (an unzip runs), SIGTERM and SIGHUP do not end the process
// at once: they are recorded, so that the backend ends the unzip as its
// abort does. Outside, they restore the terminal and take their own action.
void DeferTermination(bool defer);
// Whether SIGTERM or SIGHUP came while deferred.
bool TerminationRequested();
// The recorded signal's own action, the terminal restored first.
void EndForTermination();

int ScreenRows();
int ScreenCols();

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
