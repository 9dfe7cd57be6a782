#include "AllocatorTuning.h"

#include <cstdint>
#include <cstdlib>
#include <malloc.h>
#include <sys/mman.h>

namespace nimbra::pdf {

namespace {

constexpr uintptr_t kPage = 4 << 10;
constexpr uintptr_t kHugePage = 2 << 20;
constexpr size_t kPreparedHeap = 24 << 20;

uintptr_t RoundUp(uintptr_t value, uintptr_t unit) {
    return (value + unit - 1) & ~(unit - 1);
}

// Prepares the first megabytes of the heap, where the writer's buffers live, for few page
// faults: on virtual machines each 4 KiB page touched for the first time costs a trap of some
// 20 microseconds, more than a small conversion's own work. Huge pages are asked for where the
// heap is 2 MiB aligned; the stretch before the first aligned address is mapped in one call.
// Both are requests the kernel may decline, which costs nothing but the traps.
void PrepareHeap() {
    void* block = std::malloc(kPreparedHeap);
    if (block == nullptr) {
        return;
    }
    const auto start = reinterpret_cast<uintptr_t>(block);
    const uintptr_t firstPage = RoundUp(start, kPage);
    const uintptr_t firstHugePage = RoundUp(start, kHugePage);
    const uintptr_t end = (start + kPreparedHeap) & ~(kHugePage - 1);
    if (end > firstHugePage) {
        ::madvise(reinterpret_cast<void*>(firstHugePage), end - firstHugePage, MADV_HUGEPAGE);
    }
    if (firstHugePage > firstPage) {
        ::madvise(reinterpret_cast<void*>(firstPage), firstHugePage - firstPage,
                  MADV_POPULATE_WRITE);
    }
    // Freed, the block stays part of the heap: the trim threshold below keeps it.
    std::free(block);
}

} // namespace

void KeepFreedMemoryForReuse() {
    // Buffers up to 32 MiB (the allocator's largest setting) come from the heap, up to 256 MiB
    // of free heap is kept, and the few threads share one heap so that it stays prepared.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
    mallopt(M_ARENA_MAX, 1);
    PrepareHeap();
}

} // namespace nimbra::pdf
