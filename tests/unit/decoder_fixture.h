// What the decoder tests share: a decoder with blocks of its own, driven
// buffer to buffer (from memory into memory, or chunk by chunk from a
// memory source to a memory sink) or through the program's own source and
// sink; the program's decoder set up as start-up sets it up, for the
// built-in texts; and the compressors that serve as oracles.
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
#include <memory>
#include <string>
#include <vector>

#include "archive/own_file_source.h"
#include "archive/program_decoder.h"
#include "inflate/crc32.h"
#include "inflate/decoder.h"
#include "inflate/inflate.h"
#include "inflate/memory_source.h"
#include "inflate/staging.h"
#include "platform/dos_services.h"
#include "platform/message_queue.h"
#include "platform/process_globals.h"
#include "startup/startup.h"
#include "startup/text_block.h"
#include "state/extractor_state.h"
#include "state/text_slots.h"
#include "ui/output_file_sink.h"

#include "memory_files.h"
#include "memory_stream.h"
#include "recording_backend.h"

using Bytes = std::vector<uint8_t>;

class DecoderFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ResetProcessGlobals();
        BuildCrcTable();
        decoder_ = std::make_unique<Decoder>();
        Fresh();
    }

    void TearDown() override {
        FreeDecoderBlocks(programDecoder);
        if (state.textBlock != nullptr) {
            LocalFree(state.textBlock);
        }
        ResetProcessGlobals();
    }

    // The decoder's blocks, zero-filled, and its stages as start-up leaves
    // them; the bit buffer and the stop reason cleared. Its fixed tables'
    // images and views stay.
    void Fresh() {
        window_.assign(WindowBufferSize, 0);
        inBuffer_.assign(StageBufferSize, 0);
        outBuffer_.assign(StageBufferSize, 0);
        Decoder& d = *decoder_;
        d.slidingWindow = SlidingWindow{window_.data(), 0};
        d.inputStage = InputStage{inBuffer_.data(), inBuffer_.data(), 0};
        d.outputStage = OutputStage{outBuffer_.data(), 0, outBuffer_.data(), FileMode, nullptr};
        d.bitBuffer = BitBuffer{};
        d.lastStop = InflateStop::None;
    }

    // Decodes the built-in texts, for tests of messages that use them, with
    // the program's decoder (its blocks taken here, and given back at the
    // test's end).
    void LoadTextSlots() {
        ASSERT_TRUE(AllocateDecoderBlocks(programDecoder));
        ConnectProgramDecoder();
        LoadTexts();
    }

    struct Decoded {
        uint16_t result;
        Bytes output;
    };

    // Decodes a stream held in memory (at most 65535 bytes, read in one
    // piece) into an area of capacity bytes.
    Decoded InflateMemory(const Bytes& compressed, size_t capacity) {
        Decoder& d = *decoder_;
        Bytes area(capacity + 1, 0xA5);  // one guard byte past the area
        MemorySource source(compressed.data(), compressed.size(), static_cast<uint16_t>(compressed.size()));
        d.source = &source;
        d.inputStage.inAvailable = 0;
        d.outputStage.outMode = MemoryMode;
        d.outputStage.outPos = area.data();
        d.outputStage.outEnd = area.data() + capacity;
        const uint16_t result = InflateStream(d);
        d.outputStage.outMode = FileMode;
        d.source = nullptr;
        EXPECT_EQ(area[capacity], 0xA5) << "output passed the end of its area";
        const auto produced = static_cast<size_t>(d.outputStage.outPos - area.data());
        return {result, Bytes(area.begin(), area.begin() + static_cast<long>(produced))};
    }

    // What an entry's decoding shows outside the decoder.
    struct Entry {
        uint16_t result;
        Bytes output;
        uint32_t crc;         // complemented: the entry's CRC-32
        Transfers transfers;  // reads positive, writes negative, in order
    };

    // Decodes a stream as the program decodes an entry, buffer to buffer:
    // read in chunks of 2048, written in stages, the last partial stage
    // written as the entry's extraction writes it. A sink limit refuses
    // the write that would pass it.
    Entry InflateEntry(const Bytes& compressed, size_t sinkLimit = SIZE_MAX) {
        Entry entry{};
        CollectingSink sink(entry.transfers, sinkLimit);
        entry.result = InflateAsEntry(*decoder_, compressed, sink, entry.transfers);
        entry.output = std::move(sink.output);
        entry.crc = ~decoder_->runningCrc;
        return entry;
    }

    // Decodes a stream of the given compressed size as the program does,
    // through its own source and sink: from selfHandle to outHandle (here
    // MemoryFiles), with the pump after every write. May unwind.
    uint16_t InflateThroughOwnFile(uint32_t compressedSize) {
        Decoder& d = *decoder_;
        state.selfHandle = MemoryFiles::InputHandle;
        state.outHandle = MemoryFiles::OutputHandle;
        state.localHeader.compressedSize = compressedSize;
        d.source = &OwnFileSource();
        d.sink = &OutputFileSink();
        StartFileStream(d);
        const uint16_t result = InflateStream(d);
        WriteLastStage(d);
        return result;
    }

    std::unique_ptr<Decoder> decoder_;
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
