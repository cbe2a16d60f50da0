#include "inflate/staging.h"

#include <cstring>

#include "fileio/file_layer.h"
#include "inflate/crc32.h"
#include "platform/win16.h"
#include "state/extractor_state.h"
#include "state/fatal_message.h"
#include "state/text_slots.h"
#include "ui/progress.h"

InputStage inputStage;
OutputStage outputStage;
SlidingWindow slidingWindow;
BitBuffer bitBuffer;
StreamLimits streamLimits;

const uint16_t BitMask[17] = {
    0x0000, 0x0001, 0x0003, 0x0007, 0x000F, 0x001F, 0x003F, 0x007F, 0x00FF,
    0x01FF, 0x03FF, 0x07FF, 0x0FFF, 0x1FFF, 0x3FFF, 0x7FFF, 0xFFFF,
};

// Delivers the next compressed byte, refilling the stage from the file when
// it is empty. Returns 8, or 0 with byte untouched when no input is left.
uint16_t NextInputByte(uint16_t& byte) {
    if (inputStage.inAvailable == 0 && RefillInput() == 0) {
        return 0;
    }
    byte = *inputStage.inNext++;
    --inputStage.inAvailable;
    return 8;
}

// Reads the next chunk of the current entry: 2048 bytes, or what remains
// of the entry when that is less. The remaining count is the local header's
// compressed size, counted down here; at 0 the file is not touched. The
// header is packed as the archive stores it, so the count is read and
// written by value, never through a reference that may be misaligned.
uint16_t RefillInput() {
    const uint32_t remaining = state.localHeader.compressedSize;
    if (remaining == 0) {
        inputStage.inAvailable = 0;
        return 0;
    }
    const uint16_t chunk = remaining > StageChunk ? StageChunk : static_cast<uint16_t>(remaining);
    const int32_t got = FileRead(state.selfHandle, inputStage.inBuffer, chunk);
    if (got != chunk) {
        wsprintf(state.messageText, sizeof state.messageText, TextSlot(ReadFailed), state.ownPath);
        FatalMessage(state.messageText, ExitReadFailed);
    }
    state.localHeader.compressedSize = remaining - chunk;
    inputStage.inNext = inputStage.inBuffer;
    inputStage.inAvailable = chunk;
    return chunk;
}

namespace {

// Writes the bytes of a stage, already summed, to the entry's file, then
// checks the write (against the stage's count, which still holds them).
void WriteSummedStage(const uint8_t* bytes) {
    CheckOutputWrite(FileWrite(state.outHandle, bytes, static_cast<uint16_t>(outputStage.outCount)));
}

}  // namespace

// Sums the outCount bytes at bytes (the stage's own, or a full stage's worth
// that stands elsewhere), then writes and checks them.
void WriteStage(const uint8_t* bytes) {
    CrcAccumulate(bytes, static_cast<uint16_t>(outputStage.outCount));
    WriteSummedStage(bytes);
}

// In FileMode the staged bytes are summed, then written, then checked (the
// check still sees the staged count), and only then is the stage cleared.
// In MemoryMode the bytes already stand in the destination.
void EmptyOutputStage() {
    if (outputStage.outMode == MemoryMode) {
        outputStage.outCount = 0;
        return;
    }
    WriteStage(outputStage.outBuffer);
    outputStage.outPos = outputStage.outBuffer;
    outputStage.outCount = 0;
}

// Moves the first n bytes of the window into the output stage in pieces
// that fill the stage exactly, emptying it each time it is full. Pieces
// that fill an empty stage in FileMode are written from the window itself:
// the bytes of all of them are summed in one run before the first is
// written (the same sum as stage by stage, with the cost of one call), then
// each is written and checked as from the stage. MemoryMode output
// stops at outEnd: what would not fit is not written, and the stream is
// marked to end.
void DrainWindow(uint16_t n) {
    const uint8_t* source = slidingWindow.windowBuffer;
    uint32_t left = n;
    while (left > 0) {
        if (outputStage.outMode == FileMode && outputStage.outCount == 0 && left >= StageChunk) {
            // The full stages ahead are summed in one run (the sum is the
            // same), then written one by one.
            const uint32_t run = left - left % StageChunk;
            CrcAccumulate(source, run);
            for (const uint8_t* const end = source + run; source < end; source += StageChunk) {
                outputStage.outCount = StageChunk;
                WriteSummedStage(source);
                outputStage.outCount = 0;
            }
            left -= run;
            continue;
        }
        uint32_t piece = StageChunk - static_cast<uint32_t>(outputStage.outCount);
        if (left < piece) {
            piece = left;
        }
        if (outputStage.outMode == MemoryMode) {
            const auto room = static_cast<uint32_t>(outputStage.outEnd - outputStage.outPos);
            if (REFUSE_INPUT(piece > room, InflateStop::OutputFull)) {
                std::memcpy(outputStage.outPos, source, room);
                outputStage.outPos += room;
                streamLimits.outputFull = true;
                return;
            }
        }
        std::memcpy(outputStage.outPos, source, piece);
        outputStage.outPos += piece;
        outputStage.outCount = static_cast<int16_t>(outputStage.outCount + piece);
        if (outputStage.outCount == StageChunk) {
            EmptyOutputStage();
        }
        source += piece;
        left -= piece;
    }
}

// Adds whole bytes just above the valid bits until n bits are present.
// Once the input has run out the last byte delivered is merged again as
// filler, and counted.
void EnsureBits(uint16_t n) {
    while (bitBuffer.bitCount < n) {
        if (NextInputByte(bitBuffer.lastByte) == 0) {
            ++streamLimits.fillerBytes;
        }
        bitBuffer.bitValue |= static_cast<uint32_t>(bitBuffer.lastByte) << bitBuffer.bitCount;
        bitBuffer.bitCount += 8;
    }
}

void DropBits(uint16_t n) {
    bitBuffer.bitValue >>= n;
    bitBuffer.bitCount -= n;
}
