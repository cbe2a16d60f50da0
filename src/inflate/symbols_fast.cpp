#include "inflate/symbols_fast.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "inflate/staging.h"

namespace {

constexpr uint32_t FastWindowLimit = WindowSize - 258 - 1;

inline uint64_t Load64(const uint8_t* at) {
    uint64_t word;
    std::memcpy(&word, at, 8);
    return word;
}

// Copies one piece of Width bytes.
template <int Width>
inline void CopyPiece(uint8_t* to, const uint8_t* from) {
    std::memcpy(to, from, Width);
}

// Copies the n bytes up to end, n > Width, in pieces of Width bytes, the
// last one ending exactly at end.
template <int Width>
inline void CopyRun(uint8_t* to, const uint8_t* from, uint8_t* end) {
    const ptrdiff_t behind = to - from;
    do {
        CopyPiece<Width>(to, from);
        to += Width;
        from += Width;
    } while (to + Width < end);
    CopyPiece<Width>(end - Width, end - Width - behind);
}

#if defined(__SSE2__)
// Copies n bytes, 1 to 16, with one 16-byte store: the bytes of the piece
// past n are stored back as they were. Right when the 16 bytes from the
// source are final before the store (at least 16 behind, or not
// overlapping the n bytes) and both 16-byte ranges lie in the window block.
inline void CopyShortPiece(uint8_t* to, const uint8_t* from, uint32_t n) {
    // Sixteen 0xFF bytes, then sixteen zeros: the mask of the first n bytes
    // starts at 16 - n.
    static const uint8_t PieceMask[32] = {
        0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
    };
    const __m128i mask = _mm_loadu_si128(reinterpret_cast<const __m128i*>(PieceMask + 16 - n));
    const __m128i source = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
    const __m128i kept = _mm_loadu_si128(reinterpret_cast<const __m128i*>(to));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to),
                     _mm_or_si128(_mm_and_si128(mask, source), _mm_andnot_si128(mask, kept)));
}
#endif

// Copies n bytes in 16-, 8- or 4-byte pieces, the last piece ending exactly
// at the end (nothing past it is touched: the bytes ahead in the window are
// its oldest content, still in reach of later matches). Right when every
// byte is final before a piece reads it: the source lies at least 16 bytes
// behind (8 when n is at most 16), or the two do not overlap.
inline void CopyPieces(uint8_t* to, const uint8_t* from, uint32_t n) {
    uint8_t* const end = to + n;
    const ptrdiff_t behind = to - from;
    if (n > 16) {
        CopyRun<16>(to, from, end);
    } else if (n >= 8) {
        CopyPiece<8>(to, from);
        CopyPiece<8>(end - 8, end - 8 - behind);
    } else if (n >= 4) {
        CopyPiece<4>(to, from);
        CopyPiece<4>(end - 4, end - 4 - behind);
    } else {
        for (uint32_t i = 0; i < n; ++i) {
            to[i] = from[i];
        }
    }
}

// Copies a match that lies wholly inside the window without wrapping. A
// source fewer than 8 bytes behind repeats a pattern: once a whole number
// of patterns at least 8 bytes long has been written byte by byte, the
// rest is copied from that far behind.
inline void CopyMatchFast(uint8_t* to, uint16_t distance, uint16_t length) {
    uint8_t* const end = to + length;
    if (distance < 8) {
        if (distance == 1) {
            std::memset(to, to[-1], length);
            return;
        }
        const uint16_t period = static_cast<uint16_t>(distance * ((8 + distance - 1) / distance));
        if (length <= period + 8) {
            for (uint16_t i = 0; i < length; ++i) {
                to[i] = to[i - distance];
            }
            return;
        }
        for (uint16_t i = 0; i < period; ++i) {
            to[i] = to[i - distance];
        }
        to += period;
        distance = period;
    }
    const auto left = static_cast<uint32_t>(end - to);
    if (distance >= 16 || left <= 16) {
        CopyPieces(to, to - distance, left);
        return;
    }
    CopyRun<8>(to, to - distance, end);
}

