// Decoder and CRC-32 throughput against zlib and libdeflate, on the same
// streams in one run. The data is a file named by SFX_BENCH_DATA (the run
// script makes a tar of this machine's headers and documentation).
//
// Our decoder runs as it does for an archive entry, with the program's own
// source and sink: input read in chunks through the DOS services, output
// staged, CRC-summed and written with the message pump after each write. The peers decode from one buffer
// into one buffer, without a CRC.
#include <benchmark/benchmark.h>
#include <libdeflate.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <stdexcept>
#include <vector>

#include "archive/own_file_source.h"
#include "inflate/crc32.h"
#include "inflate/decoder.h"
#include "inflate/inflate.h"
#include "platform/dos_services.h"
#include "state/extractor_state.h"
#include "ui/output_file_sink.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Times raw inflate and CRC-32 over one file, which is loaded on first use and held until the
// process ends. At each level the three decoders get the same cached stream, compressed by zlib
// before their timed loops start. Rates count decompressed bytes, so they compare directly across
// decoders and levels. The program's own decoder reaches that stream through replaced DOS
// services, and its CRC is checked against zlib's after the loop.
const Bytes& Original() {
    static const Bytes data = [] {
        const char* path = std::getenv("SFX_BENCH_DATA");
        // Throwing here leaves the static uninitialised, so a later call would try the load again.
        if (path == nullptr) {
            throw std::runtime_error("SFX_BENCH_DATA names no file (use bench/run-decoder.sh)");
        }
        std::ifstream file(path, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }();
    return data;
}

// The original as one raw deflate stream at a zlib level, made once.
const Bytes& Compressed(int level) {
    static std::map<int, Bytes> streams;
    // An empty entry marks a level not yet compressed. References into a std::map stay valid while
    // other levels are added, so callers can hold theirs.
    Bytes& stream = streams[level];
    if (stream.empty()) {
        const Bytes& input = Original();
        z_stream z{};
        // Negative window bits mean raw deflate with a 32 KiB window, without zlib header or
        // trailer; ZlibInflate must pass the same -15.
        deflateInit2(&z, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
        // The bound depends on the parameters just set, and it leaves room for the single Z_FINISH
        // call to complete the stream.
        stream.resize(deflateBound(&z, input.size()));
        z.next_in = const_cast<Bytef*>(input.data());
        z.avail_in = static_cast<uInt>(input.size());
        z.next_out = stream.data();
        z.avail_out = static_cast<uInt>(stream.size());
        deflate(&z, Z_FINISH);
        stream.resize(z.total_out);
        deflateEnd(&z);
    }
    return stream;
}

// Reads come from a buffer, writes go nowhere.
class BufferServices : public DosServices {
public:
    const Bytes* input = nullptr;
    size_t position = 0;

    void Call(DosRegisters& r) override {
        const uint8_t function = static_cast<uint8_t>(r.ax >> 8);
        r.carry = false;
        if (function == 0x3F) {
            // A read past the end is cut short: a 5000-byte stream read 2048 at a time gives 2048,
            // 2048, 904, then 0. The count never exceeds cx, so it fits in ax.
            const size_t n = std::min<size_t>(r.cx, input->size() - position);
            std::memcpy(r.dsDx, input->data() + position, n);
            position += n;
            r.ax = static_cast<uint16_t>(n);
        } else if (function == 0x40) {
            // Reports every byte as written, so the caller sees a complete write.
            r.ax = r.cx;
        } else {
            r.ax = 6;
            r.carry = true;
        }
    }
};

// The parameter is called run because state is the program's global, which the loop sets up.
void OurInflate(benchmark::State& run, int level) {
    const Bytes& stream = Compressed(level);
    // These outlive the call, so repeated runs reuse them. The decoder keeps raw pointers into the
    // vectors, which must not be resized.
    static Bytes window(WindowBufferSize), inBuffer(StageBufferSize), outBuffer(StageBufferSize);
    static Decoder decoder;
    BufferServices services;
    DosServices* previous = SetDosServices(&services);
    BuildCrcTable();
    decoder.slidingWindow.windowBuffer = window.data();
    decoder.inputStage.inBuffer = inBuffer.data();
    decoder.outputStage.outBuffer = outBuffer.data();
    decoder.source = &OwnFileSource();
    decoder.sink = &OutputFileSink();
    uint32_t crc = 0;
    for (auto _ : run) {
        services.input = &stream;
        // Without the rewind, the second iteration would read 0 bytes.
        services.position = 0;
        // BufferServices never looks at the handle, so these two values select nothing there.
        state.selfHandle = 5;
        state.outHandle = 6;
        state.localHeader.compressedSize = static_cast<uint32_t>(stream.size());
        StartFileStream(decoder);
        if (InflateStream(decoder) != InflateOk) {
            run.SkipWithError("stream failed");
        }
        // Bytes still staged when the stream ends are not yet in the running CRC; they are summed
        // here but not passed to the sink.
        CrcAccumulate(decoder.runningCrc, decoder.outputStage.outBuffer,
                      static_cast<uint16_t>(decoder.outputStage.outCount));
        // The final complement gives the form zlib's crc32 returns, which the check below needs.
        crc = ~decoder.runningCrc;
    }
    if (crc != crc32(0, Original().data(), static_cast<uInt>(Original().size()))) {
        run.SkipWithError("wrong CRC");
    }
    // The services object is local, so the previous one must be back in place before it goes out
    // of scope.
    SetDosServices(previous);
    run.SetBytesProcessed(static_cast<int64_t>(run.iterations() * Original().size()));
}

void ZlibInflate(benchmark::State& run, int level) {
    const Bytes& stream = Compressed(level);
    Bytes output(Original().size());
    for (auto _ : run) {
        z_stream z{};
        // Setting up and freeing zlib's state is part of each timed iteration, whereas
        // libdeflate's decompressor is allocated once outside its loop.
        inflateInit2(&z, -15);
        z.next_in = const_cast<Bytef*>(stream.data());
        z.avail_in = static_cast<uInt>(stream.size());
        z.next_out = output.data();
        z.avail_out = static_cast<uInt>(output.size());
        // The output buffer holds the whole file, so one call must reach the stream's end; any
        // other result is a failure.
        if (inflate(&z, Z_FINISH) != Z_STREAM_END) {
            run.SkipWithError("stream failed");
        }
        inflateEnd(&z);
        benchmark::DoNotOptimize(output.data());
    }
    run.SetBytesProcessed(static_cast<int64_t>(run.iterations() * Original().size()));
}

void LibdeflateInflate(benchmark::State& run, int level) {
    const Bytes& stream = Compressed(level);
    Bytes output(Original().size());
    libdeflate_decompressor* decompressor = libdeflate_alloc_decompressor();
    for (auto _ : run) {
        // With a null size pointer, libdeflate succeeds only if the output fills the buffer
        // exactly, so a short result also counts as failure.
        if (libdeflate_deflate_decompress(decompressor, stream.data(), stream.size(), output.data(),
                                          output.size(), nullptr) != LIBDEFLATE_SUCCESS) {
            run.SkipWithError("stream failed");
        }
        benchmark::DoNotOptimize(output.data());
    }
    libdeflate_free_decompressor(decompressor);
    run.SetBytesProcessed(static_cast<int64_t>(run.iterations() * Original().size()));
}

// CRC-32 over the data in the stage-sized pieces that extraction sums, and
// in one run.
void OurCrc(benchmark::State& run, uint32_t piece) {
    const Bytes& data = Original();
    BuildCrcTable();
    for (auto _ : run) {
        // The two-argument CrcAccumulate works on this global, so it is seeded afresh for each
        // pass.
        state.runningCrc = 0xFFFFFFFF;
        for (size_t at = 0; at < data.size(); at += piece) {
            CrcAccumulate(data.data() + at, static_cast<uint32_t>(std::min<size_t>(piece, data.size() - at)));
        }
        benchmark::DoNotOptimize(state.runningCrc);
    }
    run.SetBytesProcessed(static_cast<int64_t>(run.iterations() * data.size()));
}

void ZlibCrc(benchmark::State& run, uint32_t piece) {
    const Bytes& data = Original();
    for (auto _ : run) {
        // zlib starts from 0 and does the complementing inside crc32, so each result can be passed
        // straight into the next call.
        uLong crc = 0;
        for (size_t at = 0; at < data.size(); at += piece) {
            crc = crc32(crc, data.data() + at, static_cast<uInt>(std::min<size_t>(piece, data.size() - at)));
        }
        benchmark::DoNotOptimize(crc);
    }
    run.SetBytesProcessed(static_cast<int64_t>(run.iterations() * data.size()));
}

BENCHMARK_CAPTURE(OurInflate, level6, 6)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ZlibInflate, level6, 6)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(LibdeflateInflate, level6, 6)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(OurInflate, level9, 9)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ZlibInflate, level9, 9)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(LibdeflateInflate, level9, 9)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(OurCrc, stage2048, 2048)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ZlibCrc, stage2048, 2048)->Unit(benchmark::kMillisecond);
// A piece of 1 GiB takes data up to that size in a single call; anything larger is still split.
BENCHMARK_CAPTURE(OurCrc, whole, 1u << 30)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ZlibCrc, whole, 1u << 30)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
