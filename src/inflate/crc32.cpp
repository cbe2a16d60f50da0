#include "inflate/crc32.h"

#include <cstring>

#include "inflate/cpu_features.h"
#include "state/extractor_state.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define SFX_CRC_FOLDING 1
#endif

uint32_t CrcTable[256];

namespace {

// The polynomial with its bits reversed: bit i holds the coefficient of
// x^(31-i), and x^32 itself is implied.
constexpr uint32_t Polynomial = 0xEDB88320u;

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

// Folding with carry-less multiplication.
//
// The bytes loaded into a 128-bit register stand for a polynomial over
// GF(2) with the first byte's lowest bit as the highest power: register bit
// j is the coefficient of x^(127-j). The register after a run of data has
// the same residue mod P as the message times x^32, once the starting CRC
// has been added to the first four bytes, so the data may be replaced by
// anything with the same residue.
//
// Carrying a 128-bit lane forward by D bits, to add it to the lane D bits
// further on, multiplies it by x^D. Split the lane into its first eight
// bytes H (the powers x^127..x^64) and its last eight bytes L (x^63..x^0):
// lane * x^D = H * x^(64+D) + L * x^D, and each power is replaced by its
// residue mod P, a polynomial below x^32, so that each product fits in 96
// bits. A carry-less multiply of two reflected numbers puts the product
// one place lower than its degrees say; storing each residue shifted left
// by one bit (33 bits wide) makes the products land in the lane's own bit
// order, which comes to using x^(D+32) for H and x^(D-32) for L.
//
// FoldResidue computes x^k mod P in reflected form by the table's own step
// (multiply by x: shift right, and add P when x^32 comes out), starting
// from x^0, which is bit 31. The constants are computed at compile time
// and held as int64_t, the type the intrinsics take; all are below 2^33.
consteval int64_t FoldResidue(unsigned power) {
    uint32_t residue = 0x80000000u;
    for (unsigned step = 0; step < power; ++step) {
        residue = (residue & 1) ? (residue >> 1) ^ Polynomial : residue >> 1;
    }
    return static_cast<int64_t>(residue) << 1;
}

// A lane's two multipliers for a carry over a distance in bytes: the low
// one for the lane's first eight bytes, the high one for its last eight.
struct FoldPair {
    int64_t first;
    int64_t last;
};

consteval FoldPair FoldOver(unsigned distanceBytes) {
    return {FoldResidue(8 * distanceBytes + 32), FoldResidue(8 * distanceBytes - 32)};
}

// Barrett reduction of the last 64 bits needs floor(x^64 / P) and P itself,
// both 33 bits wide and reflected (bit i holds x^(32-i)). The quotient is
// found by long division with the table's step: x^64 = x^32 * x^32 gives the
// quotient term x^32 (bit 0) and leaves P's low terms; each of the next 32
// steps multiplies by x, and a step that brings out x^32 again adds the
// quotient term x^(32-step).
consteval int64_t BarrettQuotient() {
    int64_t quotient = 1;
    uint32_t remainder = Polynomial;
    for (unsigned step = 1; step <= 32; ++step) {
        if (remainder & 1) {
            quotient |= int64_t{1} << step;
            remainder = (remainder >> 1) ^ Polynomial;
        } else {
            remainder >>= 1;
        }
    }
    return quotient;
}

constexpr int64_t FullPolynomial = (int64_t{Polynomial} << 1) | 1;

#define SFX_FOLDING_TARGET __attribute__((target("pclmul,sse4.1")))
#define SFX_WIDE_TARGET __attribute__((target("avx512f,avx512vl,vpclmulqdq,pclmul,sse4.1")))

SFX_FOLDING_TARGET inline __m128i Load(const uint8_t* at) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
}

SFX_FOLDING_TARGET inline __m128i Pair(FoldPair pair) {
    return _mm_set_epi64x(pair.last, pair.first);
}

// lane * x^D + data, with the pair for D.
SFX_FOLDING_TARGET inline __m128i Fold(__m128i lane, __m128i pair, __m128i data) {
    const __m128i first = _mm_clmulepi64_si128(lane, pair, 0x00);
    const __m128i last = _mm_clmulepi64_si128(lane, pair, 0x11);
    return _mm_xor_si128(_mm_xor_si128(first, last), data);
}

