// SPDX-License-Identifier: MIT
// Movable memory: a block handle is a record in front of the block. The
// static archive the tests link is built with VELOPHON_TEST_HOOKS: there
// allocations can be made to fail and the live blocks are counted; the
// shared library has neither.
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

#include "platform/os_services.h"
#ifdef VELOPHON_TEST_HOOKS
#include "platform/test_hooks.h"
#endif

namespace velophon::platform {

namespace {

constexpr uint32_t globalMagic = 0x474c424bu;

struct alignas(16) GlobalBlock {
    uint32_t magic;
    uint32_t lockCount;
    size_t bytes;
};

GlobalBlock* asBlock(HGLOBAL memory)
{
    auto* block = static_cast<GlobalBlock*>(memory);
    return (block != nullptr && block->magic == globalMagic) ? block : nullptr;
}

#ifdef VELOPHON_TEST_HOOKS
std::atomic<long> allocationsBeforeFailure{-1};  // -1: never fail
std::atomic<size_t> liveBlocks{0};

bool allocationAllowed()
{
    long left = allocationsBeforeFailure.load();
    while (left >= 0) {
        if (left == 0) return false;
        if (allocationsBeforeFailure.compare_exchange_weak(left, left - 1)) return true;
    }
    return true;
}
void countBlocks(int change)
{
    liveBlocks.fetch_add(static_cast<size_t>(change));
}
#else
constexpr bool allocationAllowed()
{
    return true;
}
constexpr void countBlocks(int) {}
#endif

}  // namespace

#ifdef VELOPHON_TEST_HOOKS
void failGlobalAllocAfter(unsigned successes)
{
    allocationsBeforeFailure.store(static_cast<long>(successes));
}
void clearGlobalAllocFailure()
{
    allocationsBeforeFailure.store(-1);
}
size_t liveGlobalAllocations()
{
    return liveBlocks.load();
}
#endif

HGLOBAL GlobalAlloc(UINT flags, size_t bytes)
{
    if (!allocationAllowed() || bytes > SIZE_MAX - sizeof(GlobalBlock)) return nullptr;
    void* raw = (flags & GMEM_ZEROINIT) ? std::calloc(1, sizeof(GlobalBlock) + bytes)
                                        : std::malloc(sizeof(GlobalBlock) + bytes);
    if (raw == nullptr) return nullptr;
    auto* block = new (raw) GlobalBlock{globalMagic, 0, bytes};
    countBlocks(1);
    return block;
}

void* GlobalLock(HGLOBAL memory)
{
    GlobalBlock* block = asBlock(memory);
    if (block == nullptr) return nullptr;
    ++block->lockCount;
    return block + 1;
}

// TRUE while the block stays locked, FALSE once the count reaches zero.
BOOL GlobalUnlock(HGLOBAL memory)
{
    GlobalBlock* block = asBlock(memory);
    if (block == nullptr || block->lockCount == 0) return FALSE;
    return --block->lockCount > 0 ? TRUE : FALSE;
}

HGLOBAL GlobalFree(HGLOBAL memory)
{
    if (memory == nullptr) return nullptr;
    GlobalBlock* block = asBlock(memory);
    if (block == nullptr) return memory;
    block->magic = 0;
    std::free(block);
    countBlocks(-1);
    return nullptr;
}

}  // namespace velophon::platform
