// What the decoder tests share: the decoder's blocks set up as start-up
// sets them, decoding from memory into memory, and the compressors that
// serve as oracles.
#pragma once

#include <gtest/gtest.h>
#ifndef _WIN32
#include <dlfcn.h>
#endif
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fileio/file_layer.h"
#include "inflate/crc32.h"
#include "inflate/inflate.h"
#include "inflate/staging.h"
#include "platform/dos_services.h"
#include "platform/message_queue.h"
#include "startup/text_block.h"
#include "state/extractor_state.h"
#include "state/text_slots.h"

#include "memory_files.h"
#include "recording_backend.h"

using Bytes = std::vector<uint8_t>;

// The window and both stages, allocated for the life of one test.
class DecoderFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ResetExtractorState();
        BuildCrcTable();
        window_.assign(WindowBufferSize, 0);
        inBuffer_.assign(StageBufferSize, 0);
        outBuffer_.assign(StageBufferSize, 0);
        slidingWindow = SlidingWindow{window_.data(), 0};
        inputStage = InputStage{inBuffer_.data(), inBuffer_.data(), 0};
        outputStage = OutputStage{outBuffer_.data(), 0, outBuffer_.data(), FileMode, nullptr};
        bitBuffer = BitBuffer{};
    }

    void TearDown() override {
        if (state.textBlock != nullptr) {
            LocalFree(state.textBlock);
            state.textBlock = nullptr;
        }
    }

    // Decodes the built-in texts, for tests of messages that use them.
    void LoadTextSlots() { LoadTexts(); }

    struct Decoded {
        uint16_t result;
        Bytes output;
    };

    // Decodes a stream held in memory into an area of capacity bytes.
    Decoded InflateMemory(const Bytes& compressed, size_t capacity) {
        Bytes area(capacity + 1, 0xA5);  // one guard byte past the area
        inputStage.inNext = compressed.data();
        inputStage.inAvailable = static_cast<uint16_t>(compressed.size());
        state.localHeader.compressedSize = 0;
        outputStage.outMode = MemoryMode;
        outputStage.outPos = area.data();
        outputStage.outEnd = area.data() + capacity;
        const uint16_t result = InflateStream();
        outputStage.outMode = FileMode;
        EXPECT_EQ(area[capacity], 0xA5) << "output passed the end of its area";
        const auto produced = static_cast<size_t>(outputStage.outPos - area.data());
        return {result, Bytes(area.begin(), area.begin() + static_cast<long>(produced))};
    }

    // Decodes a stream as an archive entry: read in chunks from a file of
    // the given compressed size, written in stages to the output file, the
    // last partial stage written as the entry's extraction does.
    uint16_t InflateEntry(MemoryFiles& files, uint32_t compressedSize) {
        state.selfHandle = MemoryFiles::InputHandle;
        state.outHandle = MemoryFiles::OutputHandle;
        state.localHeader.compressedSize = compressedSize;
        inputStage.inAvailable = 0;
        outputStage.outMode = FileMode;
        outputStage.outCount = 0;
        outputStage.outPos = outputStage.outBuffer;
        state.runningCrc = 0xFFFFFFFF;
        const uint16_t result = InflateStream();
        WriteLastStage();
        state.runningCrc = ~state.runningCrc;
        (void)files;
        return result;
    }

    // The final write of an entry: the steps of a FileMode emptying without
    // the clearing.
    static void WriteLastStage();

    Bytes window_;
    Bytes inBuffer_;
    Bytes outBuffer_;
};

// Raw deflate with zlib: a level, a strategy.
inline Bytes ZlibDeflate(const Bytes& input, int level, int strategy) {
    z_stream stream{};
    EXPECT_EQ(deflateInit2(&stream, level, Z_DEFLATED, -15, 8, strategy), Z_OK);
    Bytes output(deflateBound(&stream, static_cast<uLong>(input.size())) + 16);
    stream.next_in = const_cast<Bytef*>(input.data());
    stream.avail_in = static_cast<uInt>(input.size());
    stream.next_out = output.data();
    stream.avail_out = static_cast<uInt>(output.size());
    EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
    output.resize(stream.total_out);
    deflateEnd(&stream);
    return output;
}

// The second compressor, loaded at run time through its documented entry
// points (the test programs link zlib only). The Windows build of the tests
// has none: there it is never available.
class Libdeflate {
public:
#ifdef _WIN32
    Libdeflate() = default;
    ~Libdeflate() = default;
#else
    Libdeflate() {
        library_ = dlopen("libdeflate.so.0", RTLD_NOW);
        if (library_ != nullptr) {
            alloc_ = reinterpret_cast<Alloc>(dlsym(library_, "libdeflate_alloc_compressor"));
            bound_ = reinterpret_cast<Bound>(dlsym(library_, "libdeflate_deflate_compress_bound"));
            compress_ = reinterpret_cast<Compress>(dlsym(library_, "libdeflate_deflate_compress"));
            free_ = reinterpret_cast<Free>(dlsym(library_, "libdeflate_free_compressor"));
        }
    }
    ~Libdeflate() {
        if (library_ != nullptr) {
            dlclose(library_);
        }
    }
#endif
    bool Available() const { return alloc_ && bound_ && compress_ && free_; }

    // Raw deflate at a level from 1 to 12.
    Bytes Deflate(const Bytes& input, int level) const {
        void* compressor = alloc_(level);
        Bytes output(bound_(compressor, input.size()));
        output.resize(compress_(compressor, input.data(), input.size(), output.data(),
                                output.size()));
        free_(compressor);
        return output;
    }

private:
    using Alloc = void* (*)(int);
    using Bound = size_t (*)(void*, size_t);
    using Compress = size_t (*)(void*, const void*, size_t, void*, size_t);
    using Free = void (*)(void*);
    void* library_ = nullptr;
    Alloc alloc_ = nullptr;
    Bound bound_ = nullptr;
    Compress compress_ = nullptr;
    Free free_ = nullptr;
};

inline uint32_t ZlibCrc(const Bytes& bytes) {
    return static_cast<uint32_t>(crc32(0, bytes.data(), static_cast<uInt>(bytes.size())));
}

// Up to limit bytes of a file of this machine; empty when it is missing.
inline Bytes ReadHostFile(const std::string& path, size_t limit) {
    std::ifstream file(path, std::ios::binary);
    Bytes bytes;
    char buffer[65536];
    while (bytes.size() < limit && file.read(buffer, sizeof buffer).gcount() > 0) {
        bytes.insert(bytes.end(), buffer, buffer + file.gcount());
    }
    if (bytes.size() > limit) {
        bytes.resize(limit);
    }
    return bytes;
}

#include "ui/progress.h"

inline void DecoderFixture::WriteLastStage() {
    if (outputStage.outCount > 0) {
        const auto count = static_cast<uint16_t>(outputStage.outCount);
        CrcAccumulate(outputStage.outBuffer, count);
        CheckOutputWrite(FileWrite(state.outHandle, outputStage.outBuffer, count));
    }
}