// The CRC register for a lane, lane * x^32 mod P, in three steps of
// carry-less multiplication:
//   1. the first eight bytes times x^96 mod P, added to the last eight
//      (moved down to the bottom): 96 bits, bit k holds x^(95-k);
//   2. its top 32 bits times x^64 mod P, added to the 64 bits below them:
//      a value U below x^64, bit k holds x^(63-k);
//   3. Barrett: with U = Uh * x^32 + Ul, the quotient q = floor(U / P) is
//      exactly the top 32 bits of Uh * floor(x^64 / P), and the remainder
//      is Ul + the low 32 bits of q * P, which lands in bits 32 to 63.
[[gnu::always_inline]] SFX_FOLDING_TARGET inline uint32_t ReduceLane(__m128i lane) {
    const __m128i residues = _mm_set_epi64x(FoldResidue(64), FoldResidue(96));
    const __m128i barrett = _mm_set_epi64x(FullPolynomial, BarrettQuotient());
    const __m128i low32 = _mm_set_epi32(0, 0, 0, -1);
    const __m128i bits96 =
        _mm_xor_si128(_mm_clmulepi64_si128(lane, residues, 0x00), _mm_srli_si128(lane, 8));
    const __m128i bits64 = _mm_xor_si128(
        _mm_clmulepi64_si128(_mm_and_si128(bits96, low32), residues, 0x10), _mm_srli_si128(bits96, 4));
    const __m128i quotient =
        _mm_and_si128(_mm_clmulepi64_si128(_mm_and_si128(bits64, low32), barrett, 0x00), low32);
    const __m128i remainder = _mm_xor_si128(_mm_clmulepi64_si128(quotient, barrett, 0x10), bits64);
    return static_cast<uint32_t>(_mm_extract_epi32(remainder, 1));
}

// What both folding paths end with: the 16-byte blocks left are folded in
// one at a time, the lane is reduced to the register, and the last 0 to 15
// bytes take the slicing step.
[[gnu::always_inline]] SFX_FOLDING_TARGET inline uint32_t FinishFolded(__m128i lane, const uint8_t* bytes,
                                                                       size_t count) {
    const __m128i by16 = Pair(FoldOver(16));
    while (count >= 16) {
        lane = Fold(lane, by16, Load(bytes));
        bytes += 16;
        count -= 16;
    }
    return AccumulateSliced(ReduceLane(lane), bytes, count);
}

// 64 bytes or more: four 128-bit lanes, each carried 64 bytes forward per
// step, then gathered into the last one.
SFX_FOLDING_TARGET uint32_t AccumulateFolded(uint32_t crc, const uint8_t* bytes, size_t count) {
    const __m128i by64 = Pair(FoldOver(64));
    __m128i lane0 = _mm_xor_si128(Load(bytes), _mm_cvtsi32_si128(static_cast<int>(crc)));
    __m128i lane1 = Load(bytes + 16);
    __m128i lane2 = Load(bytes + 32);
    __m128i lane3 = Load(bytes + 48);
    bytes += 64;
    count -= 64;
    while (count >= 64) {
        lane0 = Fold(lane0, by64, Load(bytes));
        lane1 = Fold(lane1, by64, Load(bytes + 16));
        lane2 = Fold(lane2, by64, Load(bytes + 32));
        lane3 = Fold(lane3, by64, Load(bytes + 48));
        bytes += 64;
        count -= 64;
    }
    // The three multiplies of each gathering step depend only on the lanes,
    // so they run side by side.
    const __m128i lane = Fold(lane0, Pair(FoldOver(48)),
                              Fold(lane1, Pair(FoldOver(32)), Fold(lane2, Pair(FoldOver(16)), lane3)));
    return FinishFolded(lane, bytes, count);
}

// The same over 512-bit registers, each holding four 128-bit lanes that the
// multiply treats one by one.
SFX_WIDE_TARGET inline __m512i LoadWide(const uint8_t* at) {
    return _mm512_loadu_si512(at);
}

SFX_WIDE_TARGET inline __m512i PairWide(FoldPair pair) {
    return _mm512_set4_epi64(pair.last, pair.first, pair.last, pair.first);
}

SFX_WIDE_TARGET inline __m512i FoldWide(__m512i lanes, __m512i pairs, __m512i data) {
    const __m512i first = _mm512_clmulepi64_epi128(lanes, pairs, 0x00);
    const __m512i last = _mm512_clmulepi64_epi128(lanes, pairs, 0x11);
    return _mm512_ternarylogic_epi64(first, last, data, 0x96);  // first ^ last ^ data
}

// The four lanes of a register into one: the first three are carried 48,
// 32 and 16 bytes forward onto the fourth, all in one multiply. The lanes
// are taken out with the masked form and a full mask: the plain form of
// GCC 12 fills its unused operand from an uninitialised value, which
// -Wmaybe-uninitialized reports.
SFX_WIDE_TARGET inline __m128i GatherLanes(__m512i lanes) {
    const FoldPair by48 = FoldOver(48), by32 = FoldOver(32), by16 = FoldOver(16);
    const __m512i pairs =
        _mm512_set_epi64(0, 0, by16.last, by16.first, by32.last, by32.first, by48.last, by48.first);
    const __m512i folded = FoldWide(lanes, pairs, _mm512_maskz_mov_epi64(0xC0, lanes));
    const __m128i lane0 = _mm512_maskz_extracti32x4_epi32(0xF, folded, 0);
    const __m128i lane1 = _mm512_maskz_extracti32x4_epi32(0xF, folded, 1);
    const __m128i lane2 = _mm512_maskz_extracti32x4_epi32(0xF, folded, 2);
    const __m128i lane3 = _mm512_maskz_extracti32x4_epi32(0xF, folded, 3);
    return _mm_xor_si128(_mm_xor_si128(lane0, lane1), _mm_xor_si128(lane2, lane3));
}

