#include "allocator.h"

#include <cstddef>

#include <pthread.h>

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

void KeepThreadsSmall() {
#if defined(__GLIBC__)
    // Each thread's heap of its own reserves 64 MiB of addresses; the window's threads are the
    // toolkit's helpers, which allocate little, so one heap serves them all.
    mallopt(M_ARENA_MAX, 1);
    // A thread's stack is by default the main one's limit, 8 MiB; the helpers need a fraction.
    constexpr std::size_t kThreadStack = std::size_t(1) << 20;
    pthread_attr_t defaults;
    if (pthread_getattr_default_np(&defaults) != 0) return;
    std::size_t stack = 0;
    if (pthread_attr_getstacksize(&defaults, &stack) == 0 && stack > kThreadStack &&
        pthread_attr_setstacksize(&defaults, kThreadStack) == 0)
        pthread_setattr_default_np(&defaults);
    pthread_attr_destroy(&defaults);
#endif
}

}  // namespace sarvik
