// An experiment: one large deflate stream decoded on several threads by
// finding block boundaries ahead and decoding from them speculatively.
//
// The compressed stream is cut into chunks by byte offset. A worker takes
// a chunk, searches forward bit by bit from its first byte for a plausible
// dynamic-block header (not final, type 2, at most 286 and 30 codes, a
// complete code-length code, complete literal/length and distance codes
// with an end-of-block code) and decodes from the first one whose whole
// block decodes, block after block, until a block ends at or past the next
// chunk's first byte. Bytes before the chunk are unknown, so the worker
// decodes into 16-bit symbols: a literal is itself, a byte copied from
// before the chunk is 256 plus its place in the unknown 32 KiB window.
//
// Then, in stream order, each chunk is checked to begin exactly where the
// one before it ended; a chunk that does not (a false boundary, or a true
// one the search passed over because its block is stored or fixed) is
// decoded again from where the one before ended. The last 32 KiB of every
// chunk are resolved in order, each from the window before it; then all
// chunks are resolved into the output at once, and the CRC-32 of the
// whole is taken per chunk and combined. (bench/README.md has the figures.)
//
//   speculative_inflate bench ZIP THREADS... [--rounds N] [--chunks N]
//       times the program's sequential decode of the archive's first entry
//       against the speculative decode (in 64 chunks unless told) at each
//       thread count, the runs interleaved, and checks every output
//       against the entry's CRC-32 and the sequential output;
//   speculative_inflate check CHUNK FILE...
//       decodes each raw deflate FILE sequentially and speculatively in
//       chunks of CHUNK compressed bytes, and reports every file where the
//       two differ (in result or in bytes);
//   speculative_inflate mutate SEED ROUNDS [FILE...]
//       the same comparison on streams made here (every kind of block)
//       and the files, whole and with random damage, in chunks of random
//       sizes.
#include <emmintrin.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "inflate/crc32.h"
#include "inflate/decoder.h"
#include "inflate/deflate_tables.h"
#include "inflate/huffman.h"
#include "inflate/inflate.h"
#include "inflate/memory_source.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr size_t WindowSize = 32768;
constexpr uint16_t MarkerBase = 256;
constexpr unsigned LiteralRootBits = 10;
constexpr unsigned DistanceRootBits = 8;

// The compressed stream, followed by 16 zero bytes so that a 64-bit load
// at any bit position before its end stays in bounds.
struct Stream {
    Bytes bytes;
    size_t bitCount = 0;

    explicit Stream(const uint8_t* data, size_t size) : bytes(data, data + size), bitCount(8 * size) {
        bytes.resize(size + 16, 0);
    }

    // At least 56 bits of input from bit position pos on, first bit lowest.
    uint64_t Load(size_t pos) const {
        uint64_t word;
        std::memcpy(&word, bytes.data() + (pos >> 3), sizeof word);
        return word >> (pos & 7);
    }
};

inline unsigned Low(uint64_t bits, unsigned n) { return static_cast<unsigned>(bits & ((uint64_t{1} << n) - 1)); }

// A chunk's output as it grows: symbols, and whether one is a marker.
struct Symbols {
    std::unique_ptr<uint16_t[]> data;
    size_t size = 0;
    size_t capacity = 0;

    void Reserve(size_t wanted) {
        if (wanted <= capacity) {
            return;
        }
        const size_t grown = std::max(wanted, capacity * 2);
        std::unique_ptr<uint16_t[]> bigger(new uint16_t[grown]);
        std::memcpy(bigger.get(), data.get(), size * sizeof(uint16_t));
        data = std::move(bigger);
        capacity = grown;
    }
};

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

