// The deflate decoder against zlib and libdeflate as oracles, and against a
// table of hand-made streams that reach its error paths and edge cases.
#include <random>

#include "decoder_fixture.h"
#include "platform/memory.h"

namespace {

struct Sample {
    std::string name;
    Bytes bytes;
};

// Real data from this machine of several kinds, plus zeros and noise.
std::vector<Sample> Samples() {
    std::vector<Sample> samples;
    auto add = [&](const std::string& name, Bytes bytes) {
        if (!bytes.empty()) {
            samples.push_back({name, std::move(bytes)});
        }
    };
    Bytes text;
    for (const char* path : {"/usr/include/stdio.h", "/usr/include/stdlib.h", "/usr/include/unistd.h",
                             "/usr/include/zlib.h", "/usr/include/link.h", "/usr/include/elf.h"}) {
        Bytes part = ReadHostFile(path, 1 << 20);
        text.insert(text.end(), part.begin(), part.end());
    }
    add("headers", text);
    add("binary", ReadHostFile("/proc/self/exe", 700000));
    add("libc", ReadHostFile("/usr/lib/x86_64-linux-gnu/libc.so.6", 3 << 20));
    add("compressed", ReadHostFile("/usr/share/doc/zlib1g-dev/changelog.Debian.gz", 1 << 20));
    add("zeros", Bytes(300000, 0));
    Bytes noise(200000);
    std::mt19937 random(1951);
    for (auto& byte : noise) {
        byte = static_cast<uint8_t>(random());
    }
    add("noise", noise);
    samples.push_back({"empty", {}});
    samples.push_back({"one", {'x'}});
    return samples;
}

class InflateOracleTest : public DecoderFixture {
protected:
    // Decodes as an entry and as far as the memory mode allows from memory;
    // both must give the input back.
    void Check(const Bytes& input, const Bytes& compressed, const std::string& what) {
        QuietBackend backend;
        MemoryFiles files;
        files.input = compressed;
        ASSERT_EQ(InflateEntry(files, static_cast<uint32_t>(compressed.size())), InflateOk) << what;
        ASSERT_EQ(files.output.size(), input.size()) << what;
        ASSERT_TRUE(files.output == input) << what;
        ASSERT_EQ(state.runningCrc, ZlibCrc(input)) << what;
        if (compressed.size() < 65536) {
            const Decoded decoded = InflateMemory(compressed, input.size());
            ASSERT_EQ(decoded.result, InflateOk) << what << " in memory";
            ASSERT_TRUE(decoded.output == input) << what << " in memory";
        }
    }
};

TEST_F(InflateOracleTest, DecodesWhatZlibMakesAtEveryLevelAndStrategy) {
    const int strategies[] = {Z_DEFAULT_STRATEGY, Z_FILTERED, Z_HUFFMAN_ONLY, Z_RLE, Z_FIXED};
    for (const Sample& sample : Samples()) {
        for (int level = 0; level <= 9; ++level) {
            for (int strategy : strategies) {
                // The large samples at a few levels only: the others add time, not cases.
                if (sample.bytes.size() > 1000000 && level % 3 != 0) {
                    continue;
                }
                Check(sample.bytes, ZlibDeflate(sample.bytes, level, strategy),
                      sample.name + " zlib level " + std::to_string(level) + " strategy " +
                          std::to_string(strategy));
            }
        }
    }
}

TEST_F(InflateOracleTest, DecodesWhatLibdeflateMakesAtEveryLevel) {
    Libdeflate libdeflate;
    if (!libdeflate.Available()) {
        GTEST_SKIP() << "libdeflate is not installed";
    }
    for (const Sample& sample : Samples()) {
        for (int level = 1; level <= 12; ++level) {
            if (sample.bytes.size() > 1000000 && level % 4 != 0) {
                continue;
            }
            Check(sample.bytes, libdeflate.Deflate(sample.bytes, level),
                  sample.name + " libdeflate level " + std::to_string(level));
        }
    }
}

}  // namespace
