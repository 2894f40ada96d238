#include "allocator.h"

#include <cstddef>
#include <cstdio>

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
    // A refused threshold leaves the library's own, which costs a reopen page faults and nothing
    // else, so the results are not worth a word to the user.
    static_cast<void>(mallopt(M_MMAP_THRESHOLD, kLarge));
    static_cast<void>(mallopt(M_TRIM_THRESHOLD, kLarge));
#endif
}

void KeepThreadsSmall() {
#if defined(__GLIBC__)
    // Each thread's heap of its own reserves 64 MiB of addresses; the window's threads are the
    // toolkit's helpers, which allocate little, so one heap serves them all.
    bool done = mallopt(M_ARENA_MAX, 1) == 1;
    // A thread's stack is by default the main one's limit, 8 MiB; the helpers need a fraction.
    constexpr std::size_t kThreadStack = std::size_t(1) << 20;
    pthread_attr_t defaults;
    if (pthread_getattr_default_np(&defaults) != 0) {
        done = false;
    } else {
        std::size_t stack = 0;
        if (pthread_attr_getstacksize(&defaults, &stack) != 0)
            done = false;
        else if (stack > kThreadStack && (pthread_attr_setstacksize(&defaults, kThreadStack) != 0 ||
                                          pthread_setattr_default_np(&defaults) != 0))
            done = false;
        pthread_attr_destroy(&defaults);
    }
    // Under an address-space limit the toolkit's threads may then fail to start, which the user
    // could not tell from other faults; the window still tries, so one line says why.
    if (!done)
        std::fputs(
            "sarvik: не удалось уменьшить кучи и стеки потоков; при ограничении памяти "
            "процесса (ulimit -v) окно может не запустить свои потоки\n",
            stderr);
#endif
}

}  // namespace sarvik