// 256 bytes or more: four 512-bit registers, each carried 256 bytes forward
// per step; then gathered into one, which takes the 64-byte blocks left,
// and its lanes gathered into one for the common finish.
SFX_WIDE_TARGET uint32_t AccumulateWide(uint32_t crc, const uint8_t* bytes, size_t count) {
    if (count < 256) {
        return AccumulateFolded(crc, bytes, count);
    }
    const __m512i by256 = PairWide(FoldOver(256));
    const __m512i by64 = PairWide(FoldOver(64));
    const __m512i start = _mm512_zextsi128_si512(_mm_cvtsi32_si128(static_cast<int>(crc)));
    __m512i lanes0 = _mm512_xor_si512(LoadWide(bytes), start);
    __m512i lanes1 = LoadWide(bytes + 64);
    __m512i lanes2 = LoadWide(bytes + 128);
    __m512i lanes3 = LoadWide(bytes + 192);
    bytes += 256;
    count -= 256;
    while (count >= 256) {
        lanes0 = FoldWide(lanes0, by256, LoadWide(bytes));
        lanes1 = FoldWide(lanes1, by256, LoadWide(bytes + 64));
        lanes2 = FoldWide(lanes2, by256, LoadWide(bytes + 128));
        lanes3 = FoldWide(lanes3, by256, LoadWide(bytes + 192));
        bytes += 256;
        count -= 256;
    }
    __m512i lanes = FoldWide(lanes0, PairWide(FoldOver(192)),
                             FoldWide(lanes1, PairWide(FoldOver(128)), FoldWide(lanes2, by64, lanes3)));
    while (count >= 64) {
        lanes = FoldWide(lanes, by64, LoadWide(bytes));
        bytes += 64;
        count -= 64;
    }
    return FinishFolded(GatherLanes(lanes), bytes, count);
}

// The folding path this processor can run, chosen once; none without
// carry-less multiplication.
using FoldingPath = uint32_t (*)(uint32_t crc, const uint8_t* bytes, size_t count);

FoldingPath ChooseFolding() {
    const CpuFeatures features = ReadCpuFeatures();
    if (!features.carrylessMultiply || !features.sse41) {
        return nullptr;
    }
    return features.avx512Folding ? AccumulateWide : AccumulateFolded;
}

const FoldingPath Folding = ChooseFolding();

#endif

}  // namespace

// Entry n is n put through eight steps of the reflected polynomial: shift
// right by one bit, and XOR with 0xEDB88320 when the bit shifted out was 1.
void BuildCrcTable() {
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t value = n;
        for (int step = 0; step < 8; ++step) {
            value = (value & 1) ? (value >> 1) ^ Polynomial : value >> 1;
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

// The table step for each byte, crc = (crc >> 8) XOR
// CrcTable[(crc XOR byte) AND 0xFF], computed several bytes at a time with
// the same result.
void CrcAccumulate(uint32_t& crc, const uint8_t* bytes, uint32_t count) {
#ifdef SFX_CRC_FOLDING
    if (Folding != nullptr && count >= 64) {
        crc = Folding(crc, bytes, count);
        return;
    }
#endif
    crc = AccumulateSliced(crc, bytes, count);
}

void CrcAccumulate(const uint8_t* bytes, uint32_t count) {
    CrcAccumulate(state.runningCrc, bytes, count);
}

namespace {

// The product of two polynomials modulo the CRC's, reflected as the
// register holds them: bit 31 is the coefficient of x^0, bit 0 that of
// x^31.
uint32_t MultiplyModulo(uint32_t a, uint32_t b) {
    uint32_t product = 0;
    for (uint32_t bit = 1u << 31; bit != 0; bit >>= 1) {
        if (a & bit) {
            product ^= b;
        }
        b = (b & 1) ? (b >> 1) ^ Polynomial : b >> 1;  // b times x
    }
    return product;
}

}  // namespace

// A register of first then n zero bytes is first times x^(8n): n's bits
// pick the powers x^(8 * 2^k), each the square of the one before.
uint32_t CrcJoin(uint32_t first, uint32_t second, uint64_t secondBytes) {
    uint32_t power = 1u << 23;  // x^8
    for (uint64_t n = secondBytes; n != 0; n >>= 1) {
        if (n & 1) {
            first = MultiplyModulo(first, power);
        }
        power = MultiplyModulo(power, power);
    }
    return first ^ second;
}
