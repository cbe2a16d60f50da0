// Texts measured and placed in cells: column widths of code points, cuts
// between characters, wide and joining characters in the screen model, and
// the escape sequences that bring the terminal up to date.
#include "backends/terminal/column_width.h"
#include "backends/terminal/terminal_cells.h"
#include "backends/terminal/terminal_layout.h"
#include "backends/terminal/terminal_text.h"

#include <gtest/gtest.h>

#include "platform/charsets.h"

namespace {

TEST(ColumnWidth, FollowsTheUnicodeWidths) {
    struct Case {
        char32_t code;
        int cols;
    };
    const Case cases[] = {
        {U'A', 1},       {U'\u00E9', 1},     {U'\u00AD', 1},  // soft hyphen: shown
        {U'\u0417', 1},  {U'\u2500', 1},     {U'\uFFFD', 1},  // Cyrillic, box line
        {U'\u0301', 0},  {U'\u20DD', 0},     {U'\u200B', 0},  // acute, enclosing circle, ZWSP
        {U'\u200D', 0},  {U'\uFE0F', 0},     {U'\u1160', 0},  // ZWJ, VS16, Hangul medial
        {U'\u0600', 1},                                       // a prepended mark: shown
        {U'\u1100', 2},  {U'\u3000', 2},     {U'\u3042', 2},  // Hangul lead, ideographic space, Hiragana
        {U'\u65E5', 2},  {U'\u9FFF', 2},     {U'\uAC00', 2},  // ideographs, Hangul syllable
        {U'\uFF21', 2},  {U'\uFF61', 1},                      // fullwidth A, halfwidth stop
        {U'\U0001F600', 2}, {U'\U0001F44D', 2},               // emoji drawn as pictures
        {U'\u263A', 1},                                       // text-style smiley
        {U'\U00020000', 2}, {U'\U0003FFFD', 2},               // ideographs, assigned or not
        {U'\U000E0001', 0}, {U'\U000E0100', 0},               // language tag, VS17
        {U'\U0010FFFD', 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ColumnWidth(c.code), c.cols) << std::hex << static_cast<unsigned>(c.code);
    }
}

class Utf8Text : public ::testing::Test {
protected:
    void SetUp() override { SetCharsetMode(CharsetMode::Utf8); }
    void TearDown() override { SetCharsetMode(CharsetMode::Classic); }
};

// "日本" is 3+3 bytes and 2+2 cells; "e\u0301" is 1+2 bytes and one cell.
TEST_F(Utf8Text, CutsBetweenCharactersByCells) {
    struct Case {
        const char* text;
        int cols;
        size_t bytes;  // of the longest start within cols
    };
    const Case cases[] = {
        {"abc", 2, 2},
        {"\u65E5\u672C", 4, 6},
        {"\u65E5\u672C", 3, 3},           // never half a wide character
        {"\u65E5\u672C", 1, 0},
        {"a\u65E5", 2, 1},
        {"e\u0301x", 1, 3},               // the mark stays with its letter
        {"\u65E5\u0301\u672C", 2, 5},
        {"\xE6\x97", 2, 2},               // a cut sequence: two malformed bytes, a cell each
        {"\xE6\x97\xA5", 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(BytesWithinColumns(c.text, c.cols), c.bytes) << c.text << " in " << c.cols;
    }
    EXPECT_EQ(TextColumns("a\u65E5e\u0301\U0001F600"), 6);
    EXPECT_EQ(TextColumns("\x01\x7F"), 2);  // controls are blanks
}

TEST_F(Utf8Text, CharacterStartStepsBackOutOfASequence) {
    const std::string text = "a\u65E5b";  // a, 3 bytes, b
    const size_t expected[] = {0, 1, 1, 1, 4, 5};
    for (size_t at = 0; at < std::size(expected); ++at) {
        EXPECT_EQ(CharacterStart(text, at), expected[at]) << at;
    }
    EXPECT_EQ(CharacterStart("\x80\x80" "a", 1), 1u);  // stray continuation bytes stand alone
}

TEST(ClassicText, EveryByteIsOneCell) {
    EXPECT_EQ(TextColumns("caf\xE9"), 4);
    EXPECT_EQ(BytesWithinColumns("caf\xE9!", 4), 4u);
    EXPECT_EQ(CharacterStart("\xE6\x97\xA5", 2), 2u);
}

// Each cell of a row: its code as one character ('.' for a continuation)
// followed by its marks.
std::u32string RowOf(const CellGrid& grid, int row) {
    std::u32string out;
    for (int col = 0; col < grid.cols; ++col) {
        const Cell& cell = grid.At(row, col);
        out += cell.code == ContinuationCell ? U'.' : cell.code;
        for (char32_t mark : cell.marks) {
            if (mark != 0) {
                out += mark;
            }
        }
    }
    return out;
}

TEST_F(Utf8Text, TextPlacedInCells) {
    struct Case {
        const char* text;
        int col, maxCols;
        std::u32string row;
        int used;
    };
    const Case cases[] = {
        {"\u65E5\u672C", 0, 8, U"\u65E5.\u672C.    ", 4},
        {"a\u65E5b", 1, 8, U" a\u65E5.b   ", 4},
        {"e\u0301\u200Dx", 0, 8, U"e\u0301\u200Dx      ", 2},
        {"\u0301a", 0, 8, U"a       ", 1},                  // a mark with nothing before it
        {"ab\u65E5", 0, 3, U"ab      ", 2},                  // the field ends inside it
        {"abcdef\u65E5", 1, 8, U" abcdef ", 6},              // the screen ends inside it
        {"\u65E5\u0301\u0302\u0303", 0, 8, U"\u65E5\u0301\u0302.      ", 2},  // two marks kept
    };
    for (const Case& c : cases) {
        CellGrid grid;
        grid.Reset(1, 8);
        EXPECT_EQ(grid.PutText(0, c.col, c.text, StylePlain, c.maxCols), c.used) << c.text;
        EXPECT_EQ(RowOf(grid, 0), c.row) << c.text;
    }
}

// Over either half of a wide character, the other half becomes a blank.
TEST_F(Utf8Text, NoHalfOfAWideCharacterIsLeft) {
    struct Case {
        int col;
        const char* text;
        std::u32string row;
    };
    const Case cases[] = {
        {0, "x", U"x \u672C.  "},
        {1, "x", U" x\u672C.  "},
        {1, "\u5B57", U" \u5B57.   "},
        {3, "xy", U"\u65E5. xy "},
    };
    for (const Case& c : cases) {
        CellGrid grid;
        grid.Reset(1, 6);
        grid.PutText(0, 0, "\u65E5\u672C", StylePlain, 6);
        grid.PutText(0, c.col, c.text, StylePlain, 6);
        EXPECT_EQ(RowOf(grid, 0), c.row) << c.col << " " << c.text;
    }
}

// The bytes sent when a screen showing before is drawn as after.
std::string Update(const char* before, const char* after) {
    CellGrid drawn;
    CellGrid shown;
    drawn.Reset(1, 6);
    shown.Reset(1, 6);
    drawn.PutText(0, 0, before, StylePlain, 6);
    std::string out;
    AppendDifferences(drawn, shown, out);
    drawn.Reset(1, 6);
    drawn.PutText(0, 0, after, StylePlain, 6);
    out.clear();
    AppendDifferences(drawn, shown, out);
    EXPECT_EQ(shown.cells, drawn.cells);
    return out;
}

TEST_F(Utf8Text, DifferencesSendWideCharactersWhole) {
    struct Case {
        const char* before;
        const char* after;
        std::string sent;
    };
    const Case cases[] = {
        {"\u65E5\u672C", "abcd", "\x1b[1;1Habcd"},
        {"abcd", "\u65E5\u672C", "\x1b[1;1H\u65E5\x1b[1;3H\u672C"},
        {"\u65E5\u672C", "a\u672C", "\x1b[1;1Ha\u672C\x1b[1;4H "},     // the old right half cleared
        {"\u65E5\u672C", " \u65E5", "\x1b[1;1H \u65E5\x1b[1;4H "},     // moved by a cell
        {"e\u0301ab", "e\u0301ac", "\x1b[1;3Hc"},
        {"eab", "e\u0301ab", "\x1b[1;1He\u0301"},
        {"\u65E5\u672C", "\u65E5\u672C", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Update(c.before, c.after), c.sent) << c.before << " -> " << c.after;
    }
}

TEST_F(Utf8Text, WrapCountsCells) {
    // Six ideographs of two cells in a width of 7: three a line.
    EXPECT_EQ(WrapText("\u65E5\u672C\u8A9E\u65E5\u672C\u8A9E", 7),
              (std::vector<std::string>{"\u65E5\u672C\u8A9E", "\u65E5\u672C\u8A9E"}));
    EXPECT_EQ(WrapText("\u65E5\u672C \u8A9E\u8A9E", 6),
              (std::vector<std::string>{"\u65E5\u672C", "\u8A9E\u8A9E"}));
    EXPECT_EQ(WrapText("\u65E5", 1), (std::vector<std::string>{"\u65E5"}));  // never a loop
    EXPECT_EQ(WrapText("\u0417\u0430\u0433\u0440\u0443\u0437\u043A\u0438", 8).size(), 1u);
}

}  // namespace
