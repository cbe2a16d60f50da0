#include "inflate/inflate.h"

#include <algorithm>
#include <cstring>

#include "inflate/decoder.h"
#include "inflate/deflate_tables.h"
#include "inflate/huffman.h"
#include "inflate/inflate_stop.h"
#include "inflate/staging.h"
#include "inflate/symbols_fast.h"
#include "platform/process_globals.h"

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

// The one switch that all decoders share: set while none decodes (tests
// and the fuzz target flip it between runs), only read while they do.
bool fastPathEnabled = true;
const GlobalsReset globalsReset([] { fastPathEnabled = true; });

void ReleaseTable(HuffmanEntry*& table) {
    FreeHuffmanTable(table);
    table = nullptr;
}

void ReleaseBlockTables(Decoder& d) {
    ReleaseTable(d.blockTables.literal);
    ReleaseTable(d.blockTables.distance);
    ReleaseTable(d.blockTables.codeLength);
}

// Reads an n-bit field, least significant bit first.
uint16_t ReadBits(Decoder& d, uint16_t n) {
    EnsureBits(d, n);
    const auto field = static_cast<uint16_t>(d.bitBuffer.bitValue & BitMask[n]);
    DropBits(d, n);
    return field;
}

// The bit buffer kept in locals while a dynamic block's header is read.
// Bytes come straight from the staged chunk, one at a time and only as far
// as each step needs, as EnsureBits takes them; where the chunk is used
// up, EnsureBits itself takes over, so that the next chunk is read, or
// filler merged, at the same point. Store puts the bits back.
class HeaderBits {
public:
    explicit HeaderBits(Decoder& d) : d_(d), value_(d.bitBuffer.bitValue), count_(d.bitBuffer.bitCount) {}

