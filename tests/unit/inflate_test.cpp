// The deflate decoder against zlib and libdeflate as oracles, and against a
// table of hand-made streams that reach its error paths and edge cases.
#include <random>

#include "decoder_fixture.h"
#include "deflate_writer.h"
#include "inflate/inflate_stop.h"
#include "platform/abort_frame.h"
#include "platform/dialog_manager.h"
#include "platform/message_queue.h"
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
        const Entry entry = InflateEntry(compressed);
        ASSERT_EQ(entry.result, InflateOk) << what;
        ASSERT_EQ(entry.output.size(), input.size()) << what;
        ASSERT_TRUE(entry.output == input) << what;
        ASSERT_EQ(entry.crc, ZlibCrc(input)) << what;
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

// ---------------------------------------------------------------- hand-made

Bytes FixedBlock(const std::vector<std::pair<int, int>>& codes, bool final = true) {
    // codes: (literal/length symbol, distance code or -1); extra bits 0.
    BitWriter w;
    w.Bits(final, 1).Bits(1, 2);
    for (const auto& [symbol, distance] : codes) {
        FixedLiteral(w, symbol);
        if (distance >= 0) {
            FixedDistance(w, distance);
        }
    }
    return w.Finish();
}

// A dynamic block with the given header, then symbols coded with the
// literal/length and distance codes that the header's lengths define.
Bytes DynamicBlock(const DynamicHeader& header, const std::vector<int>& literal,
                   const std::vector<int>& distance, const std::vector<std::pair<int, int>>& codes) {
    BitWriter w;
    WriteDynamicHeader(w, true, header);
    const std::vector<uint32_t> literalCodes = CanonicalCodes(literal);
    const std::vector<uint32_t> distanceCodes = CanonicalCodes(distance);
    for (const auto& [symbol, code] : codes) {
        w.Code(literalCodes[symbol], literal[symbol]);
        if (code >= 0) {
            w.Code(distanceCodes[code], distance[code]);
        }
    }
    return w.Finish();
}

std::vector<int> Lengths(int count, std::initializer_list<std::pair<int, int>> set) {
    std::vector<int> lengths(count, 0);
    for (const auto& [value, length] : set) {
        lengths[value] = length;
    }
    return lengths;
}

struct HandMadeCase {
    const char* name;
    Bytes stream;
    uint16_t result;
    std::string output;
    InflateStop stop;  // the check that ends the stream (None when it ends well)
};

// The fixed literal/length lengths of RFC 1951, the first count of them.
std::vector<int> FixedLiteralLengths(int count) {
    std::vector<int> lengths(static_cast<size_t>(count));
    for (int v = 0; v < count; ++v) {
        lengths[static_cast<size_t>(v)] = v < 144 ? 8 : v < 256 ? 9 : v < 280 ? 7 : 8;
    }
    return lengths;
}

