// Staging of the decoder's input and output, and the bit reader.
//
// Each Decoder (inflate/decoder.h) has one input stage, one output stage,
// one sliding window and one bit buffer, shared by every decode and stored
// copy it makes; the program's start-up decodes and its unzip share one
// Decoder. Input comes from the decoder's source, FileMode output goes to
// its sink.
#pragma once

#include <cstdint>

struct Decoder;

constexpr uint16_t StageChunk = 2048;      // bytes per read and per write
constexpr uint16_t StageBufferSize = 2068;
constexpr uint32_t WindowSize = 32768;
constexpr uint16_t WindowBufferSize = 32776;

enum OutputMode : uint16_t { FileMode = 0, MemoryMode = 1 };

struct InputStage {
    uint8_t* inBuffer;       // StageBufferSize bytes, allocated at start-up
    const uint8_t* inNext;   // the next byte to deliver
    uint16_t inAvailable;    // bytes from inNext on not delivered yet
    // What remains of the input is the source's to count.
};

struct OutputStage {
    uint8_t* outBuffer;      // StageBufferSize bytes, allocated at start-up
    int16_t outCount;        // bytes put since the stage was last emptied
    uint8_t* outPos;         // where the next byte goes
    OutputMode outMode;
    uint8_t* outEnd;         // MemoryMode only: one past the destination's last byte
};

struct SlidingWindow {
    uint8_t* windowBuffer;   // WindowBufferSize bytes, allocated at start-up
    uint16_t windowPos;
};

struct BitBuffer {
    uint32_t bitValue;       // pending bits, oldest at bit 0
    uint16_t bitCount;       // valid bits, never more than 23
    uint16_t lastByte;       // last byte delivered; merged again as filler
};

extern const uint16_t BitMask[17];

// What ends a stream that cannot be decoded soundly: a damaged or truncated
// stream can ask for filler without end, and MemoryMode output must stay
// inside its destination. InflateStream clears both at the start of each
// stream; once StreamMustEnd() (decoder.h) holds, the decoder ends the
// stream with InflateDataError. Filler sits above the real bits of the bit
// buffer, so fewer valid bits than filler bits means that filler has been
// decoded.
struct StreamLimits {
    uint16_t fillerBytes;  // bytes of filler merged since the input ran out
    bool outputFull;       // MemoryMode output reached outEnd, or the sink took no more
};

// A well-formed stream asks for at most two bytes of filler: the look-ahead
// of the lookup of its last code. Its decoded bits never come from filler.
constexpr uint16_t MaxFillerBytes = 2;

// Delivers the next compressed byte into byte and returns 8; 0, with byte
// untouched, when no input is left.
uint16_t NextInputByte(Decoder& decoder, uint16_t& byte);
// Refills the empty input stage from the source: the count of bytes now
// staged, 0 at the end of the input (or when the source failed).
uint16_t RefillInput(Decoder& decoder);
// Empties the output stage: in FileMode its bytes are summed and written to
// the sink; in MemoryMode they stand in the area already.
void EmptyOutputStage(Decoder& decoder);
// Sums count bytes (a stage's worth that stands anywhere) and hands them to
// the sink; false when the sink took no more (outputFull is then set).
bool WriteStage(Decoder& decoder, const uint8_t* bytes, uint16_t count);
// The last, partly filled stage of a FileMode stream or copy, summed and
// written as EmptyOutputStage would, without clearing the stage.
void WriteLastStage(Decoder& decoder);
// Moves the first n bytes of the window on into the output stage.
void DrainWindow(Decoder& decoder, uint16_t n);
void EnsureBits(Decoder& decoder, uint16_t n);
void DropBits(Decoder& decoder, uint16_t n);
