// The server's heap on huge pages: after the reservation, the small blocks a document's lines
// take come from a stretch of the heap the kernel was asked to back with huge pages.

#include "heap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace sarvik::lsp {
namespace {

struct Mapping {
    std::uintptr_t begin = 0;
    std::uintptr_t end = 0;
    bool advised = false;  // the kernel's VmFlags hold "hg": huge pages were advised
};

// This process's mappings, from /proc/self/smaps.
std::vector<Mapping> Mappings() {
    std::ifstream smaps("/proc/self/smaps");
    std::vector<Mapping> mappings;
    for (std::string line; std::getline(smaps, line);) {
        std::uintptr_t begin = 0, end = 0;
        char dash = 0;
        std::istringstream fields(line);
        if (fields >> std::hex >> begin >> dash >> end && dash == '-')
            mappings.push_back({begin, end, false});
        else if (!mappings.empty() && line.rfind("VmFlags:", 0) == 0)
            mappings.back().advised = (line + " ").find(" hg ") != std::string::npos;
    }
    return mappings;
}

TEST(HeapOnHugePages, SmallBlocksComeFromTheAdvisedStretch) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's heap is not the C library's";
#else
    // A kernel built without transparent huge pages refuses the advice.
    if (!std::filesystem::exists("/sys/kernel/mm/transparent_hugepage/enabled"))
        GTEST_SKIP() << "the kernel has no transparent huge pages";
    constexpr std::size_t kReserved = std::size_t(64) << 20;
    constexpr std::size_t kBlock = 16384;
    ASSERT_TRUE(ReserveHeapOnHugePages(kReserved));
    // Blocks of a line store's and a kept check's sizes, 32 MiB of them.
    std::vector<std::unique_ptr<char, decltype(&std::free)> > blocks;
    for (std::size_t taken = 0; taken < (32u << 20); taken += kBlock)
        blocks.emplace_back(static_cast<char*>(std::malloc(kBlock)), &std::free);
    const std::vector<Mapping> mappings = Mappings();
    std::size_t advised = 0;
    std::uintptr_t stretch = 0;
    for (const auto& block : blocks) {
        const auto at = reinterpret_cast<std::uintptr_t>(block.get());
        for (const Mapping& m : mappings)
            if (m.begin <= at && at < m.end && m.advised) {
                ++advised;
                stretch = std::max<std::uintptr_t>(stretch, m.end - m.begin);
            }
    }
    // All but what the heap's free blocks from before and the stretch's unaligned head (at most
    // 2 MiB) serve.
    EXPECT_GE(advised * 4, blocks.size() * 3) << advised << " of " << blocks.size();
    // The stretch is about the size asked for, less the rounding at its ends.
    EXPECT_GE(stretch, kReserved - (std::size_t(4) << 20));
#endif
}

}  // namespace
}  // namespace sarvik::lsp
