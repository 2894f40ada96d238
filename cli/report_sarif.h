#pragma once

#include "file_checks.h"
#include "line_source.h"
#include "message.h"
#include "record_layout.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace sarvik {

// The file a result is about, as a SARIF artifact's URI: an absolute path as a file URI, any
// other name as a relative reference; every byte but letters, digits, "-._~" and "/" is
// percent-encoded, so that any file name makes a valid URI.
std::string SarifUri(std::string_view name);

// One SARIF 2.1.0 log with one run, written in pieces: the head with the tool and every rule,
// then the results one at a time, then the tail. Only the text of one result is built at a time,
// so a log of any number of results takes bounded memory. UTF-8 whatever the terminal's set is.
class SarifLog {
public:
    // Appends the log's start, up to its first result.
    static void AppendHead(std::string& out);

    // Appends the result of a record message about place of line (the message's line, or its
    // first characters for a line too long to hold) of the file at uri; a checksum mismatch
    // carries the found and the expected checksum in its properties.
    void AppendResult(std::string_view uri, const Message& m, record::Span place, LineText line,
                      std::string& out);

    // Appends the result of a check of the whole file at uri, placed at the start of line.
    void AppendFileResult(std::string_view uri, const FileFinding& finding, std::uint64_t line,
                          std::string& out);

    // Appends the log's end: the run's invocation, whether it ran to its end (every file read and
    // checked) and its exit status and, when messages were left out, a note saying how many
    // (notShownText, UTF-8).
    void AppendTail(bool successful, int exitStatus, std::string_view notShownText,
                    std::string& out) const;

    // How many results the log holds; a file's results that are thrown away are given back with
    // SetResults, so that the next result knows whether it comes first.
    std::uint64_t Results() const { return m_results; }
    void SetResults(std::uint64_t results) { m_results = results; }

private:
    void AppendResultStart(std::string_view ruleId, std::size_t ruleIndex, Severity severity,
                           std::string_view text, std::string& out);

    std::uint64_t m_results = 0;
    std::u16string m_text;
    std::string m_utf8;
};

}  // namespace sarvik
