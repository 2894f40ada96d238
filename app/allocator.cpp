#include "allocator.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace sarvik {

void KeepLargeBlocksInHeap() {
#if defined(__GLIBC__)
    // A 1 MiB image is tens of MiB of document blocks and text copies: served from the heap and
    // kept on free, reopening it costs no fresh page faults.
    constexpr int kLarge = 256 << 20;
    mallopt(M_MMAP_THRESHOLD, kLarge);
    mallopt(M_TRIM_THRESHOLD, kLarge);
#endif
}

}  // namespace sarvik