// Lookup views for the fast path, derived from a block's two tables when
// its codes begin: one word per pattern of the view's input bits, with the
// code resolved through a subtable when the whole code lies within them.
//
//   bits 0-7    the code's whole length (0 in a FastSlow word)
//   bits 8-15   op as in HuffmanEntry (0..14 a base and its extra bits,
//               15 end of block, 16 literal, 99 invalid), or FastSlow: the
//               code is longer than the view, walk the table itself
//   bits 16-30  value (no base needs more than 15 bits)
//   bit 31      set in a literal's word, so that one test finds literals
constexpr unsigned FastLiteralBits = 11;
constexpr unsigned FastDistanceBits = 9;
constexpr uint32_t FastSlow = 0xFF;
constexpr uint32_t FastLiteralFlag = 0x80000000u;
uint32_t fastLiteral[1u << FastLiteralBits];
uint32_t fastDistance[1u << FastDistanceBits];

inline uint32_t FastWord(const HuffmanEntry& entry, unsigned length) {
    const uint32_t flag = entry.op == OpLiteral ? FastLiteralFlag : 0;
    return flag | static_cast<uint32_t>(entry.value) << 16 | static_cast<uint32_t>(entry.op) << 8 | length;
}

inline bool IsCode(const HuffmanEntry& entry) {
    return entry.op <= OpLiteral || entry.op == OpInvalid;
}

// Fills a view from a table of lookupBits root bits. A table without codes
// makes every pattern invalid; a root wider than the view leaves every
// pattern to the table walk.
void DeriveFastView(const HuffmanEntry* table, unsigned lookupBits, uint32_t* view, unsigned viewBits) {
    const uint32_t size = 1u << viewBits;
    if (table == nullptr || lookupBits > viewBits) {
        std::fill(view, view + size, (table == nullptr ? OpInvalid : FastSlow) << 8);
        return;
    }
    const uint32_t rootSize = 1u << lookupBits;
    for (uint32_t root = 0; root < rootSize; ++root) {
        const HuffmanEntry& entry = table[root];
        const unsigned subBits = IsCode(entry) ? 0 : entry.op - 16u;
        if (subBits == 0 || lookupBits + subBits > viewBits) {
            const uint32_t word = subBits == 0 ? FastWord(entry, entry.bitLength) : FastSlow << 8;
            for (uint32_t i = root; i < size; i += rootSize) {
                view[i] = word;
            }
            continue;
        }
        const uint32_t stride = rootSize << subBits;
        for (uint32_t sub = 0; sub < (1u << subBits); ++sub) {
            const HuffmanEntry& code = entry.table[sub];
            const uint32_t word = IsCode(code) ? FastWord(code, lookupBits + code.bitLength) : FastSlow << 8;
            for (uint32_t i = root | sub << lookupBits; i < size; i += stride) {
                view[i] = word;
            }
        }
    }
}

// The word of a code longer than its view, found in the table itself.
inline uint32_t WalkTable(const HuffmanEntry* table, uint64_t bits, uint16_t lookupBits) {
    const HuffmanEntry* entry = &table[bits & BitMask[lookupBits]];
    unsigned consumed = 0;
    while (!IsCode(*entry)) {
        consumed += entry->bitLength;
        entry = &entry->table[(bits >> consumed) & BitMask[entry->op - 16]];
    }
    return FastWord(*entry, consumed + entry->bitLength);
}

}  // namespace

void PrepareFastPath(const HuffmanEntry* literalTable, uint16_t literalBits,
                     const HuffmanEntry* distanceTable, uint16_t distanceBits) {
    DeriveFastView(literalTable, literalBits, fastLiteral, FastLiteralBits);
    DeriveFastView(distanceTable, distanceBits, fastDistance, FastDistanceBits);
}

