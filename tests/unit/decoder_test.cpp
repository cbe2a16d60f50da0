// The decoder's door: a sink that takes no more and a source that fails,
// the stored copy buffer to buffer, and several decoders at once on
// threads of their own.
#include <algorithm>
#include <iterator>
#include <thread>

#include "decoder_fixture.h"
#include "inflate/stored_copy.h"
#include "platform/memory.h"

namespace {

Bytes Text(size_t size) {
    Bytes text(size);
    for (size_t i = 0; i < size; ++i) {
        text[i] = static_cast<uint8_t>("the window and the stage "[i % 25] + (i / 1000) % 5);
    }
    return text;
}

// The writes among the transfers, in order.
std::vector<long> Writes(const Transfers& transfers) {
    std::vector<long> writes;
    std::copy_if(transfers.begin(), transfers.end(), std::back_inserter(writes), [](long t) { return t < 0; });
    return writes;
}

// The write that would pass the sink's limit is refused: the stream ends
// there as one whose area is full, and the sink is not called again, for
// stored, fixed and dynamic blocks.
TEST_F(DecoderFixture, SinkThatTakesNoMoreEndsTheStream) {
    const Bytes text = Text(100000);
    for (int level : {0, 1, 9}) {
        for (int strategy : {Z_DEFAULT_STRATEGY, Z_FIXED}) {
            const Entry entry = InflateEntry(ZlibDeflate(text, level, strategy), 5000);
            const std::string what = "level " + std::to_string(level) + " strategy " + std::to_string(strategy);
            EXPECT_EQ(entry.result, InflateDataError) << what;
            EXPECT_EQ(decoder_->lastStop, InflateStop::OutputFull) << what;
            EXPECT_EQ(entry.output, Bytes(text.begin(), text.begin() + 4096)) << what;
            EXPECT_EQ(Writes(entry.transfers), std::vector<long>(3, -2048))
                << what << ": the refused write is the last";
        }
    }
}

// A source whose read fails after twenty chunks: the decoder takes the
// failure as the end of its input, and the stream ends as a truncated one,
// with the one window it filled delivered and nothing after it.
TEST_F(DecoderFixture, FailedReadEndsTheStreamAsTruncated) {
    class FailingSource final : public InflateSource {
    public:
        explicit FailingSource(const Bytes& input) : input_(input) {}
        int32_t Refill(InputStage& stage) override {
            ++calls;
            if (chunks_ == 20) {
                return SourceFailed;
            }
            stage.inNext = input_.data() + 2048 * chunks_++;
            stage.inAvailable = 2048;
            return 2048;
        }
        int calls = 0;

    private:
        const Bytes& input_;
        int chunks_ = 0;
    };
    Bytes noise(50000);
    uint32_t seed = 7;
    for (auto& byte : noise) {
        seed = seed * 1103515245 + 12345;
        byte = static_cast<uint8_t>(seed >> 16);
    }
    const Bytes stream = ZlibDeflate(noise, 6, Z_DEFAULT_STRATEGY);
    for (bool fastPath : {true, false}) {
        SetInflateFastPath(fastPath);
        Fresh();
        FailingSource source(stream);
        Transfers transfers;
        CollectingSink sink(transfers);
        decoder_->source = &source;
        decoder_->sink = &sink;
        StartFileStream(*decoder_);
        EXPECT_EQ(InflateStream(*decoder_), InflateDataError) << fastPath;
        EXPECT_EQ(decoder_->lastStop, InflateStop::InputExhausted) << fastPath;
        EXPECT_GE(source.calls, 21) << fastPath;
        EXPECT_EQ(sink.output, Bytes(noise.begin(), noise.begin() + WindowSize)) << fastPath;
    }
    SetInflateFastPath(true);
    decoder_->source = nullptr;
    decoder_->sink = nullptr;
}

// The stored copy takes what the source hands out, in whatever pieces,
// and writes whole stages, the last partial one at the end; a sink that
// takes no more ends it, and the next copy on the same decoder starts
// afresh, as it does after a memory decode that filled its area.
TEST_F(DecoderFixture, StoredCopyWritesWholeStages) {
    const struct {
        size_t size;
        uint16_t piece;
        size_t sinkLimit;
        std::vector<long> writes;
    } cases[] = {
        {0, 2048, SIZE_MAX, {}},
        {9000, 2048, 3000, {-2048, -2048}},
        {1, 2048, SIZE_MAX, {-1}},
        {2048, 2048, SIZE_MAX, {-2048}},
        {5000, 2048, SIZE_MAX, {-2048, -2048, -904}},
        {5000, 700, SIZE_MAX, {-2048, -2048, -904}},
        {5000, 65535, SIZE_MAX, {-2048, -2048, -904}},
    };
    for (const auto& c : cases) {
        if (&c == &cases[4]) {
            const Decoded cut = InflateMemory(ZlibDeflate(Text(5000), 6, Z_DEFAULT_STRATEGY), 100);
            ASSERT_EQ(decoder_->lastStop, InflateStop::OutputFull);
            ASSERT_EQ(cut.output.size(), 100u);
        }
        const Bytes data = Text(c.size);
        MemorySource source(data.data(), data.size(), c.piece);
        Transfers transfers;
        CollectingSink sink(transfers, c.sinkLimit);
        decoder_->source = &source;
        decoder_->sink = &sink;
        StartFileStream(*decoder_);
        CopyStored(*decoder_);
        WriteLastStage(*decoder_);
        const std::string what = std::to_string(c.size) + " in pieces of " + std::to_string(c.piece);
        EXPECT_EQ(transfers, c.writes) << what;
        const size_t kept = std::min(c.size, c.sinkLimit == SIZE_MAX ? c.size : 2048);
        EXPECT_EQ(sink.output, Bytes(data.begin(), data.begin() + static_cast<long>(kept))) << what;
        if (c.sinkLimit == SIZE_MAX) {
            EXPECT_EQ(~decoder_->runningCrc, ZlibCrc(data)) << what;
        }
    }
    decoder_->source = nullptr;
    decoder_->sink = nullptr;
}

// Decoders on threads of their own, at once, each with its blocks, source
// and sink: each gives what one decoder alone gives, stream by stream.
TEST(SeveralDecoders, DecodeAtOnceOnThreadsOfTheirOwn) {
    BuildCrcTable();
    struct Work {
        Bytes stream;
        Bytes output;
        uint32_t crc = 0;
        uint16_t result = 0;
        InflateStop stop = InflateStop::None;
    };
    std::vector<Work> works;
    for (int n = 0; n < 8; ++n) {
        Bytes text = Text(40000 + 7919 * static_cast<size_t>(n));
        for (size_t i = 0; i < text.size(); i += 97) {
            text[i] = static_cast<uint8_t>(n * 31 + i);
        }
        Bytes stream = ZlibDeflate(text, n % 4 == 0 ? 0 : 1 + n, n % 3 == 0 ? Z_FIXED : Z_DEFAULT_STRATEGY);
        if (n == 5) {
            stream[stream.size() / 2] ^= 0x5A;  // damaged
        }
        if (n == 6) {
            stream.resize(stream.size() / 3);  // cut
        }
        Work work;
        work.stream = std::move(stream);
        works.push_back(std::move(work));
    }
    auto decode = [](Work& work) {
        Bytes window(WindowBufferSize), in(StageBufferSize), out(StageBufferSize);
        auto decoder = std::make_unique<Decoder>();
        decoder->slidingWindow.windowBuffer = window.data();
        decoder->inputStage.inBuffer = in.data();
        decoder->outputStage.outBuffer = out.data();
        // Each stream three times over, so that the decoders overlap.
        for (int turn = 0; turn < 3; ++turn) {
            Transfers transfers;
            CollectingSink sink(transfers);
            work.result = InflateAsEntry(*decoder, work.stream, sink, transfers);
            work.output = std::move(sink.output);
        }
        work.crc = decoder->runningCrc;
        work.stop = decoder->lastStop;
    };
    std::vector<Work> alone = works;
    for (Work& work : alone) {
        decode(work);
    }
    const uint32_t live = LiveAllocationCount();
    std::vector<std::thread> threads;
    for (Work& work : works) {
        threads.emplace_back(decode, std::ref(work));
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(LiveAllocationCount(), live) << "a table outlived its block";
    for (size_t n = 0; n < works.size(); ++n) {
        EXPECT_EQ(works[n].result, alone[n].result) << n;
        EXPECT_TRUE(works[n].output == alone[n].output) << n;
        EXPECT_EQ(works[n].crc, alone[n].crc) << n;
        EXPECT_EQ(works[n].stop, alone[n].stop) << n;
    }
    EXPECT_EQ(alone[1].result, InflateOk);
    EXPECT_EQ(alone[6].stop, InflateStop::InputExhausted);
}

}  // namespace