std::vector<HandMadeCase> HandMadeCases() {
    std::vector<HandMadeCase> cases;
    using enum InflateStop;
    cases.push_back({"final stored block of length 0", {0x01, 0x00, 0x00, 0xFF, 0xFF}, InflateOk, "", None});
    {
        BitWriter w;
        w.Bits(1, 1).Bits(0, 2).Align().Bits(3, 16).Bits(0xFFFD, 16).Byte('a').Byte('b').Byte('c');
        cases.push_back({"stored block whose NLEN is not the complement", w.Finish(), InflateDataError, "",
                         StoredLengthMismatch});
    }
    {
        // The input ends one byte before a window's worth: the byte of
        // filler that would fill the window is never stored, so nothing is
        // drained.
        BitWriter w;
        w.Bits(1, 1).Bits(0, 2).Align().Bits(32768, 16).Bits(32767, 16);
        for (int i = 0; i < 32767; ++i) {
            w.Byte('s');
        }
        cases.push_back({"stored block cut short of filling the window", w.Finish(), InflateDataError, "",
                         InputExhausted});
    }
    {
        BitWriter w;
        w.Bits(0, 1).Bits(1, 2);
        FixedLiteral(w, 'A');
        FixedLiteral(w, 256);
        w.Bits(1, 1).Bits(0, 2).Align().Bits(3, 16).Bits(0xFFFC, 16).Byte('x').Byte('y').Byte('z');
        cases.push_back({"stored block after a fixed block starts at a byte boundary", w.Finish(),
                         InflateOk, "Axyz", None});
    }
    cases.push_back({"block type 3", BitWriter().Bits(1, 1).Bits(3, 2).Finish(), InflateFormatError, "",
                     ReservedBlockType});
    cases.push_back({"fixed literal/length code 286", FixedBlock({{'a', -1}, {286, -1}, {256, -1}}),
                     InflateDataError, "", InvalidLiteralCode});
    cases.push_back({"fixed literal/length code 287", FixedBlock({{'a', -1}, {287, -1}, {256, -1}}),
                     InflateDataError, "", InvalidLiteralCode});
    cases.push_back({"fixed distance code 30", FixedBlock({{'a', -1}, {257, 30}, {256, -1}}),
                     InflateDataError, "", InvalidDistanceCode});
    cases.push_back({"fixed distance code 31", FixedBlock({{'a', -1}, {257, 31}, {256, -1}}),
                     InflateDataError, "", InvalidDistanceCode});
    cases.push_back({"match of length 258 at distance 1", FixedBlock({{'x', -1}, {285, 0}, {256, -1}}),
                     InflateOk, std::string(259, 'x'), None});
    cases.push_back({"distance beyond the stream reads the window's zeros",
                     FixedBlock({{257, 0}, {256, -1}}), InflateOk, std::string(3, '\0'), None});

    // Headers that declare too many codes and go on to give all their
    // lengths: 287 or 288 literal/length lengths and 30 distance lengths,
    // or 31 or 32 distance lengths, all of them more than the decoder's
    // lengths hold.
    for (int literals : {287, 288}) {
        const std::vector<int> literal = FixedLiteralLengths(literals);
        const std::vector<int> distance(30, 5);
        cases.push_back({literals == 287 ? "HLIT 30 (287 codes), every length given"
                                         : "HLIT 31 (288 codes), every length given",
                         DynamicBlock(PlainHeader(literal, distance), literal, distance, {{'a', -1}, {256, -1}}),
                         InflateDataError, "", TooManyLiteralCodes});
    }
    for (int distances : {31, 32}) {
        const std::vector<int> literal = FixedLiteralLengths(286);
        const std::vector<int> distance(static_cast<size_t>(distances), 5);
        cases.push_back({distances == 31 ? "HDIST 30 (31 codes), every length given"
                                         : "HDIST 31 (32 codes), every length given",
                         DynamicBlock(PlainHeader(literal, distance), literal, distance,
                                      {{'a', -1}, {257, 30}, {256, -1}}),
                         InflateDataError, "", TooManyDistanceCodes});
    }

    // a, b, end of block and length 3 in two bits each.
    const std::vector<int> abLiteral = Lengths(258, {{'a', 2}, {'b', 2}, {256, 2}, {257, 2}});
    const std::vector<int> oneDistance = {1};
    cases.push_back({"single distance code of length 1",
                     DynamicBlock(PlainHeader(abLiteral, oneDistance), abLiteral, oneDistance,
                                  {{'a', -1}, {'b', -1}, {257, 0}, {256, -1}}),
                     InflateOk, "abbbb", None});
    {
        // Zeros run from the last literal/length lengths into the first
        // distance length.
        const std::vector<int> literal = Lengths(260, {{'a', 2}, {'b', 2}, {256, 2}, {257, 2}});
        const std::vector<int> distance = {0, 1, 1};
        DynamicHeader header = PlainHeader(literal, distance);
        header.sequence = {{18, 86}, {2, 0}, {2, 0}, {18, 127}, {18, 8}, {2, 0}, {2, 0}, {17, 0}, {1, 0}, {1, 0}};
        cases.push_back({"repeat across the literal/distance boundary",
                         DynamicBlock(header, literal, distance, {{'a', -1}, {'b', -1}, {257, 1}, {256, -1}}),
                         InflateOk, "ababa", None});
        header.sequence = {{18, 86}, {2, 0}, {2, 0}, {18, 127}, {18, 8}, {2, 0}, {2, 0}, {17, 0}, {1, 0}, {17, 0}};
        cases.push_back({"repeat past the last distance length",
                         DynamicBlock(header, literal, distance, {{256, -1}}), InflateDataError, "",
                         RepeatPastEnd});
    }
    {
        // A first symbol 16 repeats the length 0; no distance codes at all.
        const std::vector<int> literal = Lengths(257, {{'a', 1}, {256, 1}});
        const std::vector<int> distance = {0};
        DynamicHeader header = PlainHeader(literal, distance);
        header.sequence = {{16, 0}, {18, 83}, {1, 0}, {18, 127}, {18, 9}, {1, 0}, {0, 0}};
        cases.push_back({"first symbol 16 repeats 0; a block without distance codes",
                         DynamicBlock(header, literal, distance, {{'a', -1}, {'a', -1}, {256, -1}}),
                         InflateOk, "aa", None});
        const std::vector<int> withLength = Lengths(258, {{'a', 1}, {256, 2}, {257, 2}});
        cases.push_back({"length code in a block without distance codes",
                         DynamicBlock(PlainHeader(withLength, distance), withLength, distance,
                                      {{'a', -1}, {257, -1}, {256, -1}}),
                         InflateDataError, "", DistanceCodesMissing});
        const std::vector<int> noLiterals(257, 0);
        cases.push_back({"literal/length code without codes",
                         DynamicBlock(PlainHeader(noLiterals, oneDistance), noLiterals, oneDistance, {}),
                         InflateDataError, "", LiteralCodesMissing});
    }
    {
        const std::vector<int> incomplete = Lengths(257, {{'a', 2}, {256, 2}});
        cases.push_back({"incomplete literal/length code",
                         DynamicBlock(PlainHeader(incomplete, oneDistance), incomplete, oneDistance, {{256, -1}}),
                         InflateDataError, "", LiteralCodesIncomplete});
        const std::vector<int> over = Lengths(257, {{'a', 1}, {'b', 1}, {256, 1}});
        cases.push_back({"over-subscribed literal/length code",
                         DynamicBlock(PlainHeader(over, oneDistance), incomplete, oneDistance, {}),
                         InflateFormatError, "", CodesOversubscribed});
        const std::vector<int> overDistances = {1, 1, 1};
        cases.push_back({"over-subscribed distance code",
                         DynamicBlock(PlainHeader(abLiteral, overDistances), abLiteral, oneDistance, {}),
                         InflateFormatError, "", CodesOversubscribed});
        const std::vector<int> twoDistances = {1, 2};
        cases.push_back({"incomplete distance code",
                         DynamicBlock(PlainHeader(abLiteral, twoDistances), abLiteral, twoDistances, {{256, -1}}),
                         InflateDataError, "", DistanceCodesIncomplete});
        // Two distance codes of 15 bits: the root would be 15 bits wide.
        const std::vector<int> longDistances = {15, 15};
        cases.push_back({"incomplete distance code too wide for one table",
                         DynamicBlock(PlainHeader(abLiteral, longDistances), abLiteral, longDistances, {{256, -1}}),
                         InflateDataError, "", CodeTableTooWide});
    }
    {
        // A code-length code of a single one-bit code: its other pattern
        // leads to an invalid entry.
        DynamicHeader header;
        header.codeLengthCount = 18;  // up to the place of length 1
        header.codeLengthLengths = std::vector<int>(19, 0);
        header.codeLengthLengths[1] = 1;
        BitWriter w;
        WriteDynamicHeader(w, true, header);
        w.Bits(1, 1);
        cases.push_back({"code-length code met at its free pattern", w.Finish(), InflateDataError, "",
                         InvalidCodeLengthCode});
        header.codeLengthLengths[1] = 0;
        BitWriter none;
        WriteDynamicHeader(none, true, header);
        none.Bits(0, 8);
        cases.push_back({"code-length code without codes", none.Finish(), InflateDataError, "",
                         CodeLengthCodesMissing});
        // Two codes of two bits leave two patterns free; three of one bit
        // are one too many.
        header.codeLengthLengths[1] = header.codeLengthLengths[2] = 2;
        BitWriter incomplete;
        WriteDynamicHeader(incomplete, true, header);
        incomplete.Bits(0, 8);
        cases.push_back({"incomplete code-length code", incomplete.Finish(), InflateDataError, "",
                         CodeLengthCodesIncomplete});
        header.codeLengthLengths[0] = header.codeLengthLengths[1] = header.codeLengthLengths[2] = 1;
        BitWriter over;
        WriteDynamicHeader(over, true, header);
        over.Bits(0, 8);
        cases.push_back({"over-subscribed code-length code", over.Finish(), InflateFormatError, "",
                         CodesOversubscribed});
    }
    return cases;
}

