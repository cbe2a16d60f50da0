// Staging through the program's own source and sink, at the DOS-services
// boundary: the chunks read, the stages written, the bits merged after the
// input ends, and the messages of a failed read or write; and a sink that
// takes no more.
#include "decoder_fixture.h"
#include "platform/abort_frame.h"
#include "recording_dos_services.h"

namespace {

class StagingTest : public DecoderFixture {
protected:
    void SetUp() override {
        DecoderFixture::SetUp();
        decoder_->source = &OwnFileSource();
        decoder_->sink = &OutputFileSink();
    }

    // Takes every byte of an entry of size bytes through NextInputByte and
    // returns the sizes asked of the read service.
    std::vector<uint16_t> ReadEntry(uint32_t size, Bytes& delivered) {
        files_.input.resize(size);
        for (uint32_t i = 0; i < size; ++i) {
            files_.input[i] = static_cast<uint8_t>(i * 13 + i / 256);
        }
        state.selfHandle = MemoryFiles::InputHandle;
        state.localHeader.compressedSize = size;
        decoder_->inputStage.inAvailable = 0;
        RecordingDosServices dos;
        uint16_t byte = 0;
        while (NextInputByte(*decoder_, byte) == 8) {
            delivered.push_back(static_cast<uint8_t>(byte));
        }
        std::vector<uint16_t> chunks;
        for (const auto& call : dos.CallsOf(0x3F)) {
            EXPECT_EQ(call.in.bx, MemoryFiles::InputHandle);
            EXPECT_EQ(call.in.dsDx, decoder_->inputStage.inBuffer);
            chunks.push_back(call.in.cx);
        }
        EXPECT_EQ(dos.calls.size(), chunks.size());
        return chunks;
    }