// Reads a dynamic block's header from pos (past the three block bits) and
// builds its tables, refusing what the program's decoder refuses: too many
// codes, an incomplete or over-subscribed code, a repeat past the end or
// with nothing before it. With strict, also refuses what a plausible
// boundary never has (no end-of-block code), before any table is built.
bool ReadDynamicHeader(const Stream& s, size_t& pos, BlockCodes& codes, bool strict) {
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
    if (CodeSpace(lengthCodes, 19) != 32768) {
        return false;
    }
    InflateStop stop = InflateStop::None;
    HuffmanEntry* lengthTable = nullptr;
    uint16_t lengthBits = 7;
    if (BuildHuffmanTable(lengthCodes, 19, 19, nullptr, nullptr, lengthTable, lengthBits, stop) != BuildOk) {
        FreeHuffmanTable(lengthTable);
        return false;
    }
    const unsigned total = literalCount + distanceCount;
    unsigned i = 0;
    bool sound = true;
    while (i < total && sound) {
        bits = s.Load(pos);
        unsigned used = 0;
        if (pos > s.bitCount) {
            sound = false;
            break;
        }
        const HuffmanEntry& entry = Lookup(lengthTable, lengthBits, bits, used);
        pos += used;
        if (entry.op == OpInvalid) {
            sound = false;
            break;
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
            sound = false;
            break;
        }
        std::fill_n(lengths + i, repeat, repeated);
        i += repeat;
    }
    FreeHuffmanTable(lengthTable);
    if (!sound || pos > s.bitCount) {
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

// Decodes a Huffman block's codes from pos to its end of block into out.
// A copy from before the chunk's first symbol becomes markers. (Before the
// stream's first byte lies the program's fresh window, which is zeros:
// the first chunk's window is zeros too.)
bool DecodeCodes(const Stream& s, size_t& pos, const BlockCodes& codes, Symbols& out) {
    size_t n = out.size;
    uint16_t* symbols = out.data.get();
    for (;;) {
        if (n + 258 + 32 > out.capacity) {
            out.size = n;
            out.Reserve(n + 258 + 32 + 4096);  // Reserve doubles what it holds
            symbols = out.data.get();
        }
        if (pos > s.bitCount) {
            return false;
        }
        uint64_t bits = s.Load(pos);
        unsigned used = 0;
        const HuffmanEntry& entry = Lookup(codes.literal, codes.literalBits, bits, used);
        if (entry.op == OpLiteral) {
            symbols[n++] = entry.value;
            pos += used;
            continue;
        }
        if (entry.op == OpEndOfBlock) {
            pos += used;
            out.size = n;
            return pos <= s.bitCount;
        }
        if (entry.op == OpInvalid || codes.distance == nullptr) {
            return false;
        }
        const size_t length = entry.value + Low(bits, entry.op);
        bits >>= entry.op;
        used += entry.op;
        const HuffmanEntry& far = Lookup(codes.distance, codes.distanceBits, bits, used);
        if (far.op == OpInvalid) {
            return false;
        }
        const size_t distance = far.value + Low(bits, far.op);
        pos += used + far.op;
        if (distance <= n) {
            // Thirty-two or eight symbols at a time where the source lies
            // whole behind (the buffer has room past the match for the
            // last piece).
            const uint16_t* from = symbols + n - distance;
            if (distance >= 32) {
                for (size_t k = 0; k < length; k += 32) {
                    std::memcpy(symbols + n + k, from + k, 32 * sizeof(uint16_t));
                }
            } else if (distance >= 8) {
                for (size_t k = 0; k < length; k += 8) {
                    std::memcpy(symbols + n + k, from + k, 8 * sizeof(uint16_t));
                }
            } else {
                for (size_t k = 0; k < length; ++k) {
                    symbols[n + k] = from[k];
                }
            }
        } else {
            if (distance > WindowSize + n) {
                return false;
            }
            for (size_t k = 0; k < length; ++k) {
                const ptrdiff_t at = static_cast<ptrdiff_t>(n + k) - static_cast<ptrdiff_t>(distance);
                symbols[n + k] = at >= 0 ? symbols[at] : static_cast<uint16_t>(MarkerBase + WindowSize + at);
            }
        }
        n += length;
    }
}

// The fixed codes, built once per thread.
const BlockCodes& FixedCodes() {
    thread_local BlockCodes codes;
    thread_local bool built = false;
    if (!built) {
        uint16_t lengths[288];
        for (unsigned v = 0; v < 288; ++v) {
            lengths[v] = v < 144 ? 8 : v < 256 ? 9 : v < 280 ? 7 : 8;
        }
        InflateStop stop = InflateStop::None;
        BuildHuffmanTable(lengths, 288, 257, LengthBase, LengthExtraBits, codes.literal, codes.literalBits, stop);
        std::fill_n(lengths, 30, uint16_t{5});
        BuildHuffmanTable(lengths, 30, 0, DistanceBase, DistanceExtraBits, codes.distance, codes.distanceBits, stop);
        built = true;
    }
    return codes;
}

// Decodes one block from pos (at its three header bits) into out.
bool DecodeBlock(const Stream& s, size_t& pos, Symbols& out, bool& final) {
    const uint64_t head = s.Load(pos);
    final = head & 1;
    const unsigned type = Low(head >> 1, 2);
    pos += 3;
    if (type == 0) {
        pos = (pos + 7) & ~size_t{7};
        if (pos + 32 > s.bitCount) {
            return false;
        }
        const uint8_t* at = s.bytes.data() + pos / 8;
        const unsigned length = at[0] | at[1] << 8;
        if ((length ^ (at[2] | at[3] << 8)) != 0xFFFF || pos + 32 + 8 * length > s.bitCount) {
            return false;
        }
        out.Reserve(out.size + length);
        std::copy(at + 4, at + 4 + length, out.data.get() + out.size);
        out.size += length;
        pos += 32 + 8 * size_t{length};
        return true;
    }
    if (type == 1) {
        return DecodeCodes(s, pos, FixedCodes(), out);
    }
    if (type == 2) {
        BlockCodes codes;
        return ReadDynamicHeader(s, pos, codes, false) && DecodeCodes(s, pos, codes, out);
    }
    return false;
}

// One chunk's decode: where it began and ended (bit positions), whether
// its blocks decoded, whether the last was the final block.
struct Chunk {
    size_t firstByte = 0;  // where the search begins
    size_t startBit = 0;
    size_t endBit = 0;
    bool decoded = false;
    bool final = false;
    Symbols out;
};

// Decodes blocks from startBit until one ends at or past stopBit or the
// final block ends.
void DecodeFrom(const Stream& s, size_t startBit, size_t stopBit, Chunk& chunk) {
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

// Searches from the chunk's first byte for the first bit where a dynamic
// block that is not the final one begins and decodes whole, then decodes
// on from there. Without one before stopBit the chunk is left undecoded.
void SearchAndDecode(const Stream& s, size_t stopBit, Chunk& chunk) {
    for (size_t pos = 8 * chunk.firstByte; pos < stopBit && pos < s.bitCount; ++pos) {
        if ((s.Load(pos) & 7) != 4) {  // not final, type 2
            continue;
        }
        size_t at = pos + 3;
        BlockCodes codes;
        chunk.out.size = 0;
        if (ReadDynamicHeader(s, at, codes, true) && DecodeCodes(s, at, codes, chunk.out)) {
            chunk.startBit = pos;
            if (at >= stopBit) {
                chunk.decoded = true;
                chunk.endBit = at;
                return;
            }
            DecodeFrom(s, at, stopBit, chunk);
            chunk.startBit = pos;
            return;
        }
    }
    chunk.decoded = false;
}

// Resolves count symbols into bytes through a chunk's table: the 256 byte
// values, then the WindowSize bytes before the chunk, so that a symbol is
// its own index. Sixteen at a time where none of them is a marker (no high
// byte set); markers are frequent throughout a chunk of text (a string
// copied from before the chunk is copied on and on), so the other groups
// look each symbol up without a branch.
void Resolve(const uint16_t* symbols, size_t count, const uint8_t* table, uint8_t* into) {
    size_t i = 0;
    for (; i + 16 <= count; i += 16) {
        const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(symbols + i));
        const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(symbols + i + 8));
        const __m128i tops = _mm_srli_epi16(_mm_or_si128(low, high), 8);
        if (_mm_movemask_epi8(_mm_cmpeq_epi16(tops, _mm_setzero_si128())) == 0xFFFF) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(into + i), _mm_packus_epi16(low, high));
            continue;
        }
        for (size_t k = i; k < i + 16; ++k) {
            into[k] = table[symbols[k]];
        }
    }
    for (; i < count; ++i) {
        into[i] = table[symbols[i]];
    }
}

