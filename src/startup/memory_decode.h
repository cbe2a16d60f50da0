// Decoding a raw deflate stream that lies in memory into an area in memory,
// as the built-in texts and the settings block are decoded at start-up.
#pragma once

#include <cstdint>

// Decodes count bytes at input into the capacity bytes at output with the
// program's decoder and returns how many bytes were decoded. Output stops at the end of the area;
// the decoder's own result is not examined.
uint16_t InflateInMemory(const uint8_t* input, uint16_t count, uint8_t* output,
                         uint16_t capacity);
