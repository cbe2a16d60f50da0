// One decoder: its stages, window, bit buffer, limits, block tables, fast
// path and stop reason in one struct, with the door it reads through (a
// source) and the door it writes through (a sink).
//
// Every function of the decoder takes the Decoder it works on, and nothing
// it touches while a stream is decoded is shared with another Decoder, so
// several may decode at once, each on its own thread. What all decoders
// share is constant once built: the CRC-32 tables (BuildCrcTable, first
// thing at start-up, before any thread) and the processor's features read
// once; and the switch of SetInflateFastPath. Each decoder takes the images
// of the fixed code's tables and views at its own first fixed block. A
// table that cannot be allocated throws TableAllocationFailed (huffman.h).
#pragma once

#include <cstdint>

#include "inflate/huffman.h"
#include "inflate/inflate_stop.h"
#include "inflate/staging.h"
#include "inflate/symbols_fast.h"

// Where a decoder's compressed bytes come from.
class InflateSource {
public:
    // Called when the input stage is empty and the decoder needs a byte:
    // puts the next bytes of the input in the stage, read into
    // stage.inBuffer (at most StageChunk bytes: it holds StageBufferSize) or
    // lying anywhere in memory that stays as it is until the next Refill,
    // points stage.inNext at the first of them, sets stage.inAvailable to
    // their count and returns it (1 to 65535). At the end of the input it
    // returns 0, and again at every later call, without reading. A failed
    // read returns SourceFailed: the decoder takes it as the end of the
    // input (the stream ends as a truncated one, or the stored copy ends);
    // the source keeps what went wrong for its owner to report, and
    // returns SourceFailed or 0 to every later call. A source may also
    // unwind instead (the program's does, with the message of a failed
    // read): the decoder then releases its block's tables on the way out.
    virtual int32_t Refill(InputStage& stage) = 0;

protected:
    ~InflateSource() = default;
};

constexpr int32_t SourceFailed = -1;

// Where a decoder's output goes in FileMode. (In MemoryMode the window is
// drained straight into the area at outPos, and no sink is called.)
class InflateSink {
public:
    // Takes count bytes of output, 1 to StageChunk, already summed into the
    // decoder's runningCrc: one full stage (from the output stage, or a
    // stage's worth straight from the window or the input stage), or the
    // stream's last bytes (WriteLastStage). The bytes stay valid only for
    // the call. Returns true to go on; false when it takes nothing more:
    // the stream then ends as one whose memory area is full
    // (InflateDataError, InflateStop::OutputFull) and the stored copy
    // ends, without another call. It may unwind instead (the program's
    // does after a failed write or a confirmed abort).
    virtual bool Write(const uint8_t* bytes, uint16_t count) = 0;

protected:
    ~InflateSink() = default;
};

// The tables of the block being decoded. Every way out of a block releases
// them, an unwind included (InflateStream), so none outlives its block.
struct BlockTables {
    HuffmanEntry* literal = nullptr;
    HuffmanEntry* distance = nullptr;
    HuffmanEntry* codeLength = nullptr;
};

// One decoder. Its three blocks (windowBuffer, inBuffer, outBuffer) are
// the owner's: AllocateDecoderBlocks takes them from the local heap, or a
// caller points them at areas of its own. Before each stream the caller
// sets the stages up (StartFileStream for a stream from the source to the
// sink; see InflateInMemory for MemoryMode). Not copyable: the fast path's
// view fills point into the decoder itself.
struct Decoder {
    InputStage inputStage{};
    OutputStage outputStage{};
    SlidingWindow slidingWindow{};
    BitBuffer bitBuffer{};
    StreamLimits streamLimits{};
    InflateSource* source = nullptr;   // not owned
    InflateSink* sink = nullptr;       // not owned; FileMode only
    uint32_t runningCrc = 0;           // CRC-32 register of the FileMode output (CrcAccumulate)
    InflateStop lastStop = InflateStop::None;  // why the last stream ended (the first check that refused it)
    BlockTables blockTables;
    // The images of the fixed tables, taken at this decoder's first fixed
    // block: the tables of every later fixed block are built from them.
    TableImage fixedLiteralImage{};
    TableImage fixedDistanceImage{};
    FastPath fast;

    Decoder() = default;
    Decoder(const Decoder&) = delete;
    Decoder& operator=(const Decoder&) = delete;
};

// Takes the decoder's three blocks from the local heap, fixed and
// zero-filled: the window, then the input stage, then the output stage,
// all of them asked for before the one test. False when any failed (those
// that were allocated stay set; FreeDecoderBlocks releases them).
bool AllocateDecoderBlocks(Decoder& decoder);

// Releases the blocks that are allocated, window first, and clears them.
void FreeDecoderBlocks(Decoder& decoder);

// Sets the stages up for a stream (or a stored copy) read from the
// decoder's source and written to its sink: the input stage empty, so that
// the first byte asked for refills it; the output stage empty, in
// FileMode; runningCrc all ones; the stream limits cleared.
void StartFileStream(Decoder& decoder);

// What ends a stream that cannot be decoded soundly (see StreamLimits).
inline bool StreamMustEnd(Decoder& decoder) {
    const StreamLimits& limits = decoder.streamLimits;
    return limits.outputFull ||
           REFUSE_INPUT(decoder.lastStop,
                        limits.fillerBytes > MaxFillerBytes || decoder.bitBuffer.bitCount < 8 * limits.fillerBytes,
                        InflateStop::InputExhausted);
}