FastOutcome DecodeSymbolsFast(const HuffmanEntry* literalTable, const HuffmanEntry* distanceTable,
                              uint16_t literalBits, uint16_t distanceBits) {
    const uint8_t* const inStart = inputStage.inNext;
    const uint8_t* const inEnd = inStart + inputStage.inAvailable;
    uint32_t pos = slidingWindow.windowPos;
    if (inEnd - inStart < 8 || pos > FastWindowLimit) {
        return FastNeedsExact;
    }
    uint8_t* const window = slidingWindow.windowBuffer;
    const uint8_t* in = inStart;
    uint64_t bits = bitBuffer.bitValue;
    unsigned count = bitBuffer.bitCount;
    FastOutcome outcome = FastNeedsExact;

    auto consume = [&bits, &count](unsigned n) {
        bits >>= n;
        count -= n;
    };
    constexpr uint32_t LiteralViewMask = (1u << FastLiteralBits) - 1;
    constexpr uint32_t DistanceViewMask = (1u << FastDistanceBits) - 1;

    while (pos <= FastWindowLimit && inEnd - in >= 8) {
        // Fill to at least 56 bits. The bits loaded above count are the
        // input's next bits, so loading them again changes nothing.
        bits |= Load64(in) << count;
        in += (63 - count) >> 3;
        count |= 56;

        uint32_t word = fastLiteral[bits & LiteralViewMask];
        unsigned op = (word >> 8) & 0xFF;
        if (op == FastSlow) {
            // A code longer than the view: found in the table itself.
            word = WalkTable(literalTable, bits, literalBits);
            op = (word >> 8) & 0xFF;
        }
        if (word & FastLiteralFlag) {
            // A literal, and up to two more from the view while the bits of
            // this fill last: a code takes at most 15 of them.
            consume(word & 0xFF);
            window[pos++] = static_cast<uint8_t>(word >> 16);
            word = fastLiteral[bits & LiteralViewMask];
            if (!(word & FastLiteralFlag)) {
                continue;
            }
            consume(word & 0xFF);
            window[pos++] = static_cast<uint8_t>(word >> 16);
            word = fastLiteral[bits & LiteralViewMask];
            if (!(word & FastLiteralFlag)) {
                continue;
            }
            consume(word & 0xFF);
            window[pos++] = static_cast<uint8_t>(word >> 16);
            continue;
        }
        consume(word & 0xFF);
        if (op >= OpEndOfBlock) {
            outcome = op == OpEndOfBlock ? FastEndOfBlock : FastInvalid;
            break;
        }
        const auto length = static_cast<uint16_t>((word >> 16) + (bits & ((1u << op) - 1)));
        consume(op);

        word = fastDistance[bits & DistanceViewMask];
        op = (word >> 8) & 0xFF;
        if (op == FastSlow) {
            word = WalkTable(distanceTable, bits, distanceBits);
            op = (word >> 8) & 0xFF;
        }
        if (op > 14) {
            outcome = FastInvalid;
            break;
        }
        consume(word & 0xFF);
        const auto distance = static_cast<uint16_t>((word >> 16) + (bits & ((1u << op) - 1)));
        consume(op);

        // The source: behind the destination, or, wrapped around, ahead of
        // it at the end of the window. Most matches are copied in plain
        // pieces: those at least 16 bytes behind, and those ahead whose
        // source neither overlaps the destination nor crosses the end.
        const uint32_t wrap = distance > pos ? WindowSize : 0;
        const uint32_t source = pos + wrap - distance;
        const bool plain = wrap == 0 ? distance >= 16
                                     : WindowSize - distance >= length && source + length <= WindowSize;
        if (plain) {
#if defined(__SSE2__)
            if (length <= 16 && source + 16 <= WindowBufferSize) {
                CopyShortPiece(window + pos, window + source, length);
            } else {
                CopyPieces(window + pos, window + source, length);
            }
#else
            CopyPieces(window + pos, window + source, length);
#endif
        } else if (wrap == 0) {
            CopyMatchFast(window + pos, distance, length);
        } else {
            // Ahead of the destination the source is read before it is
            // overwritten, as the byte by byte copy reads it; at the end of
            // the window it goes on from the start.
            const uint32_t first = std::min<uint32_t>(WindowSize - source, length);
            std::memmove(window + pos, window + source, first);
            if (first < length) {
                CopyMatchFast(window + pos + first, static_cast<uint16_t>(pos + first),
                              static_cast<uint16_t>(length - first));
            }
        }
        pos += length;
    }

    // Hand back the whole bytes not used, but never more than this path
    // took: older bits came from the byte-at-a-time path and stay.
    const auto unused = static_cast<unsigned>(
        std::min<ptrdiff_t>(count >> 3, in - inStart));
    in -= unused;
    count -= 8 * unused;
    bits &= (uint64_t{1} << count) - 1;
    if (in > inStart) {
        bitBuffer.lastByte = in[-1];
    }
    inputStage.inNext = in;
    inputStage.inAvailable = static_cast<uint16_t>(inEnd - in);
    bitBuffer.bitValue = static_cast<uint32_t>(bits);
    bitBuffer.bitCount = static_cast<uint16_t>(count);
    slidingWindow.windowPos = static_cast<uint16_t>(pos);
    return outcome;
}
