// The decoder of the program's own thread: the start-up's decodes from
// memory and the unzip's entries, one after the other, share it (its
// window keeps what earlier streams left in it). The start-up takes its
// blocks, gives it its sink (the output file and the pump, ui/) and frees
// the blocks at clean-up; its source is the own file (OwnFileSource). The
// decoder's functions never reach it themselves: each takes the Decoder it
// works on.
#pragma once

#include "inflate/decoder.h"
#include "inflate/inflate.h"

extern Decoder programDecoder;

// InflateStream as the program runs it: a table that cannot be allocated
// ends the program as its other failures of memory do, with "not enough
// memory" and the memory exit code (FatalMessage), once the decoder has
// released its block's tables.
InflateResult InflateOrReport(Decoder& decoder);
// InflateStreamFrom as the program runs it (the same report).
InflateResult InflateFromOrReport(Decoder& decoder, uint16_t windowPos, uint16_t skipBits);
