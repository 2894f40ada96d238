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
    // Spans that follow one another in the input, each starting just after the one before
    // ends: together they write every address from first to last once. A big image written in
    // address order is a few of them; the spans themselves are kept only as their lengths and
    // line steps, two bytes each, from members on in m_lengths and m_steps.
    struct Run {
        std::uint32_t first;
        std::uint32_t last;
        std::uint32_t line;    // of the first span
        std::size_t members;   // index of the first span in m_lengths and m_steps
        std::size_t bigSteps;  // index in m_bigSteps of the first step of the run kept there
        std::uint32_t count;   // spans
    };
    static constexpr std::uint8_t kBigStep = 0xFF;

    void Push(const Span& span);
    // Calls visit(span) for every span of run.
    template <typename Visit>
    void ForEachSpan(const Run& run, Visit visit) const;

    bool m_linear;
    LinearAddresses m_addresses;
    std::vector<Run> m_runs;
    std::vector<std::uint8_t> m_lengths;  // each span's length - 1 (a span holds at most 256)
    std::vector<std::uint8_t> m_steps;    // each span's line minus its predecessor's; kBigStep
                                          // for one kept in m_bigSteps
    std::vector<std::uint32_t> m_bigSteps;
    std::uint32_t m_lastLine = 0;
};

}  // namespace sarvik
