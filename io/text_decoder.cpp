#include "text_decoder.h"

#include "simd.h"
#include "text_rules.h"

#include <bit>
#include <string_view>

namespace sarvik {

std::size_t TextDecoder::Decode(const char* bytes, std::size_t size, char16_t* out) {
    const char16_t* const table = Windows1251Table();
    const std::string_view text(bytes, size);
    std::size_t at = text::CompletesCrLf(m_afterCr, text) ? 1 : 0;
    static_assert(text::kListBreak == u'\n', "an LF decodes as the list's break");
    char16_t* o = out;
    while (at < size) {
#if defined(SARVIK_SSE2)
        // ASCII without CR widens sixteen bytes at a time (an LF is the list's break already); o
        // never runs ahead of the bytes read, so the full sixteen-unit store stays inside out
        // even when only its first part is kept.
        const __m128i zero = _mm_setzero_si128();
        const __m128i cr = _mm_set1_epi8('\r');
        while (size - at >= 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + at));
            const int special = _mm_movemask_epi8(_mm_or_si128(v, _mm_cmpeq_epi8(v, cr)));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(o), _mm_unpacklo_epi8(v, zero));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 8), _mm_unpackhi_epi8(v, zero));
            if (special == 0) {
                at += 16;
                o += 16;
                continue;
            }
            const int plain = std::countr_zero(unsigned(special));
            at += plain;
            o += plain;
            break;
        }
        if (at == size) break;
#endif
        const auto b = static_cast<unsigned char>(bytes[at]);
        if (text::IsFileBreak(b)) {
            *o++ = text::kListBreak;
            at = text::AfterBreak(bytes, size, at, text::kFileBreaks);
        } else {
            *o++ = table[b];
            ++at;
        }
    }
    m_afterCr = text::EndsInCr(text);
    return std::size_t(o - out);
}

}  // namespace sarvik
