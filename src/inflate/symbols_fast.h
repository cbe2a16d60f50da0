// The fast path of the Huffman-block decoder.
//
// It runs while the staged input holds enough bytes for a whole
// length/distance pair and the window has room for a whole match, and keeps
// its state in locals: a 64-bit bit buffer filled eight bytes at a time from
// the staged chunk only, and the window position. It never reads a chunk, drains the window or merges filler, so
// the reads, writes and pumps stay exactly where the byte-at-a-time path
// puts them; on its way out it hands back the whole bytes it has not used
// and stores the exact state back, the window included.
#pragma once

#include <cstdint>

#include "inflate/huffman.h"

enum FastOutcome { FastNeedsExact, FastEndOfBlock, FastInvalid };

// Derives the fast path's lookup views from a block's two tables; called
// once when the block's codes begin.
void PrepareFastPath(const HuffmanEntry* literalTable, uint16_t literalBits,
                     const HuffmanEntry* distanceTable, uint16_t distanceBits);

// The fast path keeps a copy of the window as it stood when it was last
// drained (KeepWindowHistory, called after each drain of a full window); a
// new stream starts without one (ForgetWindowHistory).
void KeepWindowHistory();
void ForgetWindowHistory();

// Decodes codes while the conditions hold. FastNeedsExact: the code by code
// path must take the next code (near the end of the staged chunk or of the
// window); the others end the block.
FastOutcome DecodeSymbolsFast(const HuffmanEntry* literalTable, const HuffmanEntry* distanceTable,
                              uint16_t literalBits, uint16_t distanceBits);
