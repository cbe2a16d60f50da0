// An experiment: one large deflate stream decoded on several threads by
// finding block boundaries ahead and decoding from them speculatively.
//
// The chunks' decode is the program's (parallel/chunked_inflate.h); here it
// runs over a whole stream in memory: every chunk decoded at once on the
// threads, then chained in order (a chunk that does not begin where the
// one before ended is decoded again from there), the last 32 KiB of every
// chunk resolved in order, each from the window before it, and all chunks
// resolved into the output at once, the CRC-32 of the whole taken per
// chunk and combined. (bench/README.md has the figures.)
//
//   speculative_inflate bench ZIP THREADS... [--rounds N] [--chunks N]
//       times the program's sequential decode of the archive's first entry
//       against the speculative decode (in 64 chunks unless told) at each
//       thread count, the runs interleaved, and checks every output
//       against the entry's CRC-32 and the sequential output;
//   speculative_inflate check CHUNK FILE...
//       decodes each raw deflate FILE sequentially and speculatively in
//       chunks of CHUNK compressed bytes, and reports every file where the
//       two differ (in result or in bytes);
//   speculative_inflate mutate SEED ROUNDS [FILE...]
//       the same comparison on streams made here (every kind of block)
//       and the files, whole and with random damage, in chunks of random
//       sizes.
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "inflate/crc32.h"
#include "inflate/decoder.h"
#include "inflate/inflate.h"
#include "inflate/memory_source.h"
#include "parallel/chunked_inflate.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The compressed stream, followed by the padding a view asks for.
struct Stream {
    Bytes bytes;
    StreamView view;

    explicit Stream(const uint8_t* data, size_t size) : bytes(data, data + size) {
        bytes.resize(size + StreamViewPadding, 0);
        view = StreamView{bytes.data(), 0, 8 * size};
    }
};

// Runs work(i) for i below count on threads workers, each taking the next.
template <class Work>
void Parallel(unsigned threads, size_t count, Work work) {
    std::atomic<size_t> next{0};
    auto worker = [&] {
        for (size_t i; (i = next.fetch_add(1)) < count;) {
            work(i);
        }
    };
    std::vector<std::thread> pool;
    for (unsigned t = 1; t < threads; ++t) {
        pool.emplace_back(worker);
    }
    worker();
    for (std::thread& t : pool) {
        t.join();
    }
}

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// A decode's result; its output lies in the area it was given.
struct Outcome {
    bool ok = false;
    size_t size = 0;
    uint32_t crc = 0;
    size_t redone = 0;  // chunks decoded again from the end of the one before
    size_t falseStarts = 0;  // of them, chunks that had decoded from a false boundary
    bool full = false;  // the sequential output passed its limit
    double phases[3] = {};  // seconds to the end of the speculative decodes, of the chain and windows, of all
};

// The chunks' symbol buffers, kept from one decode to the next, as the
// workers of an unzip would keep theirs.
struct ChunkList {
    std::vector<ChunkDecode>& chunks;
    explicit ChunkList(size_t count) : chunks(Kept()) {
        chunks.resize(count);
        for (ChunkDecode& chunk : chunks) {
            chunk.Clear();
        }
    }
    static std::vector<ChunkDecode>& Kept() {
        static std::vector<ChunkDecode> kept;
        return kept;
    }
};

