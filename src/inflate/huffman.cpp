#include "inflate/huffman.h"

#include <bit>

#include "platform/win16.h"
#include "startup/fixed_texts.h"
#include "startup/startup.h"

namespace {

constexpr int MaxCodeLength = 16;
constexpr int MaxCodes = 288;

// The widest block one local allocation can hold. Only an incomplete set
// asks for more: a block is never wider than the root, a root wider than
// the 9 bits any caller asks for has a shortest code longer than 9 bits,
// and no set of at most 288 such codes is complete.
constexpr int MaxTableBits = 11;
static_assert(((1u << (MaxTableBits + 1)) + 1) * sizeof(HuffmanEntry) > 0xFFFF);
static_assert(((1u << MaxTableBits) + 1) * sizeof(HuffmanEntry) <= 0xFFFF);

// Allocates one block of 2^bits + 1 entries, chains it behind the block
// that linkPlace belongs to and returns its table. The block is not
// zero-filled: its link slot is cleared here, and the build writes every
// entry of the table (the code it lays out is complete, dummy codes
// included). On failure the blocks of this build (rooted at root) are
// released first.
HuffmanEntry* AllocateTable(int bits, HuffmanEntry*& root, HuffmanEntry**& linkPlace, int level) {
    auto* block = static_cast<HuffmanEntry*>(
        LocalAlloc(LMEM_FIXED, static_cast<UINT>(((1u << bits) + 1) * sizeof(HuffmanEntry))));
    if (block == nullptr) {
        if (level > 0) {
            FreeHuffmanTable(root);
            root = nullptr;
        }
        FatalMessage(NotEnoughMemoryText, ExitNoMemory);
    }
    block[0] = HuffmanEntry{};
    *linkPlace = block + 1;
    linkPlace = &block[0].table;
    return block + 1;
}

}  // namespace

// The canonical code of RFC 1951 is laid out level by level: a root of L
// index bits, and below it, for each group of longer codes sharing their
// first L (then 2L, ...) bits, a subtable just wide enough for them. Free
// code patterns are laid out as dummy codes of the longest length, so the
// set being laid out is always complete; they become invalid entries.
uint16_t BuildHuffmanTable(const uint16_t* lengths, uint16_t codeCount, uint16_t simpleCount,
                           const uint16_t* baseList, const uint16_t* extraList,
                           HuffmanEntry*& table, uint16_t& lookupBits, CodeListener* listener) {
    int counts[MaxCodeLength + 1] = {};
    for (int v = 0; v < codeCount; ++v) {
        ++counts[lengths[v]];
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
        if (spare < 0) {
            return BuildOversubscribed;
        }
        spare <<= 1;
    }
    spare -= counts[maxLen];
    if (spare < 0) {
        return BuildOversubscribed;
    }
    counts[maxLen] += spare;

    // The values in canonical order: by length, then by value. The values
    // without a code are placed too, after the listed ones, where nothing
    // reads them: the placement needs no test.
    const int listed = codeCount - counts[0];
    int offsets[MaxCodeLength + 1];
    offsets[0] = listed;
    offsets[1] = 0;
    for (int n = 1; n < maxLen; ++n) {
        offsets[n + 1] = offsets[n] + counts[n];
    }
    uint16_t ordered[MaxCodes];
    for (int v = 0; v < codeCount; ++v) {
        ordered[offsets[lengths[v]]++] = static_cast<uint16_t>(v);
    }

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
                if (bits > MaxTableBits) {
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

namespace {

// The number of the block whose table is at, in the chain from table on.
int BlockNumber(const HuffmanEntry* table, const HuffmanEntry* at) {
    int number = 0;
    for (const HuffmanEntry* block = table; block != nullptr; block = block[-1].table) {
        if (block == at) {
            return number;
        }
        ++number;
    }
    return -1;
}

}  // namespace

void SaveTableImage(const HuffmanEntry* table, uint16_t lookupBits, TableImage& image) {
    image.blockCount = 0;
    int blocks = 0;
    int entries = 0;
    for (const HuffmanEntry* block = table; block != nullptr; block = block[-1].table) {
        // A block's width is that of its link, or the root's lookup bits.
        int bits = lookupBits;
        if (blocks > 0) {
            bits = -1;
            for (int e = 0; e < entries && bits < 0; ++e) {
                if (image.linkTarget[e] == blocks) {
                    bits = image.entries[e].op - 16;
                }
            }
        }
        const int size = 1 << bits;
        if (bits < 0 || blocks == ImageBlocks || entries + size > ImageEntries) {
            return;
        }
        image.blockBits[blocks] = static_cast<uint8_t>(bits);
        for (int i = 0; i < size; ++i) {
            image.entries[entries + i] = block[i];
            image.linkTarget[entries + i] = 0;
            if (block[i].op > OpLiteral && block[i].op != OpInvalid) {
                const int target = BlockNumber(table, block[i].table);
                if (target <= 0 || target >= ImageBlocks) {
                    return;
                }
                image.linkTarget[entries + i] = static_cast<uint8_t>(target);
                image.entries[entries + i].table = nullptr;
            }
        }
        entries += size;
        ++blocks;
    }
    image.lookupBits = lookupBits;
    image.blockCount = static_cast<uint16_t>(blocks);
}

// The blocks are allocated in the image's order, each chained behind the
// one before; once all are there, the entries are copied and each link is
// pointed at its block.
void BuildFromImage(const TableImage& image, HuffmanEntry*& table, uint16_t& lookupBits) {
    HuffmanEntry* blocks[ImageBlocks];
    HuffmanEntry** linkPlace = &table;
    for (int b = 0; b < image.blockCount; ++b) {
        blocks[b] = AllocateTable(image.blockBits[b], table, linkPlace, b);
    }
    const HuffmanEntry* from = image.entries;
    const uint8_t* target = image.linkTarget;
    for (int b = 0; b < image.blockCount; ++b) {
        const int size = 1 << image.blockBits[b];
        for (int i = 0; i < size; ++i) {
            blocks[b][i] = from[i];
            if (target[i] != 0) {
                blocks[b][i].table = blocks[target[i]];
            }
        }
        from += size;
        target += size;
    }
    lookupBits = image.lookupBits;
}
