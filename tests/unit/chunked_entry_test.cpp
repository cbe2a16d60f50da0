// The chunked decode of one entry against the program's decoder: over the
// inflate fuzz corpus and made streams (every kind of block, damage, cuts),
// in small chunks, the bytes handed over followed by the walk's decode of
// the rest (as the walk does it) give the program's own decode: the same
// bytes, the same result, the same CRC-32, the same input read and the
// window it leaves, from a window of bytes of its own before the stream.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "inflate/crc32.h"
#include "inflate/decoder.h"
#include "inflate/inflate.h"
#include "inflate/memory_source.h"
#include "parallel/chunked_entry.h"

namespace {

using Bytes = std::vector<uint8_t>;

class MemoryReader final : public PositionalReader {
public:
    explicit MemoryReader(const Bytes& bytes) : bytes_(bytes) {}
    int32_t ReadAt(uint64_t offset, void* buffer, uint32_t size) override {
        if (offset >= bytes_.size()) {
            return 0;
        }
        const auto n = static_cast<uint32_t>(std::min<uint64_t>(size, bytes_.size() - offset));
        std::memcpy(buffer, bytes_.data() + offset, n);
        return static_cast<int32_t>(n);
    }

private:
    const Bytes& bytes_;
};

// The stream's bytes in the walk's pieces, counted.
class CountingSource final : public InflateSource {
public:
    CountingSource(const uint8_t* bytes, size_t size) : source_(bytes, size, StageChunk) {}
    int32_t Refill(InputStage& stage) override {
        const int32_t got = source_.Refill(stage);
        read += got > 0 ? static_cast<uint32_t>(got) : 0;
        return got;
    }
    uint32_t read = 0;

private:
    MemorySource source_;
};

class AppendSink final : public InflateSink {
public:
    explicit AppendSink(Bytes& bytes) : bytes_(bytes) {}
    bool Write(const uint8_t* bytes, uint16_t count) override {
        bytes_.insert(bytes_.end(), bytes, bytes + count);
        return true;
    }

private:
    Bytes& bytes_;
};

struct Outcome {
    InflateResult result{};
    Bytes bytes;
    uint32_t crc = 0;
    uint32_t read = 0;
    Bytes window;

    bool operator==(const Outcome&) const = default;
};

// A decoder with blocks of its own, its window set to window.
struct OwnDecoder {
    Decoder decoder;
    explicit OwnDecoder(const Bytes& window) {
        EXPECT_TRUE(AllocateDecoderBlocks(decoder));
        std::memcpy(decoder.slidingWindow.windowBuffer, window.data(), WindowSize);
    }
    ~OwnDecoder() { FreeDecoderBlocks(decoder); }