// Each stream ends with its result and output, and for the reason of the
// check that refused it, on the fast path and code by code.
TEST_F(DecoderFixture, HandMadeStreams) {
    for (bool fastPath : {true, false}) {
        SetInflateFastPath(fastPath);
        for (const HandMadeCase& c : HandMadeCases()) {
            const Decoded decoded = InflateMemory(c.stream, 70000);
            const char* path = fastPath ? " (fast path)" : " (code by code)";
            EXPECT_EQ(decoded.result, c.result) << c.name << path;
            EXPECT_EQ(std::string(decoded.output.begin(), decoded.output.end()), c.output) << c.name << path;
            EXPECT_EQ(static_cast<int>(decoder_->lastStop), static_cast<int>(c.stop)) << c.name << path;
        }
    }
    SetInflateFastPath(true);
    EXPECT_EQ(LiveAllocationCount(), 0u) << "a table outlived its block";
}

// The window keeps what earlier streams left in it: a distance reaching
// past the bytes of this stream finds them.
TEST_F(DecoderFixture, DistanceReachesIntoAnEarlierStreamsWindow) {
    BitWriter stored;
    stored.Bits(1, 1).Bits(0, 2).Align().Bits(10, 16).Bits(0xFFF5, 16);
    for (char c : std::string("0123456789")) {
        stored.Byte(static_cast<uint8_t>(c));
    }
    ASSERT_EQ(InflateMemory(stored.Finish(), 100).result, InflateOk);
    // Length 4 at distance 32762 from position 0: window positions 6 to 9.
    BitWriter w;
    w.Bits(1, 1).Bits(1, 2);
    FixedLiteral(w, 258);
    FixedDistance(w, 29);
    w.Bits(32762 - 24577, 13);
    FixedLiteral(w, 256);
    const Decoded decoded = InflateMemory(w.Finish(), 100);
    EXPECT_EQ(decoded.result, InflateOk);
    EXPECT_EQ(std::string(decoded.output.begin(), decoded.output.end()), "6789");
}