// Runs work(i) for i below count on threads workers, each taking the next.
template <class Work>
void Parallel(unsigned threads, size_t count, Work work) {
    std::atomic<size_t> next{0};
    auto worker = [&] {
        for (size_t i; (i = next.fetch_add(1)) < count;) {
            work(i);
        }
    };
    std::vector<std::thread> pool;
    for (unsigned t = 1; t < threads; ++t) {
        pool.emplace_back(worker);
    }
    worker();
    for (std::thread& t : pool) {
        t.join();
    }
}

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// A decode's result; its output lies in the area it was given.
struct Outcome {
    bool ok = false;
    size_t size = 0;
    uint32_t crc = 0;
    size_t redone = 0;  // chunks decoded again from the end of the one before
    size_t falseStarts = 0;  // of them, chunks that had decoded from a false boundary
    bool full = false;  // the sequential output passed its limit
    double phases[3] = {};  // seconds to the end of the speculative decodes, of the chain and windows, of all
};

// The chunks' symbol buffers, kept from one decode to the next, as the
// workers of an unzip would keep theirs.
struct ChunkList {
    std::vector<Chunk>& chunks;
    explicit ChunkList(size_t count) : chunks(Kept()) {
        chunks.resize(count);
        for (Chunk& chunk : chunks) {
            chunk.out.size = 0;
            chunk.decoded = chunk.final = false;
        }
    }
    static std::vector<Chunk>& Kept() {
        static std::vector<Chunk> kept;
        return kept;
    }
};

