#pragma once

#include "message.h"
#include "record_checker.h"

#include <cstdint>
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

// Gathers the data runs of a check, piece by piece, as addresses. Without linear addressing an
// address is the record's 16-bit load address, exactly as the occupancy map shows it. With it, an
// extended segment address record (type 02) makes the following data records' addresses
// segment * 16 + offset, and an extended linear address record (type 04) makes them
// upper * 65536 + offset, the later of the two counting; a record whose offset runs past FFFF
// wraps to the start of its own 64 KiB window, as linkers and device programmers treat it.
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

    void Apply(const Message& message);
    void Add(const DataRun& run);

    bool m_linear;
    std::uint32_t m_base = 0;
    std::vector<Span> m_spans;
};

}  // namespace sarvik