// Exactly one window of output: drained once inside the block, in sixteen
// full stages, and the final write is left out because nothing is staged.
TEST_F(DecoderFixture, OutputOfExactlyOneWindow) {
    std::vector<std::pair<int, int>> codes = {{'y', -1}};
    for (int i = 0; i < 127; ++i) {
        codes.push_back({285, 0});
    }
    codes.push_back({'y', -1});
    codes.push_back({256, -1});
    const Bytes stream = FixedBlock(codes);
    const Entry entry = InflateEntry(stream);
    ASSERT_EQ(entry.result, InflateOk);
    EXPECT_EQ(entry.output, Bytes(32768, 'y'));
    std::vector<long> writes;
    for (long transfer : entry.transfers) {
        if (transfer < 0) {
            writes.push_back(transfer);
        }
    }
    EXPECT_EQ(writes, std::vector<long>(16, -2048));
}

// A stream made by a test and the bytes it must give: zlib must agree (or
// the test's own stream is wrong), then the decoder, reading the stream in
// chunks and writing in stages, must give the same bytes and their CRC.
class MadeStreamTest : public DecoderFixture {
protected:
    void ExpectDecodes(const Bytes& stream, const Bytes& expected) {
        Bytes oracle(expected.size());
        z_stream z{};
        ASSERT_EQ(inflateInit2(&z, -15), Z_OK);
        z.next_in = const_cast<Bytef*>(stream.data());
        z.avail_in = static_cast<uInt>(stream.size());
        z.next_out = oracle.data();
        z.avail_out = static_cast<uInt>(oracle.size());
        EXPECT_EQ(inflate(&z, Z_FINISH), Z_STREAM_END);
        inflateEnd(&z);
        ASSERT_EQ(oracle, expected) << "the test's own stream is wrong";

        const Entry entry = InflateEntry(stream);
        ASSERT_EQ(entry.result, InflateOk);
        EXPECT_TRUE(entry.output == expected);
        EXPECT_EQ(entry.crc, ZlibCrc(expected));
    }
};

