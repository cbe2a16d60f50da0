// Staging of the decoder's input and output, and the bit reader.
//
// All of this state is single and process-wide: one input stage, one output
// stage, one sliding window and one bit buffer, shared by every decode and
// by the stored-method copy.
#pragma once

#include <cstdint>

#include "inflate/inflate_stop.h"

constexpr uint16_t StageChunk = 2048;      // bytes per read and per write
constexpr uint16_t StageBufferSize = 2068;
constexpr uint32_t WindowSize = 32768;
constexpr uint16_t WindowBufferSize = 32776;

enum OutputMode : uint16_t { FileMode = 0, MemoryMode = 1 };

struct InputStage {
    uint8_t* inBuffer;       // StageBufferSize bytes, allocated at start-up
    const uint8_t* inNext;   // the next byte to deliver
    uint16_t inAvailable;    // bytes from inNext on not delivered yet
    // The remaining count is state.localHeader.compressedSize itself.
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

extern InputStage inputStage;
extern OutputStage outputStage;
extern SlidingWindow slidingWindow;
extern BitBuffer bitBuffer;

extern const uint16_t BitMask[17];

// What ends a stream that cannot be decoded soundly: a damaged or truncated
// stream can ask for filler without end, and MemoryMode output must stay
// inside its destination. InflateStream clears both at the start of each
// stream; once StreamMustEnd() holds, the decoder ends the stream with
// InflateDataError. Filler sits above the real bits of the bit buffer, so
// fewer valid bits than filler bits means that filler has been decoded.
struct StreamLimits {
    uint16_t fillerBytes;  // bytes of filler merged since the input ran out
    bool outputFull;       // MemoryMode output reached outEnd
};

extern StreamLimits streamLimits;

// A well-formed stream asks for at most two bytes of filler: the look-ahead
// of the lookup of its last code. Its decoded bits never come from filler.
constexpr uint16_t MaxFillerBytes = 2;

inline bool StreamMustEnd() {
    return streamLimits.outputFull ||
           REFUSE_INPUT(streamLimits.fillerBytes > MaxFillerBytes ||
                            bitBuffer.bitCount < 8 * streamLimits.fillerBytes,
                        InflateStop::InputExhausted);
}

uint16_t NextInputByte(uint16_t& byte);
uint16_t RefillInput();
void EmptyOutputStage();
void WriteStage(const uint8_t* bytes);
void DrainWindow(uint16_t n);
void EnsureBits(uint16_t n);
void DropBits(uint16_t n);
