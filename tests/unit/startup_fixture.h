// What the start-up tests share: a backend that records what a user would
// see, own-file images made in the test, and a fixture that brings the
// shared state up as the start-up does and puts it back afterwards.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "archive/program_decoder.h"
#include "fileio/file_layer.h"
#include "formats/locator_signature.h"
#include "inflate/crc32.h"
#include "inflate/staging.h"
#include "platform/abort_frame.h"
#include "platform/dialog_manager.h"
#include "platform/memory.h"
#include "platform/process_globals.h"
#include "startup/startup.h"
#include "startup/text_block.h"
#include "state/extractor_state.h"
#include "state/fixed_texts.h"
#include "state/own_locator_record.h"
#include "state/text_slots.h"

#include "raw_deflate.h"
#include "recording_backend.h"

using Bytes = std::vector<uint8_t>;

// The own locator record can be set for a test (the stub never writes it;
// the build step does, in the file).
inline volatile LocatorRecord& WritableOwnRecord() {
    return const_cast<volatile LocatorRecord&>(OwnLocatorRecord());
}

inline void SetOwnRecord(uint32_t crc, uint32_t headerLength, uint32_t settingsOffset,
                         uint32_t endRecordOffset) {
    volatile LocatorRecord& record = WritableOwnRecord();
    record.headerCrc = crc;
    record.headerLength = headerLength;
    record.settingsOffset = settingsOffset;
    record.endRecordOffset = endRecordOffset;
}

// A self-extractor as the build step lays it out: program bytes with the
// signature at recordAt, the settings block, then the archive (here any
// bytes that end in a ZIP end record). The numbers are those the build
// step would write; the CRC is computed last, with its own bytes as zero.
struct Image {
    Bytes bytes;
    uint32_t crc = 0;
    uint32_t headerLength = 0;
    uint32_t settingsOffset = 0;
    uint32_t endRecordOffset = 0;

    void SetAsOwn() const { SetOwnRecord(crc, headerLength, settingsOffset, endRecordOffset); }
};

// The CRC-32 of header with the four bytes after the signature at place
// taken as zero, written into those bytes.
inline uint32_t SealHeader(Bytes& header, size_t place) {
    for (size_t i = place + 8; i < place + 12 && i < header.size(); ++i) {
        header[i] = 0;
    }
    uint32_t crc = static_cast<uint32_t>(crc32(0, header.data(), static_cast<uInt>(header.size())));
    for (size_t i = 0; i < 4 && place + 8 + i < header.size(); ++i) {
        header[place + 8 + i] = static_cast<uint8_t>(crc >> (8 * i));
    }
    return crc;
}

inline Image MakeImage(size_t programSize, size_t recordAt, const Bytes& settings = {}) {
    Image image;
    Bytes& b = image.bytes;
    for (size_t i = 0; i < programSize; ++i) {
        b.push_back(static_cast<uint8_t>((i * 7 + 3) & 0x7F));  // never the signature
    }
    std::memcpy(b.data() + recordAt, LocatorSignature, 8);
    if (!settings.empty()) {
        image.settingsOffset = static_cast<uint32_t>(b.size());
        b.insert(b.end(), settings.begin(), settings.end());
    }
    image.headerLength = static_cast<uint32_t>(b.size());
    auto put32 = [&b](size_t at, uint32_t value) {
        for (int i = 0; i < 4 && at + i < b.size(); ++i) {
            b[at + i] = static_cast<uint8_t>(value >> (8 * i));
        }
    };
    put32(recordAt + 12, image.headerLength);
    put32(recordAt + 16, image.settingsOffset);
    const char archive[] = "local headers and data";
    b.insert(b.end(), archive, archive + sizeof archive);
    image.endRecordOffset = static_cast<uint32_t>(b.size());
    const uint8_t endRecord[22] = {0x50, 0x4B, 0x05, 0x06};
    b.insert(b.end(), endRecord, endRecord + sizeof endRecord);
    put32(recordAt + 20, image.endRecordOffset);

    Bytes header(b.begin(), b.begin() + image.headerLength);
    image.crc = SealHeader(header, recordAt);
    std::copy(header.begin(), header.end(), b.begin());
    return image;
}

class StartupTest : public ::testing::Test {
protected:
    RecordingBackend backend;

    void SetUp() override {
        ResetProcessGlobals();
        SetActiveBackend(&backend);
        BuildCrcTable();
        AllocateDecoderBlocks(programDecoder);
        ConnectProgramDecoder();
        programDecoder.outputStage.outCount = 0;
        programDecoder.outputStage.outPos = programDecoder.outputStage.outBuffer;
    }

    void TearDown() override {
        FailNthAllocation(0);
        if (state.selfHandle > 0) {
            FileClose(state.selfHandle);
        }
        FreeDecoderBlocks(programDecoder);
        if (state.textBlock != nullptr) {
            LocalFree(state.textBlock);
        }
        if (state.startupMessage != nullptr) {
            LocalFree(state.startupMessage);
        }
        SetOwnRecord(0xFFFFFFFF, 0, 0, 0);
        SetActiveBackend(nullptr);
        for (const std::string& path : files) {
            std::remove(path.c_str());
        }
    }

    // Writes bytes to a scratch file and makes it the own file.
    void OpenAsOwnFile(const Bytes& bytes) {
        const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
        // ctest runs every test as a process of its own, side by side: the
        // name carries the test and the process, so no two share a file.
        std::string path = ::testing::TempDir() + "startup_" + test->test_suite_name() + "_" + test->name() +
                           "_" + std::to_string(getpid()) + "_" + std::to_string(files.size()) + ".sfx";
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        files.push_back(path);
        if (state.selfHandle > 0) {
            FileClose(state.selfHandle);
        }
        state.selfHandle = FileOpen(path.c_str(), OpenBinary);
        ASSERT_GT(state.selfHandle, 0) << path;
    }

    // Exactly one box was shown: a fatal message with this text and no owner.
    void ExpectOnlyBox(const char* text) {
        ASSERT_EQ(backend.boxes.size(), 1u);
        EXPECT_EQ(backend.boxes[0].text, text);
        EXPECT_EQ(backend.boxes[0].title, ProgramTitle);
        EXPECT_EQ(backend.boxes[0].type, MB_OK | MB_ICONHAND);
        EXPECT_FALSE(backend.boxes[0].hasOwner);
    }

private:
    std::vector<std::string> files;
};
