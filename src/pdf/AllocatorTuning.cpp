#include "AllocatorTuning.h"

#include <malloc.h>

namespace nimbra::pdf {

void KeepFreedMemoryForReuse() {
    // Buffers up to 32 MiB (the allocator's largest setting) come from the heap, and up to
    // 256 MiB of free heap is kept.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
}

} // namespace nimbra::pdf
