#include "parallel/chunked_inflate.h"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "inflate/deflate_tables.h"
#include "inflate/huffman.h"

namespace {

constexpr unsigned LiteralRootBits = 10;
constexpr unsigned DistanceRootBits = 8;
// Symbols a copy may store past its end (whole pieces of 32), and the room
// kept for one more code's output.
constexpr size_t CopyOverrun = 32;
constexpr size_t CodeRoom = 258 + CopyOverrun;

inline unsigned Low(uint64_t bits, unsigned n) { return static_cast<unsigned>(bits & ((uint64_t{1} << n) - 1)); }

// The two tables of a Huffman block, released with it.
struct BlockCodes {
    HuffmanEntry* literal = nullptr;
    HuffmanEntry* distance = nullptr;
    uint16_t literalBits = LiteralRootBits;
    uint16_t distanceBits = DistanceRootBits;

    BlockCodes() = default;
    BlockCodes(const BlockCodes&) = delete;
    ~BlockCodes() {
        FreeHuffmanTable(literal);
        FreeHuffmanTable(distance);
    }
};

// The entry of a code at the front of bits, through the links of its
// table; used counts the bits it takes.
inline const HuffmanEntry& Lookup(const HuffmanEntry* table, unsigned rootBits, uint64_t& bits, unsigned& used) {
    const HuffmanEntry* entry = &table[Low(bits, rootBits)];
    while (entry->op > OpLiteral && entry->op != OpInvalid) {
        bits >>= entry->bitLength;
        used += entry->bitLength;
        entry = &entry->table[Low(bits, entry->op - 16u)];
    }
    bits >>= entry->bitLength;
    used += entry->bitLength;
    return *entry;
}

// Kraft sum of n code lengths in units of 2^-15: 32768 for a complete code.
unsigned CodeSpace(const uint16_t* lengths, unsigned n) {
    unsigned space = 0;
    for (unsigned i = 0; i < n; ++i) {
        if (lengths[i] != 0) {
            space += 32768u >> lengths[i];
        }
    }
    return space;
}

// Frees a table however the header's reading ends.
struct TableHolder {
    HuffmanEntry* table = nullptr;
    ~TableHolder() { FreeHuffmanTable(table); }
};

// Reads a dynamic block's header from pos (past the three block bits) and
// builds its tables, refusing what the program's decoder refuses: too many
// codes, an incomplete or over-subscribed code, a repeat past the end. With
// strict, also refuses what a plausible boundary never has (no end-of-block
// code, an incomplete code), before any table is built.
bool ReadDynamicHeader(const StreamView& s, size_t& pos, BlockCodes& codes, bool strict) {
    uint64_t bits = s.Load(pos);
    const unsigned literalCount = 257 + Low(bits, 5);
    const unsigned distanceCount = 1 + Low(bits >> 5, 5);
    const unsigned lengthCount = 4 + Low(bits >> 10, 4);
    if (literalCount > 286 || distanceCount > 30) {
        return false;
    }
    pos += 14;
    bits = s.Load(pos);
    uint16_t lengths[286 + 30];
    uint16_t lengthCodes[19] = {};
    for (unsigned j = 0; j < lengthCount; ++j) {
        lengthCodes[CodeLengthOrder[j]] = static_cast<uint16_t>(Low(bits >> (3 * j), 3));
    }
    pos += 3 * lengthCount;
    if (CodeSpace(lengthCodes, 19) != 32768 || pos > s.bitEnd) {
        return false;
    }
    InflateStop stop = InflateStop::None;
    TableHolder lengthTable;
    uint16_t lengthBits = 7;
    if (BuildHuffmanTable(lengthCodes, 19, 19, nullptr, nullptr, lengthTable.table, lengthBits, stop) != BuildOk) {
        return false;
    }
    const unsigned total = literalCount + distanceCount;
    unsigned i = 0;
    while (i < total) {
        if (pos > s.bitEnd) {
            return false;
        }
        bits = s.Load(pos);
        unsigned used = 0;
        const HuffmanEntry& entry = Lookup(lengthTable.table, lengthBits, bits, used);
        pos += used;
        if (entry.op == OpInvalid) {
            return false;
        }
        const unsigned symbol = entry.value;
        if (symbol < 16) {
            lengths[i++] = static_cast<uint16_t>(symbol);
            continue;
        }
        unsigned repeat;
        uint16_t repeated = 0;
        if (symbol == 16) {  // the program's decoder repeats 0 at the start, as after 17 and 18
            repeat = 3 + Low(bits, 2);
            pos += 2;
            repeated = i == 0 ? 0 : lengths[i - 1];
        } else if (symbol == 17) {
            repeat = 3 + Low(bits, 3);
            pos += 3;
        } else {
            repeat = 11 + Low(bits, 7);
            pos += 7;
        }
        if (i + repeat > total) {
            return false;
        }
        std::fill_n(lengths + i, repeat, repeated);
        i += repeat;
    }
    if (pos > s.bitEnd) {
        return false;
    }
    const unsigned distanceSpace = CodeSpace(lengths + literalCount, distanceCount);
    if (strict && (lengths[256] == 0 || CodeSpace(lengths, literalCount) != 32768 ||
                   (distanceSpace != 32768 && distanceSpace != 0))) {
        return false;
    }
    if (BuildHuffmanTable(lengths, static_cast<uint16_t>(literalCount), 257, LengthBase, LengthExtraBits,
                          codes.literal, codes.literalBits, stop) != BuildOk ||
        codes.literal == nullptr) {
        return false;
    }
    return BuildHuffmanTable(lengths + literalCount, static_cast<uint16_t>(distanceCount), 0, DistanceBase,
                             DistanceExtraBits, codes.distance, codes.distanceBits, stop) == BuildOk;
}

#if defined(__GNUC__)
#define SFX_INLINE inline __attribute__((always_inline))
#define SFX_INLINE_LAMBDA __attribute__((always_inline))
#else
#define SFX_INLINE inline
#define SFX_INLINE_LAMBDA
#endif

// Copies a match whose source lies whole behind, thirty-two or eight
// symbols at a time (the buffer has room past the match for the last
// piece); where the source overlaps the copy closely, eight symbols are
// loaded and stored at a time, of which the first distance are final.
SFX_INLINE void CopyBehind(uint16_t* to, const uint16_t* from, size_t distance, size_t length) {
    if (distance >= 32) {
        for (size_t k = 0; k < length; k += 32) {
            std::memcpy(to + k, from + k, 32 * sizeof(uint16_t));
        }
    } else if (distance >= 8) {
        for (size_t k = 0; k < length; k += 8) {
            std::memcpy(to + k, from + k, 8 * sizeof(uint16_t));
        }
    } else {
        for (size_t k = 0; k < length; k += distance) {
            uint16_t piece[8];
            std::memcpy(piece, from + k, sizeof piece);
            std::memcpy(to + k, piece, sizeof piece);
        }
    }
}

// What a fast stretch of codes ends in.
enum class Stretch { Ended, Failed, GoesOn };

// Copies a match that reaches before the chunk's first symbol: those
// symbols become markers.
inline void CopyBeforeChunk(uint16_t* symbols, size_t n, size_t distance, size_t length) {
    for (size_t k = 0; k < length; ++k) {
        const ptrdiff_t at = static_cast<ptrdiff_t>(n + k) - static_cast<ptrdiff_t>(distance);
        symbols[n + k] = at >= 0 ? symbols[at] : static_cast<uint16_t>(MarkerBase + WindowSize + at);
    }
}

inline uint64_t Mask(unsigned n) { return (uint64_t{1} << n) - 1; }

// Decodes codes from pos with the bits in a register, as long as every
// bit a load takes is a real one and the output has room for a match: the
// bulk of a block. One refill gives at least 56 bits: three literals, or
// a length and a distance with their extra bits.
Stretch DecodeStretch(const StreamView& s, size_t& pos, const BlockCodes& codes, Symbols& out) {
    // Loads from lastLoad on would take bits past the real ones.
    if (pos / 8 + 2 * sizeof(uint64_t) > s.bitEnd / 8 || out.size + CodeRoom > out.capacity) {
        return Stretch::GoesOn;
    }
    const uint8_t* const base = s.bytes - s.firstByte;  // stream byte 0
    const uint8_t* const lastLoad = base + s.bitEnd / 8 - sizeof(uint64_t);
    const uint8_t* in = base + pos / 8;
    // available counts the bits from pos on, in from the byte after them
    // (the bits above available are the stream's next ones, or zeros: a
    // refill ORs the same bits in again).
    uint64_t bits;
    std::memcpy(&bits, in, sizeof bits);
    bits >>= pos & 7;
    unsigned available = 56 - static_cast<unsigned>(pos & 7);
    in += 7;
    uint16_t* const symbols = out.data.get();
    size_t n = out.size;
    const size_t lastRoom = out.capacity - CodeRoom;
    const HuffmanEntry* const literal = codes.literal;
    const HuffmanEntry* const distanceTable = codes.distance;
    const uint64_t literalMask = Mask(codes.literalBits);
    const uint64_t distanceMask = Mask(codes.distanceBits);
    Stretch outcome = Stretch::GoesOn;
    auto lookup = [&](const HuffmanEntry* table, uint64_t mask) SFX_INLINE_LAMBDA {
        const HuffmanEntry* entry = &table[bits & mask];
        while (entry->op > OpLiteral && entry->op != OpInvalid) {
            bits >>= entry->bitLength;
            available -= entry->bitLength;
            entry = &entry->table[bits & Mask(entry->op - 16u)];
        }
        bits >>= entry->bitLength;
        available -= entry->bitLength;
        return entry;
    };
    while (in <= lastLoad && n <= lastRoom) {
        uint64_t more;
        std::memcpy(&more, in, sizeof more);
        bits |= more << available;
        in += (63 - available) >> 3;
        available |= 56;
        const HuffmanEntry* entry = lookup(literal, literalMask);
        if (entry->op == OpLiteral) {
            // More literals from the same bits, while their codes lie in
            // the root table whole: a length code is left for the next
            // round, after a refill.
            symbols[n++] = entry->value;
            for (int extra = 0; extra < 2 && available >= 15; ++extra) {
                const HuffmanEntry& next = literal[bits & literalMask];
                if (next.op != OpLiteral) {
                    break;
                }
                bits >>= next.bitLength;
                available -= next.bitLength;
                symbols[n++] = next.value;
            }
            continue;
        }
        if (entry->op == OpEndOfBlock) {
            outcome = Stretch::Ended;
            break;
        }
        if (entry->op == OpInvalid || distanceTable == nullptr) {
            outcome = Stretch::Failed;
            break;
        }
        const auto length = static_cast<size_t>(entry->value + (bits & Mask(entry->op)));
        bits >>= entry->op;
        available -= entry->op;
        const HuffmanEntry* far = lookup(distanceTable, distanceMask);
        if (far->op == OpInvalid) {
            outcome = Stretch::Failed;
            break;
        }
        const auto distance = static_cast<size_t>(far->value + (bits & Mask(far->op)));
        bits >>= far->op;
        available -= far->op;
        if (distance <= n) {
            CopyBehind(symbols + n, symbols + n - distance, distance, length);
        } else {
            CopyBeforeChunk(symbols, n, distance, length);
        }
        n += length;
    }
    pos = 8 * static_cast<size_t>(in - base) - available;
    out.size = n;
    return outcome;
}

// Decodes a Huffman block's codes from pos to its end of block into out:
// fast stretches where they can run, code by code near the end of the
// input or of the room.
bool DecodeCodes(const StreamView& s, size_t& pos, const BlockCodes& codes, Symbols& out) {
    const HuffmanEntry* const literal = codes.literal;
    const HuffmanEntry* const distanceTable = codes.distance;
    const unsigned literalBits = codes.literalBits;
    const unsigned distanceBits = codes.distanceBits;
    const size_t bitEnd = s.bitEnd;
    for (;;) {
        if (out.size + CodeRoom > out.capacity && !out.Reserve(out.size + CodeRoom + 4096)) {
            return false;  // Reserve doubles what it holds
        }
        const Stretch stretch = DecodeStretch(s, pos, codes, out);
        if (stretch == Stretch::Ended) {
            return true;
        }
        if (stretch == Stretch::Failed) {
            return false;
        }
        if (out.size + CodeRoom > out.capacity && !out.Reserve(out.size + CodeRoom + 4096)) {
            return false;
        }
        if (pos > bitEnd) {
            return false;
        }
        uint16_t* const symbols = out.data.get();
        const size_t n = out.size;
        uint64_t bits = s.Load(pos);
        unsigned used = 0;
        const HuffmanEntry& entry = Lookup(literal, literalBits, bits, used);
        if (entry.op == OpLiteral) {
            symbols[out.size++] = entry.value;
            pos += used;
            continue;
        }
        if (entry.op == OpEndOfBlock) {
            pos += used;
            return pos <= bitEnd;
        }
        if (entry.op == OpInvalid || distanceTable == nullptr) {
            return false;
        }
        const size_t length = entry.value + Low(bits, entry.op);
        bits >>= entry.op;
        used += entry.op;
        const HuffmanEntry& far = Lookup(distanceTable, distanceBits, bits, used);
        if (far.op == OpInvalid) {
            return false;
        }
        const size_t distance = far.value + Low(bits, far.op);
        pos += used + far.op;
        if (distance <= n) {
            CopyBehind(symbols + n, symbols + n - distance, distance, length);
        } else {
            CopyBeforeChunk(symbols, n, distance, length);
        }
        out.size = n + length;
    }
}

// Builds the tables of the fixed codes. (Built for each fixed block: a
// table kept by the thread would be released at its end after the
// thread's kept blocks of the local heap, which takes it back.)
void BuildFixedCodes(BlockCodes& codes) {
    uint16_t lengths[288];
    for (unsigned v = 0; v < 288; ++v) {
        lengths[v] = v < 144 ? 8 : v < 256 ? 9 : v < 280 ? 7 : 8;
    }
    InflateStop stop = InflateStop::None;
    BuildHuffmanTable(lengths, 288, 257, LengthBase, LengthExtraBits, codes.literal, codes.literalBits, stop);
    std::fill_n(lengths, 30, uint16_t{5});
    BuildHuffmanTable(lengths, 30, 0, DistanceBase, DistanceExtraBits, codes.distance, codes.distanceBits, stop);
}

// Decodes one block from pos (at its three header bits) into out.
bool DecodeBlock(const StreamView& s, size_t& pos, Symbols& out, bool& final) {
    const uint64_t head = s.Load(pos);
    final = head & 1;
    const unsigned type = Low(head >> 1, 2);
    pos += 3;
    if (type == 0) {
        pos = (pos + 7) & ~size_t{7};
        if (pos + 32 > s.bitEnd) {
            return false;
        }
        const uint8_t* at = s.bytes + (pos / 8 - s.firstByte);
        const unsigned length = at[0] | at[1] << 8;
        if ((length ^ (at[2] | at[3] << 8)) != 0xFFFF || pos + 32 + 8 * length > s.bitEnd ||
            !out.Reserve(out.size + length + CopyOverrun)) {
            return false;
        }
        std::copy(at + 4, at + 4 + length, out.data.get() + out.size);
        out.size += length;
        pos += 32 + 8 * size_t{length};
        return true;
    }
    if (type == 1) {
        BlockCodes codes;
        BuildFixedCodes(codes);
        return DecodeCodes(s, pos, codes, out);
    }
    if (type == 2) {
        BlockCodes codes;
        return ReadDynamicHeader(s, pos, codes, false) && DecodeCodes(s, pos, codes, out);
    }
    return false;
}

}  // namespace

