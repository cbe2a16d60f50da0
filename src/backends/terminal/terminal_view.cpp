// Drawing the dialog and the message boxes (see terminal_view.h).
#include "backends/terminal/terminal_view.h"

#include <algorithm>
#include <string>

#include "backends/terminal/terminal_screen.h"
#include "backends/terminal/terminal_session.h"
#include "backends/terminal/terminal_text.h"
#include "platform/shown_text.h"

namespace {

// Draws the dialog, its message boxes and the note for a screen that is too small into the screen
// of cells; nothing reaches the terminal until ShowScreen is called. DrawDialog draws the frame
// first, because that clears the inside, then passes each visible control to the helper for its
// kind, with the client area's first cell as the origin. Positions come from the layout functions,
// so drawing and hit testing agree. The scroll position of edit fields outlives a drawing in the
// caller's EditOffsets, and the cursor's place is returned, not set.
struct Origin {
    int row;
    int col;
};

// The styles are bits, so a control that is both focused and disabled shows reversed and dim. Edit
// fields do not use this: they show focus by the cursor.
unsigned StateStyle(const Window& control, bool focused) {
    unsigned style = StylePlain;
    if (focused) style |= StyleReverse;
    if (!control.enabled) style |= StyleDim;
    return style;
}

// A button's face: the label centred between two brackets, cut to the
// width; underline becomes the face position of the mnemonic, or -1.
std::string ButtonFace(const Label& label, int width, char open, char close, int& underline) {
    int inside = std::max(width - 2, 0);
    size_t shown = BytesWithinColumns(label.text, inside);
    int shownCols = TextColumns(std::string_view(label.text).substr(0, shown));
    // An odd spare cell goes to the right: "Yes" in a width of 10 has 8 cells inside, pad 2 on the
    // left and 3 on the right.
    int pad = (inside - shownCols) / 2;
    // Counted in bytes, as PutText expects; the bracket and each padding blank are one byte. For
    // "&Yes" in a width of 10 that is 1 + 2 + 0 = 3. A mnemonic in the part cut off gives -1.
    underline = label.underline >= 0 && label.underline < static_cast<int>(shown) ? 1 + pad + label.underline : -1;
    return std::string(1, open) + std::string(pad, ' ') + label.text.substr(0, shown) +
           std::string(inside - shownCols - pad, ' ') + close;
}

// "[  Close  ]", or "<  Unzip  >" in bold for the default push button.
void DrawPushButton(const Window& button, const CellRect& cells, Origin at, bool focused) {
    // The angle brackets depend on the default button, not on the focus, which shows as reverse;
    // in DrawMessageBox they mark the focus.
    bool isDefault = button.IsDefaultPushButton();
    int underline;
    std::string face = ButtonFace(LabelOf(button.text), cells.cols, isDefault ? '<' : '[',
                                  isDefault ? '>' : ']', underline);
    unsigned style = StateStyle(button, focused) | (isDefault ? StyleBold : StylePlain);
    PutText(at.row + cells.row, at.col + cells.col, face, style, cells.cols, underline);
}

void DrawCheckBox(const Window& box, const CellRect& cells, Origin at, bool focused) {
    Label label = LabelOf(box.text);
    std::string face = std::string(box.checked ? "[X] " : "[ ] ") + label.text;
    // The box and its blank take 4 bytes before the label.
    int underline = label.underline >= 0 ? 4 + label.underline : -1;
    PutText(at.row + cells.row, at.col + cells.col, face, StateStyle(box, focused), cells.cols,
            underline);
}

// The field between brackets, its text scrolled so that the caret shows;
// the scrolling counts cells, and the first character shown is the first
// that starts at or after the scrolled-to cell.
CursorSpot DrawEdit(const Window& edit, const CellRect& cells, Origin at, bool focused,
                    EditOffsets& edits) {
    int inside = std::max(cells.cols - 2, 1);
    std::string_view text = edit.text;
    // The caret is a byte offset; one inside a UTF-8 sequence is moved back to the character's
    // start, so that the text is not split there.
    size_t caret = CharacterStart(text, edit.caret);
    int caretCol = TextColumns(text.substr(0, caret));
    // A wide character at the caret is shown whole.
    int caretEnd = caret < text.size() ? caretCol + std::max(ShownCharAt(text, caret).cols - 1, 0) : caretCol;
    // A reference, so the new offset is kept under this control's address for the next drawing.
    // That is what lets EditScroll leave the text still while the caret moves within the field.
    size_t& offset = edits[&edit];
    offset = EditScroll(offset, static_cast<size_t>(caretEnd), static_cast<size_t>(TextColumns(text)), inside);
    // Scrolling to the end of a wide character can pass its start in a very narrow field: with
    // inside 1 and a wide character at cell 4, EditScroll gives 5, and this brings it back to 4.
    offset = std::min(offset, static_cast<size_t>(caretCol));
    size_t first = BytesWithinColumns(text, static_cast<int>(offset));
    if (TextColumns(text.substr(0, first)) < static_cast<int>(offset)) {
        // With characters two cells wide and offset 3, the bytes found cover 2 cells, so one more
        // character is skipped and the text starts at cell 4. Since offset is at most caretCol,
        // there is a character left to skip.
        first += ShownCharAt(text, first).bytes;  // a wide character cut by the left edge
    }
    // Measured again because the first cell shown can lie beyond offset; the cursor must be placed
    // from the real one.
    int firstCol = TextColumns(text.substr(0, first));
    int row = at.row + cells.row;
    int col = at.col + cells.col;
    unsigned style = edit.enabled ? StylePlain : StyleDim;
    PutText(row, col, "[", style, 1);
    int used = PutText(row, col + 1, text.substr(first), style | StyleUnderline, inside);
    // Underlined blanks fill the rest, so the field shows its full width even when empty.
    PutBlank(row, col + 1 + used, inside - used, style | StyleUnderline);
    PutText(row, col + 1 + inside, "]", style, 1);
    if (!focused || !edit.enabled) {
        return CursorSpot{};
    }
    return CursorSpot{row, col + 1 + caretCol - firstCol};
}

// Wrapped inside the control's rectangle; lines that do not fit are cut.
// shown is the control's text, or that text with the progress after it;
// its control characters (a name's, the message's) are drawn escaped.
void DrawStatic(const Window& text, const std::string& shown, const CellRect& cells, Origin at) {
    // Escaping comes before the marks are removed, so the underline index counts bytes of the text
    // that is really wrapped and drawn.
    Label label = LabelOf(ShownAnsiLines(shown));
    std::vector<std::string> lines = WrapText(label.text, cells.cols);
    // Only the low four bits are compared, so other style bits do not prevent centring.
    bool centred = (text.style & 0x000F) == SS_CENTER;
    size_t consumed = 0;  // where each line starts in the label
    for (int i = 0; i < std::min(static_cast<int>(lines.size()), cells.rows); ++i) {
        const std::string& line = lines[i];
        // WrapText returns lines without their positions, so each is searched for from the end of
        // the one before. In "no no" cut into two lines, the second is found at 3, not at 0 again,
        // and the underline falls on the right one.
        size_t start = label.text.find(line, consumed);
        consumed = start == std::string::npos ? consumed : start + line.size();
        int underline = -1;
        if (start != std::string::npos && label.underline >= static_cast<int>(start) &&
            label.underline < static_cast<int>(start + line.size())) {
            underline = label.underline - static_cast<int>(start);
        }
        // The indent is also taken off the width given to PutText, so a line cannot run past the
        // control's right edge.
        int indent = centred ? std::max(0, (cells.cols - TextColumns(line)) / 2) : 0;
        PutText(at.row + cells.row + i, at.col + cells.col + indent, line,
                text.enabled ? StylePlain : StyleDim, cells.cols - indent, underline);
    }
}

}  // namespace

