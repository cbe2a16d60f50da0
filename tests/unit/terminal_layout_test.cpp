// Cell geometry of the terminal backend: controls from dialog units,
// centring, hit testing, captions, wrapping, edit scrolling, message boxes.
#include "backends/terminal/terminal_layout.h"

#include <gtest/gtest.h>

namespace {

// Position and size are in dialog units, not cells; fields not set here, such as id and visible,
// keep the defaults of Window.
Window MakeControl(ControlKind kind, int x, int y, int cx, int cy) {
    Window control;
    control.kind = kind;
    control.x = x;
    control.y = y;
    control.cx = cx;
    control.cy = cy;
    return control;
}

// The main dialog's controls: texts use the rows they span, one-line
// controls the row of their centre.
TEST(TerminalLayout, ControlCellsOfTheMainDialog) {
    struct Case {
        const char* name;
        ControlKind kind;
        int x, y, cx, cy;
        CellRect expected;
    };
    // A column is 4 units and a row 8, and both edges round down before they are subtracted.
    // InfoText runs from x 6 to 168, columns 1 to 42, so 41 wide. UnzipButton has its centre at y
    // 6 + 7 = 13, which is row 1. The tiny static has both edges in cell 0 and still gets one
    // cell.
    const Case cases[] = {
        {"InfoText", ControlKind::Static, 6, 6, 162, 19, {0, 1, 3, 41}},
        {"FolderLabel", ControlKind::Static, 6, 27, 74, 8, {3, 1, 1, 19}},
        {"FolderEdit", ControlKind::Edit, 6, 39, 162, 12, {5, 1, 1, 41}},
        {"OverwriteCheck", ControlKind::Button, 6, 56, 161, 10, {7, 1, 1, 40}},
        {"RunCheck", ControlKind::Button, 6, 70, 166, 10, {9, 1, 1, 42}},
        {"UnzipButton", ControlKind::Button, 174, 6, 50, 14, {1, 43, 1, 13}},
        {"RunUtilityButton", ControlKind::Button, 174, 24, 50, 14, {3, 43, 1, 13}},
        {"CloseButton", ControlKind::Button, 174, 42, 50, 14, {6, 43, 1, 13}},
        {"AboutButton", ControlKind::Button, 174, 60, 50, 14, {8, 43, 1, 13}},
        {"HelpButton", ControlKind::Button, 174, 78, 50, 14, {10, 43, 1, 13}},
        {"CommandText", ControlKind::Static, 17, 82, 153, 8, {10, 4, 1, 38}},
        {"StatusLine", ControlKind::Static, 0, 100, 230, 8, {12, 0, 1, 57}},
        {"tiny static", ControlKind::Static, 1, 1, 1, 1, {0, 0, 1, 1}},
    };
    for (const Case& c : cases) {
        CellRect cells = ControlCells(MakeControl(c.kind, c.x, c.y, c.cx, c.cy));
        EXPECT_EQ(cells.row, c.expected.row) << c.name;
        EXPECT_EQ(cells.col, c.expected.col) << c.name;
        EXPECT_EQ(cells.rows, c.expected.rows) << c.name;
        EXPECT_EQ(cells.cols, c.expected.cols) << c.name;
    }
}

TEST(TerminalLayout, DialogIsCentredAndClampedOnSmallScreens) {
    Window dialog = MakeControl(ControlKind::Dialog, 94, 23, 230, 114);
    // The units give 230 / 4 = 57 columns and 114 / 8 = 14 rows, and the border adds two to each.
    // Centring gives row (30 - 16) / 2 = 7 and column (100 - 59) / 2 = 20, rounded down; the
    // dialog's own x and y play no part.
    CellRect frame = DialogFrame(dialog, 30, 100);
    EXPECT_EQ(frame.rows, 16);
    EXPECT_EQ(frame.cols, 59);
    EXPECT_EQ(frame.row, 7);
    EXPECT_EQ(frame.col, 20);

    // Centring would give a negative row and column here. Only the position is clamped to 0; the
    // width stays 59 although the screen has 40 columns.
    CellRect small = DialogFrame(dialog, 10, 40);
    EXPECT_EQ(small.row, 0);
    EXPECT_EQ(small.col, 0);
    EXPECT_EQ(small.cols, 59);
}

TEST(TerminalLayout, ControlAtSkipsHiddenControlsAndPrefersLaterOnes) {
    Window dialog = MakeControl(ControlKind::Dialog, 0, 0, 100, 40);
    // Controls are hit in cells but placed in units, so x 8 with cx 8 covers columns 2 and 3. The
    // order of the calls matters, since a later control lies above an earlier one.
    auto add = [&](int id, int x, int y, int cx, int cy, bool visible) {
        auto control = std::make_unique<Window>(MakeControl(ControlKind::Static, x, y, cx, cy));
        control->id = id;
        control->visible = visible;
        dialog.controls.push_back(std::move(control));
    };
    add(1, 0, 0, 40, 16, true);   // cells rows 0-1, cols 0-9
    add(2, 8, 0, 8, 8, true);     // row 0, cols 2-3, above control 1
    add(3, 0, 16, 40, 8, false);  // row 2, hidden
    ASSERT_NE(ControlAt(dialog, 0, 2), nullptr);
    EXPECT_EQ(ControlAt(dialog, 0, 2)->id, 2);
    // Control 2 covers row 0 only, so one row down the same column belongs to control 1.
    EXPECT_EQ(ControlAt(dialog, 1, 2)->id, 1);
    EXPECT_EQ(ControlAt(dialog, 2, 0), nullptr);
    // Control 1 ends before column 10: its right edge is exclusive.
    EXPECT_EQ(ControlAt(dialog, 0, 10), nullptr);
}

TEST(TerminalLayout, LabelsDropTheMnemonicMark) {
    struct Case {
        const char* caption;
        const char* text;
        int underline;
    };
    // The underline is an index into the text without the marks, or -1 for none. In "&&&x" the
    // first pair becomes a literal & at index 0 and the third marks the x at index 1. A mark at
    // the very end has no character to underline and stays in the text.
    const Case cases[] = {
        {"&Unzip", "Unzip", 0},
        {"Run &Orvane", "Run Orvane", 4},
        {"Unzip To &Directory: ", "Unzip To Directory: ", 9},
        {"Fish && Chips", "Fish & Chips", -1},
        {"&&&x", "&x", 1},
        {"trailing&", "trailing&", -1},
        {"", "", -1},
    };
    for (const Case& c : cases) {
        Label label = LabelOf(c.caption);
        EXPECT_EQ(label.text, c.text) << c.caption;
        EXPECT_EQ(label.underline, c.underline) << c.caption;
    }
}

TEST(TerminalLayout, WrapBreaksAtBlanksAndLineFeeds) {
    using Lines = std::vector<std::string>;
    // Empty text still gives one line, so a caller gets a row to draw.
    EXPECT_EQ(WrapText("", 10), Lines{""});
    EXPECT_EQ(WrapText("short", 10), Lines{"short"});
    // "one two" takes 7 of 9 columns and "three" would not fit behind it; "three four" needs 10,
    // so it breaks as well.
    EXPECT_EQ(WrapText("one two three four", 9), (Lines{"one two", "three", "four"}));
    EXPECT_EQ(WrapText("exactly nine", 7), (Lines{"exactly", "nine"}));
    // A word longer than the width has no blank to break at and is cut at the width.
    EXPECT_EQ(WrapText("abcdefghijkl", 5), (Lines{"abcde", "fghij", "kl"}));
    EXPECT_EQ(WrapText("a\n\nb", 5), (Lines{"a", "", "b"}));
    // A line feed at the end opens one more, empty line.
    EXPECT_EQ(WrapText("ends with\n", 20), (Lines{"ends with", ""}));
    // The whole run of blanks at a break is dropped, so no line starts or ends with one.
    EXPECT_EQ(WrapText("wide    gaps here", 6), (Lines{"wide", "gaps", "here"}));
}

// The caret stays inside the field; the field scrolls only as far as it must.
TEST(TerminalLayout, EditScrollFollowsTheCaret) {
    struct Case {
        size_t offset, caret, length;
        int width;
        size_t expected;
    };
    // The field shows width cells from the offset on, and the caret may stand one past the text.
    // Moving right gives caret - width + 1, as in 25 - 10 + 1 = 16 and 260 - 39 + 1 = 222. In the
    // shrunken text the caret alone would give 5, but its 5 characters and the caret fit in 10
    // cells, so the offset goes back to 0.
    const Case cases[] = {
        {0, 5, 10, 20, 0},     // all of it fits
        {0, 10, 10, 10, 1},    // caret after the last character needs a cell
        {0, 25, 30, 10, 16},   // caret moved right past the edge
        {16, 20, 30, 10, 16},  // caret inside the window: no move
        {16, 3, 30, 10, 3},    // caret moved left of the window
        {20, 5, 5, 10, 0},     // text shrank: no blank room at the end
        {0, 260, 260, 39, 222},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EditScroll(c.offset, c.caret, c.length, c.width), c.expected)
            << c.offset << " " << c.caret << " " << c.length << " " << c.width;
    }
}

