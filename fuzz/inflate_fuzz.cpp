// Runs a decoder on arbitrary bytes, buffer to buffer: from memory into a
// bounded area, and as an archive entry read in chunks from a memory
// source and written to a memory sink that takes no more past 1 MiB.
// Nothing may be read or written out of bounds, no table may outlive its
// stream, and wherever zlib decodes the bytes as a complete raw deflate
// stream the decoder must give the same bytes. Each input is decoded twice,
// with the fast path and code by code only, and the two must agree on the
// result, the bytes, the CRC-32, every read and write in order (so the
// runs of the program's pump, one after each write) and the stop reason.
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "archive/program_decoder.h"
#include "inflate/crc32.h"
#include "inflate/decoder.h"
#include "inflate/inflate.h"
#include "inflate/memory_source.h"
#include "platform/memory.h"
#include "platform/null_backend.h"
#include "startup/startup.h"
#include "startup/text_block.h"
#include "state/extractor_state.h"
#include "state/text_slots.h"

#include "memory_stream.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr size_t AreaSize = 1 << 16;
constexpr size_t SinkLimit = 1 << 20;  // then the sink takes no more

// A decoder with blocks of its own, driven buffer to buffer.
struct Bench {
    std::unique_ptr<Decoder> decoder = std::make_unique<Decoder>();
    Bytes window = Bytes(WindowBufferSize);
    Bytes inBuffer = Bytes(StageBufferSize);
    Bytes outBuffer = Bytes(StageBufferSize);
    NullBackend backend;

    Bench() {
        SetActiveBackend(&backend);
        BuildCrcTable();
        // The built-in texts, decoded by the program's decoder as at
        // start-up (the decoder's messages use them).
        AllocateDecoderBlocks(programDecoder);
        ConnectProgramDecoder();
        LoadTexts();
        Fresh();
    }

    // Every decoding starts from the same state: an empty window (a
    // distance may reach back before the stream's start) and empty stages.
    void Fresh() {
        std::fill(window.begin(), window.end(), 0);
        Decoder& d = *decoder;
        d.slidingWindow = SlidingWindow{window.data(), 0};
        d.inputStage = InputStage{inBuffer.data(), inBuffer.data(), 0};
        d.outputStage = OutputStage{outBuffer.data(), 0, outBuffer.data(), FileMode, nullptr};
        d.bitBuffer = BitBuffer{};
    }
};

// What one decoding of an input shows outside the decoder.
struct Outcome {
    uint16_t memoryResult = 0;
    Bytes memoryOutput;
    uint16_t fileResult = 0;
    Bytes fileOutput;
    uint32_t crc = 0;
    Transfers transfers;
    InflateStop stop = InflateStop::None;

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

void DecodeInMemory(Bench& bench, const uint8_t* data, size_t size, Outcome& outcome) {
    bench.Fresh();
    Decoder& d = *bench.decoder;
    size = std::min<size_t>(size, 0xFFFF);
    Bytes area(AreaSize + 16, 0xA5);
    MemorySource source(data, size, static_cast<uint16_t>(size));
    d.source = &source;
    d.outputStage.outMode = MemoryMode;
    d.outputStage.outPos = area.data();
    d.outputStage.outEnd = area.data() + AreaSize;
    outcome.memoryResult = InflateStream(d);
    d.outputStage.outMode = FileMode;
    d.source = nullptr;
    for (size_t i = AreaSize; i < area.size(); ++i) {
        if (area[i] != 0xA5) {
            std::abort();  // written past the area
        }
    }
    const auto produced = static_cast<size_t>(d.outputStage.outPos - area.data());
    outcome.memoryOutput.assign(area.begin(), area.begin() + static_cast<long>(produced));
}

// As the program decodes an entry: read in chunks of 2048, written in
// stages, the last partial stage written at the end.
void DecodeAsEntry(Bench& bench, const uint8_t* data, size_t size, Outcome& outcome) {
    bench.Fresh();
    Decoder& d = *bench.decoder;
    const Bytes input(data, data + size);
    CollectingSink sink(outcome.transfers, SinkLimit);
    outcome.fileResult = InflateAsEntry(d, input, sink, outcome.transfers);
    outcome.fileOutput = std::move(sink.output);
    outcome.crc = d.runningCrc;
    outcome.stop = d.lastStop;
}

Outcome Decode(Bench& bench, const uint8_t* data, size_t size, bool fastPath) {
    SetInflateFastPath(fastPath);
    Outcome outcome;
    DecodeInMemory(bench, data, size, outcome);
    DecodeAsEntry(bench, data, size, outcome);
    SetInflateFastPath(true);
    return outcome;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Bench bench;
    const uint32_t live = LiveAllocationCount();
    const Outcome fast = Decode(bench, data, size, true);
    const Outcome exact = Decode(bench, data, size, false);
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
        (fast.fileResult != InflateOk || fast.fileOutput != expected)) {
        std::abort();
    }
    return 0;
}