CursorSpot DrawDialog(const Window& dialog, const CellRect& frame, bool busy, const Progress& progress,
                      EditOffsets& edits) {
    PutFrame(frame, ShownAnsiLines(dialog.text), StylePlain);
    if (busy) {
        // Ends one cell short of the corner: in a frame of 40 columns a mark of 4 bytes takes
        // columns 34 to 37. It is drawn after the frame and so covers the end of a long title.
        int col = frame.col + frame.cols - 2 - static_cast<int>(BusyMark.size());
        PutText(frame.row, col, BusyMark, StyleBold, static_cast<int>(BusyMark.size()));
    }
    Origin at{frame.row + 1, frame.col + 1};
    CursorSpot cursor;
    for (const auto& owned : dialog.controls) {
        const Window& control = *owned;
        if (!control.visible) {
            continue;
        }
        CellRect cells = ControlCells(control);
        bool focused = dialog.focus == &control;
        switch (control.kind) {
        case ControlKind::Button:
            if (control.IsCheckBox()) {
                DrawCheckBox(control, cells, at, focused);
            } else {
                DrawPushButton(control, cells, at, focused);
            }
            break;
        case ControlKind::Edit:
            // Fields without the focus give a spot that fails this test, so they do not overwrite
            // the one already found.
            if (CursorSpot spot = DrawEdit(control, cells, at, focused, edits); spot.row >= 0) {
                cursor = spot;
            }
            break;
        default:
            // The percentage joins the text before wrapping, as in "Files  42%", so it can move to
            // the next line. A negative percent or an empty text shows none.
            if (busy && &control == progress.beside && progress.percent >= 0 && !control.text.empty()) {
                DrawStatic(control, control.text + "  " + std::to_string(progress.percent) + "%", cells, at);
            } else {
                DrawStatic(control, control.text, cells, at);
            }
            break;
        }
    }
    return cursor;
}

