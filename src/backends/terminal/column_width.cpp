// Column widths from the generated ranges (see column_width.h).
#include "backends/terminal/column_width.h"

#include <cstddef>
#include <cstdint>

#include "backends/terminal/column_width_table.h"

namespace {

// Whether code lies in one of the ascending packed ranges: the last range
// that starts at or before code is the only one that can hold it.
bool InRanges(const uint32_t* ranges, size_t count, char32_t code) {
    size_t low = 0;
    size_t high = count;
    while (low < high) {
        const size_t middle = low + (high - low) / 2;
        if ((ranges[middle] >> ColumnRangeLengthBits) <= code) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    if (low == 0) {
        return false;
    }
    const uint32_t range = ranges[low - 1];
    const char32_t first = range >> ColumnRangeLengthBits;
    return code - first <= (range & ((1u << ColumnRangeLengthBits) - 1));
}

}  // namespace

int ColumnWidth(char32_t code) {
    if (code < 0x300) {
        // Latin and its accents as separate letters: the common case. The
        // soft hyphen is shown; below it nothing joins or widens.
        return 1;
    }
    if (InRanges(DoubleWidthRanges, DoubleWidthRangesCount, code)) {
        return 2;
    }
    return InRanges(ZeroWidthRanges, ZeroWidthRangesCount, code) ? 0 : 1;
}
