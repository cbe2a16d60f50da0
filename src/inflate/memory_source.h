// A source over bytes that lie in memory: the decoder reads them where
// they are, in pieces of at most a given size, without a copy.
#pragma once

#include <cstddef>
#include <cstdint>

#include "inflate/decoder.h"

class MemorySource final : public InflateSource {
public:
    // The size bytes at bytes, handed out piece bytes at a time (1 to
    // 65535; the last piece holds what is left). The bytes must stay
    // where they are while the decoder reads them.
    MemorySource(const uint8_t* bytes, size_t size, uint16_t piece)
        : next_(bytes), left_(size), piece_(piece) {}

    int32_t Refill(InputStage& stage) override;

private:
    const uint8_t* next_;
    size_t left_;
    uint16_t piece_;
};
