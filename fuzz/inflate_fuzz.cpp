// Runs the decoder on arbitrary bytes: from memory into a bounded area,
// and as an archive entry read in chunks and written to a bounded sink.
// Nothing may be read or written out of bounds, no table may outlive its
// stream, and wherever zlib decodes the bytes as a complete raw deflate
// stream the decoder must give the same bytes. Each input is decoded twice,
// with the fast path and code by code only, and the two must agree on the
// result, the bytes, the CRC-32, every read and write in order and the
// number of runs of the message pump.
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "inflate/crc32.h"
#include "inflate/inflate.h"
#include "inflate/staging.h"
#include "platform/abort_frame.h"
#include "platform/dos_services.h"
#include "platform/memory.h"
#include "platform/null_backend.h"
#include "startup/text_block.h"
#include "state/extractor_state.h"
#include "state/text_slots.h"

#include "memory_files.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr size_t AreaSize = 1 << 16;
constexpr size_t SinkLimit = 1 << 20;  // then the disk is full

// Counts the runs of the message pump; shows nothing.
class PumpCounter : public NullBackend {
public:
    int runs = 0;
    void PumpRunStarting(int) override { ++runs; }
};

struct Decoder {
    Bytes window = Bytes(WindowBufferSize);
    Bytes inBuffer = Bytes(StageBufferSize);
    Bytes outBuffer = Bytes(StageBufferSize);
    PumpCounter backend;
    MemoryFiles files;

    Decoder() {
        SetActiveBackend(&backend);
        files.writeLimit = SinkLimit;
        BuildCrcTable();
        Fresh();
        LoadTexts();  // decodes the built-in texts through the same window
    }

    // Every decoding starts from the same state: an empty window (a
    // distance may reach back before the stream's start) and empty stages.
    void Fresh() {
        std::fill(window.begin(), window.end(), 0);
        slidingWindow = SlidingWindow{window.data(), 0};
        inputStage = InputStage{inBuffer.data(), inBuffer.data(), 0};
        outputStage = OutputStage{outBuffer.data(), 0, outBuffer.data(), FileMode, nullptr};
        bitBuffer = BitBuffer{};
    }
};

// What one decoding of an input shows outside the decoder.
struct Outcome {
    uint16_t memoryResult = 0;
    Bytes memoryOutput;
    int16_t unwound = 0;
    uint16_t fileResult = 0;
    Bytes fileOutput;
    uint32_t crc = 0;
    std::vector<long> transfers;
    int pumpRuns = 0;

    bool operator==(const Outcome&) const = default;
};

// zlib's reading of the bytes, when they hold a complete stream whose
// output fits limit.
bool ZlibInflate(const uint8_t* data, size_t size, size_t limit, Bytes& output) {
    z_stream z{};
    if (inflateInit2(&z, -15) != Z_OK) {
        return false;
    }
    output.assign(limit + 1, 0);
    z.next_in = const_cast<Bytef*>(data);
    z.avail_in = static_cast<uInt>(size);
    z.next_out = output.data();
    z.avail_out = static_cast<uInt>(output.size());
    const int result = inflate(&z, Z_FINISH);
    output.resize(z.total_out);
    inflateEnd(&z);
    return result == Z_STREAM_END && output.size() <= limit;
}

void DecodeInMemory(Decoder& decoder, const uint8_t* data, size_t size, Outcome& outcome) {
    decoder.Fresh();
    size = std::min<size_t>(size, 0xFFFF);
    Bytes area(AreaSize + 16, 0xA5);
    state.localHeader.compressedSize = 0;
    inputStage.inNext = data;
    inputStage.inAvailable = static_cast<uint16_t>(size);
    outputStage.outMode = MemoryMode;
    outputStage.outPos = area.data();
    outputStage.outEnd = area.data() + AreaSize;
    outcome.memoryResult = InflateStream();
    outputStage.outMode = FileMode;
    for (size_t i = AreaSize; i < area.size(); ++i) {
        if (area[i] != 0xA5) {
            std::abort();  // written past the area
        }
    }
    const auto produced = static_cast<size_t>(outputStage.outPos - area.data());
    outcome.memoryOutput.assign(area.begin(), area.begin() + static_cast<long>(produced));
}

void DecodeAsEntry(Decoder& decoder, const uint8_t* data, size_t size, Outcome& outcome) {
    decoder.Fresh();
    MemoryFiles& files = decoder.files;
    files.input.assign(data, data + size);
    files.inputPos = 0;
    files.output.clear();
    files.transfers.clear();
    decoder.backend.runs = 0;
    state.selfHandle = MemoryFiles::InputHandle;
    state.outHandle = MemoryFiles::OutputHandle;
    state.localHeader.compressedSize = static_cast<uint32_t>(size);
    state.runningCrc = 0xFFFFFFFF;
    outcome.fileResult = InflateDataError;
    outcome.unwound = Catch([&] {
        outcome.fileResult = InflateStream();
        files.output.insert(files.output.end(), outputStage.outBuffer,
                            outputStage.outBuffer + outputStage.outCount);
    });
    outcome.fileOutput = files.output;
    outcome.crc = state.runningCrc;
    outcome.transfers = files.transfers;
    outcome.pumpRuns = decoder.backend.runs;
}

Outcome Decode(Decoder& decoder, const uint8_t* data, size_t size, bool fastPath) {
    SetInflateFastPath(fastPath);
    Outcome outcome;
    DecodeInMemory(decoder, data, size, outcome);
    DecodeAsEntry(decoder, data, size, outcome);
    SetInflateFastPath(true);
    return outcome;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Decoder decoder;
    const uint32_t live = LiveAllocationCount();
    const Outcome fast = Decode(decoder, data, size, true);
    const Outcome exact = Decode(decoder, data, size, false);
    if (LiveAllocationCount() != live) {
        std::abort();  // a table outlived its stream
    }
    if (!(fast == exact)) {
        std::abort();  // the fast path went its own way
    }
    Bytes expected;
    if (ZlibInflate(data, std::min<size_t>(size, 0xFFFF), AreaSize, expected) &&
        (fast.memoryResult != InflateOk || fast.memoryOutput != expected)) {
        std::abort();  // a stream zlib decodes, decoded differently
    }
    if (ZlibInflate(data, size, SinkLimit / 2, expected) &&
        (fast.unwound != 0 || fast.fileResult != InflateOk || fast.fileOutput != expected)) {
        std::abort();
    }
    return 0;
}
