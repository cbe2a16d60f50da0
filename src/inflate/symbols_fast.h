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
#include "inflate/staging.h"

struct Decoder;

enum FastOutcome { FastNeedsExact, FastEndOfBlock, FastInvalid };

// A match copied by the fast path may store up to CopySlack bytes past its
// end (whole pieces are faster than an exact tail).
constexpr uint32_t CopySlack = 64;

// Lookup views for the fast path, derived from a block's two tables when
// its codes begin: one word per pattern of the view's input bits (the
// word's layout is the fast path's own).
constexpr unsigned FastLiteralBits = 11;
constexpr unsigned FastDistanceBits = 9;
struct FastViews {
    uint32_t literal[1u << FastLiteralBits];
    uint32_t distance[1u << FastDistanceBits];
};

// Fills a view as BuildHuffmanTable lays out a code (symbols_fast.cpp).
class ViewFill final : public CodeListener {
public:
    ViewFill(uint32_t* view, unsigned viewBits) : view_(view), viewBits_(viewBits) {}
    ViewFill(const ViewFill&) = delete;
    ViewFill& operator=(const ViewFill&) = delete;

    void Begin(unsigned maxLength) override;
    void Code(unsigned code, unsigned length, const HuffmanEntry& entry) override;
    void End() override;

    // Whether the view has been filled whole since the last Begin.
    bool Filled() const { return filled_; }

private:
    void Spread();

    uint32_t* view_;
    unsigned viewBits_;
    unsigned part_ = 0;
    bool spread_ = false;
    bool filled_ = false;
};

// The fast path's state in a decoder.
struct FastPath {
    // The views of the block being decoded: a dynamic block's own, filled
    // as its tables are built, or the fixed code's, filled at the first
    // fixed block and kept (every fixed block builds the same tables).
    FastViews ownViews;
    FastViews fixedViews;
    const FastViews* blockViews = &ownViews;
    ViewFill ownLiteralFill{ownViews.literal, FastLiteralBits};
    ViewFill ownDistanceFill{ownViews.distance, FastDistanceBits};
    ViewFill fixedLiteralFill{fixedViews.literal, FastLiteralBits};
    ViewFill fixedDistanceFill{fixedViews.distance, FastDistanceBits};
    // The window as it stood when it was last drained: while the window
    // fills again, its bytes from the write position on are still the ones
    // here, so the fast path may store past a match's end in the window and
    // read the oldest bytes from this copy instead. It is right only from
    // the first drain of a stream on (historyValid); before that the fast
    // path copies exactly. The slack lets a piece read run past its end.
    uint8_t windowHistory[WindowSize + CopySlack];
    bool historyValid = false;
};

// The listener that fills the fast path's lookup view of a block's
// literal/length code (or of its distance code) as BuildHuffmanTable lays
// it out. The views of the fixed code (fixedCode) are filled once and
// kept, since every fixed block builds the same tables: once a view has
// been filled whole, none is returned for it.
CodeListener* FastViewListener(Decoder& decoder, bool distance, bool fixedCode);

// Takes the views that the block's builds filled: called once when the
// block's codes begin.
void PrepareFastPath(Decoder& decoder, bool fixedCode);

// The fast path keeps a copy of the window as it stood when it was last
// drained (KeepWindowHistory, called after each drain of a full window); a
// new stream starts without one (ForgetWindowHistory).
void KeepWindowHistory(Decoder& decoder);
void ForgetWindowHistory(Decoder& decoder);

// Decodes codes while the conditions hold. FastNeedsExact: the code by code
// path must take the next code (it reads the next chunk or fills the
// window); the others end the block.
FastOutcome DecodeSymbolsFast(Decoder& decoder, const HuffmanEntry* literalTable,
                              const HuffmanEntry* distanceTable, uint16_t literalBits, uint16_t distanceBits);
