#pragma once

#include "linear_address.h"
#include "message.h"
#include "occupancy_map.h"
#include "record_checker.h"

#include <cstdint>
#include <string_view>
#include <vector>

// What the tests and benchmarks compare the map and the kept check's map clicks with: the
// written addresses read back from the picture, and the lines that write an address found by a
// plain scan of a fresh run's data runs.
namespace sarvik::fixtures {

// A run of 16-bit addresses from first to last, both included.
struct AddressRange {
    std::uint16_t first;
    std::uint16_t last;

    bool operator==(const AddressRange&) const = default;
};

// One range of addresses (16-bit or linear) that the data record of line writes.
struct WrittenRange {
    std::uint64_t line;
    LinearRange range;
};

namespace detail {

// The maximal runs of addresses whose stripe's top pixel satisfies painted.
template <typename Painted>
std::vector<AddressRange> Ranges(const OccupancyMap& map, Painted painted) {
    std::vector<AddressRange> ranges;
    bool open = false;
    for (std::uint32_t a = 0; a <= 0xFFFF; ++a) {
        const bool on = painted(map.Pixel(int(a & 0xFF), int(a >> 8) * 4));
        if (on && !open) ranges.push_back(AddressRange{std::uint16_t(a), std::uint16_t(a)});
        if (on) ranges.back().last = std::uint16_t(a);
        open = on;
    }
    return ranges;
}

}  // namespace detail

// Each maximal run of addresses the map shows written (blue or red), in address order.
inline std::vector<AddressRange> WrittenRanges(const OccupancyMap& map) {
    const std::uint32_t free = map.FreeColor();
    return detail::Ranges(map, [free](std::uint32_t pixel) { return pixel != free; });
}

// Each maximal run of addresses the map shows written more than once (red), in address order.
inline std::vector<AddressRange> OverwrittenRanges(const OccupancyMap& map) {
    return detail::Ranges(map, [](std::uint32_t pixel) { return pixel == Red; });
}

// The 16-bit addresses each data run writes: one range, or two for a run that wraps past FFFF.
inline std::vector<WrittenRange> SixteenBitWrites(const DataRunList& runs) {
    std::vector<WrittenRange> out;
    for (const DataRun& run : runs) {
        if (run.count == 0) continue;
        const std::uint32_t last = std::uint32_t(run.start) + run.count - 1;
        if (last <= 0xFFFF) {
            out.push_back({run.line, {run.start, last}});
            continue;
        }
        out.push_back({run.line, {run.start, 0xFFFF}});
        out.push_back({run.line, {0, last - 0x10000}});
    }
    return out;
}

// The lines whose written ranges meet [first, last], in the order of written, each once.
inline std::vector<std::uint32_t> LinesWriting(const std::vector<WrittenRange>& written,
                                               std::uint32_t first, std::uint32_t last) {
    std::vector<std::uint32_t> lines;
    for (const WrittenRange& w : written)
        if (w.range.first <= last && w.range.last >= first &&
            (lines.empty() || lines.back() != std::uint32_t(w.line)))
            lines.push_back(std::uint32_t(w.line));
    return lines;
}

// The lines of the data runs that write any address of range, in line order, each once.
inline std::vector<std::uint32_t> LinesWriting(const DataRunList& runs, AddressRange range) {
    return LinesWriting(SixteenBitWrites(runs), range.first, range.last);
}

// The data runs the check of the line list marks, found by checking it again on a scratch map.
inline DataRunList DataRunsOf(std::u16string_view lineList) {
    OccupancyMap scratch;
    MessageList messages;
    DataRunList runs;
    RecordChecker(messages, scratch, &runs).CheckLines(lineList);
    return runs;
}

}  // namespace sarvik::fixtures
