#pragma once

#include "occupancy_map.h"
#include "record_checker.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace sarvik {

// A run of addresses from first to last, both included.
struct AddressRange {
    std::uint16_t first;
    std::uint16_t last;

    bool operator==(const AddressRange&) const = default;
};

// Each maximal run of addresses the map shows written (blue or red), in address order.
std::vector<AddressRange> WrittenRanges(const OccupancyMap& map);

// Each maximal run of addresses the map shows written more than once (red), in address order.
std::vector<AddressRange> OverwrittenRanges(const OccupancyMap& map);

// The lines of the data runs that write any address of range, in line order, each once.
std::vector<std::uint32_t> LinesWriting(const DataRunList& runs, AddressRange range);

// The data runs the check of the line list marks, found by checking it again on a scratch map.
DataRunList DataRunsOf(std::u16string_view lineList);

}  // namespace sarvik
