// A screen of cells, as the terminal backend draws into it and as the
// terminal shows it, and the escape sequences that bring the terminal from
// one to the other. Pure: no terminal here.
//
// A character of two cells (column_width.h) takes its cell and the next,
// which is its continuation; a character of no cell joins the cell before
// it (at most MarksInCell of them are kept to a cell). A character drawn
// over either half of a wide one leaves the other half blank, so that no
// half is ever left alone.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

// Attributes of drawn text; they combine.
enum TextStyle : unsigned {
    StylePlain = 0,
    StyleBold = 1,
    StyleReverse = 2,
    StyleUnderline = 4,
    StyleDim = 8,
};

// The code of a cell that holds the right half of the wide character
// before it.
constexpr char32_t ContinuationCell = 0;
constexpr size_t MarksInCell = 2;

struct Cell {
    char32_t code = U' ';
    std::array<char32_t, MarksInCell> marks{};  // 0: none
    unsigned style = StylePlain;

    bool operator==(const Cell& other) const {
        return code == other.code && marks == other.marks && style == other.style;
    }
};

struct CellGrid {
    int rows = 0;
    int cols = 0;
    std::vector<Cell> cells;

    // All cells blank and plain.
    void Reset(int newRows, int newCols);
    Cell& At(int row, int col) { return cells[static_cast<size_t>(row) * cols + col]; }
    const Cell& At(int row, int col) const { return cells[static_cast<size_t>(row) * cols + col]; }

    // Puts a character of one cell (or, wide, of two) at a cell; outside
    // the grid, or wide in the last column, nothing is put.
    void Put(int row, int col, char32_t code, unsigned style, bool wide = false);
    // Draws text at a cell in a style, cut between characters at maxCols
    // cells and at the grid's right edge; the result is the cells taken.
    // underline, when not negative, is the byte where the character drawn
    // underlined as well starts.
    int PutText(int row, int col, std::string_view text, unsigned style, int maxCols,
                int underline = -1);

private:
    // Blanks the other half of a wide character that row, col is half of.
    void Unpair(int row, int col);
};

// Appends to out the escape sequences that make a terminal showing shown
// show drawn (both of the same size), and makes shown drawn. Only the cells
// that differ are sent, each run of them after one cursor move; the
// attributes are plain again at the end.
void AppendDifferences(const CellGrid& drawn, CellGrid& shown, std::string& out);

// CUP: the cursor to a cell.
void AppendMoveTo(std::string& out, int row, int col);
