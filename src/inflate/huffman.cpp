#include "inflate/huffman.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "inflate/inflate_stop.h"
#include "platform/win16.h"

namespace {

constexpr int MaxCodeLength = 16;
constexpr int MaxCodes = 288;

// The widest block one local allocation can hold with entries of 16 bytes
// (a 64-bit build's; a 32-bit build's are 8 and keep the same bound, so that
// every build refuses the same sets). Only an incomplete set asks for more:
// a block is never wider than the root, a root wider than the 9 bits any
// caller asks for has a shortest code longer than 9 bits, and no set of at
// most 288 such codes is complete.
constexpr int MaxTableBits = 11;
static_assert(((1u << (MaxTableBits + 1)) + 1) * 16 > 0xFFFF);
static_assert(((1u << MaxTableBits) + 1) * sizeof(HuffmanEntry) <= 0xFFFF);

// Allocates one block of 2^bits + 1 entries, chains it behind the block
// that linkPlace belongs to and returns its table. The block is not
// zero-filled: its link slot is cleared here, and the build writes every
// entry of the table (the code it lays out is complete, dummy codes
// included). On failure the blocks of this build (rooted at root) are
// released first, then TableAllocationFailed is thrown.
HuffmanEntry* AllocateTable(int bits, HuffmanEntry*& root, HuffmanEntry**& linkPlace, int level) {
    auto* block = static_cast<HuffmanEntry*>(
        LocalAlloc(LMEM_FIXED, static_cast<UINT>(((1u << bits) + 1) * sizeof(HuffmanEntry))));
    if (block == nullptr) {
        if (level > 0) {
            FreeHuffmanTable(root);
            root = nullptr;
        }
        throw TableAllocationFailed{};
    }
    block[0] = HuffmanEntry{};
    *linkPlace = block + 1;
    linkPlace = &block[0].table;
    return block + 1;
}

// Calls visit(v) for the values v below codeCount whose lengths may not be
// 0, in increasing order: short blocks code few of their values, and runs
// of four lengths of 0 are passed over at once.
template <class Visit>
void ForValuesWithCodes(const uint16_t* lengths, int codeCount, Visit visit) {
    int v = 0;
    for (; v + 4 <= codeCount; v += 4) {
        uint64_t four;
        std::memcpy(&four, lengths + v, sizeof four);
        if (four != 0) {
            visit(v);
            visit(v + 1);
            visit(v + 2);
            visit(v + 3);
        }
    }
    for (; v < codeCount; ++v) {
        visit(v);
    }
}

}  // namespace

