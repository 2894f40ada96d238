#pragma once

#include <QString>

#include <optional>
#include <string_view>

namespace sarvik {

// The longest line the editor takes, in UTF-16 units. Qt lays a line out whole, shaping every
// character, on each change of it and each paint, so a key costs about 1 ms per 1000 characters of
// its line; at this length it stays well under 50 ms (bench/long_line_bench.cpp), and the longest
// Intel HEX record is only 521 characters.
inline constexpr qsizetype kMaxLineLength = 20000;

// The 1-based number of the first line of text longer than kMaxLineLength, with the line breaks
// the editor makes ('\n', CR LF, a lone CR, a paragraph or line separator); the first line counts
// as continuing headLength characters already there and the last as followed by tailLength more,
// as when text goes into the middle of a line. Nothing when every line fits.
std::optional<qsizetype> FirstOverlongLine(std::u16string_view text, qsizetype headLength = 0,
                                           qsizetype tailLength = 0);

// The refusal of a text whose line (1-based) is longer than kMaxLineLength, without a full stop.
QString OverlongLineError(qsizetype line);

}  // namespace sarvik
