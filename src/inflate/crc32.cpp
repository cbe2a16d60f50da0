#include "inflate/crc32.h"

#include <cstring>

#include "startup/extractor_state.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define SFX_CRC_FOLDING 1
#endif

uint32_t CrcTable[256];

namespace {

// Slicing tables derived from CrcTable: SliceTable[k][n] is the register
// contribution of byte n followed by k zero bytes, so eight bytes are
// folded in with eight independent lookups.
uint32_t SliceTable[8][256];

uint32_t AccumulateBytes(uint32_t crc, const uint8_t* bytes, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        crc = (crc >> 8) ^ CrcTable[(crc ^ bytes[i]) & 0xFF];
    }
    return crc;
}

uint32_t AccumulateSliced(uint32_t crc, const uint8_t* bytes, size_t count) {
    while (count >= 8) {
        uint64_t word;
        std::memcpy(&word, bytes, 8);
        word ^= crc;
        crc = SliceTable[7][word & 0xFF] ^ SliceTable[6][(word >> 8) & 0xFF] ^
              SliceTable[5][(word >> 16) & 0xFF] ^ SliceTable[4][(word >> 24) & 0xFF] ^
              SliceTable[3][(word >> 32) & 0xFF] ^ SliceTable[2][(word >> 40) & 0xFF] ^
              SliceTable[1][(word >> 48) & 0xFF] ^ SliceTable[0][word >> 56];
        bytes += 8;
        count -= 8;
    }
    return AccumulateBytes(crc, bytes, count);
}

#ifdef SFX_CRC_FOLDING

// Folding with carry-less multiplication: the data is taken 64 bytes at a
// time into four 128-bit lanes; each lane is carried forward over the next
// 64 bytes by multiplying its halves with x^(512+32) and x^(512-32) mod P
// (the constants below, bit-reflected) and adding the new data. The lanes
// are then folded into one the same way over 16 bytes, and the register's
// value over the 16 bytes left is found with the slicing tables, which is
// the same value because every fold keeps the data's residue mod P.
#define SFX_FOLDING_TARGET __attribute__((target("pclmul,sse4.1")))

SFX_FOLDING_TARGET inline __m128i load(const uint8_t* at) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
}

SFX_FOLDING_TARGET inline __m128i fold(__m128i lane, __m128i constant, __m128i data) {
    const __m128i low = _mm_clmulepi64_si128(lane, constant, 0x00);
    const __m128i high = _mm_clmulepi64_si128(lane, constant, 0x11);
    return _mm_xor_si128(_mm_xor_si128(low, high), data);
}

SFX_FOLDING_TARGET uint32_t AccumulateFolded(uint32_t crc, const uint8_t* bytes, size_t count) {
    const __m128i foldBy4 = _mm_set_epi64x(0x01c6e41596, 0x0154442bd4);
    const __m128i foldBy1 = _mm_set_epi64x(0x00ccaa009e, 0x01751997d0);
    __m128i lane0 = _mm_xor_si128(load(bytes), _mm_cvtsi32_si128(static_cast<int>(crc)));
    __m128i lane1 = load(bytes + 16);
    __m128i lane2 = load(bytes + 32);
    __m128i lane3 = load(bytes + 48);
    bytes += 64;
    count -= 64;
    while (count >= 64) {
        lane0 = fold(lane0, foldBy4, load(bytes));
        lane1 = fold(lane1, foldBy4, load(bytes + 16));
        lane2 = fold(lane2, foldBy4, load(bytes + 32));
        lane3 = fold(lane3, foldBy4, load(bytes + 48));
        bytes += 64;
        count -= 64;
    }
    __m128i lane = fold(lane0, foldBy1, lane1);
    lane = fold(lane, foldBy1, lane2);
    lane = fold(lane, foldBy1, lane3);
    while (count >= 16) {
        lane = fold(lane, foldBy1, load(bytes));
        bytes += 16;
        count -= 16;
    }
    uint8_t last[16];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(last), lane);
    return AccumulateSliced(AccumulateSliced(0, last, 16), bytes, count);
}

const bool HaveFolding = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");

#endif

}  // namespace

// Entry n is n put through eight steps of the reflected polynomial: shift
// right by one bit, and XOR with 0xEDB88320 when the bit shifted out was 1.
void BuildCrcTable() {
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t value = n;
        for (int step = 0; step < 8; ++step) {
            value = (value & 1) ? (value >> 1) ^ 0xEDB88320u : value >> 1;
        }
        CrcTable[n] = value;
    }
    for (int n = 0; n < 256; ++n) {
        SliceTable[0][n] = CrcTable[n];
        for (int k = 1; k < 8; ++k) {
            const uint32_t previous = SliceTable[k - 1][n];
            SliceTable[k][n] = (previous >> 8) ^ CrcTable[previous & 0xFF];
        }
    }
}

// The table step for each byte, runningCrc = (runningCrc >> 8) XOR
// CrcTable[(runningCrc XOR byte) AND 0xFF], computed several bytes at a
// time with the same result.
void CrcAccumulate(const uint8_t* bytes, uint32_t count) {
#ifdef SFX_CRC_FOLDING
    if (HaveFolding && count >= 64) {
        state.runningCrc = AccumulateFolded(state.runningCrc, bytes, count);
        return;
    }
#endif
    state.runningCrc = AccumulateSliced(state.runningCrc, bytes, count);
}
