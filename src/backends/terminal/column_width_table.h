// The ranges of code points that a terminal draws in no cell and in two,
// generated from the Unicode data (tools/widthgen/widthgen.py). Each entry
// is (first code point << ColumnRangeLengthBits) | (length - 1), in
// ascending order.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int ColumnRangeLengthBits = 11;

extern const uint32_t ZeroWidthRanges[];
extern const size_t ZeroWidthRangesCount;
extern const uint32_t DoubleWidthRanges[];
extern const size_t DoubleWidthRangesCount;
