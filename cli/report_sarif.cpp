#include "report_sarif.h"

#include "message_place.h"
#include "report.h"
#include "text_rules.h"

#include <cstdio>
#include <iterator>

#ifndef SARVIK_VERSION
#error "SARVIK_VERSION must name the program's version"
#endif

namespace sarvik {

namespace {

constexpr int kMessageKinds = int(MessageKind::ChecksumMismatch) + 1;

// Each rule's friendly name and what it checks, in English for the log's readers who read no
// Russian: the record messages by kind, in the kinds' order, then the checks of the whole file in
// theirs. The rules' ids are the messages' and the checks' codes.
struct RuleText {
    std::string_view name;
    std::string_view description;
};

constexpr RuleText kMessageRules[kMessageKinds] = {
    {"EmptyLine", "An empty line among the records."},
    {"AfterEndOfFile", "A line after the end-of-file record."},
    {"NoColon", "A line that does not start with a colon."},
    {"NotHexDigit", "A character after the colon that is not a hexadecimal digit."},
    {"BadByteCount", "A record whose byte count cannot be read."},
    {"ExtraCharacters", "A record longer than its byte count makes it."},
    {"MissingCharacters", "A record shorter than its byte count makes it."},
    {"EndOfFile", "The end-of-file record (type 01)."},
    {"SegmentAddress", "An extended segment address record (type 02)."},
    {"StartSegmentAddress", "A start segment address record (type 03)."},
    {"LinearAddress", "An extended linear address record (type 04)."},
    {"StartLinearAddress", "A start linear address record (type 05)."},
    {"UnknownType", "A record of an unknown type (06 to FF)."},
    {"ChecksumMismatch", "A record whose checksum does not match its bytes."},
};

constexpr RuleText kFileRules[] = {
    {"MissingEndRecord", "A file without an end-of-file record, which may have been cut short."},
    {"AddressRecordLength",
     "Extended address records (types 02 and 04) whose byte count is not 2: not applied."},
    {"StartRecordLength", "Start address records (types 03 and 05) whose byte count is not 4."},
    {"AddressesWrittenAgainOtherBytes", "Addresses that records write again with other bytes."},
    {"AddressesWrittenAgainSameBytes", "Addresses that records write again with the same bytes."},
};
static_assert(std::size(kFileRules) == std::size(kFileChecks));

// Appends text (UTF-8) as the contents of a JSON string.
void AppendJsonText(std::string_view text, std::string& out) {
    static constexpr char kHex[] = "0123456789abcdef";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out.push_back('\\');
            out.push_back(c);
        } else if (byte < 0x20 || byte == 0x7F) {
            out.append("\\u00");
            out.push_back(kHex[byte >> 4]);
            out.push_back(kHex[byte & 0xF]);
        } else {
            out.push_back(c);
        }
    }
}

// Appends a JSON string of text (UTF-8).
void AppendJsonString(std::string_view text, std::string& out) {
    out.push_back('"');
    AppendJsonText(text, out);
    out.push_back('"');
}

void AppendRule(std::string_view id, const RuleText& rule, Severity level, bool last,
                std::string& out) {
    out.append("{\"id\":");
    AppendJsonString(id, out);
    out.append(",\"name\":");
    AppendJsonString(rule.name, out);
    out.append(",\"shortDescription\":{\"text\":");
    AppendJsonString(rule.description, out);
    // SARIF names the levels with the GNU form's words: error, warning, note.
    out.append("},\"defaultConfiguration\":{\"level\":\"")
        .append(GnuSeverity(level))
        .append("\"}}");
    out.append(last ? "\n" : ",\n");
}

void AppendHexByte(std::uint32_t value, std::string& out) {
    char digits[3];
    std::snprintf(digits, sizeof digits, "%02X", unsigned(value & 0xFF));
    out.append(digits, 2);
}

}  // namespace

std::string SarifUri(std::string_view name) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string uri = name.starts_with('/') ? "file://" : "";
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                          (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' || c == '~' ||
                          c == '/';
        if (keep) {
            uri.push_back(c);
        } else {
            uri.push_back('%');
            uri.push_back(kHex[byte >> 4]);
            uri.push_back(kHex[byte & 0xF]);
        }
    }
    return uri;
}

