#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "line_source.h"
#include "message.h"
#include "occupancy_map.h"

namespace sarvik {

// The load address counter: set from every processed record's address field, advanced after each
// marked data byte. It survives from one run to the next, but a record always sets it before use.
extern std::uint16_t CurAddress;

// One record's data bytes as the checker marks them: count addresses from start, wrapping at FFFF.
struct DataRun {
    std::uint64_t line;
    std::uint16_t start;
    std::uint16_t count;

    bool operator==(const DataRun&) const = default;
};

using DataRunList = std::vector<DataRun>;

// Checks lines as Intel HEX records one after another, keeping the run's line numbering and its
// end-of-file state between calls, so a long text can be fed in pieces.
class RecordChecker {
public:
    // Starts a run at line 1 that appends to messages and marks data bytes on map, and also lists
    // each record's marked bytes in runs when runs is not null.
    RecordChecker(MessageList& messages, OccupancyMap& map, DataRunList* runs = nullptr);

    // Starts a run at line 1 that appends to messages and lists each record's marked bytes in
    // runs, marking no map.
    RecordChecker(MessageList& messages, DataRunList& runs);

    // Checks one line (without its line break) as the next line of the run.
    void CheckLine(std::u16string_view line);

    // Checks every line of text as the next lines of the run: lines are separated by '\n', and a
    // final '\n' ends the last line rather than starting an empty one.
    void CheckLines(std::u16string_view text);

    // Checks one line of Windows-1251 bytes (without its line break) exactly as CheckLine checks
    // its decoded text; table gives each byte's character, and must map every byte below 0x80 to
    // itself and every other byte to a character above U+007F.
    void CheckLine(std::string_view line, const char16_t* table);

    // Checks every line of Windows-1251 bytes exactly as CheckLines checks their decoded text:
    // a line ends at CR LF, a lone CR or a lone LF, and a final break ends the last line rather
    // than starting an empty one; table as for the byte CheckLine.
    void CheckLines(std::string_view text, const char16_t* table);

    // Checks the lines of span as the next lines of the run, a narrow span's bytes read as the
    // characters U+0000 to U+00FF.
    void CheckLines(const LineSpan& span);

    // How a line starts, which decides the messages that come before its characters' check.
    enum class LineStart {
        Empty,   // nothing but blanks
        Other,   // a first character other than the colon
        Record,  // the colon
    };

    // Counts the next line of the run, which starts as start says, and appends the messages its
    // start gives (an empty line, a line after the end-of-file record, one without a colon); a
    // Record line's characters are left to the caller, as for a line checked in parts.
    void StartLine(LineStart start);

    // From now on also appends each data run's bytes, in order, to bytes (null: no longer).
    void KeepBytes(std::vector<std::uint8_t>* bytes) { m_bytes = bytes; }

    // How many lines the run has checked.
    std::uint64_t LineCount() const { return m_line; }

private:
    // One implementation for both kinds of text: Char is char16_t (UTF-16, table null) or
    // unsigned char (Windows-1251 bytes decoded by table).
    template <typename Char>
    void CheckLineOf(const Char* line, std::size_t size, const char16_t* table);
    template <typename Char>
    void CheckLinesOf(const Char* text, std::size_t size, const char16_t* table);
    template <typename Char>
    void CheckRecord(const Char* s, std::size_t length);
    void Add(MessageKind kind, std::uint64_t value = 0, std::uint32_t value2 = 0,
             std::uint8_t recordBytes = 0);

    MessageList& m_messages;
    OccupancyMap* m_map;
    DataRunList* m_runs;
    std::vector<std::uint8_t>* m_bytes = nullptr;
    std::uint64_t m_line = 0;
    bool m_endOfFile = false;
};

// Checks the line list given as text (lines separated by '\n', a final '\n' ending the last line,
// an empty text having no lines), appending its messages and marking the map.
void CheckRecords(std::u16string_view lineList, MessageList& messages, OccupancyMap& map);

}  // namespace sarvik
