// Cell geometry of the dialog and the message boxes (see terminal_layout.h).
#include "backends/terminal/terminal_layout.h"

#include <algorithm>

#include "backends/terminal/terminal_text.h"

namespace {

// Turns dialog units into character cells and works out where text and buttons land, without
// drawing anything or keeping state between calls. DialogFrame gives the place of the frame, and
// ControlCells the place of each control inside it; ControlAt uses ControlCells too, so a click
// meets a control exactly where it was placed. LayOutMessageBox wraps its text first, because the
// widest line helps to decide the size of the box, and centres the box last.
bool IsOneLine(const Window& control) {
    return control.kind == ControlKind::Button || control.kind == ControlKind::Edit;
}

// Centres a span of size within [start, start + room), clamped so that it
// starts inside the screen whenever it can.
int Centre(int start, int room, int size, int screen) {
    int at = start + (room - size) / 2;
    // The clamp to 0 comes last and wins: a span of 100 on a screen of 80 gives min(-10, -20) =
    // -20, then 0, so the start shows and the end is lost.
    return std::max(0, std::min(at, screen - size));
}

}  // namespace

CellRect ControlCells(const Window& control) {
    CellRect cells;
    cells.col = control.x / CellUnitsX;
    // The right edge is rounded down by itself instead of dividing cx, so controls that touch in
    // dialog units touch in cells. With x = 6 and cx = 9 the columns are 1 and 2 (15 / 4 - 1 = 2),
    // and a neighbour at x = 15 starts at column 3.
    cells.cols = std::max(1, (control.x + control.cx) / CellUnitsX - cells.col);
    if (IsOneLine(control)) {
        // For y = 10 and cy = 14 the centre is 17, which is row 2, where the top edge alone would
        // give row 1.
        cells.row = (control.y + control.cy / 2) / CellUnitsY;
        cells.rows = 1;
    } else {
        cells.row = control.y / CellUnitsY;
        cells.rows = std::max(1, (control.y + control.cy) / CellUnitsY - cells.row);
    }
    return cells;
}

CellRect DialogFrame(const Window& dialog, int screenRows, int screenCols) {
    CellRect frame;
    frame.cols = dialog.cx / CellUnitsX + 2;
    frame.rows = dialog.cy / CellUnitsY + 2;
    frame.col = Centre(0, screenCols, frame.cols, screenCols);
    frame.row = Centre(0, screenRows, frame.rows, screenRows);
    return frame;
}

Window* ControlAt(const Window& dialog, int row, int col) {
    // Walks backwards because DrawDialog draws forwards: where two controls overlap, the one drawn
    // last is found first. Disabled controls and static texts are returned too.
    for (auto it = dialog.controls.rbegin(); it != dialog.controls.rend(); ++it) {
        Window& control = **it;
        if (control.visible && ControlCells(control).Contains(row, col)) {
            return &control;
        }
    }
    return nullptr;
}

Label LabelOf(std::string_view caption) {
    Label label;
    for (size_t i = 0; i < caption.size(); ++i) {
        // A "&" at the very end has nothing to mark and stays in the text. "Save && &Exit" becomes
        // "Save & Exit" with underline 7.
        if (caption[i] == '&' && i + 1 < caption.size()) {
            ++i;
            if (caption[i] != '&' && label.underline < 0) {
                // Taken before the letter is appended, so it is the letter's byte index in the
                // stripped text. Later marks are removed but do not move it.
                label.underline = static_cast<int>(label.text.size());
            }
        }
        label.text += caption[i];
    }
    return label;
}

std::vector<std::string> WrapText(std::string_view text, int width) {
    std::vector<std::string> lines;
    width = std::max(width, 1);
    size_t pos = 0;
    // The test is <= so that an empty text, or the end after a last line feed, still gives an
    // empty line: "a\n" becomes "a" and "".
    while (pos <= text.size()) {
        size_t end = text.find('\n', pos);
        std::string_view paragraph = text.substr(pos, end == std::string_view::npos
                                                          ? std::string_view::npos
                                                          : end - pos);
        do {
            size_t cut = BytesWithinColumns(paragraph, width);
            if (cut < paragraph.size()) {
                // The search includes the byte at cut itself, so a word that fills the width
                // exactly stays whole: "hello world" at width 5 breaks at byte 5. A blank at byte
                // 0 is no break, as it would give an empty line.
                size_t blank = paragraph.rfind(' ', cut);
                if (blank != std::string_view::npos && blank != 0) {
                    cut = blank;
                } else if (cut == 0) {
                    // Taking one whole character keeps the loop moving; with cut left at 0 the
                    // paragraph would never get shorter.
                    cut = ShownCharAt(paragraph, 0).bytes;  // wider than the width: cut when drawn
                }
            }
            std::string_view line = paragraph.substr(0, cut);
            while (!line.empty() && line.back() == ' ') {
                line.remove_suffix(1);
            }
            lines.emplace_back(line);
            paragraph.remove_prefix(cut);
            // Runs only after a line has been taken, so a paragraph's own indentation survives. A
            // rest made of blanks alone ends the paragraph without another line.
            while (!paragraph.empty() && paragraph.front() == ' ') {
                paragraph.remove_prefix(1);
            }
        } while (!paragraph.empty());
        if (end == std::string_view::npos) {
            break;
        }
        pos = end + 1;
    }
    return lines;
}

