#include "text_decoder.h"

#include <bit>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace sarvik {

std::size_t TextDecoder::Decode(const char* bytes, std::size_t size, char16_t* out) {
    const char16_t* const table = Windows1251Table();
    const auto* p = reinterpret_cast<const unsigned char*>(bytes);
    const auto* const end = p + size;
    char16_t* o = out;
    if (m_afterCr && p < end && *p == '\n') ++p;
    m_afterCr = false;
    while (p < end) {
#if defined(__SSE2__)
        // ASCII without CR widens sixteen bytes at a time; o never runs ahead of p, so the full
        // sixteen-unit store stays inside out even when only its first part is kept.
        const __m128i zero = _mm_setzero_si128();
        const __m128i cr = _mm_set1_epi8('\r');
        while (end - p >= 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            const int special = _mm_movemask_epi8(_mm_or_si128(v, _mm_cmpeq_epi8(v, cr)));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(o), _mm_unpacklo_epi8(v, zero));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 8), _mm_unpackhi_epi8(v, zero));
            if (special == 0) {
                p += 16;
                o += 16;
                continue;
            }
            const int plain = std::countr_zero(unsigned(special));
            p += plain;
            o += plain;
            break;
        }
        if (p == end) break;
#endif
        const unsigned char b = *p++;
        if (b == '\r') {
            *o++ = u'\n';
            if (p == end)
                m_afterCr = true;
            else if (*p == '\n')
                ++p;
        } else {
            *o++ = table[b];
        }
    }
    return std::size_t(o - out);
}

}  // namespace sarvik
