#include "inflate/inflate.h"

#include <algorithm>
#include <cstring>

#include "inflate/deflate_tables.h"
#include "inflate/huffman.h"
#include "inflate/inflate_stop.h"
#include "inflate/staging.h"
#include "inflate/symbols_fast.h"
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

// A failed build ends the stream with the result of the same number: an
// over-subscribed set is a format error, an incomplete one a data error.
static_assert(uint16_t{BuildOversubscribed} == uint16_t{InflateFormatError});
static_assert(uint16_t{BuildIncomplete} == uint16_t{InflateDataError});
static_assert(uint16_t{BuildOk} == uint16_t{InflateOk});
InflateResult InflateResultOf(BuildResult buildResult) {
    return static_cast<InflateResult>(buildResult);
}

// The images of the fixed tables, taken at their first build: the tables
// of every later fixed block are built from them, the same blocks
// allocated in the same order (the builder's walk is the costly part, not
// the allocations).
TableImage fixedLiteralImage;
TableImage fixedDistanceImage;

// The tables of the block being decoded. Every way out of a block releases
// them, an unwind included (InflateStream), so none outlives its block.
struct BlockTables {
    HuffmanEntry* literal;
    HuffmanEntry* distance;
    HuffmanEntry* codeLength;
};
BlockTables blockTables;

bool fastPathEnabled = true;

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

// The bit buffer kept in locals while a dynamic block's header is read.
// Bytes come straight from the staged chunk, one at a time and only as far
// as each step needs, as EnsureBits takes them; where the chunk is used
// up, EnsureBits itself takes over, so that the next chunk is read, or
// filler merged, at the same point. Store puts the bits back.
class HeaderBits {
public:
    HeaderBits() : value_(bitBuffer.bitValue), count_(bitBuffer.bitCount) {}

    void Ensure(uint16_t n) {
        while (count_ < n) {
            if (inputStage.inAvailable == 0) {
                Store();
                EnsureBits(n);
                value_ = bitBuffer.bitValue;
                count_ = bitBuffer.bitCount;
                return;
            }
            const uint8_t byte = *inputStage.inNext++;
            --inputStage.inAvailable;
            bitBuffer.lastByte = byte;
            value_ |= static_cast<uint32_t>(byte) << count_;
            count_ = static_cast<uint16_t>(count_ + 8);
        }
    }

    // The low n bits, which Ensure(n) has made present.
    uint16_t Peek(uint16_t n) const { return static_cast<uint16_t>(value_ & BitMask[n]); }

    void Drop(uint16_t n) {
        value_ >>= n;
        count_ = static_cast<uint16_t>(count_ - n);
    }

    // Reads an n-bit field, least significant bit first.
    uint16_t Read(uint16_t n) {
        Ensure(n);
        const uint16_t field = Peek(n);
        Drop(n);
        return field;
    }

    // StreamMustEnd() with the bits as they stand here (without filler
    // and with room for output it cannot hold).
    bool MustEnd() {
        if (streamLimits.fillerBytes == 0 && !streamLimits.outputFull) {
            return false;
        }
        Store();
        return StreamMustEnd();
    }

    void Store() const {
        bitBuffer.bitValue = value_;
        bitBuffer.bitCount = count_;
    }

private:
    uint32_t value_;
    uint16_t count_;
};

// The window is drained only when it is full (and at the end of a stream).
void DrainWhenFull() {
    if (slidingWindow.windowPos == WindowSize) {
        DrainWindow(static_cast<uint16_t>(WindowSize));
        KeepWindowHistory();
        slidingWindow.windowPos = 0;
    }
}

// Puts one byte into the window.
void PutWindowByte(uint8_t byte) {
    slidingWindow.windowBuffer[slidingWindow.windowPos++] = byte;
    DrainWhenFull();
}

