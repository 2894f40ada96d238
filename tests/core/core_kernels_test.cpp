#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "hex_kernels.h"

namespace sarvik::kernels {
namespace {

// The rule the kernels implement, one character at a time.
bool PlainIsHex(std::uint32_t c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

std::uint32_t PlainValue(std::uint32_t c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; }

// Characters next to the digit and letter ranges and beyond ASCII, where a vector compare that
// is off by one or signed would go wrong.
const std::vector<std::uint32_t> kNonHex = {'/', ':',  '@',  'G',  '`',  'g',  ' ',
                                            0,   0x7F, 0x80, 0xB0, 0xC1, 0xE6, 0xFF};
const std::vector<std::uint32_t> kWideNonHex = {0x100,  0x130,  0x430,  0x660, 0x2029,
                                                0xD83D, 0xFF10, 0xFF21, 0xFFFF};

// Lengths around the vector widths, so every tail length is met.
constexpr std::size_t kMaxLength = 40;

template <typename Char>
std::vector<Char> Digits(std::size_t n, std::mt19937& random) {
    static constexpr char kDigits[] = "0123456789ABCDEFabcdef";
    std::vector<Char> out(n);
    for (Char& c : out) c = Char(kDigits[random() % 22]);
    return out;
}

template <typename Char>
std::size_t PlainSkip(const std::vector<Char>& s) {
    std::size_t i = 0;
    while (i < s.size() && PlainIsHex(s[i])) ++i;
    return i;
}

template <typename Char>
void CheckSkipAtEveryPosition(const std::vector<std::uint32_t>& others) {
    std::mt19937 random(7);
    // Runs that start past the buffer's first character, behind characters that are no digits,
    // as a line's digits start after its colon: nothing before the start may count.
    for (const std::size_t offset : {0, 1, 7, 9, 15, 17})
        for (std::size_t n = 0; n <= kMaxLength; ++n) {
            std::vector<Char> s(offset, Char(':'));
            const std::vector<Char> digits = Digits<Char>(n, random);
            s.insert(s.end(), digits.begin(), digits.end());
            const Char* const begin = s.data() + offset;
            ASSERT_EQ(SkipHexDigits(begin, begin + n) - begin, std::ptrdiff_t(n));
            for (std::size_t at = 0; at < n; ++at)
                for (const std::uint32_t other : others) {
                    std::vector<Char> t = s;
                    t[offset + at] = Char(other);
                    const Char* const from = t.data() + offset;
                    EXPECT_EQ(SkipHexDigits(from, from + n) - from,
                              std::ptrdiff_t(PlainSkip(std::vector<Char>(from, from + n))))
                        << "length " << n << " from " << offset << ", character " << other << " at "
                        << at;
                }
        }
}

TEST(HexKernels, SkipStopsAtTheFirstNonDigitInUtf16) {
    std::vector<std::uint32_t> others = kNonHex;
    others.insert(others.end(), kWideNonHex.begin(), kWideNonHex.end());
    CheckSkipAtEveryPosition<char16_t>(others);
}

TEST(HexKernels, SkipStopsAtTheFirstNonDigitInBytes) {
    CheckSkipAtEveryPosition<unsigned char>(kNonHex);
}

TEST(HexKernels, SkipReadsNothingBeyondEnd) {
    // A digit run that continues past end must stop at end.
    const std::u16string text(64, u'A');
    for (std::size_t n = 0; n <= kMaxLength; ++n)
        EXPECT_EQ(SkipHexDigits(text.data(), text.data() + n) - text.data(), std::ptrdiff_t(n));
}

template <typename Char>
void CheckPairSums() {
    std::mt19937 random(11);
    for (std::size_t pairs = 0; pairs <= kMaxLength; ++pairs)
        for (int round = 0; round < 20; ++round) {
            const std::vector<Char> s = Digits<Char>(2 * pairs, random);
            std::uint32_t want = 0;
            for (std::size_t i = 0; i < pairs; ++i)
                want += PlainValue(s[2 * i]) * 16 + PlainValue(s[2 * i + 1]);
            EXPECT_EQ(PairSum(s.data(), pairs), want) << pairs << " pairs";
        }
}

TEST(HexKernels, PairSumAddsEveryByteInUtf16) { CheckPairSums<char16_t>(); }

TEST(HexKernels, PairSumAddsEveryByteInBytes) { CheckPairSums<unsigned char>(); }

TEST(HexKernels, PairSumOfTheLargestDigits) {
    // Every byte FF: the sum must not wrap in the vector lanes.
    for (std::size_t pairs : {1, 4, 8, 9, 16, 255}) {
        const std::u16string wide(2 * pairs, u'f');
        const std::string narrow(2 * pairs, 'F');
        EXPECT_EQ(PairSum(wide.data(), pairs), 255 * pairs);
        EXPECT_EQ(PairSum(reinterpret_cast<const unsigned char*>(narrow.data()), pairs),
                  255 * pairs);
    }
}

// Counts at every length around the vector widths and past the 255 rounds a lane can count,
// at every offset from an aligned start, against the plain loops.
TEST(HexKernels, CountKernelsAgreeWithThePlainLoops) {
    std::mt19937 random(13);
    std::vector<std::uint8_t> counts(16 * 256 + 64);
    for (const std::size_t n : {0, 1, 15, 16, 17, 31, 32, 33, 255, 256, 4079, 4080, 4081, 4096}) {
        for (std::size_t offset = 0; offset < 16; offset += 5) {
            // Mostly zeros, so the zero count is large, with the largest values here and there.
            for (std::uint8_t& c : counts)
                c = random() % 3 == 0 ? std::uint8_t(random() % 4 == 0 ? 255 : random()) : 0;
            std::uint8_t* const p = counts.data() + offset;
            std::uint8_t top = 0;
            std::size_t zeros = 0;
            std::vector<std::uint8_t> want(counts);
            for (std::size_t i = 0; i < n; ++i) {
                top = std::max(top, p[i]);
                zeros += p[i] == 0;
                ++want[offset + i];
            }
            EXPECT_EQ(MaxCount(p, n), top) << n << " counts at " << offset;
            EXPECT_EQ(IncrementCounts(p, n), zeros) << n << " counts at " << offset;
            EXPECT_EQ(counts, want) << n << " counts at " << offset;
        }
    }
    // The 16-bit view's counts: every length's tail, and a step that wraps.
    for (std::size_t n = 0; n <= kMaxLength; ++n)
        for (const std::uint32_t step : {1u, 0xFFFFFFFFu}) {
            std::vector<std::uint32_t> wide(n + 3);
            for (std::uint32_t& c : wide) c = std::uint32_t(random()) % 3;
            std::vector<std::uint32_t> want(wide);
            for (std::size_t i = 0; i < n; ++i) want[1 + i] += step;
            AddToCounts(wide.data() + 1, n, step);
            EXPECT_EQ(wide, want) << n << " counts, step " << step;
        }
    // All zeros: every lane counts its most before it is summed.
    std::vector<std::uint8_t> zeros(16 * 600, 0);
    EXPECT_EQ(IncrementCounts(zeros.data(), zeros.size()), zeros.size());
    EXPECT_EQ(MaxCount(zeros.data(), zeros.size()), 1);
}

// Line breaks counted a vector at a time, at every length around the vector width and past the
// rounds a lane can count, from every start, against the plain count: CR LF split across the
// vectors' edges, lone CRs and LFs, CR CR LF and LF CR.
TEST(HexKernels, FileBreakCountAgreesWithThePlainCount) {
    std::mt19937 random(31);
    static constexpr char kAlphabet[] = "\r\n\r\n0A:G";
    for (const std::size_t n :
         {0, 1, 2, 15, 16, 17, 18, 31, 33, 100, 2031, 2032, 2033, 4100, 9000}) {
        for (int round = 0; round < 8; ++round) {
            std::string text(n, '0');
            for (char& c : text) c = kAlphabet[random() % 8];
            for (std::size_t start = 0; start < std::min<std::size_t>(n, 18); ++start) {
                const std::string_view part = std::string_view(text).substr(start);
                ASSERT_EQ(FileBreakCount(part), text::BreakCount(part, text::kFileBreaks))
                    << n << " bytes from " << start;
            }
        }
    }
    // Nothing but breaks, the most a lane can meet.
    const std::string breaks = std::string(5000, '\r') + std::string(5000, '\n');
    EXPECT_EQ(FileBreakCount(breaks), 9999u);
}

// The plain split the kernel must give: each line through its file break by the one line rule,
// stopping before a line with a byte above 0x7F or after the last line or most lines.
std::vector<std::size_t> PlainAsciiLineEnds(std::string_view bytes, std::size_t from,
                                            std::size_t most) {
    std::vector<std::size_t> ends;
    for (std::size_t at = from; ends.size() < most;) {
        const text::LineEnd line = text::NextLine(bytes, at, text::kFileBreaks);
        const std::string_view held = bytes.substr(at, line.next - at);
        if (std::any_of(held.begin(), held.end(), [](char c) { return (c & 0x80) != 0; })) break;
        ends.push_back(line.next);
        if (line.end == bytes.size()) break;
        at = line.next;
    }
    return ends;
}

// Lines found a vector at a time against the plain split, at every length around the vector
// width, from every line start and with every bound: CR LF split across the vectors' edges, lone
// CRs and LFs, bytes above 0x7F before, after and between breaks in one vector, a text ending
// in a break and one ending without.
TEST(HexKernels, AsciiLineEndsAgreesWithThePlainSplit) {
    std::mt19937 random(57);
    static constexpr char kAlphabet[] = "\r\n\r\n0A:\x80\xFF";
    for (const std::size_t n : {0, 1, 2, 15, 16, 17, 31, 32, 33, 47, 100, 1000}) {
        for (int round = 0; round < 12; ++round) {
            std::string text(n, '0');
            // High bytes now and then only, so that most texts run far before one.
            for (char& c : text) c = kAlphabet[random() % (round % 3 == 0 ? 9 : 7)];
            const std::vector<std::size_t> all = PlainAsciiLineEnds(text, 0, n + 2);
            std::vector<std::size_t> starts{0};
            for (const std::size_t end : all) starts.push_back(end);
            for (const std::size_t from : starts) {
                for (const std::size_t most :
                     {std::size_t(1), std::size_t(2), std::size_t(5), n + 2}) {
                    std::vector<std::size_t> ends{7};  // appended to, never replaced
                    const std::size_t got = AsciiLineEnds(text, from, most, ends);
                    std::vector<std::size_t> want{7};
                    for (const std::size_t end : PlainAsciiLineEnds(text, from, most))
                        want.push_back(end);
                    ASSERT_EQ(ends, want) << n << " bytes from " << from << ", at most " << most
                                          << ", round " << round;
                    ASSERT_EQ(got, want.size() - 1);
                }
            }
        }
    }
}

}  // namespace
}  // namespace sarvik::kernels