// The canonical code of RFC 1951 is laid out level by level: a root of L
// index bits, and below it, for each group of longer codes sharing their
// first L (then 2L, ...) bits, a subtable just wide enough for them. Free
// code patterns are laid out as dummy codes of the longest length, so the
// set being laid out is always complete; they become invalid entries.
BuildResult BuildHuffmanTable(const uint16_t* lengths, uint16_t codeCount, uint16_t simpleCount,
                           const uint16_t* baseList, const uint16_t* extraList,
                           HuffmanEntry*& table, uint16_t& lookupBits, InflateStop& stop,
                           CodeListener* listener) {
    // The count of length 0 is what the others leave.
    int counts[MaxCodeLength + 1] = {};
    ForValuesWithCodes(lengths, codeCount, [&](int v) { ++counts[lengths[v]]; });
    counts[0] = codeCount;
    for (int n = 1; n <= MaxCodeLength; ++n) {
        counts[0] -= counts[n];
    }
    if (counts[0] == codeCount) {
        table = nullptr;
        lookupBits = 0;
        if (listener != nullptr) {
            listener->Begin(0);
            listener->End();
        }
        return BuildOk;
    }
    int minLen = 1;
    while (counts[minLen] == 0) {
        ++minLen;
    }
    int maxLen = MaxCodeLength;
    while (counts[maxLen] == 0) {
        --maxLen;
    }
    int L = lookupBits;
    if (L < minLen) {
        L = minLen;
    }
    if (L > maxLen) {
        L = maxLen;
    }
    lookupBits = static_cast<uint16_t>(L);

    // The code space: every length takes its patterns from what the shorter
    // lengths left; what is left at maxLen are the free patterns.
    int spare = 1 << minLen;
    for (int n = minLen; n < maxLen; ++n) {
        spare -= counts[n];
        if (REFUSE_INPUT(stop, spare < 0, InflateStop::CodesOversubscribed)) {
            return BuildOversubscribed;
        }
        spare <<= 1;
    }
    spare -= counts[maxLen];
    if (REFUSE_INPUT(stop, spare < 0, InflateStop::CodesOversubscribed)) {
        return BuildOversubscribed;
    }
    counts[maxLen] += spare;

    // The values in canonical order: by length, then by value. A value
    // without a code that ForValuesWithCodes visits is placed too, after
    // the listed ones, where nothing reads it: the placement needs no test.
    const int listed = codeCount - counts[0];
    int offsets[MaxCodeLength + 1];
    offsets[0] = listed;
    offsets[1] = 0;
    for (int n = 1; n < maxLen; ++n) {
        offsets[n + 1] = offsets[n] + counts[n];
    }
    uint16_t ordered[MaxCodes];
    ForValuesWithCodes(lengths, codeCount,
                       [&](int v) { ordered[offsets[lengths[v]]++] = static_cast<uint16_t>(v); });

    if (listener != nullptr) {
        listener->Begin(static_cast<unsigned>(maxLen));
    }
    HuffmanEntry* levelTable[MaxCodeLength];
    int levelSize[MaxCodeLength];
    unsigned savedCode[MaxCodeLength];
    HuffmanEntry** linkPlace = &table;
    unsigned code = 0;  // bit-reversed: the code's first bit is bit 0
    int level = -1;
    int consumed = -L;  // code bits decoded by the levels above the current one
    int next = 0;
    savedCode[0] = 0;

    for (int n = minLen; n <= maxLen; ++n) {
        for (int left = counts[n] - 1; left >= 0; --left) {
            // Open tables down to the level that holds codes of length n.
            while (n > consumed + L) {
                ++level;
                consumed += L;
                const int limit = maxLen - consumed < L ? maxLen - consumed : L;
                int bits = n - consumed;
                if ((1 << bits) > left + 1 && bits < limit) {
                    // The smallest width whose patterns the codes of this
                    // subtree fill.
                    int patterns = (1 << bits) - (left + 1);
                    while (++bits < limit) {
                        patterns <<= 1;
                        if (patterns <= counts[consumed + bits]) {
                            break;
                        }
                        patterns -= counts[consumed + bits];
                    }
                }
                if (REFUSE_INPUT(stop, bits > MaxTableBits, InflateStop::CodeTableTooWide)) {
                    // Incomplete: reported without a table.
                    if (level > 0) {
                        FreeHuffmanTable(table);
                    }
                    table = nullptr;
                    return BuildIncomplete;
                }
                levelTable[level] = AllocateTable(bits, table, linkPlace, level);
                levelSize[level] = 1 << bits;
                if (level > 0) {
                    savedCode[level] = code;
                    HuffmanEntry& link = levelTable[level - 1][code >> (consumed - L)];
                    link.op = static_cast<uint8_t>(16 + bits);
                    link.bitLength = static_cast<uint8_t>(L);
                    link.value = 0;
                    link.table = levelTable[level];
                }
            }

            HuffmanEntry entry{};
            entry.bitLength = static_cast<uint8_t>(n - consumed);
            if (next >= listed) {
                entry.op = OpInvalid;
            } else {
                const uint16_t v = ordered[next++];
                if (v < simpleCount) {
                    entry.op = v < 256 ? OpLiteral : OpEndOfBlock;
                    entry.value = v;
                } else {
                    entry.op = static_cast<uint8_t>(extraList[v - simpleCount]);
                    entry.value = baseList[v - simpleCount];
                }
            }
            if (listener != nullptr) {
                listener->Code(code, static_cast<unsigned>(n), entry);
            }
            // Every index whose low bits are this code's remaining bits.
            HuffmanEntry* const current = levelTable[level];
            const int size = levelSize[level];
            const int step = 1 << (n - consumed);
            for (int i = static_cast<int>(code >> consumed); i < size; i += step) {
                current[i] = entry;
            }

            // The next code: add one to the code read most significant bit
            // first, carried out on its reversed form: the carry clears the
            // ones from bit n - 1 down and sets the highest zero below them
            // (after the last code of a complete set, all n bits are ones
            // and the code becomes 0). Found at once, without a loop whose
            // length no predictor could learn.
            const unsigned highestZero = std::bit_floor(~code & ((1u << n) - 1));
            code = highestZero != 0 ? (code & (highestZero - 1)) | highestZero : 0;

            // Back up over the tables that are now full.
            while ((code & ((1u << consumed) - 1)) != savedCode[level]) {
                --level;
                consumed -= L;
            }
        }
    }
    if (listener != nullptr) {
        listener->End();
    }
    return spare != 0 && maxLen != 1 ? BuildIncomplete : BuildOk;
}

