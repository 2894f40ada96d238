#include "report.h"

#include <cstdio>

namespace sarvik {

namespace {

std::string RangeText(WideRange range, bool wide) {
    char text[24];
    std::snprintf(text, sizeof text, wide ? "%08X-%08X" : "%04X-%04X", unsigned(range.first),
                  unsigned(range.last));
    return text;
}

}  // namespace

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

std::string LineRunsText(const std::vector<std::uint32_t>& lines) {
    std::string text;
    for (std::size_t i = 0; i < lines.size();) {
        std::size_t j = i;
        while (j + 1 < lines.size() && lines[j + 1] == lines[j] + 1) ++j;
        if (!text.empty()) text += ", ";
        text += std::to_string(lines[i]);
        if (j > i) text.append(j == i + 1 ? ", " : "-").append(std::to_string(lines[j]));
        i = j + 1;
    }
    return text;
}

void MessageWriter::Append(const Message& m, std::string& out) {
    if (m_style.gnu) {
        // Editors jump to the column of an offending character, otherwise to the line's start.
        const std::uint32_t column = m.kind == MessageKind::NotHexDigit ? m.position : 1;
        out.append(m_style.name);
        out.push_back(':');
        out.append(std::to_string(m.line));
        out.push_back(':');
        out.append(std::to_string(column));
        out.append(": ");
        out.append(GnuSeverity(SeverityOf(m.kind)));
        out.append(": ");
    } else {
        out.append(m_style.prefix);
    }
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
        line("  " + RangeText(ranges.overwritten[i], style.wide) + ": строки " +
             LineRunsText(ranges.lines[i]));
}

}  // namespace sarvik
