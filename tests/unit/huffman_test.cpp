// The table builder: results, clamped widths, the block layout, the codes
// found by the table read rule, and a failed allocation.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "decoder_fixture.h"
#include "deflate_writer.h"
#include "inflate/deflate_tables.h"
#include "inflate/huffman.h"
#include "inflate/inflate_stop.h"
#include "platform/abort_frame.h"
#include "platform/memory.h"

namespace {

struct Built {
    BuildResult result;
    HuffmanEntry* table;
    uint16_t lookupBits;
    uint32_t blocks;   // allocations the build left behind
    InflateStop stop;  // the check that refused the lengths, if one did
};

Built Build(const std::vector<uint16_t>& lengths, uint16_t simpleCount, uint16_t lookupBits,
            const uint16_t* baseList = nullptr, const uint16_t* extraList = nullptr) {
    const uint32_t before = LiveAllocationCount();
    Built built{BuildOk, nullptr, lookupBits, 0, InflateStop::None};
    built.result = BuildHuffmanTable(lengths.data(), static_cast<uint16_t>(lengths.size()), simpleCount,
                                     baseList, extraList, built.table, built.lookupBits, built.stop);
    built.blocks = LiveAllocationCount() - before;
    return built;
}

// The table read rule: the entry for a code given most significant bit
// first, and the bits it took in all.
const HuffmanEntry& Find(const HuffmanEntry* table, uint16_t lookupBits, uint32_t code, int length,
                         int& used) {
    uint32_t input = 0;  // the code as the input delivers it: first bit lowest
    for (int i = 0; i < length; ++i) {
        input |= ((code >> (length - 1 - i)) & 1) << i;
    }
    const HuffmanEntry* entry = &table[input & ((1u << lookupBits) - 1)];
    used = 0;
    while (entry->op > OpLiteral && entry->op != OpInvalid) {
        used += entry->bitLength;
        entry = &entry->table[(input >> used) & ((1u << (entry->op - 16)) - 1)];
    }
    used += entry->bitLength;
    return *entry;
}

std::vector<uint16_t> FixedLiteralLengths() {
    std::vector<uint16_t> lengths(288);
    for (int v = 0; v < 288; ++v) {
        lengths[v] = v < 144 ? 8 : v < 256 ? 9 : v < 280 ? 7 : 8;
    }
    return lengths;
}

TEST(HuffmanTest, SmallSets) {
    const Built none = Build(std::vector<uint16_t>(19, 0), 19, 7);
    EXPECT_EQ(none.result, BuildOk);
    EXPECT_EQ(none.table, nullptr);
    EXPECT_EQ(none.lookupBits, 0);
    EXPECT_EQ(none.blocks, 0u);
    FreeHuffmanTable(nullptr);

    std::vector<uint16_t> single(19, 0);
    single[4] = 1;
    const Built one = Build(single, 19, 7);
    EXPECT_EQ(one.result, BuildOk);
    EXPECT_EQ(one.lookupBits, 1);
    EXPECT_EQ(one.blocks, 1u);
    EXPECT_EQ(one.table[0].op, OpLiteral);
    EXPECT_EQ(one.table[0].value, 4);
    EXPECT_EQ(one.table[1].op, OpInvalid);
    EXPECT_EQ(one.table[-1].table, nullptr) << "the link slot ends the chain";
    FreeHuffmanTable(one.table);

    std::vector<uint16_t> two(19, 0);
    two[2] = two[9] = 2;
    const Built incomplete = Build(two, 19, 7);
    EXPECT_EQ(incomplete.result, BuildIncomplete);
    EXPECT_EQ(incomplete.stop, InflateStop::None) << "whether a set may be incomplete is its caller's call";
    EXPECT_EQ(incomplete.lookupBits, 2);
    EXPECT_EQ(incomplete.blocks, 1u);
    // Codes 00 and 01 (first bits 0 0 and 0 1): indexes 0 and 2.
    EXPECT_EQ(incomplete.table[0].value, 2);
    EXPECT_EQ(incomplete.table[2].value, 9);
    EXPECT_EQ(incomplete.table[1].op, OpInvalid);
    EXPECT_EQ(incomplete.table[3].op, OpInvalid);
    FreeHuffmanTable(incomplete.table);

    std::vector<uint16_t> three(19, 0);
    three[0] = three[1] = three[2] = 1;
    const Built over = Build(three, 19, 7);
    EXPECT_EQ(over.result, BuildOversubscribed);
    EXPECT_EQ(over.stop, InflateStop::CodesOversubscribed);
    EXPECT_EQ(over.blocks, 0u);
    EXPECT_EQ(LiveAllocationCount(), 0u);
}

TEST(HuffmanTest, FixedCodes) {
    const Built literal = Build(FixedLiteralLengths(), 257, 7, LengthBase, LengthExtraBits);
    EXPECT_EQ(literal.result, BuildOk);
    EXPECT_EQ(literal.lookupBits, 7);
    EXPECT_EQ(literal.blocks, 105u);
    int direct = 0, two = 0, four = 0;
    for (int i = 0; i < 128; ++i) {
        const HuffmanEntry& e = literal.table[i];
        direct += e.op <= OpLiteral;
        two += e.op == 17;
        four += e.op == 18;
    }
    EXPECT_EQ(direct, 24);
    EXPECT_EQ(two, 76);
    EXPECT_EQ(four, 28);
    int used = 0;
    EXPECT_EQ(Find(literal.table, 7, 0xC0 + 6, 8, used).op, OpInvalid);   // 286
    EXPECT_EQ(Find(literal.table, 7, 0xC0 + 7, 8, used).op, OpInvalid);   // 287
    const HuffmanEntry& length258 = Find(literal.table, 7, 0xC0 + 5, 8, used);  // 285
    EXPECT_EQ(length258.value, 258);
    EXPECT_EQ(length258.op, 0);
    EXPECT_EQ(used, 8);
    FreeHuffmanTable(literal.table);

    const Built distance = Build(std::vector<uint16_t>(30, 5), 0, 5, DistanceBase, DistanceExtraBits);
    EXPECT_EQ(distance.result, BuildIncomplete);
    EXPECT_EQ(distance.blocks, 1u);
    EXPECT_EQ(Find(distance.table, 5, 29, 5, used).value, 24577);
    EXPECT_EQ(Find(distance.table, 5, 30, 5, used).op, OpInvalid);
    EXPECT_EQ(Find(distance.table, 5, 31, 5, used).op, OpInvalid);
    FreeHuffmanTable(distance.table);
    EXPECT_EQ(LiveAllocationCount(), 0u);
}

TEST(HuffmanTest, LookupBitsAreClampedToTheLengthsPresent) {
    std::vector<uint16_t> shortCodes(19, 0);
    for (int v = 0; v < 8; ++v) {
        shortCodes[v] = v < 6 ? 3 : 4;  // six of 3 bits, two of 4: complete
    }
    shortCodes[8] = 7;
    shortCodes[9] = 7;
    Built built = Build(shortCodes, 19, 9);
    EXPECT_EQ(built.lookupBits, 7);
    FreeHuffmanTable(built.table);

    std::vector<uint16_t> longCodes(256, 8);
    built = Build(longCodes, 256, 6);
    EXPECT_EQ(built.result, BuildOk);
    EXPECT_EQ(built.lookupBits, 8);
    EXPECT_EQ(built.blocks, 1u);
    FreeHuffmanTable(built.table);
}

// Random complete code sets with codes up to 15 bits, at the widths the
// decoder asks for: every canonical code finds its value through the read
// rule and takes exactly its own length.
TEST(HuffmanTest, EveryCodeIsFoundThroughTheLevels) {
    std::mt19937 random(1951);
    for (int round = 0; round < 200; ++round) {
        // Split the code space at random until 2 to 286 codes remain.
        std::vector<int> lengths = {1, 1};
        const size_t target = 2 + random() % 285;
        while (lengths.size() < target) {
            const size_t at = random() % lengths.size();
            if (lengths[at] >= 15) {
                continue;
            }
            ++lengths[at];
            lengths.push_back(lengths[at]);
        }
        std::shuffle(lengths.begin(), lengths.end(), random);
        const std::vector<uint16_t> table16(lengths.begin(), lengths.end());
        const std::vector<uint32_t> codes = CanonicalCodes(lengths);
        for (uint16_t width : {uint16_t{6}, uint16_t{9}}) {
            const Built built = Build(table16, static_cast<uint16_t>(table16.size()), width);
            ASSERT_EQ(built.result, BuildOk);
            for (size_t v = 0; v < lengths.size(); ++v) {
                int used = 0;
                const HuffmanEntry& e = Find(built.table, built.lookupBits, codes[v], lengths[v], used);
                ASSERT_EQ(e.value, v) << "round " << round;
                ASSERT_EQ(e.op, v < 256 ? OpLiteral : OpEndOfBlock);
                ASSERT_EQ(used, lengths[v]);
            }
            FreeHuffmanTable(built.table);
        }
    }
    EXPECT_EQ(LiveAllocationCount(), 0u);
}

// What a listener is told: the longest length, every code in canonical
// order with its bits as the input delivers them, the dummy codes of free
// patterns last with invalid entries, then the end; an empty set tells
// only the longest length 0 and the end.
TEST(HuffmanTest, AListenerIsToldEveryCodeInOrder) {
    struct Recorder final : CodeListener {
        std::vector<std::string> told;
        void Begin(unsigned maxLength) override { told.push_back("begin " + std::to_string(maxLength)); }
        void Code(unsigned code, unsigned length, const HuffmanEntry& entry) override {
            told.push_back(std::to_string(code) + "/" + std::to_string(length) + " " +
                           (entry.op == OpInvalid ? "invalid" : std::to_string(entry.value)));
        }
        void End() override { told.push_back("end"); }
    };
    // Values 1 and 3 coded 0 and 10 (first bit at bit 0: 0 and 1); the
    // pattern 11 is free.
    const std::vector<uint16_t> lengths = {0, 1, 0, 2};
    Recorder recorder;
    HuffmanEntry* table = nullptr;
    uint16_t bits = 7;
    InflateStop stop = InflateStop::None;
    EXPECT_EQ(BuildHuffmanTable(lengths.data(), 4, 4, nullptr, nullptr, table, bits, stop, &recorder),
              BuildIncomplete);
    FreeHuffmanTable(table);
    EXPECT_EQ(recorder.told, (std::vector<std::string>{"begin 2", "0/1 1", "1/2 3", "3/2 invalid", "end"}));

    Recorder empty;
    const std::vector<uint16_t> none(5, 0);
    EXPECT_EQ(BuildHuffmanTable(none.data(), 5, 5, nullptr, nullptr, table, bits, stop, &empty), BuildOk);
    EXPECT_EQ(empty.told, (std::vector<std::string>{"begin 0", "end"}));
}

// Damaged data can ask for an incomplete set of long codes only, whose root
// would be wider than one allocation can hold: it is reported incomplete
// without a table.
TEST(HuffmanTest, RootTooWideForOneBlock) {
    const Built built = Build(std::vector<uint16_t>(200, 12), 257, 9);
    EXPECT_EQ(built.result, BuildIncomplete);
    EXPECT_EQ(built.stop, InflateStop::CodeTableTooWide);
    EXPECT_EQ(built.table, nullptr);
    EXPECT_EQ(built.blocks, 0u);
    const Built widest = Build(std::vector<uint16_t>(200, 11), 257, 9);
    EXPECT_EQ(widest.result, BuildIncomplete);
    EXPECT_EQ(widest.stop, InflateStop::None);
    EXPECT_EQ(widest.lookupBits, 11);
    EXPECT_EQ(widest.blocks, 1u);
    FreeHuffmanTable(widest.table);
}

TEST(HuffmanTest, ThirdBlockFailing) {
    RecordingBackend backend;
    const uint32_t before = LiveAllocationCount();
    FailNthAllocation(3);
    HuffmanEntry* table = nullptr;
    uint16_t bits = 7;
    const std::vector<uint16_t> lengths = FixedLiteralLengths();
    InflateStop stop = InflateStop::None;
    EXPECT_THROW(BuildHuffmanTable(lengths.data(), 288, 257, LengthBase, LengthExtraBits, table, bits, stop),
                 TableAllocationFailed);
    FailNthAllocation(0);
    EXPECT_EQ(LiveAllocationCount(), before) << "the first two blocks are released";
    EXPECT_TRUE(backend.boxes.empty()) << "the builder shows nothing itself";
}

// A table built from the image of a build is that build: the same number
// of blocks, every code of every length found with the same meaning; a
// failed allocation releases what the image's build holds. A static image:
// it is too large for the stack of a test.
TEST(HuffmanTest, ATableBuiltFromItsImageIsTheSameTable) {
    static TableImage image;
    const std::vector<uint16_t> lengths = FixedLiteralLengths();
    const Built built = Build(lengths, 257, 7, LengthBase, LengthExtraBits);
    SaveTableImage(built.table, built.lookupBits, built.result, image);
    ASSERT_EQ(image.blockCount, 105);

    const uint32_t before = LiveAllocationCount();
    HuffmanEntry* copy = nullptr;
    uint16_t copyBits = 0;
    EXPECT_EQ(BuildFromImage(image, copy, copyBits), built.result);
    EXPECT_EQ(LiveAllocationCount() - before, built.blocks);
    EXPECT_EQ(copyBits, built.lookupBits);
    for (int length = 7; length <= 9; ++length) {
        for (uint32_t code = 0; code < (1u << length); ++code) {
            int usedBuilt = 0;
            int usedCopy = 0;
            const HuffmanEntry& a = Find(built.table, built.lookupBits, code, length, usedBuilt);
            const HuffmanEntry& b = Find(copy, copyBits, code, length, usedCopy);
            ASSERT_EQ(a.op, b.op) << length << " " << code;
            ASSERT_EQ(a.value, b.value) << length << " " << code;
            ASSERT_EQ(usedBuilt, usedCopy) << length << " " << code;
        }
    }
    FreeHuffmanTable(copy);
    FreeHuffmanTable(built.table);

    const uint32_t none = LiveAllocationCount();
    FailNthAllocation(50);
    copy = nullptr;
    EXPECT_THROW(BuildFromImage(image, copy, copyBits), TableAllocationFailed);
    FailNthAllocation(0);
    EXPECT_EQ(LiveAllocationCount(), none) << "the first 49 blocks are released";
}

}  // namespace
