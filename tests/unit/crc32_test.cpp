// CRC-32: the table, the check value, and the fast paths against the
// one-byte table step and against zlib.
#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <vector>

#include "inflate/crc32.h"
#include "startup/extractor_state.h"

namespace {

uint32_t ByteByByte(const std::vector<uint8_t>& bytes, size_t from, size_t count, uint32_t crc) {
    for (size_t i = from; i < from + count; ++i) {
        crc = (crc >> 8) ^ CrcTable[(crc ^ bytes[i]) & 0xFF];
    }
    return crc;
}

TEST(Crc32Test, TableAndCheckValue) {
    BuildCrcTable();
    EXPECT_EQ(CrcTable[0], 0u);
    EXPECT_EQ(CrcTable[1], 0x77073096u);
    EXPECT_EQ(CrcTable[255], 0x2D02EF8Du);
    state.runningCrc = 0xFFFFFFFF;
    CrcAccumulate(reinterpret_cast<const uint8_t*>("123456789"), 9);
    EXPECT_EQ(~state.runningCrc, 0xCBF43926u);
    CrcAccumulate(nullptr, 0);
    EXPECT_EQ(~state.runningCrc, 0xCBF43926u);
}

// Every length up to a few stages, at every alignment, in pieces: the
// register must be what the one-byte step gives and what zlib gives.
TEST(Crc32Test, FastPathsGiveTheTableStepsValue) {
    BuildCrcTable();
    std::vector<uint8_t> data(9000);
    std::mt19937 random(32);
    for (auto& byte : data) {
        byte = static_cast<uint8_t>(random());
    }
    for (size_t count = 0; count < 300; ++count) {
        for (size_t from = 0; from < 8; ++from) {
            state.runningCrc = 0x12345678u + static_cast<uint32_t>(count);
            const uint32_t expected = ByteByByte(data, from, count, state.runningCrc);
            CrcAccumulate(data.data() + from, static_cast<uint32_t>(count));
            ASSERT_EQ(state.runningCrc, expected) << count << " bytes from " << from;
        }
    }
    for (size_t count : {2048u, 2047u, 4099u, 8991u}) {
        state.runningCrc = 0xFFFFFFFF;
        CrcAccumulate(data.data() + 3, static_cast<uint32_t>(count));
        ASSERT_EQ(~state.runningCrc, crc32(0, data.data() + 3, static_cast<uInt>(count))) << count;
    }
}

}  // namespace
