#include "inflate/staging.h"

#include <cstring>

#include "inflate/crc32.h"
#include "inflate/decoder.h"
#include "platform/win16.h"

const uint16_t BitMask[17] = {
    0x0000, 0x0001, 0x0003, 0x0007, 0x000F, 0x001F, 0x003F, 0x007F, 0x00FF,
    0x01FF, 0x03FF, 0x07FF, 0x0FFF, 0x1FFF, 0x3FFF, 0x7FFF, 0xFFFF,
};

bool AllocateDecoderBlocks(Decoder& decoder) {
    decoder.slidingWindow.windowBuffer = static_cast<uint8_t*>(LocalAlloc(LPTR, WindowBufferSize));
    decoder.inputStage.inBuffer = static_cast<uint8_t*>(LocalAlloc(LPTR, StageBufferSize));
    decoder.outputStage.outBuffer = static_cast<uint8_t*>(LocalAlloc(LPTR, StageBufferSize));
    return decoder.slidingWindow.windowBuffer != nullptr && decoder.inputStage.inBuffer != nullptr &&
           decoder.outputStage.outBuffer != nullptr;
}

namespace {

void FreeBlock(uint8_t*& block) {
    if (block != nullptr) {
        LocalFree(block);
        block = nullptr;
    }
}

}  // namespace

void FreeDecoderBlocks(Decoder& decoder) {
    FreeBlock(decoder.slidingWindow.windowBuffer);
    FreeBlock(decoder.inputStage.inBuffer);
    FreeBlock(decoder.outputStage.outBuffer);
}

// The limits are cleared too: a stored copy ends at outputFull, which a
// full memory area or a sink that took no more may have left set.
void StartFileStream(Decoder& decoder) {
    decoder.streamLimits = StreamLimits{};
    decoder.inputStage.inAvailable = 0;
    decoder.outputStage.outMode = FileMode;
    decoder.outputStage.outCount = 0;
    decoder.outputStage.outPos = decoder.outputStage.outBuffer;
    decoder.runningCrc = 0xFFFFFFFF;
}

// Delivers the next compressed byte, refilling the stage from the source
// when it is empty. Returns 8, or 0 with byte untouched when no input is
// left.
uint16_t NextInputByte(Decoder& decoder, uint16_t& byte) {
    InputStage& in = decoder.inputStage;
    if (in.inAvailable == 0 && RefillInput(decoder) == 0) {
        return 0;
    }
    byte = *in.inNext++;
    --in.inAvailable;
    return 8;
}

// The source puts the next bytes in the stage; at the end of the input, or
// after a failed read, the stage stays empty.
uint16_t RefillInput(Decoder& decoder) {
    const int32_t got = decoder.source->Refill(decoder.inputStage);
    if (got <= 0) {
        decoder.inputStage.inAvailable = 0;
        return 0;
    }
    return static_cast<uint16_t>(got);
}

namespace {

// Hands count bytes, summed already, to the sink. A sink that takes no more
// ends the stream as a full area does (it is no check on the input, but
// the stream stops for the same reason) and is not called again.
bool HandToSink(Decoder& decoder, const uint8_t* bytes, uint16_t count) {
    if (decoder.sink->Write(bytes, count)) {
        return true;
    }
    decoder.streamLimits.outputFull = true;
    RecordInflateStop(decoder.lastStop, InflateStop::OutputFull);
    return false;
}

}  // namespace

// The bytes are summed before the sink sees them.
bool WriteStage(Decoder& decoder, const uint8_t* bytes, uint16_t count) {
    CrcAccumulate(decoder.runningCrc, bytes, count);
    return HandToSink(decoder, bytes, count);
}

void WriteLastStage(Decoder& decoder) {
    const OutputStage& out = decoder.outputStage;
    if (out.outCount > 0 && !decoder.streamLimits.outputFull) {
        WriteStage(decoder, out.outBuffer, static_cast<uint16_t>(out.outCount));
    }
}

// In FileMode the staged bytes are summed, then written, and only then is
// the stage cleared. In MemoryMode the bytes already stand in the
// destination.
void EmptyOutputStage(Decoder& decoder) {
    OutputStage& out = decoder.outputStage;
    if (out.outMode == MemoryMode) {
        out.outCount = 0;
        return;
    }
    WriteStage(decoder, out.outBuffer, static_cast<uint16_t>(out.outCount));
    out.outPos = out.outBuffer;
    out.outCount = 0;
}

// Moves the first n bytes of the window into the output stage in pieces
// that fill the stage exactly, emptying it each time it is full. Pieces
// that fill an empty stage in FileMode are written from the window itself:
// the bytes of all of them are summed in one run before the first is
// written (the same sum as stage by stage, with the cost of one call), then
// each is handed to the sink as from the stage. MemoryMode output stops at
// outEnd: what would not fit is not written, and the stream is marked to
// end. Once the sink takes no more, nothing more is drained.
void DrainWindow(Decoder& decoder, uint16_t n) {
    OutputStage& out = decoder.outputStage;
    const uint8_t* source = decoder.slidingWindow.windowBuffer;
    uint32_t left = n;
    while (left > 0 && !decoder.streamLimits.outputFull) {
        if (out.outMode == FileMode && out.outCount == 0 && left >= StageChunk) {
            // The full stages ahead are summed in one run (the sum is the
            // same), then written one by one.
            const uint32_t run = left - left % StageChunk;
            CrcAccumulate(decoder.runningCrc, source, run);
            for (const uint8_t* const end = source + run; source < end; source += StageChunk) {
                if (!HandToSink(decoder, source, StageChunk)) {
                    return;
                }
            }
            left -= run;
            continue;
        }
        uint32_t piece = StageChunk - static_cast<uint32_t>(out.outCount);
        if (left < piece) {
            piece = left;
        }
        if (out.outMode == MemoryMode) {
            const auto room = static_cast<uint32_t>(out.outEnd - out.outPos);
            if (REFUSE_INPUT(decoder.lastStop, piece > room, InflateStop::OutputFull)) {
                std::memcpy(out.outPos, source, room);
                out.outPos += room;
                decoder.streamLimits.outputFull = true;
                return;
            }
        }
        std::memcpy(out.outPos, source, piece);
        out.outPos += piece;
        out.outCount = static_cast<int16_t>(out.outCount + piece);
        if (out.outCount == StageChunk) {
            EmptyOutputStage(decoder);
        }
        source += piece;
        left -= piece;
    }
}

// Adds whole bytes just above the valid bits until n bits are present.
// Once the input has run out the last byte delivered is merged again as
// filler, and counted.
void EnsureBits(Decoder& decoder, uint16_t n) {
    BitBuffer& bits = decoder.bitBuffer;
    while (bits.bitCount < n) {
        if (NextInputByte(decoder, bits.lastByte) == 0) {
            ++decoder.streamLimits.fillerBytes;
        }
        bits.bitValue |= static_cast<uint32_t>(bits.lastByte) << bits.bitCount;
        bits.bitCount += 8;
    }
}

void DropBits(Decoder& decoder, uint16_t n) {
    decoder.bitBuffer.bitValue >>= n;
    decoder.bitBuffer.bitCount -= n;
}
