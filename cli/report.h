#pragma once

#include "message.h"
#include "output_charset.h"
#include "record_layout.h"
#include "written_ranges.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace sarvik {

// The forms of the report: the messages as they are, GCC's FILE:LINE:COLUMN, or SARIF 2.1.0.
enum class ReportFormat : std::uint8_t { Plain, Gnu, Sarif };

// How the GNU form counts a column, as GCC's -fdiagnostics-column-unit: display columns (tab
// stops every 8, one column a character) or bytes of the line, which in a Windows-1251 text are
// its characters.
enum class ColumnUnit : std::uint8_t { Display, Byte };

// How one file's results are written.
struct ReportStyle {
    std::string_view name;    // the file as messages name it
    std::string_view prefix;  // put before each plain line
    bool gnu = false;         // FILE:LINE:COLUMN: severity: text
    bool wide = false;        // addresses of 8 digits (linear addressing)
    ColumnUnit columnUnit = ColumnUnit::Display;
};

// The word editors read for a message of this severity: error, warning or note.
const char* GnuSeverity(Severity severity);

// Writes messages as report lines into out, text in charset; scratch is reused between calls.
class MessageWriter {
public:
    MessageWriter(const ReportStyle& style, const OutputCharset& charset)
        : m_style(style), m_charset(charset) {}

    // Appends the message as one output line; place is the characters of its line it is about
    // (as MessagePlace gives them). The messages come in order, and every error among them (any
    // severity filter keeps errors), since a character's display column follows from the faulty
    // characters before it in its line.
    void Append(const Message& m, record::Span place, std::string& out);

    // Appends a line about the whole file, UTF-8 text, in the messages' form at line.
    void AppendFileLine(Severity severity, std::uint64_t line, std::string_view text,
                        std::string& out);

private:
    std::uint64_t Column(const Message& m, record::Span place);
    void AppendGnuStart(Severity severity, std::uint64_t line, std::uint64_t column,
                        std::string& out) const;

    const ReportStyle& m_style;
    const OutputCharset& m_charset;
    std::u16string m_text;
    std::string m_utf8;
    // Where the last faulty character's column left off: its line, and the position and column
    // of the character after it.
    std::uint64_t m_columnLine = 0;
    std::uint64_t m_nextPosition = 1;
    std::uint64_t m_nextColumn = 1;
};

// Appends the written ranges, then each range written more than once with the lines of the
// records that write it, one per output line.
void AppendRanges(const WrittenRanges32& ranges, const ReportStyle& style,
                  const OutputCharset& charset, std::string& out);

}  // namespace sarvik
