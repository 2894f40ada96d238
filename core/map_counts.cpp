#include "map_counts.h"

#include "hex_kernels.h"

#include <algorithm>

namespace sarvik {

MapCounts::MapCounts(OccupancyMap& map) : m_map(map), m_writes(kAddresses, 0) { m_map.Clear(); }

void MapCounts::Clear() {
    std::fill(m_writes.begin(), m_writes.end(), 0);
    m_touched.clear();
}

void MapCounts::AddRun(std::uint16_t start, std::size_t count, std::int32_t delta) {
    // Every whole round of 64 Ki addresses adds delta to each count once; the rest from start
    // on, wrapping at FFFF, in stretches of contiguous counts.
    if (const std::size_t rounds = count / kAddresses; rounds > 0)
        kernels::AddToCounts(m_writes.data(), m_writes.size(),
                             std::uint32_t(rounds) * std::uint32_t(delta));
    for (std::size_t left = count % kAddresses, at = start; left > 0; at = 0) {
        const std::size_t n = std::min(left, kAddresses - at);
        kernels::AddToCounts(m_writes.data() + at, n, std::uint32_t(delta));
        left -= n;
    }
    if (m_track && !m_view)
        for (std::size_t k = 0; k < count; ++k) m_touched.push_back(std::uint16_t(start + k));
}

std::uint32_t MapCounts::Shown(std::uint16_t a, const LinearOccupancy& linear) const {
    return m_view ? linear.Writes(std::uint32_t(*m_view) << 16 | a) : m_writes[a];
}

void MapCounts::Repaint(std::uint16_t a, std::uint32_t writes, PixelRect& rect) {
    const int x = a & 0xFF;
    const int y = (a >> 8) * 4;
    const std::uint32_t before = m_map.Pixel(x, y);
    m_map.Paint(a, writes);
    if (m_map.Pixel(x, y) == before) return;
    if (rect.Empty()) {
        rect = {x, y, x + 1, y + 3};
        return;
    }
    rect.left = std::min(rect.left, x);
    rect.top = std::min(rect.top, y);
    rect.right = std::max(rect.right, x + 1);
    rect.bottom = std::max(rect.bottom, y + 3);
}

PixelRect MapCounts::RepaintAll(const LinearOccupancy& linear) {
    // Every stripe painted anew, and only the changed ones reported: a fresh check mostly leaves
    // the picture as it was.
    m_touched.clear();
    PixelRect rect;
    if (m_view) {
        const std::uint32_t origin = std::uint32_t(*m_view) << 16;
        for (std::uint32_t a = 0; a < kAddresses; ++a)
            Repaint(std::uint16_t(a), linear.Writes(origin | a), rect);
        return rect;
    }
    for (std::uint32_t a = 0; a < kAddresses; ++a) Repaint(std::uint16_t(a), m_writes[a], rect);
    return rect;
}

PixelRect MapCounts::PaintTouched(const LinearOccupancy& linear) {
    PixelRect rect;
    for (const std::uint16_t a : m_touched) Repaint(a, Shown(a, linear), rect);
    m_touched.clear();
    return rect;
}

std::string MapCounts::AuditAgainst(const std::vector<std::uint32_t>& writes,
                                    const LinearOccupancy& linear) const {
    if (m_writes != writes) return "a 16-bit write count is wrong";
    if (!m_touched.empty()) return "touched addresses are left from an update";
    if (m_view && linear.Bytes(*m_view) == 0) return "the shown window holds no data";
    for (std::uint32_t a = 0; a < kAddresses; ++a) {
        const std::uint32_t w = Shown(std::uint16_t(a), linear);
        const std::uint32_t colour = w == 0 ? m_map.FreeColor() : w == 1 ? Blue : Red;
        const int x = int(a & 0xFF);
        const int y = int(a >> 8) * 4;
        if (m_map.Pixel(x, y) != colour || m_map.Pixel(x, y + 1) != colour ||
            m_map.Pixel(x, y + 2) != colour)
            return "a map stripe shows another write count";
        if (m_map.Pixel(x, y + 3) != White) return "a map separator is painted";
    }
    return {};
}

}  // namespace sarvik
