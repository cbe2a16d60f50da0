// The tables behind the character-set conversions (generated data in
// charset_tables.cpp, written by tools/charsetgen/charsetgen.py).
#pragma once

#include <cstddef>
#include <cstdint>

// Byte of the set -> Unicode code point (all 256 bytes of each set).
extern const uint16_t OemToUnicodeTable[256];   // code page 437
extern const uint16_t AnsiToUnicodeTable[256];  // code page 1252

// Byte of one set -> byte of the other: the twin, else the best fit, else '?'.
extern const uint8_t OemToAnsiTable[256];
extern const uint8_t AnsiToOemTable[256];

// One entry per code point above 7Fh that fits at least one set: its byte in
// the Windows set and in the DOS set (exact or best fit; '?' when none).
// Sorted by code point; a code point not listed fits neither set.
struct UnicodeFit {
    uint16_t codePoint;
    uint8_t ansi;
    uint8_t oem;
};
extern const UnicodeFit UnicodeFitTable[];
extern const size_t UnicodeFitCount;
