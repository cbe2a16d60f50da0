// Memory blocks: local blocks are plain zero-filled heap blocks whose handle
// is their address; a global block is a small record that owns its bytes and
// counts its locks. Both come from the C heap, which is fast enough for the
// decoder's many small table blocks.
#include "platform/memory.h"

#include <cstdlib>

#include "platform/win16.h"

struct GlobalBlock {
    void* bytes;
    uint32_t lockCount;
};

namespace {

uint32_t failCountdown = 0;  // 0: no failure planned
uint32_t liveBlocks = 0;

// Counts one allocation attempt; true when the test hook makes it fail.
bool AllocationFails() {
    if (failCountdown == 0) {
        return false;
    }
    return --failCountdown == 0;
}

}  // namespace

void FailNthAllocation(uint32_t n) {
    failCountdown = n;
}

uint32_t LiveAllocationCount() {
    return liveBlocks;
}

// LPTR is the only kind the program asks for: every block is fixed and
// zero-filled whatever the flags say.
void* LocalAlloc(UINT /*flags*/, UINT bytes) {
    if (AllocationFails()) {
        return nullptr;
    }
    void* block = std::calloc(1, bytes ? bytes : 1);
    if (block) {
        ++liveBlocks;
    }
    return block;
}

void* LocalFree(void* block) {
    if (block) {
        std::free(block);
        --liveBlocks;
    }
    return nullptr;
}

// Global blocks are zero-filled whatever the flags say (GMEM_ZEROINIT is
// what the program passes).
HGLOBAL GlobalAlloc(UINT /*flags*/, DWORD bytes) {
    if (AllocationFails()) {
        return nullptr;
    }
    auto* block = static_cast<GlobalBlock*>(std::malloc(sizeof(GlobalBlock)));
    if (!block) {
        return nullptr;
    }
    block->bytes = std::calloc(1, bytes ? bytes : 1);
    block->lockCount = 0;
    if (!block->bytes) {
        std::free(block);
        return nullptr;
    }
    ++liveBlocks;
    return block;
}

void* GlobalLock(HGLOBAL block) {
    if (!block) {
        return nullptr;
    }
    ++block->lockCount;
    return block->bytes;
}

// TRUE while the block is still locked after this unlock.
BOOL GlobalUnlock(HGLOBAL block) {
    if (!block || block->lockCount == 0) {
        return FALSE;
    }
    --block->lockCount;
    return block->lockCount > 0 ? TRUE : FALSE;
}

HGLOBAL GlobalFree(HGLOBAL block) {
    if (block) {
        std::free(block->bytes);
        std::free(block);
        --liveBlocks;
    }
    return nullptr;
}