bool Symbols::Reserve(size_t wanted) {
    if (wanted <= capacity) {
        return true;
    }
    // Room for the last code's output past the limit.
    constexpr size_t Slack = CodeRoom + 4096;
    const size_t most = limit > SIZE_MAX / 4 ? SIZE_MAX / 4 : limit + Slack;
    if (wanted > most) {
        return false;
    }
    const size_t grown = std::min(std::max(wanted, capacity * 2), most);
    std::unique_ptr<uint16_t[]> bigger(new uint16_t[grown]);
    if (size > 0) {
        std::memcpy(bigger.get(), data.get(), size * sizeof(uint16_t));
    }
    data = std::move(bigger);
    capacity = grown;
    return true;
}

void DecodeChunkFrom(const StreamView& s, size_t startBit, size_t stopBit, ChunkDecode& chunk) {
    chunk.startBit = startBit;
    size_t pos = startBit;
    bool final = false;
    bool sound = true;
    do {
        sound = DecodeBlock(s, pos, chunk.out, final);
    } while (sound && !final && pos < stopBit);
    chunk.decoded = sound;
    chunk.final = final;
    chunk.endBit = pos;
}

namespace {

// A stored block's three bits end at most this many bits before its LEN's
// byte, after the padding to it: it may begin at 8b - StoredReach to 8b - 3
// for its LEN at byte b.
constexpr size_t StoredReach = 10;

// Whether a stored block of at least MinStoredLength bytes may have its LEN
// at byte b.
bool StoredLengthAt(const StreamView& s, size_t b) {
    if (8 * b + 32 > s.bitEnd) {
        return false;
    }
    const uint8_t* at = s.bytes + (b - s.firstByte);
    const unsigned length = at[0] | at[1] << 8;
    return (length ^ (at[2] | at[3] << 8)) == 0xFFFF && length >= MinStoredLength;
}

// Decodes from the first place before byte b where a stored block whose
// LEN lies there may begin (its bits 000); false when none decodes whole.
bool DecodeStoredFrom(const StreamView& s, size_t from, size_t b, size_t stopBit, ChunkDecode& chunk) {
    for (size_t p = from; p + 3 <= 8 * b; ++p) {
        if ((s.Load(p) & 7) == 0) {
            chunk.out.size = 0;
            DecodeChunkFrom(s, p, stopBit, chunk);
            chunk.storedAt = b;
            return chunk.decoded;
        }
    }
    return false;
}

}  // namespace

