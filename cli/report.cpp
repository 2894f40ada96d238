#include "report.h"

namespace sarvik {

const char* GnuSeverity(Severity severity) {
    switch (severity) {
        case Severity::Error:
            return "error";
        case Severity::Warning:
            return "warning";
        case Severity::Info:
            break;
    }
    return "note";
}

std::uint64_t MessageWriter::Column(const Message& m, record::Span place) {
    // A byte column is the place itself: a Windows-1251 character is one byte. So is a display
    // column of any message but a faulty character's: only hex digits and the colon stand before
    // the field or the line end a record's message points at.
    const std::uint64_t byteColumn = std::uint64_t(place.begin) + 1;
    if (m.kind != MessageKind::NotHexDigit || m_style.columnUnit == ColumnUnit::Byte)
        return byteColumn;
    // Display columns as GCC counts them: one per character, a tab up to the next multiple of 8
    // plus 1. Every character after the colon that is no hex digit has a message of its own, in
    // order, so the tabs before this character are those of the line's earlier messages.
    if (m.line != m_columnLine) {
        m_columnLine = m.line;
        m_nextPosition = 1;
        m_nextColumn = 1;
    }
    const std::uint64_t column = m_nextColumn + (m.position - m_nextPosition);
    m_nextPosition = std::uint64_t(m.position) + 1;
    m_nextColumn = m.character == U'\t' ? (column - 1) / 8 * 8 + 9 : column + 1;
    return column;
}

void MessageWriter::AppendGnuStart(Severity severity, std::uint64_t line, std::uint64_t column,
                                   std::string& out) const {
    out.append(m_style.name);
    out.push_back(':');
    out.append(std::to_string(line));
    out.push_back(':');
    out.append(std::to_string(column));
    out.append(": ");
    out.append(GnuSeverity(severity));
    out.append(": ");
}

void MessageWriter::Append(const Message& m, record::Span place, std::string& out) {
    if (m_style.gnu)
        AppendGnuStart(SeverityOf(m.kind), m.line, Column(m, place), out);
    else
        out.append(m_style.prefix);
    m_text.clear();
    AppendMessageText(m, m_text);
    if (m_charset.IsUtf8()) {
        AppendUtf8(m_text, out);
    } else {
        m_utf8.clear();
        AppendUtf8(m_text, m_utf8);
        m_charset.Append(m_utf8, out);
    }
    out.push_back('\n');
}

void MessageWriter::AppendFileLine(Severity severity, std::uint64_t line, std::string_view text,
                                   std::string& out) {
    if (m_style.gnu)
        AppendGnuStart(severity, line, 1, out);
    else
        out.append(m_style.prefix);
    m_charset.Append(text, out);
    out.push_back('\n');
}

void AppendRanges(const WrittenRanges32& ranges, const ReportStyle& style,
                  const OutputCharset& charset, std::string& out) {
    auto line = [&](std::string_view utf8) {
        out.append(style.prefix);
        charset.Append(utf8, out);
        out.push_back('\n');
    };
    line(ranges.written.empty() ? "Занятые адреса: нет" : "Занятые адреса:");
    for (const WideRange& range : ranges.written) line("  " + RangeText(range, style.wide));
    line(ranges.overwritten.empty() ? "Записаны повторно: нет" : "Записаны повторно:");
    for (std::size_t i = 0; i < ranges.overwritten.size(); ++i)
        line("  " + RangeText(ranges.overwritten[i], style.wide) +
             (ranges.sameBytes[i] ? " (те же байты)" : " (другие байты)") + ": строки " +
             LineRunsText(ranges.lines[i]));
}

}  // namespace sarvik
