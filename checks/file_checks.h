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
    MissingEndRecord,    // no end-of-file record: the file may have been cut short
    AddressRecordBytes,  // extended address records (02, 04) not of 2 bytes, not applied
    StartRecordBytes,    // start address records (03, 05) not of 4 bytes
    OverlapOtherBytes,   // addresses written again with other bytes
    OverlapSameBytes,    // addresses written again with the same bytes
};

// Every check of a whole file, in order, for the tables that list them all.
inline constexpr FileCheck kFileChecks[] = {
    FileCheck::MissingEndRecord, FileCheck::AddressRecordBytes, FileCheck::StartRecordBytes,
    FileCheck::OverlapOtherBytes, FileCheck::OverlapSameBytes};

// The stable name of a check of the whole file, in the style of MessageCode.
std::string_view FileCheckCode(FileCheck check);

// A finding about a whole file, reported after its record messages.
struct FileFinding {
    FileCheck check;
    Severity severity;
    std::string text;  // UTF-8, in the record messages' style

    bool operator==(const FileFinding&) const = default;
};

// What a file's record messages tell about the whole file.
struct FileFacts {
    bool endOfFileSeen = false;
    // The extended address records (types 02 and 04) and the start address records (03 and 05)
    // with a wrong byte count (HasWrongByteCount).
    LineRuns wrongAddressRecords;
    LineRuns wrongStartRecords;

    // Takes the file's next message.
    void Take(const Message& message);
};

// The checks of a whole file, from facts and ranges, the file's linear ranges: a file without an
// end-of-file record may have been cut short, and address records with a wrong byte count are
// not applied (warnings, errors when strict); a range written again with other bytes is a warning,
// an error when strict, and when strict one written again with the same bytes is a warning. The
// addresses have 8 digits when wide or when one passes FFFF.
std::vector<FileFinding> CheckWholeFile(const FileFacts& facts, bool strict,
                                        const WrittenRanges32& ranges, bool wide);

}  // namespace sarvik