// The speculative decode of a whole stream in chunkCount chunks, into the
// area.
Outcome SpeculativeInflate(const Stream& s, unsigned threads, size_t chunkCount, Bytes& area) {
    const size_t size = s.bitCount / 8;
    chunkCount = std::max<size_t>(1, std::min(chunkCount, size));
    ChunkList list(chunkCount);
    std::vector<Chunk>& chunks = list.chunks;
    for (size_t i = 0; i < chunkCount; ++i) {
        chunks[i].firstByte = size * i / chunkCount;
    }
    auto stopOf = [&](size_t i) { return i + 1 < chunkCount ? 8 * chunks[i + 1].firstByte : s.bitCount; };
    const auto began = std::chrono::steady_clock::now();
    Parallel(threads, chunkCount, [&](size_t i) {
        if (i == 0) {
            DecodeFrom(s, 0, stopOf(0), chunks[0]);
        } else {
            SearchAndDecode(s, stopOf(i), chunks[i]);
        }
    });

    // The chain: each chunk must begin where the one before it ended.
    Outcome outcome;
    outcome.phases[0] = Seconds(began);
    size_t expected = 0;
    size_t used = 0;
    for (; used < chunkCount; ++used) {
        Chunk& chunk = chunks[used];
        if (used > 0 && expected >= stopOf(used)) {
            chunk.out.size = 0;  // the block before ran over the whole chunk: nothing begins in it
            continue;
        }
        if (!chunk.decoded || chunk.startBit != expected) {
            outcome.falseStarts += chunk.decoded;
            chunk.out.size = 0;
            DecodeFrom(s, expected, std::max(stopOf(used), expected + 1), chunk);
            ++outcome.redone;
            if (!chunk.decoded) {
                return outcome;
            }
        }
        expected = chunk.endBit;
        if (chunk.final) {
            ++used;
            break;
        }
    }
    if (!chunks[used - 1].final) {
        return outcome;  // the stream ends without its final block
    }

    // Each chunk's window, in order: the last bytes of the ones before.
    std::vector<size_t> offsets(used + 1, 0);
    // Each window is kept behind the 256 byte values, as Resolve takes it.
    Bytes identity(MarkerBase + WindowSize, 0);
    for (unsigned v = 0; v < MarkerBase; ++v) {
        identity[v] = static_cast<uint8_t>(v);
    }
    std::vector<Bytes> windows(used, identity);
    for (size_t i = 0; i < used; ++i) {
        offsets[i + 1] = offsets[i] + chunks[i].out.size;
        if (i + 1 == used) {
            break;
        }
        const size_t n = chunks[i].out.size;
        const size_t tail = std::min(n, WindowSize);
        Bytes& next = windows[i + 1];
        std::copy(windows[i].begin() + MarkerBase + tail, windows[i].end(), next.begin() + MarkerBase);
        Resolve(chunks[i].out.data.get() + n - tail, tail, windows[i].data(), next.data() + next.size() - tail);
    }

    // Every chunk resolved into the output at once, with its CRC-32.
    outcome.phases[1] = Seconds(began);
    if (offsets[used] > area.size()) {
        outcome.full = true;
        return outcome;
    }
    outcome.size = offsets[used];
    std::vector<uint32_t> crcs(used);
    Parallel(threads, used, [&](size_t i) {
        uint8_t* into = area.data() + offsets[i];
        const size_t n = chunks[i].out.size;
        // Resolved and summed 64 KiB at a time, while the piece is in the cache.
        uint32_t crc = 0xFFFFFFFF;
        for (size_t done = 0; done < n;) {
            const uint32_t piece = static_cast<uint32_t>(std::min<size_t>(n - done, 1u << 16));
            Resolve(chunks[i].out.data.get() + done, piece, windows[i].data(), into + done);
            CrcAccumulate(crc, into + done, piece);
            done += piece;
        }
        crcs[i] = ~crc;
    });
    uint32_t crc = 0;
    for (size_t i = 0; i < used; ++i) {
        crc = static_cast<uint32_t>(crc32_combine(crc, crcs[i], static_cast<z_off_t>(chunks[i].out.size)));
    }
    outcome.ok = true;
    outcome.crc = crc;
    outcome.phases[2] = Seconds(began);
    return outcome;
}

