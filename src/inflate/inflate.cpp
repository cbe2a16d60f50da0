#include "inflate/inflate.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "inflate/deflate_tables.h"
#include "inflate/huffman.h"
#include "inflate/staging.h"
#include "platform/abort_frame.h"

namespace {

constexpr uint16_t LiteralLookupBits = 9;
constexpr uint16_t DistanceLookupBits = 6;
constexpr uint16_t FixedLiteralBits = 7;
constexpr uint16_t FixedDistanceBits = 5;
constexpr uint16_t CodeLengthBits = 7;

constexpr uint16_t LiteralCodes = 288;
constexpr uint16_t MaxLiteralCodes = 286;
constexpr uint16_t MaxDistanceCodes = 30;
constexpr uint16_t CodeLengthCodes = 19;

// The tables of the block being decoded. Every way out of a block releases
// them, an unwind included (InflateStream), so none outlives its block.
struct BlockTables {
    HuffmanEntry* literal;
    HuffmanEntry* distance;
    HuffmanEntry* codeLength;
};
BlockTables blockTables;

void ReleaseTable(HuffmanEntry*& table) {
    FreeHuffmanTable(table);
    table = nullptr;
}

void ReleaseBlockTables() {
    ReleaseTable(blockTables.literal);
    ReleaseTable(blockTables.distance);
    ReleaseTable(blockTables.codeLength);
}

// Reads an n-bit field, least significant bit first.
uint16_t ReadBits(uint16_t n) {
    EnsureBits(n);
    const auto field = static_cast<uint16_t>(bitBuffer.bitValue & BitMask[n]);
    DropBits(n);
    return field;
}

// Puts one byte into the window, draining it when it is full.
void PutWindowByte(uint8_t byte) {
    slidingWindow.windowBuffer[slidingWindow.windowPos++] = byte;
    if (slidingWindow.windowPos == WindowSize) {
        DrainWindow(static_cast<uint16_t>(WindowSize));
        slidingWindow.windowPos = 0;
    }
}

// Finds the entry of the next code, walking links into subtables, and drops
// its bits. Returns none for an invalid code, or when the stream must end
// (a code made of filler is never acted on).
const HuffmanEntry* LookupCode(const HuffmanEntry* table, uint16_t bits) {
    EnsureBits(bits);
    const HuffmanEntry* entry = &table[bitBuffer.bitValue & BitMask[bits]];
    while (entry->op > OpLiteral) {
        if (entry->op == OpInvalid) {
            return nullptr;
        }
        DropBits(entry->bitLength);
        const uint16_t e = entry->op - 16;
        EnsureBits(e);
        entry = &entry->table[bitBuffer.bitValue & BitMask[e]];
    }
    DropBits(entry->bitLength);
    return StreamMustEnd() ? nullptr : entry;
}

// Copies a match inside the window, byte by byte in increasing order, so a
// source fewer bytes behind than the length repeats what was just written.
// The copy goes in pieces that stop where the source or the destination
// reaches the end of the window; the source wraps around to its start.
void CopyMatch(uint16_t distance, uint16_t length) {
    uint8_t* window = slidingWindow.windowBuffer;
    uint16_t source = static_cast<uint16_t>(slidingWindow.windowPos - distance);
    while (length > 0) {
        source &= WindowSize - 1;
        const uint16_t higher = source > slidingWindow.windowPos ? source : slidingWindow.windowPos;
        uint16_t piece = static_cast<uint16_t>(WindowSize - higher);
        if (length < piece) {
            piece = length;
        }
        length -= piece;
        while (piece-- > 0) {
            window[slidingWindow.windowPos++] = window[source++];
        }
        if (slidingWindow.windowPos == WindowSize) {
            DrainWindow(static_cast<uint16_t>(WindowSize));
            slidingWindow.windowPos = 0;
        }
    }
}

}  // namespace

