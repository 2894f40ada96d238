#include <gtest/gtest.h>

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
    for (std::size_t n = 0; n <= kMaxLength; ++n) {
        std::vector<Char> s = Digits<Char>(n, random);
        ASSERT_EQ(SkipHexDigits(s.data(), s.data() + n) - s.data(), std::ptrdiff_t(n));
        for (std::size_t at = 0; at < n; ++at)
            for (const std::uint32_t other : others) {
                std::vector<Char> t = s;
                t[at] = Char(other);
                EXPECT_EQ(SkipHexDigits(t.data(), t.data() + n) - t.data(),
                          std::ptrdiff_t(PlainSkip(t)))
                    << "length " << n << ", character " << other << " at " << at;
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

}  // namespace
}  // namespace sarvik::kernels
