#pragma once

#include "kept_line.h"
#include "linear_occupancy.h"
#include "occupancy_map.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sarvik {

// Map pixels [left, right) x [top, bottom); empty when nothing lies inside.
struct PixelRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    // Whether the rectangle holds no pixel.
    bool Empty() const { return left >= right || top >= bottom; }
};

// The kept check's map: per 16-bit address how many data bytes of the kept lines write it, and
// the picture painted from those counts or, while a window is shown, from that window's linear
// counts. One write is blue and more are red, the colour Clear and Mark of every record in order
// give; an update repaints only the addresses whose count changed (the touched ones).
class MapCounts {
public:
    // Counts no writes on map, which it clears.
    explicit MapCounts(OccupancyMap& map);

    // Sets every count to 0 and forgets the touched addresses; the picture stays until painted.
    void Clear();

    // Adds delta to the counts of count addresses from start on, wrapping at FFFF as often as
    // count needs; notes them as touched while tracking and the 16-bit addresses are shown.
    void AddRun(std::uint16_t start, std::size_t count, std::int32_t delta);

    // Whether changed counts are noted as touched: off while every address is repainted anyway.
    void Track(bool on) { m_track = on; }

    // The window whose linear addresses the picture shows, or nothing for the 16-bit ones.
    std::optional<std::uint16_t> View() const { return m_view; }

    // Shows window's linear addresses, or the 16-bit ones for nothing, from the next painting on.
    void SetView(std::optional<std::uint16_t> window) { m_view = window; }

    // Where the linear counts note the low 16 bits of the addresses they change in the window
    // shown: nullptr while nothing is tracked or the 16-bit addresses are shown.
    std::vector<std::uint16_t>* LinearTouched() { return m_track && m_view ? &m_touched : nullptr; }

    // The window LinearTouched watches, or LinearOccupancy::kNoWindow.
    std::uint32_t Watched() const { return m_view ? *m_view : LinearOccupancy::kNoWindow; }

    // Paints every stripe from the counts of the view shown (linear's for a window) and forgets
    // the touched addresses; returns the pixels that changed.
    PixelRect RepaintAll(const LinearOccupancy& linear);

    // Paints the touched addresses' stripes and forgets them; returns the pixels that changed.
    PixelRect PaintTouched(const LinearOccupancy& linear);

    // Whether the counts are the recount of the data runs of the lines walk visits, nothing is
    // left touched, and every stripe shows the count of the view shown (linear's for a window):
    // empty when so, else the first one broken. walk(visit) calls visit(WalkedLine) for every
    // kept line in order.
    template <typename Walk>
    std::string Audit(Walk walk, const LinearOccupancy& linear) const {
        std::vector<std::uint32_t> writes(kAddresses, 0);
        walk([&writes](const WalkedLine& w) {
            for (std::size_t k = 0; k < w.line.runCount; ++k)
                ++writes[std::uint16_t(w.line.address + k)];
        });
        return AuditAgainst(writes, linear);
    }

private:
    // Tests break the counts through it on purpose, to see the audit name what broke.
    friend struct AuditProbe;

    static constexpr std::size_t kAddresses = 0x10000;

    // Paints address a's stripe for writes, widening rect to it when its colour changed.
    void Repaint(std::uint16_t a, std::uint32_t writes, PixelRect& rect);
    // The write count the view shown gives address a.
    std::uint32_t Shown(std::uint16_t a, const LinearOccupancy& linear) const;
    std::string AuditAgainst(const std::vector<std::uint32_t>& writes,
                             const LinearOccupancy& linear) const;

    // Each address's stripe as OccupancyMap::Paint leaves it for the count of the view shown.
    OccupancyMap& m_map;
    // Per 16-bit address, how many data bytes of all kept lines' runs write it (runs wrap at
    // FFFF).
    std::vector<std::uint32_t> m_writes;
    // Between updates, a window that holds data, or nothing.
    std::optional<std::uint16_t> m_view;
    // Addresses whose count changed in this update in the view shown (for a window, their low 16
    // bits), while tracked; empty between updates.
    std::vector<std::uint16_t> m_touched;
    bool m_track = true;
};

}  // namespace sarvik
