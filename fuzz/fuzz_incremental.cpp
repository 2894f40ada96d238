// libFuzzer target: the input is a sequence of edit choices (insertions, deletions, replacements,
// cuts pasted elsewhere, edits at the first end-of-file record and at extended address records,
// another view of the map, the checking switched off and on) applied to a text; after every step
// the kept check must pass its own audit, and it, the rows and pixels a view following its reports
// would show (of the 16-bit addresses or of a window of linear addresses), its data runs, its
// linear write counts and the lines a map click finds must equal a fresh CheckRecords over the
// whole text.

#include "kept_check_harness.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    // Small blocks make every edit split or merge some; the usual size is fuzzed too.
    const std::size_t blockLines = data[0] % 8 == 0 ? 1024 : 2 + data[0] % 8;
    sarvik::testing::KeptCheckHarness harness(blockLines);
    std::size_t at = 1;
    const std::function<std::uint32_t()> next = [&] {
        std::uint32_t v = 0;
        for (int k = 0; k < 2 && at < size; ++k) v = v << 8 | data[at++];
        return v;
    };
    while (at < size) {
        sarvik::testing::RandomStep(harness, next);
        const std::string difference = harness.Difference(next() % 3 == 0);
        if (!difference.empty()) {
            std::fprintf(stderr, "kept check fails its audit or differs from a fresh run: %s\n",
                         difference.c_str());
            std::abort();
        }
    }
    return 0;
}
