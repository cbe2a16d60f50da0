// Memory blocks: local blocks are fixed heap blocks whose handle is their
// address, zero-filled when asked; a global block is a small record that
// owns its bytes and counts its locks. Both come from the C heap. The
// decoder allocates and frees its table blocks by the hundred for every
// block it decodes, in a few sizes over and over, so a freed local block
// is kept for the next allocation of its size (as a local heap would reuse
// it) instead of going back to the C heap each time. A large global block
// (the header, read whole at start-up) comes from the system at once with
// its pages in place.
//
// Decoders may run on several threads at once, each allocating its own
// tables: the kept blocks are each thread's own, and the counts of the
// test hooks are atomic.
#include "platform/memory.h"

#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <limits>
#if !defined(_WIN32)
#include <sys/mman.h>
#endif

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define SFX_POISON(at, size) ASAN_POISON_MEMORY_REGION(at, size)
#define SFX_UNPOISON(at, size) ASAN_UNPOISON_MEMORY_REGION(at, size)
#else
#define SFX_POISON(at, size) ((void)(at), (void)(size))
#define SFX_UNPOISON(at, size) ((void)(at), (void)(size))
#endif

#include "platform/process_globals.h"
#include "platform/win16.h"

struct GlobalBlock {
    void* bytes;
    uint32_t lockCount;
    size_t mapped;  // the length of bytes mapped on their own; 0: from the C heap
};

namespace {

std::atomic<uint32_t> failCountdown{0};  // 0: no failure planned
const GlobalsReset globalsReset([] { failCountdown.store(0, std::memory_order_relaxed); });
std::atomic<uint32_t> liveBlocks{0};

// Counts one allocation attempt; true when the test hook makes it fail.
bool AllocationFails() {
    uint32_t left = failCountdown.load(std::memory_order_relaxed);
    while (left != 0) {
        if (failCountdown.compare_exchange_weak(left, left - 1, std::memory_order_relaxed)) {
            return left == 1;
        }
    }
    return false;
}

// From this size on, a global block is mapped on its own with its pages
// made at once (MAP_POPULATE): one call instead of a page fault for each
// 4 KiB as the block is first written, which for the header of a 1 MB stub
// was a tenth of a one-file archive's start-up. The kernel's pages are
// zero-filled already.
constexpr size_t LargeGlobalBlock = 256 * 1024;

void* ZeroFilledBytes(GlobalBlock& block, size_t bytes) {
    block.mapped = 0;
#if !defined(_WIN32) && defined(MAP_POPULATE)
    if (bytes >= LargeGlobalBlock) {
        void* mapped = mmap(nullptr, bytes, PROT_READ | PROT_WRITE,
                            MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
        if (mapped == MAP_FAILED) {
            return nullptr;
        }
        block.mapped = bytes;
        return mapped;
    }
#endif
    return std::calloc(1, bytes ? bytes : 1);
}

void ReleaseBytes(GlobalBlock& block) {
#if !defined(_WIN32) && defined(MAP_POPULATE)
    if (block.mapped != 0) {
        munmap(block.bytes, block.mapped);
        return;
    }
#endif
    std::free(block.bytes);
}

}  // namespace

void FailNthAllocation(uint32_t n) {
    failCountdown.store(n, std::memory_order_relaxed);
}

uint32_t LiveAllocationCount() {
    return liveBlocks.load(std::memory_order_relaxed);
}

namespace {

// A local block is preceded by its header, which keeps the block aligned as
// malloc aligns. A kept block is poisoned for the address sanitizer, but
// for its header (whose link the leak checker follows): a use after its
// free is caught as with the C heap.
struct alignas(std::max_align_t) LocalHeader {
    size_t size;
    LocalHeader* next;  // while kept: the next kept block of its size
};

// Kept blocks, by size class (the bit width of the size): each class
// keeps blocks of one size, the first freed in it, in a bounded stack, so
// that memory stays within what the decoder has had live at once. The
// decoder's table blocks (2^b + 1 entries) fall in classes of their own,
// so a block is found without a search. A block freed on another thread
// than the one that allocated it is kept by the thread that frees it.
struct KeptBlocks {
    size_t size = 0;  // 0: the class keeps nothing yet
    LocalHeader* top = nullptr;
    uint32_t count = 0;
};
constexpr uint32_t KeptPerSize = 512;

// One thread's kept blocks, given back to the C heap when the thread ends.
struct KeptClasses {
    KeptBlocks classes[std::numeric_limits<UINT>::digits + 1];

    ~KeptClasses() {
        for (KeptBlocks& slot : classes) {
            while (slot.top != nullptr) {
                LocalHeader* header = slot.top;
                SFX_UNPOISON(header + 1, slot.size);
                slot.top = header->next;
                std::free(header);
            }
        }
    }
};
thread_local KeptClasses kept;

KeptBlocks& KeptOfSize(size_t size) {
    return kept.classes[std::bit_width(size)];
}

}  // namespace

// Every block is fixed (its handle is its address); it is zero-filled when
// the flags hold LMEM_ZEROINIT (LPTR does), and otherwise holds whatever
// its bytes held before.
void* LocalAlloc(UINT flags, UINT bytes) {
    if (AllocationFails()) {
        return nullptr;
    }
    const size_t size = bytes ? bytes : 1;
    LocalHeader* header = nullptr;
    KeptBlocks& slot = KeptOfSize(size);
    if (slot.size == size && slot.top != nullptr) {
        header = slot.top;
        SFX_UNPOISON(header + 1, size);
        slot.top = header->next;
        --slot.count;
    } else {
        header = static_cast<LocalHeader*>(std::malloc(sizeof(LocalHeader) + size));
        if (header == nullptr) {
            return nullptr;
        }
        header->size = size;
    }
    ++liveBlocks;
    return (flags & LMEM_ZEROINIT) != 0 ? std::memset(header + 1, 0, size) : header + 1;
}

void* LocalFree(void* block) {
    if (block) {
        LocalHeader* header = static_cast<LocalHeader*>(block) - 1;
        const size_t size = header->size;
        KeptBlocks& slot = KeptOfSize(size);
        if (slot.size == 0) {
            slot.size = size;
        }
        if (slot.size == size && slot.count < KeptPerSize) {
            header->next = slot.top;
            slot.top = header;
            ++slot.count;
            SFX_POISON(header + 1, size);
        } else {
            std::free(header);
        }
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
    block->bytes = ZeroFilledBytes(*block, bytes);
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
        ReleaseBytes(*block);
        std::free(block);
        --liveBlocks;
    }
    return nullptr;
}