void SarifLog::AppendHead(std::string& out) {
    out.append(
        "{\"$schema\":\"https://json.schemastore.org/sarif-2.1.0.json\",\"version\":\"2.1.0\",\n"
        "\"runs\":[{\"tool\":{\"driver\":{\"name\":\"sarvik-check\",\"version\":\"" SARVIK_VERSION
        "\",\"informationUri\":\"man:sarvik-check(1)\",\"rules\":[\n");
    for (int kind = 0; kind < kMessageKinds; ++kind)
        AppendRule(MessageCode(MessageKind(kind)), kMessageRules[kind],
                   SeverityOf(MessageKind(kind)), false, out);
    // Each check of the whole file is a warning unless --strict makes it an error (bytes written
    // again as they were stay a warning).
    for (std::size_t i = 0; i < std::size(kFileChecks); ++i)
        AppendRule(FileCheckCode(kFileChecks[i]), kFileRules[i], Severity::Warning,
                   i + 1 == std::size(kFileChecks), out);
    out.append("]}},\n\"columnKind\":\"unicodeCodePoints\",\"results\":[\n");
}

void SarifLog::AppendResultStart(std::string_view ruleId, std::size_t ruleIndex, Severity severity,
                                 std::string_view text, std::string& out) {
    if (m_results++ > 0) out.append(",\n");
    out.append("{\"ruleId\":");
    AppendJsonString(ruleId, out);
    out.append(",\"ruleIndex\":").append(std::to_string(ruleIndex));
    out.append(",\"level\":\"").append(GnuSeverity(severity)).append("\",\"message\":{\"text\":");
    AppendJsonString(text, out);
    out.append("}");
}

void SarifLog::AppendResult(std::string_view uri, const Message& m, record::Span place,
                            LineText line, std::string& out) {
    m_text.clear();
    AppendMessageText(m, m_text);
    m_utf8.clear();
    AppendUtf8(m_text, m_utf8);
    AppendResultStart(MessageCode(m.kind), std::size_t(m.kind), SeverityOf(m.kind), m_utf8, out);
    out.append(",\"locations\":[{\"physicalLocation\":{\"artifactLocation\":{\"uri\":");
    AppendJsonString(uri, out);
    // Columns count characters from 1, and the end column is that of the character after the
    // region: an empty region is the place between two characters.
    out.append("},\"region\":{\"startLine\":").append(std::to_string(m.line));
    out.append(",\"startColumn\":").append(std::to_string(std::uint64_t(place.begin) + 1));
    out.append(",\"endColumn\":").append(std::to_string(std::uint64_t(place.end) + 1));
    out.append("}}}]");
    if (m.kind == MessageKind::ChecksumMismatch && place.Size() == record::kDigitsPerByte &&
        place.end <= line.Size()) {
        out.append(",\"properties\":{\"found\":\"");
        const char16_t high = line[place.begin];
        const char16_t low = line[place.begin + 1];
        AppendHexByte(text::HexDigitValue(high) << 4 | text::HexDigitValue(low), out);
        out.append("\",\"expected\":\"");
        AppendHexByte(std::uint32_t(m.value), out);
        out.append("\"}");
    }
    out.append("}");
}

void SarifLog::AppendFileResult(std::string_view uri, const FileFinding& finding,
                                std::uint64_t line, std::string& out) {
    AppendResultStart(FileCheckCode(finding.check), kMessageKinds + std::size_t(finding.check),
                      finding.severity, finding.text, out);
    out.append(",\"locations\":[{\"physicalLocation\":{\"artifactLocation\":{\"uri\":");
    AppendJsonString(uri, out);
    // At the line after the last, where a missing end-of-file record would be, as the GNU form
    // puts it.
    out.append("},\"region\":{\"startLine\":").append(std::to_string(line));
    out.append(",\"startColumn\":1,\"endColumn\":1}}}]}");
}

void SarifLog::AppendTail(bool successful, int exitStatus, std::string_view notShownText,
                          std::string& out) const {
    out.append(m_results > 0 ? "\n],\n" : "],\n");
    out.append("\"invocations\":[{\"executionSuccessful\":");
    out.append(successful ? "true" : "false");
    out.append(",\"exitCode\":").append(std::to_string(exitStatus));
    if (!notShownText.empty()) {
        out.append(",\"toolExecutionNotifications\":[{\"level\":\"note\",\"message\":{\"text\":");
        AppendJsonString(notShownText, out);
        out.append("}}]");
    }
    out.append("}]}]}\n");
}

}  // namespace sarvik
