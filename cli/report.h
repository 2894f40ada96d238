#pragma once

#include "message.h"
#include "output_charset.h"
#include "written_ranges.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace sarvik {

// How one file's results are written.
struct ReportStyle {
    std::string_view name;    // the file as named on the command line
    std::string_view prefix;  // put before each plain line
    bool gnu = false;         // FILE:LINE:COLUMN: severity: text
    bool wide = false;        // addresses of 8 digits (linear addressing)
};

// The word editors read for a message of this severity: error, warning or note.
const char* GnuSeverity(Severity severity);

// A sorted list of distinct line numbers as runs: "1-4096, 4100"; two neighbours stay "1, 2".
std::string LineRunsText(const std::vector<std::uint32_t>& lines);

// Writes messages as report lines into out, text in charset; scratch is reused between calls.
class MessageWriter {
public:
    MessageWriter(const ReportStyle& style, const OutputCharset& charset)
        : m_style(style), m_charset(charset) {}

    // Appends the message as one output line.
    void Append(const Message& m, std::string& out);

private:
    const ReportStyle& m_style;
    const OutputCharset& m_charset;
    std::u16string m_text;
    std::string m_utf8;
};

// Appends the written ranges, then each range written more than once with the lines of the
// records that write it, one per output line.
void AppendRanges(const WrittenRanges32& ranges, const ReportStyle& style,
                  const OutputCharset& charset, std::string& out);

}  // namespace sarvik
