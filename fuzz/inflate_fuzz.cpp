// Runs the decoder on arbitrary bytes: from memory into a bounded area,
// and as an archive entry read in chunks and written to a bounded sink.
// Nothing may be read or written out of bounds, no table may outlive its
// stream, and wherever zlib decodes the bytes as a complete raw deflate
// stream the decoder must give the same bytes.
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
#include "startup/extractor_state.h"
#include "../bench/silent_backend.h"
#include "startup/text_slots.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr size_t AreaSize = 1 << 16;
constexpr size_t SinkLimit = 1 << 20;
constexpr int16_t InputHandle = 5;
constexpr int16_t OutputHandle = 6;

// Reads come from the fuzz input; writes are kept up to the sink's limit,
// after which the disk is full.
class FuzzFiles : public DosServices {
public:
    const uint8_t* input = nullptr;
    size_t size = 0;
    size_t position = 0;
    Bytes output;

    void Call(DosRegisters& r) override {
        const uint8_t function = static_cast<uint8_t>(r.ax >> 8);
        r.carry = false;
        if (function == 0x3F && r.bx == InputHandle) {
            const size_t n = std::min<size_t>(r.cx, size - position);
            std::memcpy(r.dsDx, input + position, n);
            position += n;
            r.ax = static_cast<uint16_t>(n);
        } else if (function == 0x40 && r.bx == OutputHandle) {
            const size_t n = std::min<size_t>(r.cx, SinkLimit - output.size());
            const auto* bytes = static_cast<const uint8_t*>(r.dsDx);
            output.insert(output.end(), bytes, bytes + n);
            r.ax = static_cast<uint16_t>(n);
        } else {
            r.ax = 6;
            r.carry = true;
        }
    }
};

struct Decoder {
    Bytes window = Bytes(WindowBufferSize);
    Bytes inBuffer = Bytes(StageBufferSize);
    Bytes outBuffer = Bytes(StageBufferSize);
    SilentBackend backend;
    FuzzFiles files;

    Decoder() {
        SetActiveBackend(&backend);
        SetDosServices(&files);
        BuildCrcTable();
        slidingWindow = SlidingWindow{window.data(), 0};
        inputStage = InputStage{inBuffer.data(), inBuffer.data(), 0};
        outputStage = OutputStage{outBuffer.data(), 0, outBuffer.data(), FileMode, nullptr};
        LoadTexts();
    }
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

void CheckMemoryMode(const uint8_t* data, size_t size) {
    size = std::min<size_t>(size, 0xFFFF);
    Bytes area(AreaSize + 16, 0xA5);
    state.localHeader.compressedSize = 0;
    inputStage.inNext = data;
    inputStage.inAvailable = static_cast<uint16_t>(size);
    outputStage.outMode = MemoryMode;
    outputStage.outPos = area.data();
    outputStage.outEnd = area.data() + AreaSize;
    const uint16_t result = InflateStream();
    outputStage.outMode = FileMode;
    for (size_t i = AreaSize; i < area.size(); ++i) {
        if (area[i] != 0xA5) {
            std::abort();  // written past the area
        }
    }
    Bytes expected;
    if (ZlibInflate(data, size, AreaSize, expected)) {
        const auto produced = static_cast<size_t>(outputStage.outPos - area.data());
        if (result != InflateOk || produced != expected.size() ||
            !std::equal(expected.begin(), expected.end(), area.begin())) {
            std::abort();  // a stream zlib decodes, decoded differently
        }
    }
}

void CheckFileMode(Decoder& decoder, const uint8_t* data, size_t size) {
    FuzzFiles& files = decoder.files;
    files.input = data;
    files.size = size;
    files.position = 0;
    files.output.clear();
    state.selfHandle = InputHandle;
    state.outHandle = OutputHandle;
    state.localHeader.compressedSize = static_cast<uint32_t>(size);
    inputStage.inAvailable = 0;
    outputStage.outMode = FileMode;
    outputStage.outCount = 0;
    outputStage.outPos = outputStage.outBuffer;
    uint16_t result = InflateDataError;
    const int16_t code = Catch([&] {
        result = InflateStream();
        files.output.insert(files.output.end(), outputStage.outBuffer,
                            outputStage.outBuffer + outputStage.outCount);
    });
    Bytes expected;
    if (ZlibInflate(data, size, SinkLimit / 2, expected)) {
        if (code != 0 || result != InflateOk || files.output != expected) {
            std::abort();
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Decoder decoder;
    const uint32_t live = LiveAllocationCount();
    CheckMemoryMode(data, size);
    CheckFileMode(decoder, data, size);
    if (LiveAllocationCount() != live) {
        std::abort();  // a table outlived its stream
    }
    return 0;
}
