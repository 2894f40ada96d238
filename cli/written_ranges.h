#pragma once

#include "linear_address.h"
#include "message.h"
#include "occupancy_map.h"
#include "record_checker.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace sarvik {

// A run of addresses from first to last, both included, in the 32-bit address space.
struct WideRange {
    std::uint32_t first;
    std::uint32_t last;

    bool operator==(const WideRange&) const = default;
};

// The written addresses of a check, each maximal run once, and the runs written more than once
// with the lines of the records that write them.
struct WrittenRanges32 {
    std::vector<WideRange> written;
    std::vector<WideRange> overwritten;
    std::vector<std::vector<std::uint32_t>> lines;  // for each overwritten range, in line order
};

// Paints the data runs of a check, piece by piece, on a map of one 64 KiB window of linear
// addresses (linear_address.h): blue where an address of the window is written once, red where
// more often, as the occupancy map paints the 16-bit addresses.
class WindowPainter {
public:
    // Paints on map, which must be clear, the window whose upper 16 bits are window, or without
    // one the window of the first data record's first byte.
    WindowPainter(OccupancyMap& map, std::optional<std::uint16_t> window)
        : m_map(map), m_window(window) {}

    // Takes the messages and data runs of the next lines of the check, both in line order.
    void Take(const MessageList& messages, const DataRunList& runs);

private:
    OccupancyMap& m_map;
    std::optional<std::uint16_t> m_window;
    LinearAddresses m_addresses;
};

// Gathers the data runs of a check, piece by piece, as addresses. Without linear addressing an
// address is the record's 16-bit load address, exactly as the occupancy map shows it; with it,
// the linear address the extended address records give it (linear_address.h).
class RangeCollector {
public:
    explicit RangeCollector(bool linear) : m_linear(linear) {}

    // Takes the messages and data runs of the next lines of the check, both in line order.
    void Take(const MessageList& messages, const DataRunList& runs);

    // The ranges of everything taken so far (sorting what is held, in place, to save memory).
    WrittenRanges32 Ranges();

private:
    struct Span {
        std::uint32_t first;
        std::uint32_t last;
        std::uint32_t line;
    };

    bool m_linear;
    LinearAddresses m_addresses;
    void Push(const Span& span);

    // The spans in line order, in pieces of kPiece, so that growing never moves what is held
    // (a big image holds a million).
    static constexpr std::size_t kPiece = std::size_t(1) << 16;
    std::vector<std::vector<Span>> m_pieces;
};

}  // namespace sarvik
