#include "platform/os/HeapRetention.h"

#include <malloc.h>

namespace quorvel::os {

void keepFreedHeap()
{
    // A fixed mmap threshold also stops glibc from raising it on its own; blocks above it still come from mmap.
    mallopt(M_MMAP_THRESHOLD, 16 << 20);
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
}

void shareOneHeap() { mallopt(M_ARENA_MAX, 1); }

}  // namespace quorvel::os
