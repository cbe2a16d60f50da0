// The screen of cells and its differences (see terminal_cells.h).
#include "backends/terminal/terminal_cells.h"

#include <cstdint>

#include "backends/terminal/terminal_text.h"
#include "formats/utf8.h"

namespace {

// SGR: all attributes off, then those of the style.
void SetStyle(std::string& out, unsigned style) {
    out += "\x1b[0";
    if (style & StyleBold) out += ";1";
    if (style & StyleDim) out += ";2";
    if (style & StyleUnderline) out += ";4";
    if (style & StyleReverse) out += ";7";
    out += 'm';
}

void AppendCode(std::string& out, char32_t code) {
    if (code <= 0xFFFF) {
        AppendUtf8(out, static_cast<uint16_t>(code));
        return;
    }
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
}

}  // namespace

void CellGrid::Reset(int newRows, int newCols) {
    rows = newRows;
    cols = newCols;
    cells.assign(static_cast<size_t>(rows) * cols, Cell{});
}

void CellGrid::Unpair(int row, int col) {
    if (At(row, col).code == ContinuationCell) {
        if (col > 0) {
            At(row, col - 1) = Cell{U' ', {}, At(row, col - 1).style};
        }
    } else if (col + 1 < cols && At(row, col + 1).code == ContinuationCell) {
        At(row, col + 1) = Cell{U' ', {}, At(row, col + 1).style};
    }
}

void CellGrid::Put(int row, int col, char32_t code, unsigned style, bool wide) {
    if (row < 0 || row >= rows || col < 0 || col + (wide ? 1 : 0) >= cols) {
        return;
    }
    Unpair(row, col);
    At(row, col) = Cell{code, {}, style};
    if (wide) {
        Unpair(row, col + 1);
        At(row, col + 1) = Cell{ContinuationCell, {}, style};
    }
}

// A character of no cell joins the last one this text put; one that comes
// before any is dropped, as the cell before belongs to something else.
int CellGrid::PutText(int row, int col, std::string_view text, unsigned style, int maxCols,
                      int underline) {
    int used = 0;
    int last = -1;
    for (size_t at = 0; at < text.size();) {
        const ShownChar shown = ShownCharAt(text, at);
        const unsigned cellStyle = static_cast<int>(at) == underline ? style | StyleUnderline : style;
        at += shown.bytes;
        if (shown.cols == 0) {
            if (last >= 0 && row >= 0 && row < rows && last < cols) {
                for (char32_t& mark : At(row, last).marks) {
                    if (mark == 0) {
                        mark = shown.code;
                        break;
                    }
                }
            }
            continue;
        }
        const int cell = col + used;
        if (used + shown.cols > maxCols || cell + shown.cols > cols) {
            break;
        }
        Put(row, cell, shown.code, cellStyle, shown.cols == 2);
        last = cell >= 0 ? cell : -1;
        used += shown.cols;
    }
    return used;
}

void AppendMoveTo(std::string& out, int row, int col) {
    out += "\x1b[";
    out += std::to_string(row + 1);
    out += ';';
    out += std::to_string(col + 1);
    out += 'H';
}

// A wide character is sent when either of its cells differs, and sent
// whole; the cell after a wide character or one with marks is reached by
// a cursor move, as a terminal whose tables are older than ours may have
// advanced by another count.
void AppendDifferences(const CellGrid& drawn, CellGrid& shown, std::string& out) {
    unsigned style = StylePlain;
    int atRow = -1;
    int atCol = -1;
    for (int row = 0; row < drawn.rows; ++row) {
        for (int col = 0; col < drawn.cols; ++col) {
            const Cell& cell = drawn.At(row, col);
            if (cell.code == ContinuationCell) {
                continue;
            }
            const bool wide = col + 1 < drawn.cols && drawn.At(row, col + 1).code == ContinuationCell;
            if (cell == shown.At(row, col) && (!wide || drawn.At(row, col + 1) == shown.At(row, col + 1))) {
                continue;
            }
            if (row != atRow || col != atCol) {
                AppendMoveTo(out, row, col);
            }
            if (cell.style != style) {
                SetStyle(out, cell.style);
                style = cell.style;
            }
            AppendCode(out, cell.code);
            for (char32_t mark : cell.marks) {
                if (mark != 0) {
                    AppendCode(out, mark);
                }
            }
            shown.At(row, col) = cell;
            if (wide) {
                shown.At(row, col + 1) = drawn.At(row, col + 1);
            }
            atRow = row;
            atCol = wide || cell.marks[0] != 0 ? -1 : col + 1;
        }
    }
    if (style != StylePlain) {
        out += "\x1b[0m";
    }
}
