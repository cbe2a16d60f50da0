#include "startup/memory_decode.h"

#include "inflate/inflate.h"
#include "inflate/staging.h"

// The input ends when the count bytes are used up: nothing is read from the
// own file, because the remaining count of the current entry is 0 while the
// start-up runs. outCount is left as it stands; in MemoryMode it only decides
// where the window's copies are split, never where the bytes land.
uint16_t InflateInMemory(const uint8_t* input, uint16_t count, uint8_t* output,
                         uint16_t capacity) {
    inputStage.inNext = input;
    inputStage.inAvailable = count;
    outputStage.outPos = output;
    outputStage.outEnd = output + capacity;
    outputStage.outMode = MemoryMode;
    InflateStream();
    outputStage.outMode = FileMode;
    return static_cast<uint16_t>(outputStage.outPos - output);
}
