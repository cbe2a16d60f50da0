// Memory blocks and the test hooks.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/memory.h"
#include "platform/win16.h"

namespace {

TEST(Memory, LocalBlocksAreZeroFilledAndCounted) {
    const uint32_t before = LiveAllocationCount();
    auto* block = static_cast<uint8_t*>(LocalAlloc(LPTR, 32776));
    ASSERT_NE(block, nullptr);
    for (size_t i = 0; i < 32776; ++i) {
        ASSERT_EQ(block[i], 0) << i;
    }
    EXPECT_EQ(LiveAllocationCount(), before + 1);
    EXPECT_EQ(LocalFree(block), nullptr);
    EXPECT_EQ(LiveAllocationCount(), before);
}

// A freed block is used again for the next block of its size, which comes
// back zero-filled all the same; blocks of more sizes than are kept, and
// more blocks of a size than are kept, go back to the C heap.
TEST(Memory, FreedLocalBlocksAreUsedAgainZeroFilled) {
    const uint32_t before = LiveAllocationCount();
    auto* first = static_cast<uint8_t*>(LocalAlloc(LPTR, 48));
    std::memset(first, 0xAB, 48);
    LocalFree(first);
    auto* again = static_cast<uint8_t*>(LocalAlloc(LPTR, 48));
    EXPECT_EQ(again, first) << "the kept block";
    for (size_t i = 0; i < 48; ++i) {
        ASSERT_EQ(again[i], 0) << i;
    }
    LocalFree(again);

    std::vector<void*> blocks;
    for (UINT size = 1; size <= 40; ++size) {
        for (int n = 0; n < 600; ++n) {
            blocks.push_back(LocalAlloc(LPTR, size * 16));
        }
    }
    EXPECT_EQ(LiveAllocationCount(), before + blocks.size());
    for (void* block : blocks) {
        LocalFree(block);
    }
    EXPECT_EQ(LiveAllocationCount(), before);
}

TEST(Memory, GlobalBlocksAboveSixtyFourKilobytes) {
    const uint32_t before = LiveAllocationCount();
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 100000);
    ASSERT_NE(block, nullptr);
    auto* bytes = static_cast<uint8_t*>(GlobalLock(block));
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(bytes[99999], 0);
    std::memset(bytes, 0xAB, 100000);
    EXPECT_EQ(GlobalLock(block), bytes);  // locks nest
    EXPECT_EQ(GlobalUnlock(block), TRUE);
    EXPECT_EQ(GlobalUnlock(block), FALSE);
    EXPECT_EQ(GlobalFree(block), nullptr);
    EXPECT_EQ(LiveAllocationCount(), before);
}

TEST(Memory, FailNthAllocationCountsLocalAndGlobalCalls) {
    FailNthAllocation(3);
    void* first = LocalAlloc(LPTR, 16);
    HGLOBAL second = GlobalAlloc(0x0042, 16);
    void* third = LocalAlloc(LPTR, 16);
    void* fourth = LocalAlloc(LPTR, 16);  // the hook is off again
    EXPECT_NE(first, nullptr);
    EXPECT_NE(second, nullptr);
    EXPECT_EQ(third, nullptr);
    EXPECT_NE(fourth, nullptr);
    LocalFree(first);
    GlobalFree(second);
    LocalFree(fourth);

    FailNthAllocation(1);
    EXPECT_EQ(GlobalAlloc(0x0042, 1024), nullptr);
    FailNthAllocation(2);
    FailNthAllocation(0);  // switched off before it fires
    void* a = LocalAlloc(LPTR, 1);
    void* b = LocalAlloc(LPTR, 1);
    EXPECT_NE(a, nullptr);
    EXPECT_NE(b, nullptr);
    LocalFree(a);
    LocalFree(b);
}

}  // namespace
