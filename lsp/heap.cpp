#include "heap.h"

#include <array>
#include <cstdint>
#include <cstdlib>

#include <sys/mman.h>
#include <unistd.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace sarvik::lsp {

namespace {

constexpr std::uintptr_t kHugePage = std::uintptr_t(2) << 20;

}  // namespace

bool ReserveHeapOnHugePages(std::size_t bytes) {
#if defined(__GLIBC__)
    // Each 4 KiB page a small block first touches costs a fault, 20-35 us on a virtual machine;
    // a 16 MiB image's lines take 25 MB of such blocks. The C library grows its heap by the top
    // pad beyond what it needs: set to bytes for one growth, it leaves a free stretch at the top
    // that small blocks are cut from, and trimming is held off so freeing does not give it back.
    constexpr int kDefaultTopPad = 128 * 1024;
    if (bytes > std::size_t(1) << 30 || mallopt(M_TRIM_THRESHOLD, int(2 * bytes)) != 1 ||
        mallopt(M_TOP_PAD, int(bytes)) != 1)
        return false;
    char* const before = static_cast<char*>(sbrk(0));
    // The heap grows when a block does not fit in its top any more: a few blocks below the size
    // that goes to a mapping of its own make it so.
    constexpr std::size_t kStep = 64 * 1024;
    std::array<void*, 8> taken{};
    std::size_t count = 0;
    char* after = before;
    while (count < taken.size() && std::size_t(after - before) < bytes) {
        taken[count] = std::malloc(kStep);
        if (!taken[count]) break;
        ++count;
        after = static_cast<char*>(sbrk(0));
    }
    static_cast<void>(mallopt(M_TOP_PAD, kDefaultTopPad));
    for (std::size_t i = 0; i < count; ++i) std::free(taken[i]);
    if (before == reinterpret_cast<char*>(-1) || after == reinterpret_cast<char*>(-1) ||
        std::size_t(after - before) < bytes)
        return false;
    const std::uintptr_t begin =
        (reinterpret_cast<std::uintptr_t>(before) + kHugePage - 1) & ~(kHugePage - 1);
    const std::uintptr_t end = reinterpret_cast<std::uintptr_t>(after) & ~(kHugePage - 1);
    return end > begin && madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE) == 0;
#else
    static_cast<void>(bytes);
    return false;
#endif
}

}  // namespace sarvik::lsp