// A match in the fixed code: the length's symbol and extra bits, then the
// distance's code and extra bits (RFC 1951, 3.2.5).
void FixedMatch(BitWriter& w, int length, int distance) {
    static const int lengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                       31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
    static const int lengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                        2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
    static const int distanceBase[30] = {1,    2,    3,    4,    5,    7,     9,     13,    17,    25,
                                         33,   49,   65,   97,   129,  193,   257,   385,   513,   769,
                                         1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
    int i = 28;
    while (lengthBase[i] > length) {
        --i;
    }
    FixedLiteral(w, 257 + i);
    w.Bits(static_cast<uint32_t>(length - lengthBase[i]), lengthExtra[i]);
    int k = 29;
    while (distanceBase[k] > distance) {
        --k;
    }
    FixedDistance(w, k);
    w.Bits(static_cast<uint32_t>(distance - distanceBase[k]), k < 4 ? 0 : k / 2 - 1);
}

// Many windows of output made of matches at every kind of distance: from
// the byte just written, from the last 16 bytes, and from the far end of
// the window, where the oldest bytes lie just ahead of the write position,
// and through the window's end. The stream is read in chunks and written
// in stages, so the fast path stops and starts again around every chunk
// end and every drain. Checked against zlib.
TEST_F(MadeStreamTest, MatchesAtEveryDistanceOverManyWindows) {
    std::mt19937 random(20261220);
    Bytes expected;
    BitWriter w;
    w.Bits(1, 1).Bits(1, 2);
    while (expected.size() < 300000) {
        const auto pick = static_cast<uint32_t>(random() % 10);
        if (pick < 3 || expected.size() < 32768) {
            const auto literal = static_cast<uint8_t>(random());
            FixedLiteral(w, literal);
            expected.push_back(literal);
            continue;
        }
        const int length = pick == 3 ? 258 : 3 + static_cast<int>(random() % (pick < 7 ? 30 : 256));
        const int distance = pick < 5   ? 1 + static_cast<int>(random() % 16)
                             : pick < 8 ? 32768 - static_cast<int>(random() % 64)
                                        : 17 + static_cast<int>(random() % 32000);
        FixedMatch(w, length, distance);
        for (int n = 0; n < length; ++n) {
            expected.push_back(expected[expected.size() - static_cast<size_t>(distance)]);
        }
    }
    FixedLiteral(w, 256);
    const Bytes stream = w.Finish();

    ExpectDecodes(stream, expected);
}

// Matches made of the longest codes there are with the most extra bits: a
// length code of 15 bits and 5 extra bits, then a distance code of 15 bits
// and 13 extra bits, 48 bits for one match, between literals of every code
// length from 1 to 13 bits. Checked against zlib.
TEST_F(MadeStreamTest, MatchesOfTheLongestCodes) {
    // 'a' + i takes i + 1 bits, the end of block 14, lengths 283 and 284
    // 15; distances 0 to 13 take 1 to 14 bits, 28 and 29 15: both codes
    // are complete.
    std::vector<int> literal(285, 0);
    for (int i = 0; i < 13; ++i) {
        literal['a' + i] = i + 1;
    }
    literal[256] = 14;
    literal[283] = 15;
    literal[284] = 15;
    std::vector<int> distance(30, 0);
    for (int i = 0; i < 14; ++i) {
        distance[i] = i + 1;
    }
    distance[28] = 15;
    distance[29] = 15;
    const std::vector<uint32_t> literalCodes = CanonicalCodes(literal);
    const std::vector<uint32_t> distanceCodes = CanonicalCodes(distance);

    std::mt19937 random(20261221);
    Bytes expected;
    BitWriter w;
    WriteDynamicHeader(w, true, PlainHeader(literal, distance));
    while (expected.size() < 300000) {
        if (expected.size() < 32768 || random() % 3 == 0) {
            const int symbol = 'a' + static_cast<int>(random() % 13);
            w.Code(literalCodes[symbol], literal[symbol]);
            expected.push_back(static_cast<uint8_t>(symbol));
            continue;
        }
        // Length 227 + extra (284, up to 257), distance 24577 + extra (29).
        const auto lengthExtra = static_cast<uint32_t>(random() % 31);
        const uint32_t distanceExtra = random() % 8192;
        w.Code(literalCodes[284], 15).Bits(lengthExtra, 5);
        w.Code(distanceCodes[29], 15).Bits(distanceExtra, 13);
        const size_t back = 24577 + distanceExtra;
        for (uint32_t n = 0; n < 227 + lengthExtra; ++n) {
            expected.push_back(expected[expected.size() - back]);
        }
    }
    w.Code(literalCodes[256], 14);
    const Bytes stream = w.Finish();

    ExpectDecodes(stream, expected);
}

// Input that ends too early: the stream ends with a data error once filler
// is decoded or more than two bytes of it are asked for, from a file and from memory; an
// entry of compressed size 0 reads nothing and writes nothing.
TEST_F(DecoderFixture, TruncatedStreamsEnd) {
    Bytes text;
    for (int i = 0; i < 3000; ++i) {
        text.push_back(static_cast<uint8_t>("the quick brown fox "[i % 20] + i % 7));
    }
    const Bytes whole = ZlibDeflate(text, 6, Z_DEFAULT_STRATEGY);
    for (size_t keep : {size_t{0}, size_t{1}, whole.size() / 2, whole.size() - 1}) {
        const Bytes cut(whole.begin(), whole.begin() + static_cast<long>(keep));
        EXPECT_EQ(InflateMemory(cut, 70000).result, InflateDataError) << keep << " bytes kept";
        EXPECT_EQ(decoder_->lastStop, InflateStop::InputExhausted) << keep << " bytes kept";
        const Entry entry = InflateEntry(cut);
        EXPECT_EQ(entry.result, InflateDataError) << keep;
        EXPECT_LE(decoder_->streamLimits.fillerBytes, 8) << "more filler than one header's fields";
        if (keep == 0) {
            EXPECT_TRUE(entry.transfers.empty());
        }
    }
    // Filler made of a stream's own bytes cannot end a stream of size 0
    // either, whatever byte came last.
    for (int last = 0; last < 256; ++last) {
        decoder_->bitBuffer.lastByte = static_cast<uint16_t>(last);
        EXPECT_EQ(InflateMemory({}, 70000).result, InflateDataError) << "filler " << last;
    }
}

// Memory output stops at the end of its area.
TEST_F(DecoderFixture, MemoryOutputStopsAtTheAreasEnd) {
    Bytes text(5000);
    for (size_t i = 0; i < text.size(); ++i) {
        text[i] = static_cast<uint8_t>(i * 7 % 251);
    }
    const Bytes stream = ZlibDeflate(text, 9, Z_DEFAULT_STRATEGY);
    const Decoded cut = InflateMemory(stream, 3000);
    EXPECT_EQ(cut.result, InflateDataError);
    EXPECT_EQ(decoder_->lastStop, InflateStop::OutputFull);
    EXPECT_EQ(cut.output, Bytes(text.begin(), text.begin() + 3000));
    const Decoded exact = InflateMemory(stream, 5000);
    EXPECT_EQ(exact.result, InflateOk);
    EXPECT_EQ(exact.output, text);
}

// A table that cannot be allocated ends the stream with
// TableAllocationFailed, and the tables of the block are released on the
// way out, whichever allocation of the stream failed (a root, a subtable, a
// later table). The decoder shows nothing; the program's decode shows "not
// enough memory" and unwinds.
TEST_F(DecoderFixture, FailedTableAllocationUnwindsAndReleases) {
    Bytes text(20000);
    for (size_t i = 0; i < text.size(); ++i) {
        text[i] = static_cast<uint8_t>("abcdefghij"[i % 10] ^ (i / 97));
    }
    for (int strategy : {Z_DEFAULT_STRATEGY, Z_FIXED}) {
        const Bytes stream = ZlibDeflate(text, 6, strategy);
        for (uint32_t n = 1;; ++n) {
            RecordingBackend backend;
            FailNthAllocation(n);
            bool failed = false;
            try {
                InflateMemory(stream, 70000);
            } catch (const TableAllocationFailed&) {
                failed = true;
            }
            FailNthAllocation(0);
            EXPECT_EQ(LiveAllocationCount(), 0u) << n;
            EXPECT_TRUE(backend.boxes.empty()) << n;
            if (!failed) {
                EXPECT_GT(n, strategy == Z_FIXED ? 106u : 3u) << "fewer allocations than tables";
                break;
            }
        }
    }
    RecordingBackend backend;
    const Bytes stream = ZlibDeflate(text, 6, Z_DEFAULT_STRATEGY);
    FailNthAllocation(1);
    const int16_t code = Catch([&] {
        MemorySource whole(stream.data(), stream.size(), static_cast<uint16_t>(stream.size()));
        decoder_->source = &whole;
        decoder_->inputStage.inAvailable = 0;
        InflateOrReport(*decoder_);
    });
    FailNthAllocation(0);
    decoder_->source = nullptr;
    EXPECT_EQ(code, AbortFail);
    ASSERT_EQ(backend.boxes.size(), 1u);
    EXPECT_EQ(backend.boxes[0].text, "not enough memory");
    EXPECT_EQ(state.exitCode, ExitNoMemory);
    EXPECT_EQ(LiveAllocationCount(), 0u);
}

// The abort question confirmed in the pump after the first write: the
// decode unwinds from the middle of a block and leaves no table behind.
TEST_F(DecoderFixture, AbortInTheMiddleOfABlock) {
    Bytes text(100000);
    for (size_t i = 0; i < text.size(); ++i) {
        text[i] = static_cast<uint8_t>("lorem ipsum dolor sit amet "[i % 27] + (i / 1000) % 3);
    }
    const Bytes stream = ZlibDeflate(text, 6, Z_DEFAULT_STRATEGY);
    LoadTextSlots();
    Window dialog;
    state.dialogWindow = &dialog;
    PostMessage(&dialog, WM_NCLBUTTONDOWN, 0, 0);
    RecordingBackend backend;
    backend.answers = {IDYES};
    MemoryFiles files;
    files.input = stream;
    const uint32_t live = LiveAllocationCount();
    const int16_t code = Catch([&] { InflateThroughOwnFile(static_cast<uint32_t>(stream.size())); });
    EXPECT_EQ(code, AbortFail);
    EXPECT_EQ(files.output, Bytes(text.begin(), text.begin() + 2048));
    ASSERT_EQ(backend.boxes.size(), 1u);
    EXPECT_EQ(backend.boxes[0].text, "Abort unzip operation?");
    EXPECT_EQ(LiveAllocationCount(), live);
}

// ---------------------------------------------------------------- both paths

// Streams made from a fixed seed: text of a small vocabulary (many
// matches), runs, noise and a mix of the three, at sizes around the stage,
// the chunk and the window; each compressed at several levels and
// strategies, and each also damaged in one byte and cut short.
std::vector<Sample> SeededStreams() {
    std::mt19937 random(1996);
    auto pick = [&](uint32_t n) { return static_cast<uint32_t>(random() % n); };
    const char* words[] = {"unzip ", "folder ", "the ", "a ", "file ", "window ", "stage ",
                           "\r\n", "deflate ", "match ", "0123456789 "};
    auto make = [&](int kind, size_t size) {
        Bytes bytes;
        while (bytes.size() < size) {
            const int part = kind == 3 ? static_cast<int>(pick(3)) : kind;
            if (part == 0) {
                const std::string word = words[pick(std::size(words))];
                bytes.insert(bytes.end(), word.begin(), word.end());
            } else if (part == 1) {
                bytes.insert(bytes.end(), 1 + pick(300), static_cast<uint8_t>(pick(4) * 60));
            } else {
                for (uint32_t n = 1 + pick(200); n > 0; --n) {
                    bytes.push_back(static_cast<uint8_t>(random()));
                }
            }
        }
        bytes.resize(size);
        return bytes;
    };
    std::vector<Sample> streams;
    const int strategies[] = {Z_DEFAULT_STRATEGY, Z_FILTERED, Z_HUFFMAN_ONLY, Z_RLE, Z_FIXED};
    const size_t sizes[] = {1, 700, 2048, 5000, 32768, 40000, 150000};
    for (int kind = 0; kind < 4; ++kind) {
        for (size_t size : sizes) {
            const Bytes input = make(kind, size);
            for (int level : {0, 1, 6, 9}) {
                for (int strategy : strategies) {
                    if (level == 0 && strategy != Z_DEFAULT_STRATEGY) {
                        continue;
                    }
                    const std::string name = "kind " + std::to_string(kind) + " size " +
                                             std::to_string(size) + " level " +
                                             std::to_string(level) + " strategy " +
                                             std::to_string(strategy);
                    Bytes stream = ZlibDeflate(input, level, strategy);
                    Bytes damaged = stream;
                    damaged[pick(static_cast<uint32_t>(damaged.size()))] ^=
                        static_cast<uint8_t>(1 + pick(255));
                    Bytes cut(stream.begin(), stream.begin() + pick(static_cast<uint32_t>(stream.size())));
                    streams.push_back({name, std::move(stream)});
                    streams.push_back({name + " damaged", std::move(damaged)});
                    streams.push_back({name + " cut", std::move(cut)});
                }
            }
        }
    }
    return streams;
}

class DecoderPathsTest : public DecoderFixture {
protected:
    // Everything a decoding of an entry shows outside the decoder.
    struct EntryRun {
        Entry entry;
        InflateStop stop;
        Decoded inMemory;
    };

    // Decodes the stream as an entry and from memory, each time from a
    // fresh window, with the fast path on or off.
    EntryRun Run(const Bytes& stream, bool fastPath) {
        SetInflateFastPath(fastPath);
        EntryRun run{};
        Fresh();
        run.entry = InflateEntry(stream);
        run.stop = decoder_->lastStop;
        if (stream.size() < 65536) {
            Fresh();
            run.inMemory = InflateMemory(stream, 160000);
        }
        return run;
    }
};

// The fast path gives what the code-by-code path gives: the same bytes and
// CRC, the same reads and writes of the same sizes in the same order (so
// the same runs of the program's pump, one after each write), the same
// result, for sound streams and for damaged and cut ones.
TEST_F(DecoderPathsTest, FastPathMatchesTheCodeByCodePath) {
    for (const Sample& stream : SeededStreams()) {
        const EntryRun exact = Run(stream.bytes, false);
        const EntryRun fast = Run(stream.bytes, true);
        EXPECT_EQ(fast.entry.result, exact.entry.result) << stream.name;
        EXPECT_TRUE(fast.entry.output == exact.entry.output) << stream.name;
        EXPECT_EQ(fast.entry.crc, exact.entry.crc) << stream.name;
        EXPECT_EQ(fast.entry.transfers, exact.entry.transfers) << stream.name;
        EXPECT_EQ(fast.stop, exact.stop) << stream.name;
        EXPECT_EQ(fast.inMemory.result, exact.inMemory.result) << stream.name << " in memory";
        EXPECT_TRUE(fast.inMemory.output == exact.inMemory.output) << stream.name << " in memory";
    }
}

}  // namespace
