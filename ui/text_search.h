#pragma once

#include "line_store.h"

#include <cstddef>
#include <optional>
#include <string_view>

namespace sarvik {

// A found piece of one line: UTF-16 units [begin, end) of the 0-based line.
struct TextMatch {
    std::size_t line = 0;
    std::size_t begin = 0;
    std::size_t end = 0;

    bool operator==(const TextMatch&) const = default;
};

// The next place of pattern in lines, letters of either case alike, going on from the start of
// the text after its end (or from the end before its start): forward, the first one that starts
// at or after unit column of line; backward, the last one that ends at or before it. Nothing
// when pattern is empty, holds a line break, or stands nowhere in the text.
std::optional<TextMatch> FindText(const LineStore& lines, std::u16string_view pattern,
                                  std::size_t line, std::size_t column, bool forward);

}  // namespace sarvik
