// A source and a sink in memory, for driving a decoder buffer to buffer as
// the program drives it for an archive entry, without the file layer: the
// source hands its bytes out in chunks of 2048, copied into the input
// stage; the sink collects each stage written. Every transfer's size is
// recorded in one list, in order: reads positive, writes negative.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "inflate/decoder.h"
#include "inflate/inflate.h"

using Transfers = std::vector<long>;

class ChunkSource final : public InflateSource {
public:
    ChunkSource(const std::vector<uint8_t>& input, Transfers& transfers) : input_(input), transfers_(transfers) {}

    // At the end nothing is read, and nothing recorded.
    int32_t Refill(InputStage& stage) override {
        const size_t n = std::min<size_t>(StageChunk, input_.size() - position_);
        if (n == 0) {
            return 0;
        }
        std::memcpy(stage.inBuffer, input_.data() + position_, n);
        position_ += n;
        transfers_.push_back(static_cast<long>(n));
        stage.inNext = stage.inBuffer;
        stage.inAvailable = static_cast<uint16_t>(n);
        return static_cast<int32_t>(n);
    }

    size_t Position() const { return position_; }

private:
    const std::vector<uint8_t>& input_;
    Transfers& transfers_;
    size_t position_ = 0;
};

// Takes at most limit bytes in all: a write that would pass it is refused
// whole (and recorded as the refusal it is, with nothing appended).
class CollectingSink final : public InflateSink {
public:
    explicit CollectingSink(Transfers& transfers, size_t limit = SIZE_MAX)
        : transfers_(transfers), limit_(limit) {}

    bool Write(const uint8_t* bytes, uint16_t count) override {
        transfers_.push_back(-static_cast<long>(count));
        if (count > limit_ - output.size()) {
            return false;
        }
        output.insert(output.end(), bytes, bytes + count);
        return true;
    }

    std::vector<uint8_t> output;

private:
    Transfers& transfers_;
    size_t limit_;
};

// Decodes input with the decoder as the program decodes an entry, from a
// chunk source to the sink: the stages set up, the stream, the last
// partial stage. The decoder keeps neither afterwards.
inline uint16_t InflateAsEntry(Decoder& decoder, const std::vector<uint8_t>& input, CollectingSink& sink,
                               Transfers& transfers) {
    ChunkSource source(input, transfers);
    decoder.source = &source;
    decoder.sink = &sink;
    StartFileStream(decoder);
    const uint16_t result = InflateStream(decoder);
    WriteLastStage(decoder);
    decoder.source = nullptr;
    decoder.sink = nullptr;
    return result;
}
