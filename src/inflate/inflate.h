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

// Decodes the rest of a stream from a block boundary inside it, as
// InflateStream goes on from there: the window holds what the stream's
// decode holds there (windowPos bytes since its last drain, before them
// the older ones, all in their places), the input stage is empty and the
// source gives the stream's bytes from a byte at or before the boundary
// on, of which the first skipBits bits come before the boundary.
InflateResult InflateStreamFrom(Decoder& decoder, uint16_t windowPos, uint16_t skipBits);

// Whether Huffman blocks are decoded through the fast path (the default)
// or code by code only, for every decoder: set while none decodes. Both
// give the same bytes, the same reads and writes in the same order and the
// same runs of the message pump; tests and the fuzz target run both and
// compare.
void SetInflateFastPath(bool enabled);
