// Where things go on a character screen: the dialog's controls turned from
// dialog units into cells, wrapped static texts, the visible part of an edit
// field, and the message box's size and buttons. Pure functions over the
// dialog manager's window objects; no drawing here.
//
// Cells. One cell is a quarter of the average character width across and an
// eighth of its height down, that is 4 dialog units wide and 8 high. A
// control's columns run from x / 4 to (x + width) / 4; texts use the rows
// from y / 8 to (y + height) / 8 (at least one), and the one-line controls
// (buttons, check boxes, edit fields) sit on the row of their vertical
// centre. The dialog's client area is width / 4 by height / 8 cells inside
// a frame of one cell, whose top line carries the title.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/dialog_manager.h"

constexpr int CellUnitsX = 4;
constexpr int CellUnitsY = 8;

struct CellRect {
    int row = 0;
    int col = 0;
    int rows = 0;
    int cols = 0;

    bool Contains(int r, int c) const {
        return r >= row && r < row + rows && c >= col && c < col + cols;
    }
};

// A control's cells, relative to the dialog's client area.
CellRect ControlCells(const Window& control);

// The dialog's frame on a screen of the given size, centred; the client
// area starts one cell inside it. When the screen is smaller the frame
// keeps its size and its origin is clamped to 0.
CellRect DialogFrame(const Window& dialog, int screenRows, int screenCols);

// The visible control under a client-area cell, nullptr when none. Later
// controls lie above earlier ones.
Window* ControlAt(const Window& dialog, int row, int col);

// A caption with its "&" marks removed ("&&" is a literal "&") and the
// position of the letter that the mark underlines, -1 when none.
struct Label {
    std::string text;
    int underline = -1;
};
Label LabelOf(std::string_view caption);

// Breaks a text into lines of at most width cells (terminal_text.h): at
// line feeds, and at the last blank that keeps the line within width; a
// word longer than the width is cut between characters. Blanks at a break
// are dropped.
std::vector<std::string> WrapText(std::string_view text, int width);

// The first cell of the text shown in an edit field of width cells, so
// that the caret's cell (all counted in cells) stays visible: offset moves
// only as far as it must.
size_t EditScroll(size_t offset, size_t caret, size_t length, int width);

// ----------------------------------------------------------- message boxes

struct BoxButton {
    int answer;         // IDOK, IDCANCEL, IDYES, IDNO
    const char* label;  // with its "&" mark
};

// The buttons that a box of this type offers, left to right.
std::vector<BoxButton> BoxButtons(UINT type);

// The mark drawn for the box's icon, "" when it has none.
std::string_view BoxIconMark(UINT type);

struct BoxLayout {
    CellRect frame;                  // screen cells, the frame included
    std::vector<std::string> lines;  // the wrapped text
    int textCol = 0;                 // column of the text, inside the frame
    int buttonRow = 0;               // row of the buttons, inside the frame
    std::vector<int> buttonCols;     // column of each button, inside the frame
};

// Width of a button of the box, brackets included.
constexpr int BoxButtonWidth = 10;

// Lays out a box with this text (Windows set, measured in cells), title
// and type, centred over the area given (the dialog's frame, or the screen).
BoxLayout LayOutMessageBox(std::string_view text, std::string_view title, UINT type,
                           const CellRect& over, int screenRows, int screenCols);
