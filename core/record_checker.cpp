#include "record_checker.h"

#include <array>

namespace sarvik {

std::uint16_t CurAddress = 0;

namespace {

// Hex digit values for the ASCII range; -1 marks every other character.
constexpr std::array<std::int8_t, 128> kHexValue = [] {
    std::array<std::int8_t, 128> t{};
    for (auto& v : t) v = -1;
    for (int c = '0'; c <= '9'; ++c) t[c] = std::int8_t(c - '0');
    for (int c = 'A'; c <= 'F'; ++c) t[c] = std::int8_t(c - 'A' + 10);
    for (int c = 'a'; c <= 'f'; ++c) t[c] = std::int8_t(c - 'a' + 10);
    return t;
}();

inline bool IsHex(char16_t c) { return c < 128 && kHexValue[c] >= 0; }

inline std::uint32_t HexValue(char16_t c) { return std::uint32_t(kHexValue[c]); }

// The value of the hex digits at 1-based positions from..to of s, as many of them as s holds; 0
// when s holds none. s holds hex digits only.
std::uint32_t HexField(std::u16string_view s, std::size_t from, std::size_t to) {
    std::uint32_t v = 0;
    for (std::size_t p = from; p <= to && p <= s.size(); ++p) v = (v << 4) | HexValue(s[p - 1]);
    return v;
}

std::size_t TrimmedLength(std::u16string_view line) {
    std::size_t n = line.size();
    while (n > 0 && line[n - 1] <= 32) --n;
    return n;
}

}  // namespace

RecordChecker::RecordChecker(MessageList& messages, OccupancyMap& map)
    : m_messages(messages), m_map(map) {}

void RecordChecker::Add(MessageKind kind, std::uint32_t value, std::uint32_t value2) {
    m_messages.push_back(Message{kind, m_line, 0, 0, value, value2});
}

void RecordChecker::CheckLine(std::u16string_view line) {
    ++m_line;
    const std::u16string_view s = line.substr(0, TrimmedLength(line));
    if (s.empty()) {
        Add(MessageKind::EmptyLine);
        return;
    }
    if (m_endOfFile) Add(MessageKind::AfterEndOfFile);
    if (s[0] != u':') {
        Add(MessageKind::NoColon);
        return;
    }
    bool fault = false;
    std::uint32_t position = 2;
    for (std::size_t i = 1; i < s.size(); ++i, ++position) {
        const char16_t c = s[i];
        if (IsHex(c)) continue;
        char32_t character = c;
        const bool pair = c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 &&
                          s[i + 1] <= 0xDFFF;
        if (pair) character = 0x10000 + ((char32_t(c) - 0xD800) << 10) + (s[++i] - 0xDC00);
        m_messages.push_back(Message{MessageKind::NotHexDigit, m_line, position, character, 0, 0});
        fault = true;
    }
    if (fault) return;
    CheckRecord(s);
}

void RecordChecker::CheckRecord(std::u16string_view s) {
    // s starts with ':' and holds hex digits only after it.
    const std::size_t length = s.size();
    std::uint32_t n = 0;
    bool fault = false;
    if (length == 1) {
        fault = true;
        Add(MessageKind::BadByteCount);
    } else {
        n = HexField(s, 2, 3);
    }
    const std::int64_t d = std::int64_t(length) - (2 * std::int64_t(n) + 11);
    if (d > 0) Add(MessageKind::ExtraChars, std::uint32_t(d));
    if (d < 0) Add(MessageKind::MissingChars, std::uint32_t(-d));
    if (fault || d != 0) return;

    std::uint32_t sum = 0;
    for (std::size_t j = 1; j <= 4; ++j) sum += HexValue(s[2 * j - 1]) << 4 | HexValue(s[2 * j]);
    CurAddress = std::uint16_t(HexField(s, 4, 7));
    const std::uint32_t type = HexField(s, 8, 9);
    switch (type) {
        case 0x00:
            break;
        case 0x01:
            m_endOfFile = true;
            Add(MessageKind::EndOfFile);
            break;
        case 0x02:
            Add(MessageKind::SegmentAddress, HexField(s, 10, 13));
            break;
        case 0x03:
            Add(MessageKind::StartSegmentAddress, HexField(s, 10, 13), HexField(s, 14, 17));
            break;
        case 0x04:
            Add(MessageKind::LinearAddress, HexField(s, 10, 13));
            break;
        case 0x05:
            Add(MessageKind::StartLinearAddress, HexField(s, 10, 17));
            break;
        default:
            Add(MessageKind::UnknownType, type);
            break;
    }
    const char16_t* data = s.data() + 9;
    for (std::uint32_t i = 0; i < n; ++i) sum += HexValue(data[2 * i]) << 4 | HexValue(data[2 * i + 1]);
    if (type == 0x00 && n > 0) {
        m_map.MarkRun(CurAddress, n);
        CurAddress = std::uint16_t(CurAddress + n);
    }
    const std::uint32_t expected = (256 - (sum & 0xFF)) & 0xFF;
    sum += HexValue(s[length - 2]) << 4 | HexValue(s[length - 1]);
    if ((sum & 0xFF) != 0) Add(MessageKind::ChecksumMismatch, expected);
}

void RecordChecker::CheckLines(std::u16string_view text) {
    const char16_t* p = text.data();
    const char16_t* const end = p + text.size();
    while (p < end) {
        // Fast path: a colon followed by hex digits up to the line break is a record candidate
        // whose only possible messages come from the record itself.
        if (*p == u':') {
            const char16_t* q = p + 1;
            while (q < end && IsHex(*q)) ++q;
            if (q == end || *q == u'\n') {
                ++m_line;
                if (m_endOfFile) Add(MessageKind::AfterEndOfFile);
                CheckRecord(std::u16string_view(p, std::size_t(q - p)));
                p = q + 1;
                continue;
            }
        }
        const char16_t* q = p;
        while (q < end && *q != u'\n') ++q;
        CheckLine(std::u16string_view(p, std::size_t(q - p)));
        p = q + 1;
    }
}

void CheckRecords(std::u16string_view lineList, MessageList& messages, OccupancyMap& map) {
    RecordChecker(messages, map).CheckLines(lineList);
}

}  // namespace sarvik
