#include "record_checker.h"

#include <array>
#include <bit>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// Only Windows-1251 bytes end a line at CR as well: decoded text has '\n' as its only break.
template <typename Char>
constexpr bool kCrEndsLine = sizeof(Char) == 1;

template <typename Char>
inline bool IsHex(Char c) {
    return c < 128 && kHexValue[c] >= 0;
}

template <typename Char>
inline std::uint32_t HexValue(Char c) {
    return std::uint32_t(kHexValue[c]);
}

template <typename Char>
inline bool IsLineBreak(Char c) {
    return c == '\n' || (kCrEndsLine<Char> && c == '\r');
}

// The start of the line after the one whose break is at q (or end when q is end).
template <typename Char>
inline const Char* AfterBreak(const Char* q, const Char* end) {
    if (q == end) return end;
    const Char* next = q + 1;
    if (kCrEndsLine<Char> && *q == '\r' && next < end && *next == '\n') ++next;
    return next;
}

// The value of the hex digits at 1-based positions from..to of the length characters at s, as
// many of them as s holds; 0 when s holds none. s holds hex digits only.
template <typename Char>
std::uint32_t HexField(const Char* s, std::size_t length, std::size_t from, std::size_t to) {
    std::uint32_t v = 0;
    for (std::size_t p = from; p <= to && p <= length; ++p) v = (v << 4) | HexValue(s[p - 1]);
    return v;
}

// The first character at or after p that is not a hexadecimal digit, or end; eight characters at
// a time where the processor allows, since record lines are almost all digits.
const char16_t* SkipHexDigits(const char16_t* p, const char16_t* end) {
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i digit0 = _mm_set1_epi16('0');
    const __m128i nine = _mm_set1_epi16(9);
    const __m128i letterA = _mm_set1_epi16('a');
    const __m128i five = _mm_set1_epi16(5);
    const __m128i caseBit = _mm_set1_epi16(0x20);
    while (end - p >= 8) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        // Unsigned saturation leaves zero exactly for c - '0' <= 9 and (c | 0x20) - 'a' <= 5.
        const __m128i digit = _mm_subs_epu16(_mm_sub_epi16(v, digit0), nine);
        const __m128i letter =
            _mm_subs_epu16(_mm_sub_epi16(_mm_or_si128(v, caseBit), letterA), five);
        const __m128i hex =
            _mm_or_si128(_mm_cmpeq_epi16(digit, zero), _mm_cmpeq_epi16(letter, zero));
        const unsigned other = ~unsigned(_mm_movemask_epi8(hex)) & 0xFFFFu;
        if (other) return p + std::countr_zero(other) / 2;
        p += 8;
    }
#endif
    while (p < end && IsHex(*p)) ++p;
    return p;
}

// The same over bytes, sixteen at a time where the processor allows.
const unsigned char* SkipHexDigits(const unsigned char* p, const unsigned char* end) {
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i digit0 = _mm_set1_epi8('0');
    const __m128i nine = _mm_set1_epi8(9);
    const __m128i letterA = _mm_set1_epi8('a');
    const __m128i five = _mm_set1_epi8(5);
    const __m128i caseBit = _mm_set1_epi8(0x20);
    while (end - p >= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        // Unsigned saturation leaves zero exactly for c - '0' <= 9 and (c | 0x20) - 'a' <= 5.
        const __m128i digit = _mm_subs_epu8(_mm_sub_epi8(v, digit0), nine);
        const __m128i letter = _mm_subs_epu8(_mm_sub_epi8(_mm_or_si128(v, caseBit), letterA), five);
        const __m128i hex = _mm_or_si128(_mm_cmpeq_epi8(digit, zero), _mm_cmpeq_epi8(letter, zero));
        const unsigned other = ~unsigned(_mm_movemask_epi8(hex)) & 0xFFFFu;
        if (other) return p + std::countr_zero(other);
        p += 16;
    }
#endif
    while (p < end && IsHex(*p)) ++p;
    return p;
}

// The sum of the byte values written as pairs hex-digit pairs from p (all hex digits), four
// pairs at a time where the processor allows: a digit's value is its low four bits, plus 9 for a
// letter (bit 6 set).
inline std::uint32_t PairSum(const char16_t* p, std::size_t pairs) {
    std::uint32_t sum = 0;
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128i low = _mm_set1_epi16(0xF);
    const __m128i one = _mm_set1_epi16(1);
    const __m128i nine = _mm_set1_epi16(9);
    const __m128i weights = _mm_set_epi16(1, 16, 1, 16, 1, 16, 1, 16);
    __m128i acc = _mm_setzero_si128();
    for (; i + 4 <= pairs; i += 4) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 2 * i));
        const __m128i letter = _mm_and_si128(_mm_srli_epi16(v, 6), one);
        const __m128i digit = _mm_add_epi16(_mm_and_si128(v, low), _mm_mullo_epi16(letter, nine));
        acc = _mm_add_epi32(acc, _mm_madd_epi16(digit, weights));
    }
    acc = _mm_add_epi32(acc, _mm_shuffle_epi32(acc, _MM_SHUFFLE(1, 0, 3, 2)));
    acc = _mm_add_epi32(acc, _mm_shuffle_epi32(acc, _MM_SHUFFLE(2, 3, 0, 1)));
    sum = std::uint32_t(_mm_cvtsi128_si32(acc));
