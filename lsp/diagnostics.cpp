#include "diagnostics.h"

#include "file_checks.h"
#include "message_place.h"
#include "record_layout.h"
#include "text_rules.h"
#include "written_ranges.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

namespace sarvik::lsp {

namespace {

int SeverityNumber(Severity severity) {
    switch (severity) {
        case Severity::Error:
            return 1;
        case Severity::Warning:
            return 2;
        case Severity::Info:
            return 3;
    }
    return 3;
}

// How many lines a row may stand for before the rows are read one by one: a row costs about a
// block's walk, some hundreds of lines.
constexpr std::size_t kRowWalk = 64;

bool IsOverlap(FileCheck check) {
    return check == FileCheck::OverlapOtherBytes || check == FileCheck::OverlapSameBytes;
}

// What a related place of a finding says after its line number.
const char* RelatedText(FileCheck check) {
    switch (check) {
        case FileCheck::AddressRecordBytes:
            return ": тоже запись адреса сегмента или смещения не из 2 байтов.";
        case FileCheck::StartRecordBytes:
            return ": тоже запись адреса старта не из 4 байтов.";
        default:
            return " тоже пишет эти адреса.";
    }
}

std::string Hex2(std::uint32_t value) {
    char text[8];
    std::snprintf(text, sizeof text, "%02X", unsigned(value & 0xFF));
    return text;
}

void PutPosition(JsonWriter& w, const char* key, std::size_t line, std::size_t character) {
    w.Key(key);
    w.StartObject();
    w.Key("line");
    w.Uint64(line);
    w.Key("character");
    w.Uint64(character);
    w.EndObject();
}

void PutMessage(JsonWriter& w, const Message& m, const Document& document, Encoding encoding) {
    const std::size_t lineIndex = std::size_t(m.line - 1);
    const LineText line = Content(document.Line(lineIndex));
    const record::Span place = MessagePlace(m, line);
    w.StartObject();
    w.Key("range");
    PutRange(w, lineIndex, line, place.begin, place.end, encoding);
    w.Key("severity");
    w.Int(SeverityNumber(SeverityOf(m.kind)));
    Put(w, "code", MessageCode(m.kind));
    Put(w, "source", "sarvik");
    Put(w, "message", MessageTextUtf8(m));
    if (m.kind == MessageKind::ChecksumMismatch && place.Size() == record::kDigitsPerByte) {
        // The checksum field holds two hex digits here: the record was read whole.
        std::u16string digits;
        for (std::size_t i = place.begin; i < place.end; ++i) digits.push_back(line[i]);
        w.Key("data");
        w.StartObject();
        Put(w, "found", Hex2(record::FieldValue(digits.data(), digits.size(), {0, 2})));
        Put(w, "expected", Hex2(std::uint32_t(m.value)));
        w.EndObject();
    }
    w.EndObject();
}

// The whole-file checks as sarvik-check makes them, each with the lines it is about: the
// overlaps' lines, the address records' of a wrong byte count, none for a missing end-of-file
// record.
struct Finding {
    FileFinding finding;
    std::vector<std::uint32_t> lines;
};

std::vector<Finding> WholeFileFindings(const Document& document, const Settings& settings) {
    const IncrementalChecker& check = document.Check();
    WrittenRanges32 ranges;
    if (settings.strict) {
        // The data bytes from the records' text, so that an overlap says whether they agree.
        const DataRunList runs = check.DataRuns();
        std::vector<std::uint8_t> bytes;
        for (const DataRun& run : runs) {
            const LineText line = Content(document.Line(std::size_t(run.line - 1)));
            for (std::size_t j = 0; j < run.count; ++j)
                bytes.push_back(std::uint8_t(text::HexDigitValue(line[9 + 2 * j]) << 4 |
                                             text::HexDigitValue(line[10 + 2 * j])));
        }
        RangeCollector collector(true);
        collector.Take(check.Messages(), runs, bytes);
        ranges = collector.Ranges();
    }
    std::vector<Finding> out;
    FileFacts facts;
    // A record's byte count is told by its notice, so the facts come from every message: row by
    // row while the rows are few beside the lines (each row costs a walk through its block), else
    // from the whole list in one walk through every line.
    if (check.RowCount() * kRowWalk <= check.LineCount()) {
        for (std::size_t row = 0; row < check.RowCount(); ++row) facts.Take(check.At(row));
    } else {
        for (const Message& m : check.Messages()) facts.Take(m);
    }
    facts.endOfFileSeen = check.HasEndOfFile();
    const std::vector<FileFinding> findings = CheckWholeFile(facts, settings.strict, ranges, true);
    // The overlaps come in the order of the overwritten ranges.
    std::size_t overlap = 0;
    for (const FileFinding& finding : findings) {
        const LineRuns* runs = nullptr;
        if (IsOverlap(finding.check) && overlap < ranges.lines.size())
            runs = &ranges.lines[overlap++];
        else if (finding.check == FileCheck::AddressRecordBytes)
            runs = &facts.wrongAddressRecords;
        else if (finding.check == FileCheck::StartRecordBytes)
            runs = &facts.wrongStartRecords;
        std::vector<std::uint32_t> lines;
        if (runs)
            for (const LineRun& run : *runs)
                for (std::uint64_t l = run.first; l <= run.last; ++l)
                    lines.push_back(std::uint32_t(l));
        out.push_back({finding, std::move(lines)});
    }
    return out;
}

// The characters of line a finding points at: a whole record for an overlap, the byte count field
// of an address record with a wrong one.
record::Span FindingPlace(FileCheck check, LineText line) {
    if (IsOverlap(check)) return {0, TrimmedSize(line)};
    return {std::min(record::kCount.begin, line.Size()), std::min(record::kCount.end, line.Size())};
}

void PutFinding(JsonWriter& w, std::string_view uri, const Finding& f, const Document& document,
                Encoding encoding) {
    // An overlap stands at the last record writing it again, address records of a wrong byte
    // count at the first of them, each with the others as related places; a missing end at the
    // text's end.
    const FileCheck check = f.finding.check;
    const bool placed = !f.lines.empty();
    const std::size_t at = placed && IsOverlap(check) ? f.lines.size() - 1 : 0;
    const std::size_t lineIndex = placed ? std::size_t(f.lines[at] - 1) : document.LineCount() - 1;
    const LineText line = Content(document.Line(lineIndex));
    w.StartObject();
    w.Key("range");
    if (placed) {
        const record::Span place = FindingPlace(check, line);
        PutRange(w, lineIndex, line, place.begin, place.end, encoding);
    } else {
        PutRange(w, lineIndex, line, line.Size(), line.Size(), encoding);
    }
    w.Key("severity");
    w.Int(SeverityNumber(f.finding.severity));
    Put(w, "code", FileCheckCode(f.finding.check));
    Put(w, "source", "sarvik");
    Put(w, "message", f.finding.text);
    if (f.lines.size() > 1) {
        w.Key("relatedInformation");
        w.StartArray();
        const std::size_t shown = std::min(f.lines.size() - 1, kMaxRelated);
        for (std::size_t k = 0; k < shown; ++k) {
            const std::size_t i = k < at ? k : k + 1;
            const std::size_t other = f.lines[i] - 1;
            const LineText text = Content(document.Line(other));
            w.StartObject();
            w.Key("location");
            w.StartObject();
            Put(w, "uri", uri);
            w.Key("range");
            const record::Span place = FindingPlace(check, text);
            PutRange(w, other, text, place.begin, place.end, encoding);
            w.EndObject();
            Put(w, "message", "Строка " + std::to_string(f.lines[i]) + RelatedText(check));
            w.EndObject();
        }
        w.EndArray();
    }
    w.EndObject();
}

void StartPublish(JsonWriter& w, std::string_view uri) {
    w.StartObject();
    Put(w, "jsonrpc", "2.0");
    Put(w, "method", "textDocument/publishDiagnostics");
    w.Key("params");
    w.StartObject();
    Put(w, "uri", uri);
}

}  // namespace

void PutRange(JsonWriter& w, std::size_t line, LineText text, std::size_t first, std::size_t last,
              Encoding encoding) {
    w.StartObject();
    PutPosition(w, "start", line, ColumnOf(text, first, encoding));
    PutPosition(w, "end", line, ColumnOf(text, last, encoding));
    w.EndObject();
}

std::string PublishBody(std::string_view uri, const Document& document, const Settings& settings,
                        Encoding encoding) {
    rapidjson::StringBuffer buffer;
    JsonWriter w(buffer);
    StartPublish(w, uri);
    w.Key("version");
    w.Int64(document.version);
    w.Key("diagnostics");
    w.StartArray();
    const IncrementalChecker& check = document.Check();
    const std::vector<Finding> findings = WholeFileFindings(document, settings);
    const std::size_t rows = check.RowCount();
    const std::size_t total = rows + findings.size();
    const std::size_t shown = std::min(total, settings.maxDiagnostics);
    for (std::size_t i = 0; i < shown; ++i) {
        if (i < rows)
            PutMessage(w, check.At(i), document, encoding);
        else
            PutFinding(w, uri, findings[i - rows], document, encoding);
    }
    if (shown < total) {
        // At the first message left out, or at the text's end for a whole-file check.
        const std::size_t lineIndex =
            shown < rows ? std::size_t(check.At(shown).line - 1) : document.LineCount() - 1;
        const LineText line = Content(document.Line(lineIndex));
        w.StartObject();
        w.Key("range");
        PutRange(w, lineIndex, line, 0, 0, encoding);
        w.Key("severity");
        w.Int(SeverityNumber(Severity::Info));
        Put(w, "code", "more-messages");
        Put(w, "source", "sarvik");
        Put(w, "message",
            "Информация. Показаны первые " + std::to_string(shown) +
                " сообщений; ещё сообщений: " + std::to_string(total - shown) + ".");
        w.EndObject();
    }
    w.EndArray();
    w.EndObject();
    w.EndObject();
    return std::string(buffer.GetString(), buffer.GetSize());
}

std::string ClearBody(std::string_view uri) {
    rapidjson::StringBuffer buffer;
    JsonWriter w(buffer);
    StartPublish(w, uri);
    w.Key("diagnostics");
    w.StartArray();
    w.EndArray();
    w.EndObject();
    w.EndObject();
    return std::string(buffer.GetString(), buffer.GetSize());
}

}  // namespace sarvik::lsp
