// CRC-32: the table, the check value, and the fast paths against the
// one-byte table step and against zlib.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <random>
#include <vector>

#include "inflate/crc32.h"
#include "state/extractor_state.h"

namespace {

uint32_t ByteByByte(const std::vector<uint8_t>& bytes, size_t from, size_t count, uint32_t crc) {
    for (size_t i = from; i < from + count; ++i) {
        crc = (crc >> 8) ^ CrcTable[(crc ^ bytes[i]) & 0xFF];
    }
    return crc;
}

std::vector<uint8_t> RandomBytes(size_t count) {
    std::vector<uint8_t> data(count);
    std::mt19937 random(32);
    for (auto& byte : data) {
        byte = static_cast<uint8_t>(random());
    }
    return data;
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

// Every length up to past four 256-byte steps, at every alignment within a
// word, from a starting register that is not all ones: every mix of wide
// steps, 64-byte and 16-byte blocks and a last few bytes that the slicing
// step takes must give what the one-byte step gives.
TEST(Crc32Test, FastPathsGiveTheTableStepsValue) {
    BuildCrcTable();
    const std::vector<uint8_t> data = RandomBytes(9000);
    for (size_t count = 0; count <= 1100; ++count) {
        for (size_t from = 0; from < 8; ++from) {
            state.runningCrc = 0x12345678u + static_cast<uint32_t>(count);
            const uint32_t expected = ByteByByte(data, from, count, state.runningCrc);
            CrcAccumulate(data.data() + from, static_cast<uint32_t>(count));
            ASSERT_EQ(state.runningCrc, expected) << count << " bytes from " << from;
        }
    }
}

// Longer runs around the stage size and past several wide steps, at odd
// offsets, against zlib's CRC-32 of the same bytes.
TEST(Crc32Test, LongRunsAgreeWithZlib) {
    BuildCrcTable();
    const std::vector<uint8_t> data = RandomBytes(9000);
    for (size_t count : {2047u, 2048u, 2049u, 2063u, 2111u, 4099u, 8191u, 8936u}) {
        for (size_t from : {0u, 1u, 3u, 63u}) {
            state.runningCrc = 0xFFFFFFFF;
            CrcAccumulate(data.data() + from, static_cast<uint32_t>(count));
            ASSERT_EQ(~state.runningCrc, crc32(0, data.data() + from, static_cast<uInt>(count)))
                << count << " bytes from " << from;
        }
    }
}

// As extraction sums a file: 2048-byte pieces, then the shorter last one,
// each piece going on from the register the one before left.
TEST(Crc32Test, StagePiecesGiveTheWholeFilesValue) {
    BuildCrcTable();
    const std::vector<uint8_t> data = RandomBytes(9000);
    for (size_t size : {2048u, 6144u, 6145u, 8999u}) {
        state.runningCrc = 0xFFFFFFFF;
        for (size_t at = 0; at < size; at += 2048) {
            CrcAccumulate(data.data() + at, static_cast<uint32_t>(std::min<size_t>(2048, size - at)));
        }
        ASSERT_EQ(~state.runningCrc, crc32(0, data.data(), static_cast<uInt>(size))) << size;
    }
}

// Pieces summed from a register of 0 and joined give the whole's register.
TEST(Crc32Test, PiecesJoinedGiveTheWholesValue) {
    BuildCrcTable();
    const std::vector<uint8_t> data = RandomBytes(70000);
    for (const size_t cut : {0u, 1u, 7u, 2048u, 32768u, 69999u, 70000u}) {
        uint32_t first = 0xFFFFFFFF;
        CrcAccumulate(first, data.data(), static_cast<uint32_t>(cut));
        uint32_t second = 0;
        CrcAccumulate(second, data.data() + cut, static_cast<uint32_t>(data.size() - cut));
        EXPECT_EQ(~CrcJoin(first, second, data.size() - cut), crc32(0, data.data(), static_cast<uInt>(data.size())))
            << cut;
    }
}

}  // namespace
