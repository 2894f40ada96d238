#include "record_checker.h"

#include "hex_kernels.h"
#include "record_layout.h"
#include "text_rules.h"

namespace sarvik {

std::uint16_t CurAddress = 0;

namespace {

using kernels::PairSum;
using kernels::SkipHexDigits;
using record::FieldValue;
using record::WholeFieldValue;
using text::HexDigitValue;
using text::IsHexDigit;
using text::TrimmedLength;

// Windows-1251 bytes are a file's lines; decoded text has '\n' as its only break.
template <typename Char>
constexpr auto kBreaks = [] {
    if constexpr (sizeof(Char) == 1)
        return text::kFileBreaks;
    else
        return text::kListBreaks;
}();

}  // namespace

RecordChecker::RecordChecker(MessageList& messages, OccupancyMap& map, DataRunList* runs)
    : m_messages(messages), m_map(&map), m_runs(runs) {}

RecordChecker::RecordChecker(MessageList& messages, DataRunList& runs)
    : m_messages(messages), m_map(nullptr), m_runs(&runs) {}

void RecordChecker::Add(MessageKind kind, std::uint64_t value, std::uint32_t value2,
                        std::uint8_t recordBytes) {
    m_messages.push_back(Message{m_line, kind, 0, 0, value, value2, recordBytes});
}

void RecordChecker::StartLine(LineStart start) {
    ++m_line;
    if (start == LineStart::Empty) {
        Add(MessageKind::EmptyLine);
        return;
    }
    if (m_endOfFile) Add(MessageKind::AfterEndOfFile);
    if (start == LineStart::Other) Add(MessageKind::NoColon);
}

template <typename Char>
void RecordChecker::CheckLineOf(const Char* line, std::size_t size, const char16_t* table) {
    const std::size_t length = TrimmedLength(line, size);
    const LineStart start = length == 0                      ? LineStart::Empty
                            : line[0] == record::kStartMark ? LineStart::Record
                                                             : LineStart::Other;
    StartLine(start);
    if (start != LineStart::Record) return;
    // The digits before the first other character need no look each.
    const std::size_t digits = std::size_t(SkipHexDigits(line + 1, line + length) - line);
    if (digits == length) {
        CheckRecord(line, length);
        return;
    }
    bool fault = false;
    std::uint64_t position = digits + 1;
    for (std::size_t i = digits; i < length; ++i, ++position) {
        const Char c = line[i];
        if (IsHexDigit(c)) continue;
        char32_t character;
        if constexpr (sizeof(Char) == 1) {
            character = table[c];
        } else {
            character = c;
            const bool pair = c >= 0xD800 && c <= 0xDBFF && i + 1 < length &&
                              line[i + 1] >= 0xDC00 && line[i + 1] <= 0xDFFF;
            if (pair) character = 0x10000 + ((char32_t(c) - 0xD800) << 10) + (line[++i] - 0xDC00);
        }
        m_messages.push_back(Message{m_line, MessageKind::NotHexDigit, character, position, 0, 0});
        fault = true;
    }
    if (fault) return;
    CheckRecord(line, length);
}

template <typename Char>
void RecordChecker::CheckRecord(const Char* s, std::size_t length) {
    // s starts with ':' and holds hex digits only after it.
    std::uint32_t n = 0;
    bool fault = false;
    if (length <= record::kCount.begin) {
        fault = true;
        Add(MessageKind::BadByteCount);
    } else {
        n = FieldValue(s, length, record::kCount);
    }
    const std::int64_t d = std::int64_t(length) - std::int64_t(record::RecordLength(n));
    if (d > 0) Add(MessageKind::ExtraChars, std::uint64_t(d));
    if (d < 0) Add(MessageKind::MissingChars, std::uint64_t(-d));
    if (fault || d != 0) return;

    // All bytes summed in one pass; the sum without the checksum byte gives the expected one.
    const std::uint32_t sum = PairSum(s + record::kCount.begin, n + record::kFrameBytes);
    // The length rule holds, so every field is whole.
    const std::uint32_t checksum = WholeFieldValue(s, record::ChecksumSpan(n));
    CurAddress = std::uint16_t(WholeFieldValue(s, record::kAddress));
    const std::uint32_t type = WholeFieldValue(s, record::kType);
    // The address records' values are read from the data bytes the line has.
    const record::Span word = record::DataBytesSpan(0, 2);
    const record::Span nextWord = record::DataBytesSpan(2, 2);
    switch (type) {
        case record::kData:
            break;
        case record::kEndOfFile:
            m_endOfFile = true;
            Add(MessageKind::EndOfFile, 0, 0, std::uint8_t(n));
            break;
        case record::kExtendedSegmentAddress:
            Add(MessageKind::SegmentAddress, FieldValue(s, length, word), 0, std::uint8_t(n));
            break;
        case record::kStartSegmentAddress:
            Add(MessageKind::StartSegmentAddress, FieldValue(s, length, word),
                FieldValue(s, length, nextWord), std::uint8_t(n));
            break;
        case record::kExtendedLinearAddress:
            Add(MessageKind::LinearAddress, FieldValue(s, length, word), 0, std::uint8_t(n));
            break;
        case record::kStartLinearAddress:
            Add(MessageKind::StartLinearAddress, FieldValue(s, length, record::DataBytesSpan(0, 4)),
                0, std::uint8_t(n));
            break;
        default:
            Add(MessageKind::UnknownType, type);
            break;
    }
    if (type == record::kData && n > 0) {
        if (m_map) m_map->MarkRun(CurAddress, n);
        if (m_runs) m_runs->push_back(DataRun{m_line, CurAddress, std::uint16_t(n)});
        if (m_bytes) {
            const Char* data = s + record::DataBytesSpan(0, n).begin;
            for (std::size_t j = 0; j < n; ++j)
                m_bytes->push_back(
                    std::uint8_t(HexDigitValue(data[2 * j]) << 4 | HexDigitValue(data[2 * j + 1])));
        }
        CurAddress = std::uint16_t(CurAddress + n);
    }
    if ((sum & 0xFF) != 0)
        Add(MessageKind::ChecksumMismatch, (256 - ((sum - checksum) & 0xFF)) & 0xFF);
}

// Flattened: inlining the record check into the line loop saves a call and its setup per line.
template <typename Char>
[[gnu::flatten]] void RecordChecker::CheckLinesOf(const Char* text, std::size_t size,
                                                  const char16_t* table) {
    const Char* p = text;
    const Char* const end = text + size;
    while (p < end) {
        // Fast path: a colon followed by hex digits up to the line break is a record candidate
        // whose only possible messages come from the record itself.
        if (*p == record::kStartMark) {
            const Char* q = SkipHexDigits(p + 1, end);
            if (q == end || kBreaks<Char>.Is(*q)) {
                StartLine(LineStart::Record);
                CheckRecord(p, std::size_t(q - p));
                p = text::AfterBreak(q, end, kBreaks<Char>);
                continue;
            }
        }
        const text::LineEnd line = text::NextLine(p, std::size_t(end - p), 0, kBreaks<Char>);
        CheckLineOf(p, line.end, table);
        p += line.next;
    }
}

// The two line checks flattened, as the span check is: a line checked in one call.
[[gnu::flatten]] void RecordChecker::CheckLine(std::u16string_view line) {
    CheckLineOf(line.data(), line.size(), nullptr);
}

void RecordChecker::CheckLines(std::u16string_view text) {
    CheckLinesOf(text.data(), text.size(), nullptr);
}

[[gnu::flatten]] void RecordChecker::CheckLine(std::string_view line, const char16_t* table) {
    CheckLineOf(reinterpret_cast<const unsigned char*>(line.data()), line.size(), table);
}

void RecordChecker::CheckLines(std::string_view text, const char16_t* table) {
    CheckLinesOf(reinterpret_cast<const unsigned char*>(text.data()), text.size(), table);
}

[[gnu::flatten]] void RecordChecker::CheckLines(const LineSpan& span) {
    // One call for the lines of a span: a call a line cost about a fifth of checking it.
    std::size_t begin = span.start;
    if (span.text.IsNarrow()) {
        const auto* text = reinterpret_cast<const unsigned char*>(span.text.Bytes().data());
        for (std::size_t k = 0; k < span.count; begin = span.ends[k++])
            CheckLineOf(text + begin, span.ends[k] - begin, kLatin1.data());
    } else {
        const char16_t* text = span.text.Wide().data();
        for (std::size_t k = 0; k < span.count; begin = span.ends[k++])
            CheckLineOf(text + begin, span.ends[k] - begin, nullptr);
    }
}

void CheckRecords(std::u16string_view lineList, MessageList& messages, OccupancyMap& map) {
    RecordChecker(messages, map).CheckLines(lineList);
}

}  // namespace sarvik