// The speculative decode of a whole stream in chunkCount chunks, into the
// area.
Outcome SpeculativeInflate(const Stream& stream, unsigned threads, size_t chunkCount, Bytes& area) {
    const StreamView& s = stream.view;
    const size_t size = s.bitEnd / 8;
    chunkCount = std::max<size_t>(1, std::min(chunkCount, size));
    ChunkList list(chunkCount);
    std::vector<ChunkDecode>& chunks = list.chunks;
    for (size_t i = 0; i < chunkCount; ++i) {
        chunks[i].firstByte = size * i / chunkCount;
    }
    auto stopOf = [&](size_t i) { return i + 1 < chunkCount ? 8 * chunks[i + 1].firstByte : s.bitEnd; };
    const auto began = std::chrono::steady_clock::now();
    Parallel(threads, chunkCount, [&](size_t i) {
        if (i == 0) {
            DecodeChunkFrom(s, 0, stopOf(0), chunks[0]);
        } else {
            SearchAndDecode(s, stopOf(i), chunks[i]);
        }
    });

    // The chain: each chunk must begin where the one before it ended.
    Outcome outcome;
    outcome.phases[0] = Seconds(began);
    size_t expected = 0;
    size_t used = 0;
    for (; used < chunkCount; ++used) {
        ChunkDecode& chunk = chunks[used];
        if (used > 0 && expected >= stopOf(used)) {
            chunk.out.size = 0;  // the block before ran over the whole chunk: nothing begins in it
            continue;
        }
        if (!chunk.decoded || !BeginsAt(s, chunk, expected)) {
            outcome.falseStarts += chunk.decoded;
            chunk.out.size = 0;
            DecodeChunkFrom(s, expected, std::max(stopOf(used), expected + 1), chunk);
            ++outcome.redone;
            if (!chunk.decoded) {
                return outcome;
            }
        }
        expected = chunk.endBit;
        if (chunk.final) {
            ++used;
            break;
        }
    }
    if (!chunks[used - 1].final) {
        return outcome;  // the stream ends without its final block
    }

    // Each chunk's window, in order: the last bytes of the ones before. The
    // first is the fresh decoder's, zeros.
    std::vector<size_t> offsets(used + 1, 0);
    static const Bytes zeros(WindowSize, 0);
    std::vector<std::unique_ptr<ResolveTable>> windows;
    windows.push_back(std::make_unique<ResolveTable>(zeros.data()));
    for (size_t i = 0; i < used; ++i) {
        offsets[i + 1] = offsets[i] + chunks[i].out.size;
        if (i + 1 == used) {
            break;
        }
        windows.push_back(std::make_unique<ResolveTable>(zeros.data()));
        NextWindow(*windows[i], chunks[i].out, *windows[i + 1]);
    }

    // Every chunk resolved into the output at once, with its CRC-32.
    outcome.phases[1] = Seconds(began);
    if (offsets[used] > area.size()) {
        outcome.full = true;
        return outcome;
    }
    outcome.size = offsets[used];
    std::vector<uint32_t> crcs(used);
    Parallel(threads, used, [&](size_t i) {
        uint8_t* into = area.data() + offsets[i];
        const size_t n = chunks[i].out.size;
        // Resolved and summed 64 KiB at a time, while the piece is in the cache.
        uint32_t crc = 0xFFFFFFFF;
        for (size_t done = 0; done < n;) {
            const uint32_t piece = static_cast<uint32_t>(std::min<size_t>(n - done, 1u << 16));
            ResolveSymbols(chunks[i].out.data.get() + done, piece, *windows[i], into + done);
            CrcAccumulate(crc, into + done, piece);
            done += piece;
        }
        crcs[i] = ~crc;
    });
    uint32_t crc = 0;
    for (size_t i = 0; i < used; ++i) {
        crc = static_cast<uint32_t>(crc32_combine(crc, crcs[i], static_cast<z_off_t>(chunks[i].out.size)));
    }
    outcome.ok = true;
    outcome.crc = crc;
    outcome.phases[2] = Seconds(began);
    return outcome;
}

// Copies the sequential decoder's output into an area.
class AreaSink final : public InflateSink {
public:
    explicit AreaSink(Bytes& area) : area_(area) {}
    bool Write(const uint8_t* bytes, uint16_t count) override {
        if (size + count > area_.size()) {
            full = true;
            return false;
        }
        std::memcpy(area_.data() + size, bytes, count);
        size += count;
        return true;
    }

    size_t size = 0;
    bool full = false;

private:
    Bytes& area_;
};