    RecordingBackend backend_;
    MemoryFiles files_;
};

TEST_F(StagingTest, ReadsTheEntryInChunksOf2048) {
    const struct {
        uint32_t size;
        std::vector<uint16_t> chunks;
    } cases[] = {
        {5000, {2048, 2048, 904}},
        {2048, {2048}},
        {0, {}},
        {70000, [] {
             std::vector<uint16_t> c(34, 2048);
             c.push_back(368);
             return c;
         }()},
    };
    for (const auto& c : cases) {
        Bytes delivered;
        EXPECT_EQ(ReadEntry(c.size, delivered), c.chunks) << c.size;
        EXPECT_EQ(delivered, files_.input) << c.size;
        EXPECT_EQ(uint32_t{state.localHeader.compressedSize}, 0u);
        files_.inputPos = 0;
    }
}

// After the entry's last byte the file is not touched again: the byte keeps
// its value, and bits asked for are the last byte merged again.
TEST_F(StagingTest, BitsAfterTheLastByteAreTheLastByteAgain) {
    files_.input = {0x11, 0x22, 0x9C};
    state.selfHandle = MemoryFiles::InputHandle;
    state.localHeader.compressedSize = 3;
    decoder_->inputStage.inAvailable = 0;
    RecordingDosServices dos;
    EnsureBits(*decoder_, 16);
    EXPECT_EQ(decoder_->bitBuffer.bitValue, 0x2211u);
    DropBits(*decoder_, 16);
    EnsureBits(*decoder_, 16);
    EXPECT_EQ(decoder_->bitBuffer.bitValue, 0x9C9Cu);
    EXPECT_EQ(decoder_->bitBuffer.bitCount, 16);
    DropBits(*decoder_, 5);
    EnsureBits(*decoder_, 16);
    EXPECT_EQ(decoder_->bitBuffer.bitValue, 0x9C9Cu >> 5 | 0x9Cu << 11);
    EXPECT_EQ(decoder_->bitBuffer.bitCount, 19);
    EnsureBits(*decoder_, 16);
    DropBits(*decoder_, 11);
    EnsureBits(*decoder_, 16);
    EXPECT_EQ(decoder_->bitBuffer.bitValue, 0x9Cu | 0x9Cu << 8);
    ASSERT_EQ(dos.calls.size(), 1u) << "one read of the 3 bytes, nothing after";
    EXPECT_EQ(dos.calls[0].in.cx, 3);
    uint16_t byte = 0x1234;
    EXPECT_EQ(NextInputByte(*decoder_, byte), 0);
    EXPECT_EQ(byte, 0x1234);
    EXPECT_EQ(files_.inputPos, 3u) << "the file stays at the end of the entry's data";
}

TEST_F(StagingTest, ShortReadNamesTheProgram) {
    LoadTextSlots();
    lstrcpy(state.ownPath, "C:\\ORVANE\\SETUP.EXE");
    files_.input.assign(3000, 7);
    state.selfHandle = MemoryFiles::InputHandle;
    state.localHeader.compressedSize = 5000;
    decoder_->inputStage.inAvailable = 0;
    uint16_t byte = 0;
    const int16_t code = Catch([&] {
        while (NextInputByte(*decoder_, byte) == 8) {
        }
    });
    EXPECT_EQ(code, AbortFail);
    ASSERT_EQ(backend_.boxes.size(), 1u);
    EXPECT_EQ(backend_.boxes[0].text,
              "Error reading C:\\ORVANE\\SETUP.EXE.  Possible cause: bad disk or file transfer error.");
    EXPECT_EQ(backend_.boxes[0].type, MB_OK | MB_ICONHAND);
}

// A full window drained into a stage that holds 1500 bytes: 548 bytes
// complete it, fifteen whole stages follow, 1500 bytes stay staged. Every
// write is summed before it is made and followed by the pump.
TEST_F(StagingTest, DrainWindowSplitsAtTheStage) {
    state.outHandle = MemoryFiles::OutputHandle;
    decoder_->runningCrc = 0xFFFFFFFF;
    Bytes expected(1500, 'p');
    std::memcpy(decoder_->outputStage.outBuffer, expected.data(), 1500);
    decoder_->outputStage.outCount = 1500;
    decoder_->outputStage.outPos = decoder_->outputStage.outBuffer + 1500;
    for (uint32_t i = 0; i < WindowSize; ++i) {
        decoder_->slidingWindow.windowBuffer[i] = static_cast<uint8_t>(i % 253);
    }
    expected.insert(expected.end(), window_.begin(), window_.begin() + WindowSize - 1500);
    DrainWindow(*decoder_, static_cast<uint16_t>(WindowSize));
    EXPECT_EQ(files_.transfers, std::vector<long>(16, -2048));
    EXPECT_EQ(files_.output, expected);
    EXPECT_EQ(~decoder_->runningCrc, ZlibCrc(expected));
    EXPECT_EQ(backend_.pumpRuns, 16);
    EXPECT_EQ(decoder_->outputStage.outCount, 1500);
    EXPECT_EQ(decoder_->outputStage.outPos, decoder_->outputStage.outBuffer + 1500);
    EXPECT_EQ(std::memcmp(decoder_->outputStage.outBuffer, window_.data() + WindowSize - 1500, 1500), 0);
    DrainWindow(*decoder_, 0);
    EXPECT_EQ(files_.transfers.size(), 16u);
}

// In memory nothing is summed, written or pumped; the bytes land in one
// piece whatever outCount held, and outPos only moves forward.
TEST_F(StagingTest, MemoryModeCopiesStraightToTheArea) {
    Bytes area(40000, 0);
    for (uint32_t i = 0; i < WindowSize; ++i) {
        decoder_->slidingWindow.windowBuffer[i] = static_cast<uint8_t>(i % 251);
    }
    decoder_->runningCrc = 0x5A5A5A5A;
    decoder_->outputStage.outMode = MemoryMode;
    decoder_->outputStage.outCount = 700;
    decoder_->outputStage.outPos = area.data();
    decoder_->outputStage.outEnd = area.data() + area.size();
    DrainWindow(*decoder_, 10000);
    DrainWindow(*decoder_, static_cast<uint16_t>(WindowSize));
    EXPECT_EQ(decoder_->outputStage.outPos, area.data() + 10000 + WindowSize > decoder_->outputStage.outEnd
                                      ? decoder_->outputStage.outEnd
                                      : area.data() + 10000 + WindowSize);
    EXPECT_TRUE(decoder_->streamLimits.outputFull) << "the second drain does not fit";
    EXPECT_EQ(std::memcmp(area.data(), window_.data(), 10000), 0);
    EXPECT_EQ(std::memcmp(area.data() + 10000, window_.data(), 30000), 0);
    EXPECT_EQ(decoder_->runningCrc, 0x5A5A5A5Au);
    EXPECT_TRUE(files_.transfers.empty());
    EXPECT_EQ(backend_.pumpRuns, 0);
    decoder_->outputStage.outMode = FileMode;
}

TEST_F(StagingTest, ShortWriteNamesTheTarget) {
    LoadTextSlots();
    lstrcpy(state.entryPathDisplay, "C:\\TEMP\\DATA\\BIG.DAT");
    state.outHandle = MemoryFiles::OutputHandle;
    files_.writeLimit = 3000;
    decoder_->outputStage.outCount = 0;
    decoder_->outputStage.outPos = decoder_->outputStage.outBuffer;
    const int16_t code = Catch([&] {
        DrainWindow(*decoder_, static_cast<uint16_t>(WindowSize));
    });
    EXPECT_EQ(code, AbortFail);
    EXPECT_EQ(files_.transfers, (std::vector<long>{-2048, -2048}));
    ASSERT_EQ(backend_.boxes.size(), 1u);
    EXPECT_EQ(backend_.boxes[0].text,
              "Error writing to C:\\TEMP\\DATA\\BIG.DAT.  Possible cause: disk full.");
    EXPECT_EQ(backend_.boxes[0].type, MB_OK | MB_ICONHAND);
}

}  // namespace