namespace {

// The fast path of DecodeSymbols. It runs while the staged input holds
// enough bytes for a whole length/distance pair and the window has room
// for a whole match, and keeps its state in locals: a 64-bit bit buffer
// filled eight bytes at a time from the staged chunk only, and the window
// position. It never reads a chunk, drains the window or merges filler, so
// the reads, writes and pumps stay exactly where the byte-at-a-time path
// puts them; on its way out it hands back the whole bytes it has not used
// and stores the exact state back.
enum FastOutcome { FastNeedsExact, FastEndOfBlock, FastInvalid };

constexpr uint32_t FastWindowLimit = WindowSize - 258 - 1;

inline uint64_t Load64(const uint8_t* at) {
    uint64_t word;
    std::memcpy(&word, at, 8);
    return word;
}

inline void Copy8(uint8_t* to, const uint8_t* from) {
    std::memcpy(to, from, 8);
}

inline void Copy4(uint8_t* to, const uint8_t* from) {
    std::memcpy(to, from, 4);
}

inline void Copy16(uint8_t* to, const uint8_t* from) {
    std::memcpy(to, from, 16);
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
        do {
            Copy16(to, from);
            to += 16;
            from += 16;
        } while (to + 16 < end);
        Copy16(end - 16, end - 16 - behind);
    } else if (n >= 8) {
        Copy8(to, from);
        Copy8(end - 8, end - 8 - behind);
    } else if (n >= 4) {
        Copy4(to, from);
        Copy4(end - 4, end - 4 - behind);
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
    const uint8_t* from = to - distance;
    do {
        Copy8(to, from);
        to += 8;
        from += 8;
    } while (to + 8 < end);
    Copy8(end - 8, end - 8 - distance);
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

}  // namespace

// Decodes the codes of one Huffman block up to its end-of-block code.
// Returns 0 at the end of the block, 1 for an invalid code, a lookup in a
// table that has no codes, or a stream that must end. The fast path takes
// what it can; the code by code path below takes the rest, near the end
// of a staged chunk or of the window.
uint16_t DecodeSymbols(const HuffmanEntry* literalTable, const HuffmanEntry* distanceTable,
                       uint16_t literalBits, uint16_t distanceBits) {
    if (literalTable == nullptr) {
        return 1;
    }
    DeriveFastView(literalTable, literalBits, fastLiteral, FastLiteralBits);
    DeriveFastView(distanceTable, distanceBits, fastDistance, FastDistanceBits);
    for (;;) {
        const FastOutcome fast = DecodeSymbolsFast(literalTable, distanceTable, literalBits, distanceBits);
        if (fast != FastNeedsExact) {
            return fast == FastEndOfBlock ? 0 : 1;
        }
        const HuffmanEntry* entry = LookupCode(literalTable, literalBits);
        if (entry == nullptr) {
            return 1;
        }
        if (entry->op == OpLiteral) {
            PutWindowByte(static_cast<uint8_t>(entry->value));
            continue;
        }
        if (entry->op == OpEndOfBlock) {
            return 0;
        }
        const auto length = static_cast<uint16_t>(entry->value + ReadBits(entry->op));
        if (distanceTable == nullptr) {
            return 1;
        }
        entry = LookupCode(distanceTable, distanceBits);
        if (entry == nullptr) {
            return 1;
        }
        const auto distance = static_cast<uint16_t>(entry->value + ReadBits(entry->op));
        if (StreamMustEnd()) {
            return 1;
        }
        CopyMatch(distance, length);
    }
}

namespace {

// The codes of a Huffman block with the block's two tables, which are
// released once the block has ended, however it ended.
uint16_t DecodeWithBlockTables(uint16_t literalBits, uint16_t distanceBits) {
    const uint16_t result =
        DecodeSymbols(blockTables.literal, blockTables.distance, literalBits, distanceBits)
            ? InflateDataError
            : InflateOk;
    ReleaseBlockTables();
    return result;
}

}  // namespace

// A stored block: LEN bytes from the next byte boundary on, after LEN and
// its ones' complement NLEN. The bytes are taken as the bit reader would
// take them one by one: first those still in the bit buffer, then straight
// from the staged chunk in runs that stop where the chunk or the window
// ends; the window is drained, and the next chunk read, at the same points.
uint16_t CopyStoredBlock() {
    DropBits(bitBuffer.bitCount % 8);
    const uint16_t length = ReadBits(16);
    EnsureBits(16);
    if (static_cast<uint16_t>(bitBuffer.bitValue & BitMask[16]) != static_cast<uint16_t>(~length) ||
        StreamMustEnd()) {
        return InflateDataError;
    }
    DropBits(16);
    uint16_t left = length;
    while (left > 0) {
        if (bitBuffer.bitCount == 0 && inputStage.inAvailable > 0) {
            const uint16_t room = static_cast<uint16_t>(WindowSize - slidingWindow.windowPos);
            const uint16_t run = std::min({left, inputStage.inAvailable, room});
            std::memcpy(slidingWindow.windowBuffer + slidingWindow.windowPos, inputStage.inNext, run);
            inputStage.inNext += run;
            inputStage.inAvailable -= run;
            bitBuffer.lastByte = inputStage.inNext[-1];
            slidingWindow.windowPos += run;
            left -= run;
            if (slidingWindow.windowPos == WindowSize) {
                DrainWindow(static_cast<uint16_t>(WindowSize));
                slidingWindow.windowPos = 0;
            }
            continue;
        }
        EnsureBits(8);
        // A byte of filler is never stored.
        if (bitBuffer.bitCount - 8 < 8 * streamLimits.fillerBytes || StreamMustEnd()) {
            return InflateDataError;
        }
        PutWindowByte(static_cast<uint8_t>(bitBuffer.bitValue));
        DropBits(8);
        --left;
    }
    return InflateOk;
}

// A block with the fixed codes of RFC 1951. Its tables are built anew for
// every fixed block; the distance code leaves the patterns of 30 and 31
// free, so its build is incomplete by design.
uint16_t DecodeFixedBlock() {
    uint16_t lengths[LiteralCodes];
    for (uint16_t v = 0; v < LiteralCodes; ++v) {
        lengths[v] = v < 144 ? 8 : v < 256 ? 9 : v < 280 ? 7 : 8;
    }
    uint16_t literalBits = FixedLiteralBits;
    uint16_t result = BuildHuffmanTable(lengths, LiteralCodes, 257, LengthBase, LengthExtraBits,
                                        blockTables.literal, literalBits);
    if (result != BuildOk) {
        ReleaseBlockTables();
        return result;
    }
    for (uint16_t v = 0; v < MaxDistanceCodes; ++v) {
        lengths[v] = 5;
    }
    uint16_t distanceBits = FixedDistanceBits;
    result = BuildHuffmanTable(lengths, MaxDistanceCodes, 0, DistanceBase, DistanceExtraBits,
                               blockTables.distance, distanceBits);
    if (result == BuildOversubscribed) {
        ReleaseBlockTables();
        return result;
    }
    return DecodeWithBlockTables(literalBits, distanceBits);
}

namespace {

// Reads the code lengths of a dynamic block's literal/length and distance
// codes, one sequence of total lengths coded with the code-length code.
// Repeats may run from the one set into the other but not past the end.
uint16_t ReadCodeLengths(uint16_t* lengths, uint16_t total, uint16_t width) {
    const HuffmanEntry* table = blockTables.codeLength;
    if (table == nullptr) {
        return InflateDataError;
    }
    uint16_t previous = 0;
    uint16_t i = 0;
    while (i < total) {
        EnsureBits(width);
        const HuffmanEntry& entry = table[bitBuffer.bitValue & BitMask[width]];
        if (entry.op == OpInvalid || StreamMustEnd()) {
            return InflateDataError;
        }
        DropBits(entry.bitLength);
        const uint16_t symbol = entry.value;
        if (symbol < 16) {
            lengths[i++] = symbol;
            previous = symbol;
            continue;
        }
        uint16_t repeat;
        uint16_t repeated = 0;
        if (symbol == 16) {
            repeat = 3 + ReadBits(2);
            repeated = previous;
        } else if (symbol == 17) {
            repeat = 3 + ReadBits(3);
        } else {
            repeat = 11 + ReadBits(7);
        }
        if (i + repeat > total) {
            return InflateDataError;
        }
        while (repeat-- > 0) {
            lengths[i++] = repeated;
        }
        previous = repeated;
    }
    return InflateOk;
}

}  // namespace

// A block with its own codes: the three counts, the code-length code, the
// code lengths coded with it, then the two tables and the codes.
uint16_t DecodeDynamicBlock() {
    const uint16_t literalCount = 257 + ReadBits(5);
    const uint16_t distanceCount = 1 + ReadBits(5);
    const uint16_t codeLengthCount = 4 + ReadBits(4);
    if (literalCount > MaxLiteralCodes || distanceCount > MaxDistanceCodes || StreamMustEnd()) {
        return InflateDataError;
    }
    uint16_t lengths[MaxLiteralCodes + MaxDistanceCodes];
    for (uint16_t j = 0; j < CodeLengthCodes; ++j) {
        lengths[CodeLengthOrder[j]] = j < codeLengthCount ? ReadBits(3) : 0;
    }
    if (StreamMustEnd()) {
        return InflateDataError;
    }
    uint16_t width = CodeLengthBits;
    uint16_t result = BuildHuffmanTable(lengths, CodeLengthCodes, CodeLengthCodes, nullptr, nullptr,
                                        blockTables.codeLength, width);
    if (result != BuildOk) {
        ReleaseBlockTables();
        return result;
    }
    result = ReadCodeLengths(lengths, literalCount + distanceCount, width);
    ReleaseTable(blockTables.codeLength);
    if (result != InflateOk) {
        return result;
    }

    uint16_t literalBits = LiteralLookupBits;
    result = BuildHuffmanTable(lengths, literalCount, 257, LengthBase, LengthExtraBits,
                               blockTables.literal, literalBits);
    if (result != BuildOk) {
        ReleaseBlockTables();
        return result;
    }
    uint16_t distanceBits = DistanceLookupBits;
    result = BuildHuffmanTable(lengths + literalCount, distanceCount, 0, DistanceBase,
                               DistanceExtraBits, blockTables.distance, distanceBits);
    if (result != BuildOk) {
        ReleaseBlockTables();
        return result;
    }
    return DecodeWithBlockTables(literalBits, distanceBits);
}

// One block: the final bit, the two type bits, then the body.
uint16_t DecodeBlock(uint16_t& final) {
    final = ReadBits(1);
    const uint16_t type = ReadBits(2);
    if (StreamMustEnd()) {
        return InflateDataError;
    }
    switch (type) {
    case 0:
        return CopyStoredBlock();
    case 1:
        return DecodeFixedBlock();
    case 2:
        return DecodeDynamicBlock();
    default:
        return InflateFormatError;
    }
}

// Blocks until the final one, then the last drain of the window. A block
// that fails ends the stream at once, and what the window holds since its
// last drain is not delivered. A stream whose decoded bits ran into the
// filler is truncated and fails as well, even when its last block ended
// (StreamMustEnd). An unwind from inside a block
// (a failed allocation, read or write, a confirmed abort) releases the
// block's tables on its way out.
uint16_t InflateStream() {
    bitBuffer.bitValue = 0;
    bitBuffer.bitCount = 0;
    slidingWindow.windowPos = 0;
    streamLimits = StreamLimits{};
    try {
        uint16_t final = 0;
        do {
            const uint16_t result = DecodeBlock(final);
            if (result != InflateOk) {
                return result;
            }
            if (StreamMustEnd()) {
                return InflateDataError;
            }
        } while (final == 0);
    } catch (const AbortUnwind&) {
        ReleaseBlockTables();
        throw;
    }
    DrainWindow(slidingWindow.windowPos);
    return streamLimits.outputFull ? InflateDataError : InflateOk;
}
