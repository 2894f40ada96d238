#include "occupancy_map.h"

#include "simd.h"

#include <algorithm>

namespace sarvik {

OccupancyMap::OccupancyMap() : m_pixels(std::size_t(Width) * Height, White) {
    m_freeColor = Pixel(0, 0);
}

void OccupancyMap::Clear() { std::fill(m_pixels.begin(), m_pixels.end(), White); }

void OccupancyMap::Mark(std::uint16_t a) { MarkRun(a, 1); }

void OccupancyMap::MarkRun(std::uint16_t start, std::size_t count) {
    // Within one run no address repeats, so each byte's colour depends only on its pixel before the
    // run: the run can be painted a page segment at a time.
    std::uint32_t address = start;
    while (count > 0) {
        const std::uint32_t x = address & 0xFFu;
        const std::uint32_t page = (address >> 8) & 0xFFu;
        const std::size_t n = std::min<std::size_t>(count, Width - x);
        std::uint32_t* top = m_pixels.data() + std::size_t(page) * 4 * Width + x;
        std::size_t i = 0;
#if defined(SARVIK_SSE2)
        // Four pixels at a time: a free top pixel selects blue, any other red.
        const __m128i free = _mm_set1_epi32(int(m_freeColor));
        const __m128i blue = _mm_set1_epi32(int(Blue));
        const __m128i red = _mm_set1_epi32(int(Red));
        for (; i + 4 <= n; i += 4) {
            auto* row = reinterpret_cast<__m128i*>(top + i);
            const __m128i isFree = _mm_cmpeq_epi32(_mm_loadu_si128(row), free);
            const __m128i colour =
                _mm_or_si128(_mm_and_si128(isFree, blue), _mm_andnot_si128(isFree, red));
            _mm_storeu_si128(row, colour);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(top + i + Width), colour);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(top + i + 2 * Width), colour);
        }
#endif
        for (; i < n; ++i) {
            const std::uint32_t colour = top[i] == m_freeColor ? Blue : Red;
            top[i] = colour;
            top[i + Width] = colour;
            top[i + 2 * Width] = colour;
        }
        count -= n;
        address = (address + std::uint32_t(n)) & 0xFFFFu;
    }
}

void OccupancyMap::Paint(std::uint16_t a, std::uint32_t writes) {
    const std::uint32_t colour = writes == 0 ? m_freeColor : writes == 1 ? Blue : Red;
    std::uint32_t* top = m_pixels.data() + std::size_t(a >> 8) * 4 * Width + (a & 0xFFu);
    top[0] = colour;
    top[Width] = colour;
    top[2 * Width] = colour;
}

std::optional<std::uint16_t> OccupancyMap::AddressAt(int x, int y) {
    if (x < 0 || x >= Width || y < 0 || y >= Height) return std::nullopt;
    return std::uint16_t((y / 4) * 256 + x);
}

}  // namespace sarvik
