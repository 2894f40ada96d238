// libFuzzer target: what sarvik-check keeps of an input that cannot be read twice must give back,
// kept piece by kept piece, exactly the base messages, data runs and bytes that the checker
// keeping the bytes itself gives.

#include "fuzz_check.h"
#include "input_copy_check.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

// The first byte chooses the pieces' size and whether each goes without its last line break;
// the rest is the text.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::size_t pieceBytes = 1 + (data[0] >> 1);
    const bool dropBreaks = data[0] & 1;
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    FUZZ_CHECK(sarvik::fixtures::CompareCopyWithChecker(
                   sarvik::fixtures::WholeLinePieces(text, pieceBytes, dropBreaks))
                   .empty());
    return 0;
}
