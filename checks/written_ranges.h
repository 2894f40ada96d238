#pragma once

#include "linear_address.h"
#include "message.h"
#include "occupancy_map.h"
#include "record_checker.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace sarvik {

// A run of addresses from first to last, both included, in the 32-bit address space.
struct WideRange {
    std::uint32_t first;
    std::uint32_t last;

    bool operator==(const WideRange&) const = default;
};

// A run of line numbers from first to last, both included.
struct LineRun {
    std::uint64_t first;
    std::uint64_t last;

    bool operator==(const LineRun&) const = default;
};

// Distinct line numbers as their runs, in order, no two runs touching: a million records on
// consecutive lines are one entry.
using LineRuns = std::vector<LineRun>;

// Adds line to runs, which it must not precede.
void AppendLine(LineRuns& runs, std::uint64_t line);

// The union of two line lists.
LineRuns MergeLines(const LineRuns& a, const LineRuns& b);

// Line numbers as runs: "1-4096, 4100"; two neighbours stay "1, 2".
std::string LineRunsText(const LineRuns& lines);

// A range of addresses as HHHH-HHHH, or HHHHHHHH-HHHHHHHH when wide.
std::string RangeText(WideRange range, bool wide);

// The written addresses of a check, each maximal run once, and the runs written more than once
// with the lines of the records that write them and whether every write put the same bytes there.
struct WrittenRanges32 {
    std::vector<WideRange> written;
    std::vector<WideRange> overwritten;
    std::vector<LineRuns> lines;   // for each overwritten range
    std::vector<bool> sameBytes;   // for each overwritten range
};

// The ranges of a check that writes no address twice: written and nothing else.
inline WrittenRanges32 WrittenOnly(const std::vector<WideRange>& written) {
    WrittenRanges32 ranges;
    ranges.written = written;
    return ranges;
}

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

// Finds out, piece by piece, whether a check's data runs write some address more than once, and
// which addresses they write, holding only the maximal runs of addresses written: no bytes, so a
// regular file's check touches little memory, and a file with overlaps is read again by a
// RangeCollector. Without linear addressing an address is the record's 16-bit load address; with
// it, the linear address (linear_address.h).
class OverlapFinder {
public:
    explicit OverlapFinder(bool linear) : m_linear(linear) {}

    // Takes the messages and data runs of the next lines of the check, both in line order.
    void Take(const MessageList& messages, const DataRunList& runs);

    // Whether some address taken so far is written more than once.
    bool Found();

    // The maximal runs of addresses written, in order; empty once Found().
    const std::vector<WideRange>& Written();

private:
    void Add(std::uint32_t first, std::uint32_t last);
    // Sorts and joins the runs held, finding any overlap among them.
    void Compact();

    bool m_linear;
    bool m_found = false;
    LinearAddresses m_addresses;
    std::vector<WideRange> m_runs;
    std::size_t m_sorted = 0;          // m_runs[0, m_sorted) are sorted, disjoint, not touching
    std::size_t m_limit = 1 << 16;     // runs held before they are compacted
};

// The bytes an image's data records leave at each 32-bit address (a later write replacing an
// earlier one), in pages allocated as their addresses are first written: memory follows the
// addresses written, not the records that write them.
class ImageBytes {
public:
    static constexpr unsigned kPageBits = 16;
    static constexpr std::uint32_t kPageSize = std::uint32_t(1) << kPageBits;
    struct Page {
        std::uint64_t written[kPageSize / 64] = {};
        std::uint8_t bytes[kPageSize];

        bool Written(std::uint32_t offset) const {
            return (written[offset >> 6] >> (offset & 63)) & 1;
        }
    };

    // Writes the count bytes of data from address first on, which must not pass FFFFFFFF, and
    // calls piece(first, last, before, same) for each maximal run of them that was written
    // before or was not, in address order; same tells whether such a run rewrote the bytes it
    // found. With data null only marks the addresses written, and same is false.
    template <typename Piece>
    void Write(std::uint32_t first, const std::uint8_t* data, std::uint32_t count, Piece piece);