// Copies the sequential decoder's output into an area.
class AreaSink final : public InflateSink {
public:
    explicit AreaSink(Bytes& area) : area_(area) {}
    bool Write(const uint8_t* bytes, uint16_t count) override {
        if (size + count > area_.size()) {
            full = true;
            return false;
        }
        std::memcpy(area_.data() + size, bytes, count);
        size += count;
        return true;
    }

    size_t size = 0;
    bool full = false;

private:
    Bytes& area_;
};

// The program's own decode of the stream, one thread, into output.
// A fresh decoder each time (its window zeros), as an entry gets in the
// unzip's workers.
Outcome SequentialInflate(const uint8_t* data, size_t size, Bytes& area) {
    Decoder decoder;
    if (!AllocateDecoderBlocks(decoder)) {
        std::abort();
    }
    Outcome outcome;
    MemorySource source(data, size, StageChunk);
    AreaSink sink(area);
    decoder.source = &source;
    decoder.sink = &sink;
    StartFileStream(decoder);
    outcome.ok = InflateStream(decoder) == InflateOk;
    WriteLastStage(decoder);
    outcome.crc = ~decoder.runningCrc;
    outcome.full = sink.full;
    outcome.size = sink.size;
    FreeDecoderBlocks(decoder);
    return outcome;
}

