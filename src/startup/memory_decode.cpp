#include "startup/memory_decode.h"

#include "archive/program_decoder.h"
#include "inflate/memory_source.h"

namespace {

// Puts the decoder's own source back however the decode ends.
class SourceLent {
public:
    SourceLent(Decoder& decoder, InflateSource& lent) : decoder_(decoder), own_(decoder.source) {
        decoder.source = &lent;
    }
    ~SourceLent() { decoder_.source = own_; }
    SourceLent(const SourceLent&) = delete;
    SourceLent& operator=(const SourceLent&) = delete;

private:
    Decoder& decoder_;
    InflateSource* own_;
};

}  // namespace

// The program's decoder reads the count bytes where they lie (one piece
// from a memory source, which then has no more) and drains its window
// straight into the area (MemoryMode: no sink is called); a table that
// cannot be allocated ends the program with "not enough memory". outCount
// is left as it stands; in MemoryMode it only decides where the window's
// copies are split, never where the bytes land.
uint16_t InflateInMemory(const uint8_t* input, uint16_t count, uint8_t* output,
                         uint16_t capacity) {
    Decoder& decoder = programDecoder;
    MemorySource source(input, count, count);
    const SourceLent lent(decoder, source);
    decoder.inputStage.inAvailable = 0;
    decoder.outputStage.outPos = output;
    decoder.outputStage.outEnd = output + capacity;
    decoder.outputStage.outMode = MemoryMode;
    InflateOrReport(decoder);
    decoder.outputStage.outMode = FileMode;
    return static_cast<uint16_t>(decoder.outputStage.outPos - output);
}