    // Runs decode with the decoder reading from source into outcome, and
    // finishes the stream as the walk does.
    template <class Decode>
    void Finish(Outcome& outcome, Decode decode) {
        outcome.result = decode(decoder);
        WriteLastStage(decoder);
        outcome.crc = decoder.runningCrc;
        const uint8_t* window = decoder.slidingWindow.windowBuffer;
        outcome.window.assign(window, window + WindowSize);
    }
};

Outcome Sequential(const Bytes& stream, const Bytes& window) {
    Outcome outcome;
    OwnDecoder own(window);
    CountingSource source(stream.data(), stream.size());
    AppendSink sink(outcome.bytes);
    own.decoder.source = &source;
    own.decoder.sink = &sink;
    StartFileStream(own.decoder);
    own.Finish(outcome, [](Decoder& d) { return InflateStream(d); });
    outcome.read = source.read;
    return outcome;
}

// The chunked decode's runs, then the rest as WriteDecodedEntry decodes it;
// handed: the bytes of the runs.
Outcome Chunked(const Bytes& stream, const Bytes& window, uint32_t chunkBytes, unsigned threads, size_t& handed) {
    PlannedEntry plan{};
    plan.header.method = MethodDeflated;
    plan.header.compressedSize = static_cast<uint32_t>(stream.size());
    MemoryReader reader(stream);
    ChunkedEntry entry(plan, reader, window.data(), threads, chunkBytes);
    Outcome outcome;
    DecodedRun run;
    while (entry.NextRun(run)) {
        EXPECT_EQ(run.size % WindowSize, 0u);
        outcome.bytes.insert(outcome.bytes.end(), run.bytes, run.bytes + run.size);
    }
    handed = outcome.bytes.size();
    const DecodedEnd end = entry.End();
    EXPECT_FALSE(end.readFailed);
    EXPECT_NE(end.rest, nullptr);
    EXPECT_EQ(end.inputRead % StageChunk, 0u);
    OwnDecoder own(window);
    std::memcpy(own.decoder.slidingWindow.windowBuffer, end.rest->window, WindowSize);
    CountingSource source(stream.data() + end.inputRead, stream.size() - end.inputRead);
    AppendSink sink(outcome.bytes);
    own.decoder.source = &source;
    own.decoder.sink = &sink;
    StartFileStream(own.decoder);
    own.decoder.runningCrc = end.wholeStagesCrc;
    own.Finish(outcome, [&](Decoder& d) { return InflateStreamFrom(d, end.rest->windowPos, end.rest->skipBits); });
    outcome.read = end.inputRead + source.read;
    return outcome;
}

Bytes Pattern() {
    Bytes window(WindowSize);
    std::mt19937 random(25);
    std::generate(window.begin(), window.end(), [&] { return static_cast<uint8_t>(random()); });
    return window;
}

// Text that deflates to about a third, with noise here and there.
Bytes Text(size_t size) {
    Bytes text;
    std::mt19937 random(7);
    while (text.size() < size) {
        const std::string line = "line " + std::to_string(random() % 10007) + " of the text, word " +
                                 std::to_string(random() % 97) + (random() % 13 == 0 ? " again again\n" : "\n");
        text.insert(text.end(), line.begin(), line.end());
    }
    text.resize(size);
    return text;
}

// A raw stream whose level and strategy change every few KiB: stored,
// fixed and dynamic blocks, with the empty stored blocks of flushes; with
// dictionary, its first distances reach before its start.
// level: the level throughout (6: dynamic blocks, 0: stored ones), or
// -1 for one that changes every few KiB.
Bytes Mixed(const Bytes& text, const Bytes* dictionary, int level = -1) {
    z_stream z{};
    deflateInit2(&z, level < 0 ? 6 : level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    if (dictionary != nullptr) {
        deflateSetDictionary(&z, dictionary->data(), static_cast<uInt>(dictionary->size()));
    }
    Bytes out(deflateBound(&z, static_cast<uLong>(text.size())) + (1 << 16));
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    std::mt19937 random(3);
    size_t at = 0;
    for (int turn = 0; at < text.size(); ++turn) {
        const size_t piece = std::min<size_t>(text.size() - at, 3000 + random() % 40000);
        const int levels[] = {6, 0, 1, 9};
        if (level < 0) {
            deflateParams(&z, levels[turn % 4], turn % 5 == 3 ? Z_FIXED : Z_DEFAULT_STRATEGY);
        }
        z.next_in = const_cast<uint8_t*>(text.data() + at);
        z.avail_in = static_cast<uInt>(piece);
        at += piece;
        deflate(&z, at == text.size() ? Z_FINISH : (level < 0 && turn % 3 == 0 ? Z_FULL_FLUSH : Z_NO_FLUSH));
    }
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

class ChunkedEntryTest : public ::testing::Test {
protected:
    void SetUp() override { BuildCrcTable(); }

    // Returns the bytes the runs handed over.
    size_t ExpectSame(const Bytes& stream, const std::string& name, uint32_t chunkBytes, unsigned threads = 2) {
        const Outcome expected = Sequential(stream, window_);
        size_t handed = 0;
        const Outcome got = Chunked(stream, window_, chunkBytes, threads, handed);
        EXPECT_EQ(got.result, expected.result) << name << " in chunks of " << chunkBytes;
        EXPECT_EQ(got.bytes.size(), expected.bytes.size()) << name << " in chunks of " << chunkBytes;
        EXPECT_TRUE(got == expected) << name << " in chunks of " << chunkBytes;
        return handed;
    }

    const Bytes window_ = Pattern();
};

TEST_F(ChunkedEntryTest, FuzzCorpusInSmallChunks) {
    const std::filesystem::path corpus = std::filesystem::path(SFX_TEST_DATA_DIR) / ".." / ".." / "fuzz" / "corpus";
    size_t files = 0;
    for (const auto& file : std::filesystem::directory_iterator(corpus)) {
        std::ifstream in(file.path(), std::ios::binary);
        const Bytes stream((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        for (const uint32_t chunkBytes : {2048u, 4096u, 16384u}) {
            ExpectSame(stream, file.path().filename().string(), chunkBytes);
        }
        ++files;
    }
    EXPECT_GT(files, 0u);
}

// Made streams whole, flipped and cut: the chain holds through stored and
// fixed blocks, stops at damage or a cut, and the walk's decode of the
// rest fails where the program's fails.
TEST_F(ChunkedEntryTest, MadeStreamsWholeDamagedAndCut) {
    const Bytes text = Text(1 << 20);
    const Bytes dictionary(window_.begin(), window_.end());
    // Chunks found at dynamic blocks, and at stored ones by their lengths
    // (the dynamic ones hold more than the symbols of a chunk of 8 KiB).
    EXPECT_GT(ExpectSame(Mixed(text, &dictionary, 6), "dynamic", 32768, 4), text.size() - 256 * 1024);
    EXPECT_GT(ExpectSame(Mixed(text, nullptr, 0), "stored", 8192, 4), text.size() - 128 * 1024);
    const Bytes plain = Mixed(text, nullptr);
    const Bytes reaching = Mixed(text, &dictionary);
    // The chain holds to the chunk of the final block.
    EXPECT_GT(ExpectSame(plain, "mixed", 8192), text.size() - 64 * 1024);
    EXPECT_GT(ExpectSame(reaching, "mixed from the window", 8192, 4), text.size() - 64 * 1024);
    EXPECT_GT(ExpectSame(reaching, "mixed from the window", 65536, 3), text.size() - 256 * 1024);
    std::mt19937 random(11);
    for (int round = 0; round < 12; ++round) {
        Bytes damaged = round % 2 ? plain : reaching;
        const size_t at = random() % damaged.size();
        if (round % 3 == 2) {
            damaged.resize(at);
        } else {
            damaged[at] ^= static_cast<uint8_t>(1u << (random() % 8));
        }
        ExpectSame(damaged, "round " + std::to_string(round) + " at " + std::to_string(at), 4096 << (round % 3));
    }
    // A final block early, garbage behind it.
    Bytes early = Mixed(Bytes(text.begin(), text.begin() + 200000), nullptr);
    const size_t streamEnd = early.size();
    early.resize(streamEnd + 300000);
    std::generate(early.begin() + static_cast<ptrdiff_t>(streamEnd), early.end(),
                  [&] { return static_cast<uint8_t>(random()); });
    ExpectSame(early, "final block early", 8192);
}

}  // namespace