// The box must come from LayOutMessageBox with the same type: the loop below reads one buttonCols
// entry for each button of type, and the text column already allows for its mark.
void DrawMessageBox(const BoxLayout& box, std::string_view title, UINT type, int focus) {
    const CellRect& frame = box.frame;
    PutFrame(frame, title, StylePlain);
    std::string_view mark = BoxIconMark(type);
    if (!mark.empty()) {
        PutText(frame.row + 2, frame.col + 2, mark, StyleBold, static_cast<int>(mark.size()));
    }
    for (size_t i = 0; i < box.lines.size(); ++i) {
        // The width leaves out the right border and the blank before it.
        PutText(frame.row + 2 + static_cast<int>(i), frame.col + box.textCol, box.lines[i],
                StylePlain, frame.cols - box.textCol - 2);
    }
    std::vector<BoxButton> buttons = BoxButtons(type);
    for (size_t i = 0; i < buttons.size(); ++i) {
        // A focus that matches no index, such as -1, leaves all buttons plain.
        bool focused = static_cast<int>(i) == focus;
        int underline;
        std::string face = ButtonFace(LabelOf(buttons[i].label), BoxButtonWidth,
                                      focused ? '<' : '[', focused ? '>' : ']', underline);
        PutText(frame.row + box.buttonRow, frame.col + box.buttonCols[i], face,
                focused ? StyleReverse | StyleBold : StylePlain, BoxButtonWidth, underline);
    }
}

void DrawTooSmall(const CellRect& frame) {
    // The size named is that of the whole frame, borders included, which is what the screen has to
    // hold.
    std::string note = "The terminal is too small for this dialog: it needs " +
                       std::to_string(frame.cols) + " x " + std::to_string(frame.rows) +
                       " cells. Enlarge it, or press Esc to close.";
    // Leaves a column free on each side; the minimum of 10 keeps the wrap width usable on a tiny
    // screen, where PutText then cuts the lines.
    std::vector<std::string> lines = WrapText(note, std::max(ScreenCols() - 2, 10));
    for (size_t i = 0; i < lines.size(); ++i) {
        PutText(static_cast<int>(i), 1, lines[i], StyleBold, ScreenCols() - 1);
    }
}
