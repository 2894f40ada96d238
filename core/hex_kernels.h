#pragma once

#include "simd.h"
#include "text_rules.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace sarvik::kernels {

using text::HexDigitValue;
using text::IsHexDigit;

#if defined(SARVIK_SSE2)
// The byte mask of the 16-bit lanes of the eight characters at p that are not hex digits.
inline unsigned NonHexLanes16(const char16_t* p) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    // Unsigned saturation leaves zero exactly for c - '0' <= 9 and (c | 0x20) - 'a' <= 5.
    const __m128i digit = _mm_subs_epu16(_mm_sub_epi16(v, _mm_set1_epi16('0')), _mm_set1_epi16(9));
    const __m128i letter =
        _mm_subs_epu16(_mm_sub_epi16(_mm_or_si128(v, _mm_set1_epi16(0x20)), _mm_set1_epi16('a')),
                       _mm_set1_epi16(5));
    const __m128i hex = _mm_or_si128(_mm_cmpeq_epi16(digit, zero), _mm_cmpeq_epi16(letter, zero));
    return ~unsigned(_mm_movemask_epi8(hex)) & 0xFFFFu;
}
#endif

// The first character at or after p that is not a hexadecimal digit, or end.
inline const char16_t* SkipHexDigits(const char16_t* p, const char16_t* end) {
#if defined(SARVIK_SSE2)
    // Eight characters at a time, since record lines are almost all digits; the last few with
    // the eight that end at end, whose first ones are digits already looked at.
    const char16_t* const begin = p;
    for (; end - p >= 8; p += 8)
        if (const unsigned other = NonHexLanes16(p)) return p + std::countr_zero(other) / 2;
    if (p < end && end - begin >= 8) {
        const char16_t* const last = end - 8;
        const unsigned other = NonHexLanes16(last);
        return other ? last + std::countr_zero(other) / 2 : end;
    }
#endif
    while (p < end && IsHexDigit(*p)) ++p;
    return p;
}

#if defined(SARVIK_SSE2)
// The mask of the sixteen bytes at p that are not hex digits.
inline unsigned NonHexBytes(const unsigned char* p) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    // Unsigned saturation leaves zero exactly for c - '0' <= 9 and (c | 0x20) - 'a' <= 5.
    const __m128i digit = _mm_subs_epu8(_mm_sub_epi8(v, _mm_set1_epi8('0')), _mm_set1_epi8(9));
    const __m128i letter = _mm_subs_epu8(
        _mm_sub_epi8(_mm_or_si128(v, _mm_set1_epi8(0x20)), _mm_set1_epi8('a')), _mm_set1_epi8(5));
    const __m128i hex = _mm_or_si128(_mm_cmpeq_epi8(digit, zero), _mm_cmpeq_epi8(letter, zero));
    return ~unsigned(_mm_movemask_epi8(hex)) & 0xFFFFu;
}
#endif

// The first byte at or after p that is not a hexadecimal digit, or end.
inline const unsigned char* SkipHexDigits(const unsigned char* p, const unsigned char* end) {
#if defined(SARVIK_SSE2)
    // Sixteen at a time, the last few as for UTF-16.
    const unsigned char* const begin = p;
    for (; end - p >= 16; p += 16)
        if (const unsigned other = NonHexBytes(p)) return p + std::countr_zero(other);
    if (p < end && end - begin >= 16) {
        const unsigned char* const last = end - 16;
        const unsigned other = NonHexBytes(last);
        return other ? last + std::countr_zero(other) : end;
    }
#endif
    while (p < end && IsHexDigit(*p)) ++p;
    return p;
}

// How many line breaks a file's bytes hold, exactly as text::BreakCount with the file's breaks
// counts them (CR LF once), sixteen bytes at a time: every CR is a break, and every LF that no CR
// comes right before.
inline std::size_t FileBreakCount(std::string_view bytes) {
    const auto* const p = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    if (n == 0) return 0;
    std::size_t count = text::IsFileBreak(p[0]);
    std::size_t i = 1;
#if defined(SARVIK_SSE2)
    const __m128i zero = _mm_setzero_si128();
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    while (i + 16 <= n) {
        // Each lane counts down once per break (a match is all ones; a byte is a CR or an LF,
        // never both), so 255 rounds fit a byte before the sum; no popcount, which the baseline
        // target lacks.
        __m128i found = zero;
        for (int k = 0; k < 255 && i + 16 <= n; ++k, i += 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
            const __m128i before = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i - 1));
            const __m128i lone =
                _mm_andnot_si128(_mm_cmpeq_epi8(before, cr), _mm_cmpeq_epi8(v, lf));
            found = _mm_sub_epi8(_mm_sub_epi8(found, _mm_cmpeq_epi8(v, cr)), lone);
        }
        const __m128i sums = _mm_sad_epu8(found, zero);
        count += std::size_t(_mm_cvtsi128_si32(sums)) +
                 std::size_t(_mm_cvtsi128_si32(_mm_unpackhi_epi64(sums, sums)));
    }
#endif
    for (; i < n; ++i) count += p[i] == '\r' || (p[i] == '\n' && p[i - 1] != '\r');
    return count;
}