bool BeginsAt(const StreamView& s, const ChunkDecode& chunk, size_t bit) {
    if (chunk.startBit == bit) {
        return true;
    }
    const size_t b = chunk.storedAt;
    return b != 0 && bit >= 8 * s.firstByte && bit + StoredReach >= 8 * b && bit + 3 <= 8 * b &&
           (s.Load(bit) & 7) == 0;
}

void SearchAndDecode(const StreamView& s, size_t stopBit, ChunkDecode& chunk, const std::atomic<bool>* abandoned) {
    const size_t searchEnd = std::min({stopBit, s.bitEnd, 8 * (chunk.firstByte + SearchBytes)});
    for (size_t pos = 8 * chunk.firstByte; pos < searchEnd; ++pos) {
        if (pos % 4096 == 0 && abandoned != nullptr && abandoned->load(std::memory_order_relaxed)) {
            break;
        }
        // The earliest place of a stored block whose LEN lies at b.
        if ((pos + StoredReach) % 8 == 0 && StoredLengthAt(s, (pos + StoredReach) / 8) &&
            DecodeStoredFrom(s, pos, (pos + StoredReach) / 8, stopBit, chunk)) {
            return;
        }
        chunk.storedAt = 0;
        if ((s.Load(pos) & 7) != 4) {  // not final, type 2
            continue;
        }
        size_t at = pos + 3;
        BlockCodes codes;
        chunk.out.size = 0;
        if (ReadDynamicHeader(s, at, codes, true) && DecodeCodes(s, at, codes, chunk.out)) {
            if (at >= stopBit) {
                chunk.startBit = pos;
                chunk.decoded = true;
                chunk.final = false;
                chunk.endBit = at;
                return;
            }
            DecodeChunkFrom(s, at, stopBit, chunk);
            chunk.startBit = pos;
            return;
        }
    }
    chunk.out.size = 0;
    chunk.decoded = false;
}