size_t EditScroll(size_t offset, size_t caret, size_t length, int width) {
    size_t room = static_cast<size_t>(std::max(width, 1));
    caret = std::min(caret, length);
    // The caret may stand after the last character: keep one cell for it.
    if (caret < offset) {
        offset = caret;
    } else if (caret >= offset + room) {
        // Puts the caret in the last visible cell: with room 10 and caret 10, offset 0 becomes 1
        // and cells 1 to 10 show.
        offset = caret - room + 1;
    }
    // Never leave blank room at the end while text is hidden at the start.
    if (length + 1 < offset + room) {
        // With length 12, room 10 and offset 8 this gives 13 - 10 = 3, so cells 3 to 12 show, the
        // last being the caret's place after the text.
        offset = length + 1 > room ? length + 1 - room : 0;
    }
    return offset;
}

// The order is shared: LayOutMessageBox makes one column for each entry, and DrawMessageBox
// matches columns and focus to entries by index. Types without a case get OK alone.
std::vector<BoxButton> BoxButtons(UINT type) {
    switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL: return {{IDOK, "&OK"}, {IDCANCEL, "&Cancel"}};
    case MB_YESNOCANCEL: return {{IDYES, "&Yes"}, {IDNO, "&No"}, {IDCANCEL, "&Cancel"}};
    case MB_YESNO: return {{IDYES, "&Yes"}, {IDNO, "&No"}};
    default: return {{IDOK, "&OK"}};
    }
}

std::string_view BoxIconMark(UINT type) {
    switch (type & MB_ICONMASK) {
    case MB_ICONHAND: return "(X)";
    case MB_ICONQUESTION: return "(?)";
    case MB_ICONEXCLAMATION: return "(!)";
    case MB_ICONASTERISK: return "(i)";
    default: return "";
    }
}

// The box: a frame whose top line holds the title, a blank line, the text
// (after the icon's mark), a blank line, the buttons, the bottom line.
BoxLayout LayOutMessageBox(std::string_view text, std::string_view title, UINT type,
                           const CellRect& over, int screenRows, int screenCols) {
    constexpr int Gap = 2;  // between buttons
    BoxLayout box;
    std::string_view mark = BoxIconMark(type);
    int markWidth = mark.empty() ? 0 : static_cast<int>(mark.size()) + 1;
    // The 6 cells are the 4 that the frame adds to inner and 2 left over. With a mark, 50 columns
    // give 50 - 6 - 4 = 40. The lower bound of 20 holds even on a screen too narrow for it.
    int wrapWidth = std::clamp(screenCols - 6 - markWidth, 20, 64);
    box.lines = WrapText(text, wrapWidth);
    int textWidth = 0;
    for (const std::string& line : box.lines) {
        textWidth = std::max(textWidth, TextColumns(line));
    }
    int buttons = static_cast<int>(BoxButtons(type).size());
    int buttonsWidth = buttons * BoxButtonWidth + (buttons - 1) * Gap;
    // PutFrame puts a blank on each side of the title and allows it inner cells, so 4 extra leave
    // the title uncut with some line showing.
    int inner = std::max({markWidth + textWidth, buttonsWidth, TextColumns(title) + 4});

    box.frame.cols = inner + 4;
    box.frame.rows = static_cast<int>(box.lines.size()) + 5;
    box.frame.col = Centre(over.col, over.cols, box.frame.cols, screenCols);
    box.frame.row = Centre(over.row, over.rows, box.frame.rows, screenRows);
    box.textCol = 2 + markWidth;
    box.buttonRow = box.frame.rows - 2;
    // For Yes and No, buttonsWidth is 22; with inner 40 the buttons start at columns 11 and 23.
    int first = 2 + (inner - buttonsWidth) / 2;
    for (int i = 0; i < buttons; ++i) {
        box.buttonCols.push_back(first + i * (BoxButtonWidth + Gap));
    }
    return box;
}
