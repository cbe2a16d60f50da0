// The raw deflate decoder (RFC 1951: no zlib or gzip wrapper).
#pragma once

#include <cstdint>

enum InflateResult : uint16_t {
    InflateOk = 0,
    InflateDataError = 1,
    InflateFormatError = 2,
};

struct Decoder;

// Decodes one stream from the decoder's input stage (refilled from its
// source) into its sliding window and on through DrainWindow. The caller
// has set up both stages and the mode (StartFileStream, or MemoryMode).
InflateResult InflateStream(Decoder& decoder);

// Whether Huffman blocks are decoded through the fast path (the default)
// or code by code only, for every decoder: set while none decodes. Both
// give the same bytes, the same reads and writes in the same order and the
// same runs of the message pump; tests and the fuzz target run both and
// compare.
void SetInflateFastPath(bool enabled);