    // The page holding the addresses index * kPageSize on, or null when none of them is written.
    const Page* Find(std::uint32_t index) const;

    // The indices of the pages held, in address order.
    std::vector<std::uint32_t> Pages() const;

private:
    Page& Get(std::uint32_t index);

    std::unordered_map<std::uint32_t, std::unique_ptr<Page>> m_pages;
    Page* m_last = nullptr;
    std::uint32_t m_lastIndex = 0;
};

// Gathers the data runs of a check, piece by piece, as addresses with their bytes. Without linear
// addressing an address is the record's 16-bit load address, exactly as the occupancy map shows
// it; with it, the linear address the extended address records give it (linear_address.h).
//
// Memory follows the distinct ranges, not the records: the first writes are kept as spans (two
// bytes each while they follow one another in address order, as an image's records do), and the
// writes of addresses written before only as the joined ranges they rewrite, each with its lines
// as runs, so any number of records rewriting the same addresses costs nothing more. The bytes are
// kept once per address (ImageBytes).
class RangeCollector {
public:
    explicit RangeCollector(bool linear) : m_linear(linear) {}

    // Takes the messages and data runs of the next lines of the check, both in line order, with
    // the runs' bytes one after another in bytes (RecordChecker::KeepBytes).
    void Take(const MessageList& messages, const DataRunList& runs,
              const std::vector<std::uint8_t>& bytes);

    // The ranges of everything taken so far (sorting what is held, in place, to save memory).
    WrittenRanges32 Ranges();

    // For each of ranges, sorted and disjoint, the lines of the records that write an address
    // of it; within a range written more than once, the lines of every record writing that
    // joined range.
    std::vector<LineRuns> LinesIn(const std::vector<WideRange>& ranges);

    // The bytes the check's records leave.
    const ImageBytes& Bytes() const { return m_bytes; }

private:
    struct Span {
        std::uint32_t first;
        std::uint32_t last;
        std::uint64_t line;
    };
    // Spans that follow one another in the input, each starting just after the one before
    // ends: together they write every address from first to last once. A big image written in
    // address order is a few of them; the spans themselves are kept only as their lengths and
    // line steps, two bytes each, from members on in m_lengths and m_steps.
    struct Run {
        std::uint32_t first;
        std::uint32_t last;
        std::uint64_t line;    // of the first span
        std::size_t members;   // index of the first span in m_lengths and m_steps
        std::size_t bigSteps;  // index in m_bigSteps of the first step of the run kept there
        std::uint64_t count;   // spans
    };
    static constexpr std::uint8_t kBigStep = 0xFF;
    // Addresses written more than once, joined where they touch: the lines of the records that
    // wrote them again (the first writers are found among the spans at the end), and whether
    // every one of those writes found the bytes it wrote.
    struct Rewrite {
        std::uint32_t last;
        bool sameBytes;
        LineRuns lines;
    };

    void TakeRuns(const MessageList& messages, const DataRunList& runs, const std::uint8_t* bytes);
    // data is null when the bytes are not known.
    void Write(std::uint32_t first, std::uint32_t last, const std::uint8_t* data,
               std::uint64_t line);
    void Push(const Span& span);
    void AddRewrite(std::uint32_t first, std::uint32_t last, bool same, std::uint64_t line);
    // Calls visit(span) for every span of run.
    template <typename Visit>
    void ForEachSpan(const Run& run, Visit visit) const;
    void SortRuns();

    bool m_linear;
    LinearAddresses m_addresses;
    ImageBytes m_bytes;
    std::vector<Run> m_runs;
    std::vector<std::uint8_t> m_lengths;  // each span's length - 1 (a span holds at most 256)
    std::vector<std::uint8_t> m_steps;    // each span's line minus its predecessor's; kBigStep
                                          // for one kept in m_bigSteps
    std::vector<std::uint64_t> m_bigSteps;
    std::uint64_t m_lastLine = 0;
    std::map<std::uint32_t, Rewrite> m_rewrites;  // by first address, disjoint, not touching
};

}  // namespace sarvik