TEST(TerminalLayout, MessageBoxButtonsFollowTheType) {
    auto answers = [](UINT type) {
        std::vector<int> result;
        for (const BoxButton& button : BoxButtons(type)) {
            result.push_back(button.answer);
        }
        return result;
    };
    EXPECT_EQ(answers(MB_OK), std::vector<int>{IDOK});
    EXPECT_EQ(answers(MB_OKCANCEL), (std::vector<int>{IDOK, IDCANCEL}));
    // Buttons, icon and default button share one value in separate bit groups, so each lookup has
    // to ignore the bits of the others.
    EXPECT_EQ(answers(MB_YESNO | MB_ICONQUESTION), (std::vector<int>{IDYES, IDNO}));
    EXPECT_EQ(answers(MB_YESNOCANCEL), (std::vector<int>{IDYES, IDNO, IDCANCEL}));
    EXPECT_EQ(BoxIconMark(MB_ICONHAND), "(X)");
    EXPECT_EQ(BoxIconMark(MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2), "(?)");
    EXPECT_EQ(BoxIconMark(MB_OK), "");
}

TEST(TerminalLayout, MessageBoxIsCentredOverTheDialog) {
    // The frame DialogFrame gives for the main dialog on a 30 by 100 screen.
    CellRect dialog{7, 20, 16, 59};
    BoxLayout box = LayOutMessageBox("Abort unzip operation?", "Orvane Self-Extractor",
                                     MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2, dialog, 30, 100);
    EXPECT_EQ(box.lines, std::vector<std::string>{"Abort unzip operation?"});
    EXPECT_EQ(box.frame.cols, 4 + 4 + 22);  // mark, text, borders
    EXPECT_EQ(box.frame.rows, 6);
    // The box is centred over the dialog, not the screen: column 20 + 14 = 34 and row 7 + 5 = 12.
    EXPECT_EQ(box.frame.col, 20 + (59 - 30) / 2);
    EXPECT_EQ(box.frame.row, 7 + (16 - 6) / 2);
    // Two columns at the left edge and four for the mark with its blank come before the text.
    EXPECT_EQ(box.textCol, 6);
    ASSERT_EQ(box.buttonCols.size(), 2u);
    EXPECT_EQ(box.buttonCols[1] - box.buttonCols[0], BoxButtonWidth + 2);

    // A long text wraps to fit a narrow screen and the box stays on it.
    std::string text(300, 'x');
    // The text has no blanks, so it can only be cut. With 4 columns for the borders at most 36 of
    // the 40 are left, which makes at least nine lines.
    BoxLayout narrow = LayOutMessageBox(text, "T", MB_OK, CellRect{0, 0, 20, 40}, 20, 40);
    EXPECT_LE(narrow.frame.col + narrow.frame.cols, 40);
    EXPECT_GT(narrow.lines.size(), 5u);
}

}  // namespace
