#pragma once

#include "message.h"
#include "written_ranges.h"

#include <string>
#include <vector>

namespace sarvik {

// A finding about a whole file, reported after its record messages.
struct FileFinding {
    Severity severity;
    std::string text;  // UTF-8, in the record messages' style

    bool operator==(const FileFinding&) const = default;
};

// The checks of a whole file: a file without an end-of-file record may have been cut short (a
// warning, an error when strict); when strict, each range written more than once is an error too
// (ranges is then the file's ranges, addresses of 8 digits when wide).
std::vector<FileFinding> CheckWholeFile(bool endOfFileSeen, bool strict,
                                        const WrittenRanges32& ranges, bool wide);

}  // namespace sarvik