// Appends where each line of bytes from the line start from on ends, just past its file break (CR
// LF as one), for at most most lines (most at least 1) that hold only ASCII: it stops before a line
// with a byte above 0x7F. The last line, which no break ends, ends at bytes.size(); from there on
// each call gives one empty line, as a reader past the end does. Returns how many lines it
// appended: none when the line at from holds a byte above 0x7F. Sixteen bytes at a time.
inline std::size_t AsciiLineEnds(std::string_view bytes, std::size_t from, std::size_t most,
                                 std::vector<std::size_t>& ends) {
    const auto* const p = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    std::size_t lines = 0;
    std::size_t i = from;
    // A CR ends its line unless the LF of its CR LF follows; then that LF ends it.
    const auto crBeforeLf = [p, n](std::size_t at) { return at + 1 < n && p[at + 1] == '\n'; };
#if defined(SARVIK_SSE2)
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    for (; i + 16 <= n; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        unsigned breaks =
            unsigned(_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf))));
        const unsigned high = unsigned(_mm_movemask_epi8(v));
        // The breaks before the first byte above 0x7F end ASCII lines; that byte's line is not.
        if (high != 0) breaks &= (1u << std::countr_zero(high)) - 1;
        for (; breaks != 0; breaks &= breaks - 1) {
            const std::size_t at = i + std::size_t(std::countr_zero(breaks));
            if (p[at] == '\r' && crBeforeLf(at)) continue;
            ends.push_back(at + 1);
            if (++lines == most) return lines;
        }
        if (high != 0) return lines;
    }
#endif
    for (; i < n; ++i) {
        if (p[i] > 0x7F) return lines;
        if (p[i] == '\n' || (p[i] == '\r' && !crBeforeLf(i))) {
            ends.push_back(i + 1);
            if (++lines == most) return lines;
        }
    }
    ends.push_back(n);
    return lines + 1;
}

// The sum of the byte values written as pairs hex-digit pairs from p, which must all be hex digits.
inline std::uint32_t PairSum(const char16_t* p, std::size_t pairs) {
    std::uint32_t sum = 0;
    std::size_t i = 0;
#if defined(SARVIK_SSE2)
    // Four pairs at a time: a digit's value is its low four bits, plus 9 for a letter (bit 6 set).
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
    for (; i < pairs; ++i) sum += HexDigitValue(p[2 * i]) << 4 | HexDigitValue(p[2 * i + 1]);
    return sum;
}

#if defined(SARVIK_SSE2)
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

// The sum of the byte values written as pairs hex-digit byte pairs from p, all hex digits.
inline std::uint32_t PairSum(const unsigned char* p, std::size_t pairs) {
    std::uint32_t sum = 0;
    std::size_t i = 0;
#if defined(SARVIK_SSE2)
    // Eight pairs at a time.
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
    for (; i < pairs; ++i) sum += HexDigitValue(p[2 * i]) << 4 | HexDigitValue(p[2 * i + 1]);
    return sum;
}

// Adds step to each of the n counts at p (modulo 2^32).
inline void AddToCounts(std::uint32_t* p, std::size_t n, std::uint32_t step) {
    std::size_t i = 0;
#if defined(SARVIK_SSE2)
    const __m128i add = _mm_set1_epi32(int(step));
    for (; i + 4 <= n; i += 4) {
        __m128i* const at = reinterpret_cast<__m128i*>(p + i);
        _mm_storeu_si128(at, _mm_add_epi32(_mm_loadu_si128(at), add));
    }
#endif
    for (; i < n; ++i) p[i] += step;
}

// The largest of the n byte counts at p, 0 for none.
inline std::uint8_t MaxCount(const std::uint8_t* p, std::size_t n) {
    std::uint8_t top = 0;
    std::size_t i = 0;
#if defined(SARVIK_SSE2)
    __m128i acc = _mm_setzero_si128();
    for (; i + 16 <= n; i += 16)
        acc = _mm_max_epu8(acc, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)));
    alignas(16) std::uint8_t lanes[16];
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes), acc);
    for (const std::uint8_t lane : lanes) top = lane > top ? lane : top;
#endif
    for (; i < n; ++i) top = p[i] > top ? p[i] : top;
    return top;
}

// Adds one to each of the n byte counts at p (modulo 256) and returns how many were 0.
inline std::size_t IncrementCounts(std::uint8_t* p, std::size_t n) {
    std::size_t zeros = 0;
    std::size_t i = 0;
#if defined(SARVIK_SSE2)
    const __m128i zero = _mm_setzero_si128();
    const __m128i ones = _mm_set1_epi8(-1);
    while (i + 16 <= n) {
        // Each lane counts up once per zero (less the all-ones mask), at most 255 times before
        // the sum.
        __m128i found = zero;
        for (std::size_t k = 0; k < 255 && i + 16 <= n; ++k, i += 16) {
            __m128i* const at = reinterpret_cast<__m128i*>(p + i);
            const __m128i v = _mm_loadu_si128(at);
            found = _mm_sub_epi8(found, _mm_cmpeq_epi8(v, zero));
            _mm_storeu_si128(at, _mm_sub_epi8(v, ones));
        }
        const __m128i sums = _mm_sad_epu8(found, zero);
        zeros += std::size_t(_mm_cvtsi128_si32(sums)) +
                 std::size_t(_mm_cvtsi128_si32(_mm_unpackhi_epi64(sums, sums)));
    }
#endif
    for (; i < n; ++i) zeros += p[i]++ == 0;
    return zeros;
}

}  // namespace sarvik::kernels