void FreeHuffmanTable(HuffmanEntry* table) {
    while (table != nullptr) {
        HuffmanEntry* next = table[-1].table;
        LocalFree(table - 1);
        table = next;
    }
}

// The blocks are listed in the chain's order first. A block's width is the
// root's lookup bits, or that of the link that leads to it, which lies in
// an earlier block: the links are met before the blocks they lead to.
void SaveTableImage(const HuffmanEntry* table, uint16_t lookupBits, BuildResult result, TableImage& image) {
    image.blockCount = 0;
    const HuffmanEntry* blocks[ImageBlocks];
    int count = 0;
    for (const HuffmanEntry* block = table; block != nullptr; block = block[-1].table) {
        if (count == ImageBlocks) {
            return;
        }
        blocks[count++] = block;
    }
    int bits[ImageBlocks];
    std::fill(bits, bits + count, -1);
    bits[0] = lookupBits;
    int entries = 0;
    int links = 0;
    for (int b = 0; b < count; ++b) {
        const int size = 1 << bits[b];
        if (bits[b] < 0 || entries + size > ImageEntries) {
            return;
        }
        image.blockBits[b] = static_cast<uint8_t>(bits[b]);
        std::copy(blocks[b], blocks[b] + size, image.entries + entries);
        for (int i = 0; i < size; ++i) {
            const HuffmanEntry& entry = blocks[b][i];
            if (entry.op <= OpLiteral || entry.op == OpInvalid) {
                continue;
            }
            const int target = static_cast<int>(std::find(blocks + b + 1, blocks + count, entry.table) - blocks);
            if (target == count || links == ImageBlocks) {
                return;
            }
            bits[target] = entry.op - 16;
            image.links[links++] = {static_cast<uint8_t>(b), static_cast<uint8_t>(target),
                                    static_cast<uint16_t>(i)};
            image.entries[entries + i].table = nullptr;
        }
        entries += size;
    }
    image.lookupBits = lookupBits;
    image.result = result;
    image.linkCount = static_cast<uint16_t>(links);
    image.blockCount = static_cast<uint16_t>(count);
}

// The blocks are allocated in the image's order, each chained behind the
// one before; once all are there, each block's entries are copied whole
// and each link is pointed at its block.
BuildResult BuildFromImage(const TableImage& image, HuffmanEntry*& table, uint16_t& lookupBits) {
    HuffmanEntry* blocks[ImageBlocks];
    HuffmanEntry** linkPlace = &table;
    for (int b = 0; b < image.blockCount; ++b) {
        blocks[b] = AllocateTable(image.blockBits[b], table, linkPlace, b);
    }
    const HuffmanEntry* from = image.entries;
    for (int b = 0; b < image.blockCount; ++b) {
        const int size = 1 << image.blockBits[b];
        std::copy(from, from + size, blocks[b]);
        from += size;
    }
    for (int l = 0; l < image.linkCount; ++l) {
        const TableImage::Link& link = image.links[l];
        blocks[link.block][link.index].table = blocks[link.target];
    }
    lookupBits = image.lookupBits;
    return image.result;
}