// Finds the entry of the next code, walking links into subtables, and drops
// its bits. Returns none for an invalid code (refused as Invalid), or when
// the stream must end (a code made of filler is never acted on).
template <InflateStop Invalid>
const HuffmanEntry* LookupCode(const HuffmanEntry* table, uint16_t bits) {
    EnsureBits(bits);
    const HuffmanEntry* entry = &table[bitBuffer.bitValue & BitMask[bits]];
    while (entry->op > OpLiteral) {
        if (REFUSE_INPUT(entry->op == OpInvalid, Invalid)) {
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
// reaches the end of the window; the source wraps around to its start. A
// piece whose source lies ahead, or wholly behind, gives the same bytes
// moved in one go.
void CopyMatch(uint16_t distance, uint16_t length) {
    uint8_t* window = slidingWindow.windowBuffer;
    uint16_t source = static_cast<uint16_t>(slidingWindow.windowPos - distance);
    while (length > 0) {
        source &= WindowSize - 1;
        const uint16_t pos = slidingWindow.windowPos;
        const uint16_t higher = source > pos ? source : pos;
        uint16_t piece = static_cast<uint16_t>(WindowSize - higher);
        if (length < piece) {
            piece = length;
        }
        length -= piece;
        if (source > pos || pos - source >= piece) {
            std::memmove(window + pos, window + source, piece);
        } else {
            for (uint16_t i = 0; i < piece; ++i) {
                window[pos + i] = window[source + i];
            }
        }
        slidingWindow.windowPos = static_cast<uint16_t>(pos + piece);
        source = static_cast<uint16_t>(source + piece);
        DrainWhenFull();
    }
}

// Decodes the codes of one Huffman block up to its end-of-block code.
// Returns 0 at the end of the block, 1 for an invalid code, a lookup in a
// table that has no codes, or a stream that must end. The fast path takes
// what it can; the code by code path below takes the rest, near the end
// of a staged chunk or of the window (all of it when the fast path is off).
// fixedCode: the tables are those of the fixed code, whose fast views are
// kept from one fixed block to the next.
uint16_t DecodeSymbols(const HuffmanEntry* literalTable, const HuffmanEntry* distanceTable,
                       uint16_t literalBits, uint16_t distanceBits, bool fixedCode) {
    if (REFUSE_INPUT(literalTable == nullptr, InflateStop::LiteralCodesMissing)) {
        return 1;
    }
    const bool fastPath = fastPathEnabled;
    if (fastPath) {
        PrepareFastPath(fixedCode);
    }
    for (;;) {
        if (fastPath) {
            const FastOutcome fast =
                DecodeSymbolsFast(literalTable, distanceTable, literalBits, distanceBits);
            if (fast != FastNeedsExact) {
                return fast == FastEndOfBlock ? 0 : 1;
            }
        }
        const HuffmanEntry* entry = LookupCode<InflateStop::InvalidLiteralCode>(literalTable, literalBits);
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
        if (REFUSE_INPUT(distanceTable == nullptr, InflateStop::DistanceCodesMissing)) {
            return 1;
        }
        entry = LookupCode<InflateStop::InvalidDistanceCode>(distanceTable, distanceBits);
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

// The codes of a Huffman block with the block's two tables, which are
// released once the block has ended, however it ended.
InflateResult DecodeWithBlockTables(uint16_t literalBits, uint16_t distanceBits, bool fixedCode) {
    const InflateResult result =
        DecodeSymbols(blockTables.literal, blockTables.distance, literalBits, distanceBits, fixedCode)
            ? InflateDataError
            : InflateOk;
    ReleaseBlockTables();
    return result;
}

// A stored block: LEN bytes from the next byte boundary on, after LEN and
// its ones' complement NLEN. The bytes are taken as the bit reader would
// take them one by one: first those still in the bit buffer, then straight
// from the staged chunk in runs that stop where the chunk or the window
// ends; the window is drained, and the next chunk read, at the same points.
InflateResult CopyStoredBlock() {
    DropBits(bitBuffer.bitCount % 8);
    const uint16_t length = ReadBits(16);
    EnsureBits(16);
    const auto complement = static_cast<uint16_t>(bitBuffer.bitValue & BitMask[16]);
    if (REFUSE_INPUT(complement != static_cast<uint16_t>(~length), InflateStop::StoredLengthMismatch) ||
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
            DrainWhenFull();
            continue;
        }
        EnsureBits(8);
        // A byte of filler is never stored.
        if (REFUSE_INPUT(bitBuffer.bitCount - 8 < 8 * streamLimits.fillerBytes, InflateStop::InputExhausted) ||
            StreamMustEnd()) {
            return InflateDataError;
        }
        PutWindowByte(static_cast<uint8_t>(bitBuffer.bitValue));
        DropBits(8);
        --left;
    }
    return InflateOk;
}

// Builds a table of the fixed code from its image, or, the first time,
// from its lengths (the fast path's view filled on the way), taking the
// image of the build.
BuildResult BuildFixedTable(const uint16_t* lengths, uint16_t codeCount, uint16_t simpleCount,
                         const uint16_t* baseList, const uint16_t* extraList, HuffmanEntry*& table,
                         uint16_t& lookupBits, TableImage& image, bool distance) {
    if (image.blockCount != 0) {
        return BuildFromImage(image, table, lookupBits);
    }
    const BuildResult result = BuildHuffmanTable(lengths, codeCount, simpleCount, baseList, extraList, table,
                                              lookupBits, FastViewListener(distance, true));
    if (result != BuildOversubscribed) {
        SaveTableImage(table, lookupBits, result, image);
    }
    return result;
}

// A block with the fixed codes of RFC 1951. Its tables are built anew for
// every fixed block (from the images of their first builds); the distance
// code leaves the patterns of 30 and 31 free, so its build is incomplete
// by design.
InflateResult DecodeFixedBlock() {
    uint16_t lengths[LiteralCodes];
    if (fixedLiteralImage.blockCount == 0) {
        for (uint16_t v = 0; v < LiteralCodes; ++v) {
            lengths[v] = v < 144 ? 8 : v < 256 ? 9 : v < 280 ? 7 : 8;
        }
    }
    uint16_t literalBits = FixedLiteralBits;
    BuildResult result = BuildFixedTable(lengths, LiteralCodes, 257, LengthBase, LengthExtraBits,
                                      blockTables.literal, literalBits, fixedLiteralImage, false);
    if (result != BuildOk) {
        ReleaseBlockTables();
        return InflateResultOf(result);
    }
    if (fixedDistanceImage.blockCount == 0) {
        std::fill(lengths, lengths + MaxDistanceCodes, uint16_t{5});
    }
    uint16_t distanceBits = FixedDistanceBits;
    result = BuildFixedTable(lengths, MaxDistanceCodes, 0, DistanceBase, DistanceExtraBits,
                             blockTables.distance, distanceBits, fixedDistanceImage, true);
    if (result == BuildOversubscribed) {
        ReleaseBlockTables();
        return InflateResultOf(result);
    }
    return DecodeWithBlockTables(literalBits, distanceBits, true);
}

// Reads the code lengths of a dynamic block's literal/length and distance
// codes, one sequence of total lengths coded with the code-length code.
// Repeats may run from the one set into the other but not past the end.
InflateResult ReadCodeLengths(uint16_t* lengths, uint16_t total, uint16_t width, HeaderBits& bits) {
    const HuffmanEntry* table = blockTables.codeLength;
    if (REFUSE_INPUT(table == nullptr, InflateStop::CodeLengthCodesMissing)) {
        return InflateDataError;
    }
    uint16_t previous = 0;
    uint16_t i = 0;
    while (i < total) {
        bits.Ensure(width);
        const HuffmanEntry& entry = table[bits.Peek(width)];
        if (REFUSE_INPUT(entry.op == OpInvalid, InflateStop::InvalidCodeLengthCode) || bits.MustEnd()) {
            return InflateDataError;
        }
        bits.Drop(entry.bitLength);
        const uint16_t symbol = entry.value;
        if (symbol < 16) {
            lengths[i++] = symbol;
            previous = symbol;
            continue;
        }
        uint16_t repeat;
        uint16_t repeated = 0;
        if (symbol == 16) {
            repeat = 3 + bits.Read(2);
            repeated = previous;
        } else if (symbol == 17) {
            repeat = 3 + bits.Read(3);
        } else {
            repeat = 11 + bits.Read(7);
        }
        if (REFUSE_INPUT(i + repeat > total, InflateStop::RepeatPastEnd)) {
            return InflateDataError;
        }
        std::fill_n(lengths + i, repeat, repeated);
        i = static_cast<uint16_t>(i + repeat);
        previous = repeated;
    }
    return InflateOk;
}

// A block with its own codes: the three counts, the code-length code, the
// code lengths coded with it, then the two tables and the codes.
InflateResult DecodeDynamicBlock() {
    HeaderBits bits;
    const uint16_t literalCount = 257 + bits.Read(5);
    const uint16_t distanceCount = 1 + bits.Read(5);
    const uint16_t codeLengthCount = 4 + bits.Read(4);
    bits.Store();
    if (REFUSE_INPUT(literalCount > MaxLiteralCodes, InflateStop::TooManyLiteralCodes) ||
        REFUSE_INPUT(distanceCount > MaxDistanceCodes, InflateStop::TooManyDistanceCodes) ||
        StreamMustEnd()) {
        return InflateDataError;
    }
    uint16_t lengths[MaxLiteralCodes + MaxDistanceCodes];
    for (uint16_t j = 0; j < CodeLengthCodes; ++j) {
        lengths[CodeLengthOrder[j]] = j < codeLengthCount ? bits.Read(3) : 0;
    }
    bits.Store();
    if (StreamMustEnd()) {
        return InflateDataError;
    }
    uint16_t width = CodeLengthBits;
    BuildResult result = BuildHuffmanTable(lengths, CodeLengthCodes, CodeLengthCodes, nullptr, nullptr,
                                           blockTables.codeLength, width);
    if (REFUSE_INPUT(result == BuildIncomplete, InflateStop::CodeLengthCodesIncomplete) ||
        result != BuildOk) {
        ReleaseBlockTables();
        return InflateResultOf(result);
    }
    const InflateResult lengthsRead = ReadCodeLengths(lengths, literalCount + distanceCount, width, bits);
    bits.Store();
    ReleaseTable(blockTables.codeLength);
    if (lengthsRead != InflateOk) {
        return lengthsRead;
    }

    uint16_t literalBits = LiteralLookupBits;
    result = BuildHuffmanTable(lengths, literalCount, 257, LengthBase, LengthExtraBits,
                               blockTables.literal, literalBits, FastViewListener(false, false));
    if (REFUSE_INPUT(result == BuildIncomplete, InflateStop::LiteralCodesIncomplete) ||
        result != BuildOk) {
        ReleaseBlockTables();
        return InflateResultOf(result);
    }
    uint16_t distanceBits = DistanceLookupBits;
    result = BuildHuffmanTable(lengths + literalCount, distanceCount, 0, DistanceBase,
                               DistanceExtraBits, blockTables.distance, distanceBits,
                               FastViewListener(true, false));
    if (REFUSE_INPUT(result == BuildIncomplete, InflateStop::DistanceCodesIncomplete) ||
        result != BuildOk) {
        ReleaseBlockTables();
        return InflateResultOf(result);
    }
    return DecodeWithBlockTables(literalBits, distanceBits, false);
}

// One block: the final bit, the two type bits, then the body.
InflateResult DecodeBlock(uint16_t& final) {
    final = ReadBits(1);
    const uint16_t type = ReadBits(2);
    if (StreamMustEnd()) {
        return InflateDataError;
    }
    if (REFUSE_INPUT(type == 3, InflateStop::ReservedBlockType)) {
        return InflateFormatError;
    }
    switch (type) {
    case 0:
        return CopyStoredBlock();
    case 1:
        return DecodeFixedBlock();
    default:
        return DecodeDynamicBlock();
    }
}

}  // namespace

// Blocks until the final one, then the last drain of the window. A block
// that fails ends the stream at once, and what the window holds since its
// last drain is not delivered. A stream whose decoded bits ran into the
// filler is truncated and fails as well, even when its last block ended
// (StreamMustEnd). An unwind from inside a block
// (a failed allocation, read or write, a confirmed abort) releases the
// block's tables on its way out.
InflateResult InflateStream() {
    bitBuffer.bitValue = 0;
    bitBuffer.bitCount = 0;
    slidingWindow.windowPos = 0;
    ForgetWindowHistory();
    streamLimits = StreamLimits{};
    ClearInflateStop();
    try {
        uint16_t final = 0;
        do {
            const InflateResult result = DecodeBlock(final);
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

void SetInflateFastPath(bool enabled) {
    fastPathEnabled = enabled;
}
