/*
 * Turns an occupancy map back into address ranges and finds which record lines write a range.
 * Ranges scans all 65536 addresses, one pixel each; WrittenRanges and OverwrittenRanges differ
 * only in the colour they test.
 */
#include "address_ranges.h"

namespace sarvik {

namespace {

// The maximal runs of addresses whose stripe's top pixel satisfies painted.
template <typename Painted>
std::vector<AddressRange> Ranges(const OccupancyMap& map, Painted painted) {
    std::vector<AddressRange> ranges;
    bool open = false;
    for (std::uint32_t a = 0; a <= 0xFFFF; ++a) {
        // Each map row holds 256 addresses and is four pixels tall: address 0x1234 reads pixel
        // (0x34, 72).
        const bool on = painted(map.Pixel(int(a & 0xFF), int(a >> 8) * 4));
        if (on && !open) ranges.push_back(AddressRange{std::uint16_t(a), std::uint16_t(a)});
        if (on) ranges.back().last = std::uint16_t(a);
        open = on;
    }
    return ranges;
}

bool Intersects(const DataRun& run, AddressRange range) {
    // A run may wrap past FFFF, so test its first and its wrapped part separately.
    const std::uint32_t first = run.start;
    const std::uint32_t last = first + run.count - 1;
    auto overlaps = [range](std::uint32_t from, std::uint32_t to) {
        return from <= range.last && to >= range.first;
    };
    if (run.count == 0) return false;
    if (last <= 0xFFFF) return overlaps(first, last);
    // A run starting at FFF0 with 0x20 bytes is tested as FFF0–FFFF and 0000–000F.
    return overlaps(first, 0xFFFF) || overlaps(0, last - 0x10000);
}

}  // namespace

std::vector<AddressRange> WrittenRanges(const OccupancyMap& map) {
    const std::uint32_t free = map.FreeColor();
    return Ranges(map, [free](std::uint32_t pixel) { return pixel != free; });
}

std::vector<AddressRange> OverwrittenRanges(const OccupancyMap& map) {
    return Ranges(map, [](std::uint32_t pixel) { return pixel == Red; });
}

std::vector<std::uint32_t> LinesWriting(const DataRunList& runs, AddressRange range) {
    std::vector<std::uint32_t> lines;
    for (const DataRun& run : runs)
        if (Intersects(run, range) && (lines.empty() || lines.back() != run.line))
            lines.push_back(run.line);
    return lines;
}

DataRunList DataRunsOf(std::u16string_view lineList) {
    OccupancyMap scratch;
    MessageList messages;
    DataRunList runs;
    // The messages and the scratch map are thrown away; only the data runs the check records are
    // kept.
    RecordChecker(messages, scratch, &runs).CheckLines(lineList);
    return runs;
}

}  // namespace sarvik