// The program's own decode of the stream, one thread, into output.
// A fresh decoder each time (its window zeros), as an entry gets in the
// unzip's workers.
Outcome SequentialInflate(const uint8_t* data, size_t size, Bytes& area) {
    Decoder decoder;
    if (!AllocateDecoderBlocks(decoder)) {
        std::abort();
    }
    Outcome outcome;
    MemorySource source(data, size, StageChunk);
    AreaSink sink(area);
    decoder.source = &source;
    decoder.sink = &sink;
    StartFileStream(decoder);
    outcome.ok = InflateStream(decoder) == InflateOk;
    WriteLastStage(decoder);
    outcome.crc = ~decoder.runningCrc;
    outcome.full = sink.full;
    outcome.size = sink.size;
    FreeDecoderBlocks(decoder);
    return outcome;
}

Bytes ReadFile(const char* path) {
    std::ifstream file(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

uint32_t Little(const uint8_t* p, int n) {
    uint32_t v = 0;
    for (int i = n - 1; i >= 0; --i) {
        v = v << 8 | p[i];
    }
    return v;
}

int Bench(int argc, char** argv) {
    const Bytes zip = ReadFile(argv[2]);
    if (zip.size() < 30 || Little(zip.data(), 4) != 0x04034b50 || Little(zip.data() + 8, 2) != 8) {
        std::fprintf(stderr, "the archive's first entry is not deflated\n");
        return 2;
    }
    const uint32_t crc = Little(zip.data() + 14, 4);
    const size_t packed = Little(zip.data() + 18, 4);
    const size_t unpacked = Little(zip.data() + 22, 4);
    const uint8_t* data = zip.data() + 30 + Little(zip.data() + 26, 2) + Little(zip.data() + 28, 2);
    std::vector<unsigned> threadCounts;
    int rounds = 5;
    size_t chunkCount = 64;
    for (int i = 3; i < argc; ++i) {
        if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc) {
            rounds = std::atoi(argv[++i]);
        } else if (std::strcmp(argv[i], "--chunks") == 0 && i + 1 < argc) {
            chunkCount = std::strtoul(argv[++i], nullptr, 10);
        } else {
            threadCounts.push_back(static_cast<unsigned>(std::atoi(argv[i])));
        }
    }
    const Stream stream(data, packed);
    std::printf("entry: %zu bytes packed, %zu unpacked\n", packed, unpacked);
    // Both decoders write into one area, there before the runs (as the
    // pages of an output file would be), cleared between runs.
    Bytes area(unpacked);
    SequentialInflate(data, packed, area);
    const Bytes reference = area;
    SpeculativeInflate(stream, 8, chunkCount, area);  // a warm-up: the chunks' buffers allocated
    // Runs: 0 = sequential, else a thread count; shuffled every round.
    std::vector<unsigned> runs = threadCounts;
    runs.insert(runs.begin(), 0);
    std::vector<std::vector<double>> times(runs.size());
    std::mt19937 shuffle(25);
    bool exact = true;
    for (int round = 0; round < rounds; ++round) {
        std::vector<size_t> order(runs.size());
        for (size_t i = 0; i < order.size(); ++i) {
            order[i] = i;
        }
        std::shuffle(order.begin(), order.end(), shuffle);
        for (size_t k : order) {
            std::fill(area.begin(), area.end(), uint8_t{0});
            const auto start = std::chrono::steady_clock::now();
            Outcome outcome = runs[k] == 0 ? SequentialInflate(data, packed, area)
                                           : SpeculativeInflate(stream, runs[k], chunkCount, area);
            const double seconds = Seconds(start);
            times[k].push_back(seconds);
            const bool right = outcome.ok && outcome.crc == crc && outcome.size == unpacked && area == reference;
            exact &= right;
            std::printf("round %d %-10s %7.3f s (decode %.3f, chain %.3f, resolve %.3f) %7.0f MB/s%s%s\n", round,
                        runs[k] == 0 ? "sequential" : (std::to_string(runs[k]) + " threads").c_str(), seconds,
                        outcome.phases[0], outcome.phases[1] - outcome.phases[0],
                        outcome.phases[2] - outcome.phases[1], static_cast<double>(unpacked) / seconds / 1e6, right ? "" : " WRONG",
                        outcome.redone > 0 ? (" redone " + std::to_string(outcome.redone)).c_str() : "");
            std::fflush(stdout);
        }
    }
    std::printf("\n%-12s %10s %10s %12s\n", "decode", "median s", "best s", "vs sequential");
    std::vector<double> medians(runs.size());
    for (size_t k = 0; k < runs.size(); ++k) {
        std::vector<double> t = times[k];
        std::sort(t.begin(), t.end());
        medians[k] = t.size() % 2 ? t[t.size() / 2] : (t[t.size() / 2 - 1] + t[t.size() / 2]) / 2;
        std::printf("%-12s %10.3f %10.3f %11.2fx\n",
                    runs[k] == 0 ? "sequential" : (std::to_string(runs[k]) + " threads").c_str(), medians[k], t[0],
                    medians[0] / medians[k]);
    }
    std::printf("%s\n", exact ? "every output exact" : "SOME OUTPUT WRONG");
    return exact ? 0 : 1;
}

// Compares the two decodes of one input, in chunks of about chunkBytes:
// the same result, and when both succeed the same bytes. Counts into the
// tallies; false when they differ.
struct Tally {
    size_t inputs = 0, decode = 0, differ = 0, redone = 0, falseStarts = 0;
};

bool Compare(const Bytes& input, size_t chunkBytes, Tally& tally, const std::string& name) {
    static Bytes first(64 << 20), second(64 << 20);
    const Outcome sequential = SequentialInflate(input.data(), input.size(), first);
    if (sequential.full) {
        return true;  // past what the check holds
    }
    const Stream stream(input.data(), input.size());
    const Outcome speculative =
        SpeculativeInflate(stream, 2, std::max<size_t>(1, input.size() / std::max<size_t>(chunkBytes, 1)), second);
    ++tally.inputs;
    tally.redone += speculative.redone;
    tally.falseStarts += speculative.falseStarts;
    tally.decode += sequential.ok;
    if (sequential.ok == speculative.ok &&
        (!sequential.ok || (sequential.size == speculative.size && sequential.crc == speculative.crc &&
                            std::equal(first.begin(), first.begin() + static_cast<ptrdiff_t>(sequential.size),
                                       second.begin())))) {
        return true;
    }
    std::printf("differs: %s in chunks of %zu (sequential %s %zu bytes, speculative %s %zu bytes)\n", name.c_str(),
                chunkBytes, sequential.ok ? "ok" : "failed", sequential.size, speculative.ok ? "ok" : "failed",
                speculative.size);
    ++tally.differ;
    return false;
}

int Check(int argc, char** argv) {
    const size_t chunkBytes = std::strtoul(argv[2], nullptr, 10);
    Tally tally;
    for (int i = 3; i < argc; ++i) {
        Compare(ReadFile(argv[i]), chunkBytes, tally, argv[i]);
    }
    std::printf("%zu inputs, %zu decode, %zu differ; %zu chunks redone, %zu of them from a false boundary\n",
                tally.inputs, tally.decode, tally.differ, tally.redone, tally.falseStarts);
    return tally.differ == 0 ? 0 : 1;
}

// Streams with every kind of block: text deflated by zlib at several
// levels, with fixed codes only, stored, and one stream whose level
// changes every few KiB (stored, fixed and dynamic blocks mixed, with
// the empty stored blocks of flushes).
std::vector<Bytes> MadeStreams() {
    Bytes text;
    for (int i = 0; text.size() < (3 << 20); ++i) {
        const std::string line = "line " + std::to_string(i * 7919 % 10007) + " of the text, word " +
                                 std::to_string(i % 97) + (i % 13 == 0 ? " repeated repeated repeated\n" : "\n");
        text.insert(text.end(), line.begin(), line.end());
    }
    std::mt19937 noise(7);
    for (size_t i = 0; i < text.size(); i += 1 + noise() % 4096) {
        text[i] = static_cast<uint8_t>(noise());
    }
    std::vector<Bytes> streams;
    auto deflate = [&](int level, int strategy, bool changing) {
        z_stream z{};
        deflateInit2(&z, level, Z_DEFLATED, -15, 8, strategy);
        Bytes out(deflateBound(&z, text.size()) + (1 << 20));
        z.next_out = out.data();
        z.avail_out = static_cast<uInt>(out.size());
        size_t at = 0;
        int turn = 0;
        while (at < text.size()) {
            const size_t piece = changing ? std::min<size_t>(text.size() - at, 3000 + noise() % 20000) : text.size();
            if (changing) {
                const int levels[] = {0, 1, 6, 9};
                deflateParams(&z, levels[turn % 4], turn % 5 == 3 ? Z_FIXED : Z_DEFAULT_STRATEGY);
                ++turn;
            }
            z.next_in = text.data() + at;
            z.avail_in = static_cast<uInt>(piece);
            at += piece;
            ::deflate(&z, at == text.size() ? Z_FINISH : (turn % 3 == 0 ? Z_FULL_FLUSH : Z_NO_FLUSH));
        }
        out.resize(z.total_out);
        deflateEnd(&z);
        streams.push_back(out);
    };
    deflate(1, Z_DEFAULT_STRATEGY, false);
    deflate(6, Z_DEFAULT_STRATEGY, false);
    deflate(9, Z_DEFAULT_STRATEGY, false);
    deflate(6, Z_FIXED, false);
    deflate(0, Z_DEFAULT_STRATEGY, false);
    deflate(6, Z_DEFAULT_STRATEGY, true);
    return streams;
}

// Random damage: each round takes an input (a file, or a made stream),
// flips 0 to 3 of its bits (or cuts it short), and compares the two
// decodes in chunks of a random size.
int Mutate(int argc, char** argv) {
    std::mt19937 random(static_cast<unsigned>(std::strtoul(argv[2], nullptr, 10)));
    const long rounds = std::strtol(argv[3], nullptr, 10);
    std::vector<Bytes> inputs = MadeStreams();
    const size_t made = inputs.size();
    for (int i = 4; i < argc; ++i) {
        inputs.push_back(ReadFile(argv[i]));
    }
    Tally tally;
    for (size_t i = 0; i < made; ++i) {  // each made stream whole first, in chunks of 20 KiB
        Compare(inputs[i], 20000, tally, "made stream " + std::to_string(i));
    }
    for (long round = 0; round < rounds; ++round) {
        const size_t which = random() % inputs.size();
        Bytes input = inputs[which];
        if (input.empty()) {
            continue;
        }
        const unsigned flips = random() % 4;
        for (unsigned f = 0; f < flips; ++f) {
            input[random() % input.size()] ^= static_cast<uint8_t>(1u << (random() % 8));
        }
        if (random() % 8 == 0) {
            input.resize(random() % input.size());
        }
        const size_t chunkBytes = 16 + random() % (which < made ? 65536 : 512);
        Compare(input, chunkBytes, tally, "round " + std::to_string(round) + " of input " + std::to_string(which));
    }
    std::printf("%zu inputs, %zu decode, %zu differ; %zu chunks redone, %zu of them from a false boundary\n",
                tally.inputs, tally.decode, tally.differ, tally.redone, tally.falseStarts);
    return tally.differ == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    BuildCrcTable();
    if (argc >= 4 && std::strcmp(argv[1], "bench") == 0) {
        return Bench(argc, argv);
    }
    if (argc >= 4 && std::strcmp(argv[1], "check") == 0) {
        return Check(argc, argv);
    }
    if (argc >= 4 && std::strcmp(argv[1], "mutate") == 0) {
        return Mutate(argc, argv);
    }
    std::fprintf(stderr, "usage: speculative_inflate bench ZIP THREADS... [--rounds N] [--chunks N]\n"
                         "       speculative_inflate check CHUNK_BYTES FILE...\n"
                         "       speculative_inflate mutate SEED ROUNDS [FILE...]\n");
    return 2;
}
