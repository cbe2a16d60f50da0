// Comparing two runs of bytes for equality, as the start-up's search for
// its record and the dialog's search for "TEMP=" do.
#pragma once

#include <cstdint>

// 0 when the count bytes at both addresses are equal (count 0 included), 1 at
// the first difference.
uint16_t BytesDiffer(const void* first, const void* second, uint16_t count);
