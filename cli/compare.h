#pragma once

#include "message.h"
#include "output_charset.h"
#include "written_ranges.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sarvik {

// One file of a comparison: the bytes its data records leave at their linear addresses, and its
// start address.
struct CompareSide {
    RangeCollector image{true};
    // The last start address record (type 03 or 05) of the right byte count, if any.
    std::optional<Message> start;

    // Takes the file's next message.
    void Take(const Message& message);
};

// Where two images differ, by linear address: the ranges only the first writes, only the second
// writes, and where both write different bytes, each with the lines of the records writing it
// (within a range written more than once, those of every record writing that joined range).
struct Comparison {
    std::vector<WideRange> onlyFirst;
    std::vector<WideRange> onlySecond;
    std::vector<WideRange> differing;
    std::vector<LineRuns> onlyFirstLines;
    std::vector<LineRuns> onlySecondLines;
    std::vector<LineRuns> differingFirstLines;
    std::vector<LineRuns> differingSecondLines;
    bool startsDiffer = false;

    // Whether both images hold the same bytes at the same addresses and the same start address.
    bool Same() const {
        return onlyFirst.empty() && onlySecond.empty() && differing.empty() && !startsDiffer;
    }
};

// Compares the images of first and second; record sizes, the placement of extended address
// records and the order of the records make no difference.
Comparison CompareImages(CompareSide& first, CompareSide& second);

// Appends the comparison's report, one item per output line; names are the files as the
// messages name them, in the user's bytes, the texts converted to charset.
void AppendComparison(const Comparison& comparison, const CompareSide& first,
                      const CompareSide& second, std::string_view firstName,
                      std::string_view secondName, const OutputCharset& charset,
                      std::string& out);

}  // namespace sarvik
