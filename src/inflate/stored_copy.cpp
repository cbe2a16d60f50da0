#include "inflate/stored_copy.h"

#include <cstring>

#include "inflate/decoder.h"

// Whole runs are moved while the input stage holds bytes; NextInputByte is
// asked only when it is empty, to refill it (one byte) or to say that the
// entry's data are used up. A whole chunk that meets an empty stage (every
// chunk but an entry's last, as both stages fill in steps of 2048) is
// summed and written from the input stage itself, as EmptyOutputStage
// would from the stage: the same bytes in the same writes, one copy fewer.
void CopyStored(Decoder& decoder) {
    OutputStage& out = decoder.outputStage;
    InputStage& in = decoder.inputStage;
    while (!decoder.streamLimits.outputFull) {
        if (in.inAvailable == 0) {
            uint16_t byte;
            if (NextInputByte(decoder, byte) == 0) {
                return;
            }
            if (out.outCount == 0 && in.inAvailable == StageChunk - 1) {
                WriteStage(decoder, in.inNext - 1, StageChunk);
                in.inNext += in.inAvailable;
                in.inAvailable = 0;
                continue;
            }
            *out.outPos++ = static_cast<uint8_t>(byte);
            ++out.outCount;
        } else {
            uint16_t run = StageChunk - static_cast<uint16_t>(out.outCount);
            if (run > in.inAvailable) {
                run = in.inAvailable;
            }
            std::memcpy(out.outPos, in.inNext, run);
            out.outPos += run;
            out.outCount = static_cast<int16_t>(out.outCount + run);
            in.inNext += run;
            in.inAvailable = static_cast<uint16_t>(in.inAvailable - run);
        }
        if (out.outCount == StageChunk) {
            EmptyOutputStage(decoder);
        }
    }
}