#endif
    for (; i < pairs; ++i) sum += HexValue(p[2 * i]) << 4 | HexValue(p[2 * i + 1]);
    return sum;
}

#if defined(__SSE2__)
// The values of the eight hex-digit pairs in v (bytes that are zero count as nothing), summed
// into the two 64-bit halves: high digits (even bytes) and low digits (odd bytes) apart, then
// weighted.
inline __m128i PairSum8(__m128i v) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i letterBit = _mm_set1_epi8(0x40);
    const __m128i letter = _mm_cmpeq_epi8(_mm_and_si128(v, letterBit), letterBit);
    const __m128i digit =
        _mm_add_epi8(_mm_and_si128(v, _mm_set1_epi8(0xF)), _mm_and_si128(letter, _mm_set1_epi8(9)));
    const __m128i high = _mm_sad_epu8(_mm_and_si128(digit, _mm_set1_epi16(0x00FF)), zero);
    const __m128i lowDigits = _mm_sad_epu8(_mm_srli_epi16(digit, 8), zero);
    return _mm_add_epi64(_mm_slli_epi64(high, 4), lowDigits);
}
#endif

// The same over bytes, eight pairs at a time where the processor allows.
inline std::uint32_t PairSum(const unsigned char* p, std::size_t pairs) {
    std::uint32_t sum = 0;
    std::size_t i = 0;
#if defined(__SSE2__)
    __m128i acc = _mm_setzero_si128();
    for (; i + 8 <= pairs; i += 8)
        acc = _mm_add_epi64(acc,
                            PairSum8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 2 * i))));
    if (i < pairs && pairs >= 8) {
        // The last sixteen bytes once more, with the pairs already summed masked off.
        static constexpr std::array<std::uint8_t, 32> kLast = [] {
            std::array<std::uint8_t, 32> t{};
            for (std::size_t k = 16; k < 32; ++k) t[k] = 0xFF;
            return t;
        }();
        const std::size_t rest = 2 * (pairs - i);
        const __m128i v =
            _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 2 * pairs - 16)),
                          _mm_loadu_si128(reinterpret_cast<const __m128i*>(kLast.data() + rest)));
        acc = _mm_add_epi64(acc, PairSum8(v));
        i = pairs;
    }
    acc = _mm_add_epi64(acc, _mm_unpackhi_epi64(acc, acc));
    sum = std::uint32_t(_mm_cvtsi128_si32(acc));
#endif
    for (; i < pairs; ++i) sum += HexValue(p[2 * i]) << 4 | HexValue(p[2 * i + 1]);
    return sum;
}

// Blanks at or below the space are the same characters as bytes and as decoded text.
template <typename Char>
std::size_t TrimmedLength(const Char* line, std::size_t n) {
    while (n > 0 && line[n - 1] <= 32) --n;
    return n;
}

}  // namespace

RecordChecker::RecordChecker(MessageList& messages, OccupancyMap& map, DataRunList* runs)
    : m_messages(messages), m_map(&map), m_runs(runs) {}

RecordChecker::RecordChecker(MessageList& messages, DataRunList& runs)
    : m_messages(messages), m_map(nullptr), m_runs(&runs) {}

void RecordChecker::Add(MessageKind kind, std::uint32_t value, std::uint32_t value2) {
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
    bool fault = false;
    std::uint32_t position = 2;
    for (std::size_t i = 1; i < length; ++i, ++position) {
        const Char c = line[i];
        if (IsHex(c)) continue;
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
    if (d > 0) Add(MessageKind::ExtraChars, std::uint32_t(d));
    if (d < 0) Add(MessageKind::MissingChars, std::uint32_t(-d));
    if (fault || d != 0) return;

    // All n + 5 bytes summed in one pass; the sum without the checksum byte gives the expected one.
    const std::uint32_t sum = PairSum(s + 1, n + 5);
    const std::uint32_t checksum = HexValue(s[length - 2]) << 4 | HexValue(s[length - 1]);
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
    const Char* const end = p + size;
    while (p < end) {
        // Fast path: a colon followed by hex digits up to the line break is a record candidate
        // whose only possible messages come from the record itself.
        if (*p == ':') {
            const Char* q = SkipHexDigits(p + 1, end);
            if (q == end || IsLineBreak(*q)) {
                ++m_line;
                if (m_endOfFile) Add(MessageKind::AfterEndOfFile);
                CheckRecord(p, std::size_t(q - p));
                p = AfterBreak(q, end);
                continue;
            }
        }
        const Char* q = p;
        while (q < end && !IsLineBreak(*q)) ++q;
        CheckLineOf(p, std::size_t(q - p), table);
        p = AfterBreak(q, end);
    }
}

void RecordChecker::CheckLine(std::u16string_view line) {
    CheckLineOf(line.data(), line.size(), nullptr);
}

void RecordChecker::CheckLines(std::u16string_view text) {
    CheckLinesOf(text.data(), text.size(), nullptr);
}

void RecordChecker::CheckLine(std::string_view line, const char16_t* table) {
    CheckLineOf(reinterpret_cast<const unsigned char*>(line.data()), line.size(), table);
}

void RecordChecker::CheckLines(std::string_view text, const char16_t* table) {
    CheckLinesOf(reinterpret_cast<const unsigned char*>(text.data()), text.size(), table);
}

void CheckRecords(std::u16string_view lineList, MessageList& messages, OccupancyMap& map) {
    RecordChecker(messages, map).CheckLines(lineList);
}

}  // namespace sarvik