Bytes ReadFile(const char* path) {
    std::ifstream file(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

uint32_t Little(const uint8_t* p, int n) {
    uint32_t v = 0;
    for (int i = n - 1; i >= 0; --i) {
        v = v << 8 | p[i];
    }
    return v;
}

int Bench(int argc, char** argv) {
    const Bytes zip = ReadFile(argv[2]);
    if (zip.size() < 30 || Little(zip.data(), 4) != 0x04034b50 || Little(zip.data() + 8, 2) != 8) {
        std::fprintf(stderr, "the archive's first entry is not deflated\n");
        return 2;
    }
    const uint32_t crc = Little(zip.data() + 14, 4);
    const size_t packed = Little(zip.data() + 18, 4);
    const size_t unpacked = Little(zip.data() + 22, 4);
    const uint8_t* data = zip.data() + 30 + Little(zip.data() + 26, 2) + Little(zip.data() + 28, 2);
    std::vector<unsigned> threadCounts;
    int rounds = 5;
    size_t chunkCount = 64;
    for (int i = 3; i < argc; ++i) {
        if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc) {
            rounds = std::atoi(argv[++i]);
        } else if (std::strcmp(argv[i], "--chunks") == 0 && i + 1 < argc) {
            chunkCount = std::strtoul(argv[++i], nullptr, 10);
        } else {
            threadCounts.push_back(static_cast<unsigned>(std::atoi(argv[i])));
        }
    }
    const Stream stream(data, packed);
    std::printf("entry: %zu bytes packed, %zu unpacked\n", packed, unpacked);
    // Both decoders write into one area, there before the runs (as the
    // pages of an output file would be), cleared between runs.
    Bytes area(unpacked);
    SequentialInflate(data, packed, area);
    const Bytes reference = area;
    SpeculativeInflate(stream, 8, chunkCount, area);  // a warm-up: the chunks' buffers allocated
    // Runs: 0 = sequential, else a thread count; shuffled every round.
    std::vector<unsigned> runs = threadCounts;
    runs.insert(runs.begin(), 0);
    std::vector<std::vector<double>> times(runs.size());
    std::mt19937 shuffle(25);
    bool exact = true;
    for (int round = 0; round < rounds; ++round) {
        std::vector<size_t> order(runs.size());
        for (size_t i = 0; i < order.size(); ++i) {
            order[i] = i;
        }
        std::shuffle(order.begin(), order.end(), shuffle);
        for (size_t k : order) {
            std::fill(area.begin(), area.end(), uint8_t{0});
            const auto start = std::chrono::steady_clock::now();
            Outcome outcome = runs[k] == 0 ? SequentialInflate(data, packed, area)
                                           : SpeculativeInflate(stream, runs[k], chunkCount, area);
            const double seconds = Seconds(start);
            times[k].push_back(seconds);
            const bool right = outcome.ok && outcome.crc == crc && outcome.size == unpacked && area == reference;
            exact &= right;
            std::printf("round %d %-10s %7.3f s (decode %.3f, chain %.3f, resolve %.3f) %7.0f MB/s%s%s\n", round,
                        runs[k] == 0 ? "sequential" : (std::to_string(runs[k]) + " threads").c_str(), seconds,
                        outcome.phases[0], outcome.phases[1] - outcome.phases[0],
                        outcome.phases[2] - outcome.phases[1], static_cast<double>(unpacked) / seconds / 1e6, right ? "" : " WRONG",
                        outcome.redone > 0 ? (" redone " + std::to_string(outcome.redone)).c_str() : "");
            std::fflush(stdout);
        }
    }
    std::printf("\n%-12s %10s %10s %12s\n", "decode", "median s", "best s", "vs sequential");
    std::vector<double> medians(runs.size());
    for (size_t k = 0; k < runs.size(); ++k) {
        std::vector<double> t = times[k];
        std::sort(t.begin(), t.end());
        medians[k] = t.size() % 2 ? t[t.size() / 2] : (t[t.size() / 2 - 1] + t[t.size() / 2]) / 2;
        std::printf("%-12s %10.3f %10.3f %11.2fx\n",
                    runs[k] == 0 ? "sequential" : (std::to_string(runs[k]) + " threads").c_str(), medians[k], t[0],
                    medians[0] / medians[k]);
    }
    std::printf("%s\n", exact ? "every output exact" : "SOME OUTPUT WRONG");
    return exact ? 0 : 1;
}

// Compares the two decodes of one input, in chunks of about chunkBytes:
// the same result, and when both succeed the same bytes. Counts into the
// tallies; false when they differ.
struct Tally {
    size_t inputs = 0, decode = 0, differ = 0, redone = 0, falseStarts = 0;
};

bool Compare(const Bytes& input, size_t chunkBytes, Tally& tally, const std::string& name) {
    static Bytes first(64 << 20), second(64 << 20);
    const Outcome sequential = SequentialInflate(input.data(), input.size(), first);
    if (sequential.full) {
        return true;  // past what the check holds
    }
    const Stream stream(input.data(), input.size());
    const Outcome speculative =
        SpeculativeInflate(stream, 2, std::max<size_t>(1, input.size() / std::max<size_t>(chunkBytes, 1)), second);
    ++tally.inputs;
    tally.redone += speculative.redone;
    tally.falseStarts += speculative.falseStarts;
    tally.decode += sequential.ok;
    if (sequential.ok == speculative.ok &&
        (!sequential.ok || (sequential.size == speculative.size && sequential.crc == speculative.crc &&
                            std::equal(first.begin(), first.begin() + static_cast<ptrdiff_t>(sequential.size),
                                       second.begin())))) {
        return true;
    }
    std::printf("differs: %s in chunks of %zu (sequential %s %zu bytes, speculative %s %zu bytes)\n", name.c_str(),
                chunkBytes, sequential.ok ? "ok" : "failed", sequential.size, speculative.ok ? "ok" : "failed",
                speculative.size);
    ++tally.differ;
    return false;
}

int Check(int argc, char** argv) {
    const size_t chunkBytes = std::strtoul(argv[2], nullptr, 10);
    Tally tally;
    for (int i = 3; i < argc; ++i) {
        Compare(ReadFile(argv[i]), chunkBytes, tally, argv[i]);
    }
    std::printf("%zu inputs, %zu decode, %zu differ; %zu chunks redone, %zu of them from a false boundary\n",
                tally.inputs, tally.decode, tally.differ, tally.redone, tally.falseStarts);
    return tally.differ == 0 ? 0 : 1;
}

// Streams with every kind of block: text deflated by zlib at several
// levels, with fixed codes only, stored, and one stream whose level
// changes every few KiB (stored, fixed and dynamic blocks mixed, with
// the empty stored blocks of flushes).
std::vector<Bytes> MadeStreams() {
    Bytes text;
    for (int i = 0; text.size() < (3 << 20); ++i) {
        const std::string line = "line " + std::to_string(i * 7919 % 10007) + " of the text, word " +
                                 std::to_string(i % 97) + (i % 13 == 0 ? " repeated repeated repeated\n" : "\n");
        text.insert(text.end(), line.begin(), line.end());
    }
    std::mt19937 noise(7);
    for (size_t i = 0; i < text.size(); i += 1 + noise() % 4096) {
        text[i] = static_cast<uint8_t>(noise());
    }
    std::vector<Bytes> streams;
    auto deflate = [&](int level, int strategy, bool changing) {
        z_stream z{};
        deflateInit2(&z, level, Z_DEFLATED, -15, 8, strategy);
        Bytes out(deflateBound(&z, text.size()) + (1 << 20));
        z.next_out = out.data();
        z.avail_out = static_cast<uInt>(out.size());
        size_t at = 0;
        int turn = 0;
        while (at < text.size()) {
            const size_t piece = changing ? std::min<size_t>(text.size() - at, 3000 + noise() % 20000) : text.size();
            if (changing) {
                const int levels[] = {0, 1, 6, 9};
                deflateParams(&z, levels[turn % 4], turn % 5 == 3 ? Z_FIXED : Z_DEFAULT_STRATEGY);
                ++turn;
            }
            z.next_in = text.data() + at;
            z.avail_in = static_cast<uInt>(piece);
            at += piece;
            ::deflate(&z, at == text.size() ? Z_FINISH : (turn % 3 == 0 ? Z_FULL_FLUSH : Z_NO_FLUSH));
        }
        out.resize(z.total_out);
        deflateEnd(&z);
        streams.push_back(out);
    };
    deflate(1, Z_DEFAULT_STRATEGY, false);
    deflate(6, Z_DEFAULT_STRATEGY, false);
    deflate(9, Z_DEFAULT_STRATEGY, false);
    deflate(6, Z_FIXED, false);
    deflate(0, Z_DEFAULT_STRATEGY, false);
    deflate(6, Z_DEFAULT_STRATEGY, true);
    return streams;
}

// Random damage: each round takes an input (a file, or a made stream),
// flips 0 to 3 of its bits (or cuts it short), and compares the two
// decodes in chunks of a random size.
int Mutate(int argc, char** argv) {
    std::mt19937 random(static_cast<unsigned>(std::strtoul(argv[2], nullptr, 10)));
    const long rounds = std::strtol(argv[3], nullptr, 10);
    std::vector<Bytes> inputs = MadeStreams();
    const size_t made = inputs.size();
    for (int i = 4; i < argc; ++i) {
        inputs.push_back(ReadFile(argv[i]));
    }
    Tally tally;
    for (size_t i = 0; i < made; ++i) {  // each made stream whole first, in chunks of 20 KiB
        Compare(inputs[i], 20000, tally, "made stream " + std::to_string(i));
    }
    for (long round = 0; round < rounds; ++round) {
        const size_t which = random() % inputs.size();
        Bytes input = inputs[which];
        if (input.empty()) {
            continue;
        }
        const unsigned flips = random() % 4;
        for (unsigned f = 0; f < flips; ++f) {
            input[random() % input.size()] ^= static_cast<uint8_t>(1u << (random() % 8));
        }
        if (random() % 8 == 0) {
            input.resize(random() % input.size());
        }
        const size_t chunkBytes = 16 + random() % (which < made ? 65536 : 512);
        Compare(input, chunkBytes, tally, "round " + std::to_string(round) + " of input " + std::to_string(which));
    }
    std::printf("%zu inputs, %zu decode, %zu differ; %zu chunks redone, %zu of them from a false boundary\n",
                tally.inputs, tally.decode, tally.differ, tally.redone, tally.falseStarts);
    return tally.differ == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    BuildCrcTable();
    if (argc >= 4 && std::strcmp(argv[1], "bench") == 0) {
        return Bench(argc, argv);
    }
    if (argc >= 4 && std::strcmp(argv[1], "check") == 0) {
        return Check(argc, argv);
    }
    if (argc >= 4 && std::strcmp(argv[1], "mutate") == 0) {
        return Mutate(argc, argv);
    }
    std::fprintf(stderr, "usage: speculative_inflate bench ZIP THREADS... [--rounds N] [--chunks N]\n"
                         "       speculative_inflate check CHUNK_BYTES FILE...\n"
                         "       speculative_inflate mutate SEED ROUNDS [FILE...]\n");
    return 2;
}
