// The fast path of the Huffman-block decoder.
//
// It keeps its state in locals: a 64-bit bit buffer filled eight bytes at
// a time from the staged chunk only, and the window position. While the
// chunk holds eight bytes more (sixteen to start) and the window has room
// for a whole match and its slack, it decodes freely; over the chunk's
// last bytes, and near the end of the window, it goes on checking each
// symbol, and takes only those that the code by code path would decode
// without reading a chunk or draining the window. So it never reads a
// chunk, drains the window or merges filler, and the reads, writes and
// pumps stay exactly where the code by code path puts them. On its way out
// it hands back the whole bytes it has not used and stores the exact state
// back, the window included.
#pragma once

#include <cstdint>

#include "inflate/huffman.h"

enum FastOutcome { FastNeedsExact, FastEndOfBlock, FastInvalid };

// The listener that fills the fast path's lookup view of a block's
// literal/length code (or of its distance code) as BuildHuffmanTable lays
// it out. The views of the fixed code (fixedCode) are filled once and
// kept, since every fixed block builds the same tables: once a view has
// been filled whole, none is returned for it.
CodeListener* FastViewListener(bool distance, bool fixedCode);

// Takes the views that the block's builds filled: called once when the
// block's codes begin.
void PrepareFastPath(bool fixedCode);

// The fast path keeps a copy of the window as it stood when it was last
// drained (KeepWindowHistory, called after each drain of a full window); a
// new stream starts without one (ForgetWindowHistory).
void KeepWindowHistory();
void ForgetWindowHistory();

// Decodes codes while the conditions hold. FastNeedsExact: the code by code
// path must take the next code (it reads the next chunk or fills the
// window); the others end the block.
FastOutcome DecodeSymbolsFast(const HuffmanEntry* literalTable, const HuffmanEntry* distanceTable,
                              uint16_t literalBits, uint16_t distanceBits);