ResolveTable::ResolveTable(const uint8_t* window) {
    for (unsigned v = 0; v < MarkerBase; ++v) {
        bytes[v] = static_cast<uint8_t>(v);
    }
    std::memcpy(bytes + MarkerBase, window, WindowSize);
}

// Sixteen at a time where none of them is a marker (no high byte set);
// markers are frequent throughout a chunk of text (a string copied from
// before the chunk is copied on and on), so the other groups look each
// symbol up without a branch.
void ResolveSymbols(const uint16_t* symbols, size_t count, const ResolveTable& resolve, uint8_t* into) {
    const uint8_t* table = resolve.bytes;
    size_t i = 0;
#if defined(__SSE2__)
    for (; i + 16 <= count; i += 16) {
        const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(symbols + i));
        const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(symbols + i + 8));
        const __m128i tops = _mm_srli_epi16(_mm_or_si128(low, high), 8);
        if (_mm_movemask_epi8(_mm_cmpeq_epi16(tops, _mm_setzero_si128())) == 0xFFFF) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(into + i), _mm_packus_epi16(low, high));
            continue;
        }
        uint8_t piece[16];
        for (size_t k = 0; k < 16; ++k) {
            piece[k] = table[symbols[i + k]];
        }
        std::memcpy(into + i, piece, sizeof piece);
    }
#endif
    for (; i < count; ++i) {
        into[i] = table[symbols[i]];
    }
}

void NextWindow(const ResolveTable& before, const Symbols& symbols, ResolveTable& after) {
    const size_t n = symbols.size;
    const size_t tail = std::min<size_t>(n, WindowSize);
    std::memmove(after.bytes + MarkerBase, before.bytes + MarkerBase + tail, WindowSize - tail);
    uint8_t* into = after.bytes + MarkerBase + WindowSize - tail;
    ResolveSymbols(symbols.data.get() + n - tail, tail, before, into);
}
