#include "record_checker.h"

#include "hex_kernels.h"
#include "text_rules.h"

namespace sarvik {

std::uint16_t CurAddress = 0;

namespace {

using kernels::PairSum;
using kernels::SkipHexDigits;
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

// The value of the hex digits at 1-based positions from..to of the length characters at s, as
// many of them as s holds; 0 when s holds none. s holds hex digits only.
template <typename Char>
std::uint32_t HexField(const Char* s, std::size_t length, std::size_t from, std::size_t to) {
    std::uint32_t v = 0;
    for (std::size_t p = from; p <= to && p <= length; ++p) v = (v << 4) | HexDigitValue(s[p - 1]);
    return v;
}

}  // namespace

RecordChecker::RecordChecker(MessageList& messages, OccupancyMap& map, DataRunList* runs)
    : m_messages(messages), m_map(&map), m_runs(runs) {}

RecordChecker::RecordChecker(MessageList& messages, DataRunList& runs)
    : m_messages(messages), m_map(nullptr), m_runs(&runs) {}

void RecordChecker::Add(MessageKind kind, std::uint64_t value, std::uint32_t value2) {
    m_messages.push_back(Message{kind, m_line, 0, 0, value, value2});
}

template <typename Char>
void RecordChecker::CheckLineOf(const Char* line, std::size_t size, const char16_t* table) {
    ++m_line;
    const std::size_t length = TrimmedLength(line, size);
    if (length == 0) {
        Add(MessageKind::EmptyLine);
        return;
    }
    if (m_endOfFile) Add(MessageKind::AfterEndOfFile);
    if (line[0] != ':') {
        Add(MessageKind::NoColon);
        return;
    }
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
        m_messages.push_back(Message{MessageKind::NotHexDigit, m_line, position, character, 0, 0});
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
    if (length == 1) {
        fault = true;
        Add(MessageKind::BadByteCount);
    } else {
        n = HexField(s, length, 2, 3);
    }
    const std::int64_t d = std::int64_t(length) - (2 * std::int64_t(n) + 11);
    if (d > 0) Add(MessageKind::ExtraChars, std::uint64_t(d));
    if (d < 0) Add(MessageKind::MissingChars, std::uint64_t(-d));
    if (fault || d != 0) return;

    // All n + 5 bytes summed in one pass; the sum without the checksum byte gives the expected one.
    const std::uint32_t sum = PairSum(s + 1, n + 5);
    const std::uint32_t checksum = HexDigitValue(s[length - 2]) << 4 | HexDigitValue(s[length - 1]);
    CurAddress = std::uint16_t(HexField(s, length, 4, 7));
    const std::uint32_t type = HexField(s, length, 8, 9);
    switch (type) {
        case 0x00:
            break;
        case 0x01:
            m_endOfFile = true;
            Add(MessageKind::EndOfFile);
            break;
        case 0x02:
            Add(MessageKind::SegmentAddress, HexField(s, length, 10, 13));
            break;
        case 0x03:
            Add(MessageKind::StartSegmentAddress, HexField(s, length, 10, 13),
                HexField(s, length, 14, 17));
            break;
        case 0x04:
            Add(MessageKind::LinearAddress, HexField(s, length, 10, 13));
            break;
        case 0x05:
            Add(MessageKind::StartLinearAddress, HexField(s, length, 10, 17));
            break;
        default:
            Add(MessageKind::UnknownType, type);
            break;
    }
    if (type == 0x00 && n > 0) {
        if (m_map) m_map->MarkRun(CurAddress, n);
        if (m_runs) m_runs->push_back(DataRun{m_line, CurAddress, std::uint16_t(n)});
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
        if (*p == ':') {
            const Char* q = SkipHexDigits(p + 1, end);
            if (q == end || kBreaks<Char>.Is(*q)) {
                ++m_line;
                if (m_endOfFile) Add(MessageKind::AfterEndOfFile);
                CheckRecord(p, std::size_t(q - p));
                p += text::AfterBreak(p, std::size_t(end - p), std::size_t(q - p), kBreaks<Char>);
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