    void Ensure(uint16_t n) {
        InputStage& in = d_.inputStage;
        while (count_ < n) {
            if (in.inAvailable == 0) {
                Store();
                EnsureBits(d_, n);
                value_ = d_.bitBuffer.bitValue;
                count_ = d_.bitBuffer.bitCount;
                return;
            }
            const uint8_t byte = *in.inNext++;
            --in.inAvailable;
            d_.bitBuffer.lastByte = byte;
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

    // StreamMustEnd(d) with the bits as they stand here (without filler
    // and with room for output it cannot hold).
    bool MustEnd() {
        if (d_.streamLimits.fillerBytes == 0 && !d_.streamLimits.outputFull) {
            return false;
        }
        Store();
        return StreamMustEnd(d_);
    }

    void Store() const {
        d_.bitBuffer.bitValue = value_;
        d_.bitBuffer.bitCount = count_;
    }

private:
    Decoder& d_;
    uint32_t value_;
    uint16_t count_;
};

// The window is drained only when it is full (and at the end of a stream).
void DrainWhenFull(Decoder& d) {
    if (d.slidingWindow.windowPos == WindowSize) {
        DrainWindow(d, static_cast<uint16_t>(WindowSize));
        KeepWindowHistory(d);
        d.slidingWindow.windowPos = 0;
    }
}

// Puts one byte into the window.
void PutWindowByte(Decoder& d, uint8_t byte) {
    d.slidingWindow.windowBuffer[d.slidingWindow.windowPos++] = byte;
    DrainWhenFull(d);
}

// Finds the entry of the next code, walking links into subtables, and drops
// its bits. Returns none for an invalid code (refused as Invalid), or when
// the stream must end (a code made of filler is never acted on).
template <InflateStop Invalid>
const HuffmanEntry* LookupCode(Decoder& d, const HuffmanEntry* table, uint16_t bits) {
    EnsureBits(d, bits);
    const HuffmanEntry* entry = &table[d.bitBuffer.bitValue & BitMask[bits]];
    while (entry->op > OpLiteral) {
        if (REFUSE_INPUT(d.lastStop, entry->op == OpInvalid, Invalid)) {
            return nullptr;
        }
        DropBits(d, entry->bitLength);
        const uint16_t e = entry->op - 16;
        EnsureBits(d, e);
        entry = &entry->table[d.bitBuffer.bitValue & BitMask[e]];
    }
    DropBits(d, entry->bitLength);
    return StreamMustEnd(d) ? nullptr : entry;
}

// Copies a match inside the window, byte by byte in increasing order, so a
// source fewer bytes behind than the length repeats what was just written.
// The copy goes in pieces that stop where the source or the destination
// reaches the end of the window; the source wraps around to its start. A
// piece whose source lies ahead, or wholly behind, gives the same bytes
// moved in one go.
void CopyMatch(Decoder& d, uint16_t distance, uint16_t length) {
    uint8_t* window = d.slidingWindow.windowBuffer;
    uint16_t source = static_cast<uint16_t>(d.slidingWindow.windowPos - distance);
    while (length > 0) {
        source &= WindowSize - 1;
        const uint16_t pos = d.slidingWindow.windowPos;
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
        d.slidingWindow.windowPos = static_cast<uint16_t>(pos + piece);
        source = static_cast<uint16_t>(source + piece);
        DrainWhenFull(d);
    }
}

// Decodes the codes of one Huffman block up to its end-of-block code.
// Returns 0 at the end of the block, 1 for an invalid code, a lookup in a
// table that has no codes, or a stream that must end. The fast path takes
// what it can; the code by code path below takes the rest, near the end
// of a staged chunk or of the window (all of it when the fast path is off).
// fixedCode: the tables are those of the fixed code, whose fast views are
// kept from one fixed block to the next.
uint16_t DecodeSymbols(Decoder& d, const HuffmanEntry* literalTable, const HuffmanEntry* distanceTable,
                       uint16_t literalBits, uint16_t distanceBits, bool fixedCode) {
    if (REFUSE_INPUT(d.lastStop, literalTable == nullptr, InflateStop::LiteralCodesMissing)) {
        return 1;
    }
    const bool fastPath = fastPathEnabled;
    if (fastPath) {
        PrepareFastPath(d, fixedCode);
    }
    for (;;) {
        if (fastPath) {
            const FastOutcome fast =
                DecodeSymbolsFast(d, literalTable, distanceTable, literalBits, distanceBits);
            if (fast != FastNeedsExact) {
                return fast == FastEndOfBlock ? 0 : 1;
            }
        }
        const HuffmanEntry* entry = LookupCode<InflateStop::InvalidLiteralCode>(d, literalTable, literalBits);
        if (entry == nullptr) {
            return 1;
        }
        if (entry->op == OpLiteral) {
            PutWindowByte(d, static_cast<uint8_t>(entry->value));
            continue;
        }
        if (entry->op == OpEndOfBlock) {
            return 0;
        }
        const auto length = static_cast<uint16_t>(entry->value + ReadBits(d, entry->op));
        if (REFUSE_INPUT(d.lastStop, distanceTable == nullptr, InflateStop::DistanceCodesMissing)) {
            return 1;
        }
        entry = LookupCode<InflateStop::InvalidDistanceCode>(d, distanceTable, distanceBits);
        if (entry == nullptr) {
            return 1;
        }
        const auto distance = static_cast<uint16_t>(entry->value + ReadBits(d, entry->op));
        if (StreamMustEnd(d)) {
            return 1;
        }
        CopyMatch(d, distance, length);
    }
}

// The codes of a Huffman block with the block's two tables, which are
// released once the block has ended, however it ended.
InflateResult DecodeWithBlockTables(Decoder& d, uint16_t literalBits, uint16_t distanceBits, bool fixedCode) {
    const InflateResult result =
        DecodeSymbols(d, d.blockTables.literal, d.blockTables.distance, literalBits, distanceBits, fixedCode)
            ? InflateDataError
            : InflateOk;
    ReleaseBlockTables(d);
    return result;
}

// A stored block: LEN bytes from the next byte boundary on, after LEN and
// its ones' complement NLEN. The bytes are taken as the bit reader would
// take them one by one: first those still in the bit buffer, then straight
// from the staged chunk in runs that stop where the chunk or the window
// ends; the window is drained, and the next chunk read, at the same points.
InflateResult CopyStoredBlock(Decoder& d) {
    DropBits(d, d.bitBuffer.bitCount % 8);
    const uint16_t length = ReadBits(d, 16);
    EnsureBits(d, 16);
    const auto complement = static_cast<uint16_t>(d.bitBuffer.bitValue & BitMask[16]);
    if (REFUSE_INPUT(d.lastStop, complement != static_cast<uint16_t>(~length), InflateStop::StoredLengthMismatch) ||
        StreamMustEnd(d)) {
        return InflateDataError;
    }
    DropBits(d, 16);
    uint16_t left = length;
    while (left > 0) {
        if (d.bitBuffer.bitCount == 0 && d.inputStage.inAvailable > 0) {
            const uint16_t room = static_cast<uint16_t>(WindowSize - d.slidingWindow.windowPos);
            const uint16_t run = std::min({left, d.inputStage.inAvailable, room});
            std::memcpy(d.slidingWindow.windowBuffer + d.slidingWindow.windowPos, d.inputStage.inNext, run);
            d.inputStage.inNext += run;
            d.inputStage.inAvailable -= run;
            d.bitBuffer.lastByte = d.inputStage.inNext[-1];
            d.slidingWindow.windowPos += run;
            left -= run;
            DrainWhenFull(d);
            continue;
        }
        EnsureBits(d, 8);
        // A byte of filler is never stored.
        if (REFUSE_INPUT(d.lastStop, d.bitBuffer.bitCount - 8 < 8 * d.streamLimits.fillerBytes, InflateStop::InputExhausted) ||
            StreamMustEnd(d)) {
            return InflateDataError;
        }
        PutWindowByte(d, static_cast<uint8_t>(d.bitBuffer.bitValue));
        DropBits(d, 8);
        --left;
    }
    return InflateOk;
}

// Builds a table of the fixed code from its image, or, the first time,
// from its lengths (the fast path's view filled on the way), taking the
// image of the build.
BuildResult BuildFixedTable(Decoder& d, const uint16_t* lengths, uint16_t codeCount, uint16_t simpleCount,
                         const uint16_t* baseList, const uint16_t* extraList, HuffmanEntry*& table,
                         uint16_t& lookupBits, TableImage& image, bool distance) {
    if (image.blockCount != 0) {
        return BuildFromImage(image, table, lookupBits);
    }
    const BuildResult result = BuildHuffmanTable(lengths, codeCount, simpleCount, baseList, extraList, table,
                                              lookupBits, d.lastStop, FastViewListener(d, distance, true));
    if (result != BuildOversubscribed) {
        SaveTableImage(table, lookupBits, result, image);
    }
    return result;
}

// A block with the fixed codes of RFC 1951. Its tables are built anew for
// every fixed block (from the images of their first builds); the distance
// code leaves the patterns of 30 and 31 free, so its build is incomplete
// by design.
InflateResult DecodeFixedBlock(Decoder& d) {
    uint16_t lengths[LiteralCodes];
    if (d.fixedLiteralImage.blockCount == 0) {
        for (uint16_t v = 0; v < LiteralCodes; ++v) {
            lengths[v] = v < 144 ? 8 : v < 256 ? 9 : v < 280 ? 7 : 8;
        }
    }
    uint16_t literalBits = FixedLiteralBits;
    BuildResult result = BuildFixedTable(d, lengths, LiteralCodes, 257, LengthBase, LengthExtraBits,
                                      d.blockTables.literal, literalBits, d.fixedLiteralImage, false);
    if (result != BuildOk) {
        ReleaseBlockTables(d);
        return InflateResultOf(result);
    }
    if (d.fixedDistanceImage.blockCount == 0) {
        std::fill(lengths, lengths + MaxDistanceCodes, uint16_t{5});
    }
    uint16_t distanceBits = FixedDistanceBits;
    result = BuildFixedTable(d, lengths, MaxDistanceCodes, 0, DistanceBase, DistanceExtraBits,
                             d.blockTables.distance, distanceBits, d.fixedDistanceImage, true);
    if (result == BuildOversubscribed) {
        ReleaseBlockTables(d);
        return InflateResultOf(result);
    }
    return DecodeWithBlockTables(d, literalBits, distanceBits, true);
}

// Reads the code lengths of a dynamic block's literal/length and distance
// codes, one sequence of total lengths coded with the code-length code.
// Repeats may run from the one set into the other but not past the end.
InflateResult ReadCodeLengths(Decoder& d, uint16_t* lengths, uint16_t total, uint16_t width, HeaderBits& bits) {
    const HuffmanEntry* table = d.blockTables.codeLength;
    if (REFUSE_INPUT(d.lastStop, table == nullptr, InflateStop::CodeLengthCodesMissing)) {
        return InflateDataError;
    }
    uint16_t previous = 0;
    uint16_t i = 0;
    while (i < total) {
        bits.Ensure(width);
        const HuffmanEntry& entry = table[bits.Peek(width)];
        if (REFUSE_INPUT(d.lastStop, entry.op == OpInvalid, InflateStop::InvalidCodeLengthCode) || bits.MustEnd()) {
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
        if (REFUSE_INPUT(d.lastStop, i + repeat > total, InflateStop::RepeatPastEnd)) {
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
InflateResult DecodeDynamicBlock(Decoder& d) {
    HeaderBits bits(d);
    const uint16_t literalCount = 257 + bits.Read(5);
    const uint16_t distanceCount = 1 + bits.Read(5);
    const uint16_t codeLengthCount = 4 + bits.Read(4);
    bits.Store();
    if (REFUSE_INPUT(d.lastStop, literalCount > MaxLiteralCodes, InflateStop::TooManyLiteralCodes) ||
        REFUSE_INPUT(d.lastStop, distanceCount > MaxDistanceCodes, InflateStop::TooManyDistanceCodes) ||
        StreamMustEnd(d)) {
        return InflateDataError;
    }
    uint16_t lengths[MaxLiteralCodes + MaxDistanceCodes];
    for (uint16_t j = 0; j < CodeLengthCodes; ++j) {
        lengths[CodeLengthOrder[j]] = j < codeLengthCount ? bits.Read(3) : 0;
    }
    bits.Store();
    if (StreamMustEnd(d)) {
        return InflateDataError;
    }
    uint16_t width = CodeLengthBits;
    BuildResult result = BuildHuffmanTable(lengths, CodeLengthCodes, CodeLengthCodes, nullptr, nullptr,
                                           d.blockTables.codeLength, width, d.lastStop);
    if (REFUSE_INPUT(d.lastStop, result == BuildIncomplete, InflateStop::CodeLengthCodesIncomplete) ||
        result != BuildOk) {
        ReleaseBlockTables(d);
        return InflateResultOf(result);
    }
    const InflateResult lengthsRead = ReadCodeLengths(d, lengths, literalCount + distanceCount, width, bits);
    bits.Store();
    ReleaseTable(d.blockTables.codeLength);
    if (lengthsRead != InflateOk) {
        return lengthsRead;
    }

    uint16_t literalBits = LiteralLookupBits;
    result = BuildHuffmanTable(lengths, literalCount, 257, LengthBase, LengthExtraBits,
                               d.blockTables.literal, literalBits, d.lastStop, FastViewListener(d, false, false));
    if (REFUSE_INPUT(d.lastStop, result == BuildIncomplete, InflateStop::LiteralCodesIncomplete) ||
        result != BuildOk) {
        ReleaseBlockTables(d);
        return InflateResultOf(result);
    }
    uint16_t distanceBits = DistanceLookupBits;
    result = BuildHuffmanTable(lengths + literalCount, distanceCount, 0, DistanceBase,
                               DistanceExtraBits, d.blockTables.distance, distanceBits, d.lastStop,
                               FastViewListener(d, true, false));
    if (REFUSE_INPUT(d.lastStop, result == BuildIncomplete, InflateStop::DistanceCodesIncomplete) ||
        result != BuildOk) {
        ReleaseBlockTables(d);
        return InflateResultOf(result);
    }
    return DecodeWithBlockTables(d, literalBits, distanceBits, false);
}

// One block: the final bit, the two type bits, then the body.
InflateResult DecodeBlock(Decoder& d, uint16_t& final) {
    final = ReadBits(d, 1);
    const uint16_t type = ReadBits(d, 2);
    if (StreamMustEnd(d)) {
        return InflateDataError;
    }
    if (REFUSE_INPUT(d.lastStop, type == 3, InflateStop::ReservedBlockType)) {
        return InflateFormatError;
    }
    switch (type) {
    case 0:
        return CopyStoredBlock(d);
    case 1:
        return DecodeFixedBlock(d);
    default:
        return DecodeDynamicBlock(d);
    }
}

// Blocks until the final one, then the last drain of the window. A block
// that fails ends the stream at once, and what the window holds since its
// last drain is not delivered. A stream whose decoded bits ran into the
// filler is truncated and fails as well, even when its last block ended
// (StreamMustEnd). An unwind from inside a block (a failed allocation, a
// source or a sink that unwinds, a confirmed abort) releases the block's
// tables on its way out, whatever is thrown.
InflateResult DecodeBlocks(Decoder& d) {
    try {
        uint16_t final = 0;
        do {
            const InflateResult result = DecodeBlock(d, final);
            if (result != InflateOk) {
                return result;
            }
            if (StreamMustEnd(d)) {
                return InflateDataError;
            }
        } while (final == 0);
    } catch (...) {
        ReleaseBlockTables(d);
        throw;
    }
    DrainWindow(d, d.slidingWindow.windowPos);
    return d.streamLimits.outputFull ? InflateDataError : InflateOk;
}

// The state of a stream's start, but for the window's position.
void StartBlocks(Decoder& d, uint16_t windowPos) {
    d.bitBuffer.bitValue = 0;
    d.bitBuffer.bitCount = 0;
    d.slidingWindow.windowPos = windowPos;
    ForgetWindowHistory(d);
    d.streamLimits = StreamLimits{};
    d.lastStop = InflateStop::None;
}

}  // namespace

InflateResult InflateStream(Decoder& d) {
    StartBlocks(d, 0);
    return DecodeBlocks(d);
}

// The bits before the boundary are read and dropped as the stream's own
// decode read them, so that every later read falls where it fell there.
InflateResult InflateStreamFrom(Decoder& d, uint16_t windowPos, uint16_t skipBits) {
    StartBlocks(d, windowPos);
    for (; skipBits > 0;) {
        const uint16_t n = skipBits < 16 ? skipBits : 16;
        ReadBits(d, n);
        skipBits = static_cast<uint16_t>(skipBits - n);
    }
    return DecodeBlocks(d);
}

void SetInflateFastPath(bool enabled) {
    fastPathEnabled = enabled;
}
