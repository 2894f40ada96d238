#pragma once

#include "message.h"
#include "written_ranges.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace sarvik {

// The checks of a whole file, each with a stable code of its own beside the messages' codes.
enum class FileCheck : std::uint8_t {
    MissingEndRecord,  // no end-of-file record: the file may have been cut short
    Overlap,           // addresses written more than once
};

// Every check of a whole file, in order, for the tables that list them all.
inline constexpr FileCheck kFileChecks[] = {FileCheck::MissingEndRecord, FileCheck::Overlap};

// The stable name of a check of the whole file, in the style of MessageCode.
std::string_view FileCheckCode(FileCheck check);

// A finding about a whole file, reported after its record messages.
struct FileFinding {
    FileCheck check;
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
