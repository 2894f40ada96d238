#pragma once

#include "block_index.h"
#include "kept_line.h"
#include "line_edit_tracker.h"
#include "line_source.h"
#include "linear_address.h"
#include "linear_counts.h"
#include "linear_occupancy.h"
#include "map_counts.h"
#include "message.h"
#include "occupancy_map.h"
#include "record_checker.h"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace sarvik {

// How the message rows changed in one update: rows [first, first + removed) went and the rows
// [first, first + inserted) came in their place; when renumbered, every row after these shows
// another line number than before. Rows outside these keep their texts.
struct RowChange {
    std::size_t first = 0;
    std::size_t removed = 0;
    std::size_t inserted = 0;
    bool renumbered = false;

    bool operator==(const RowChange&) const = default;
};

// What one update changed: the message rows and the map pixels that may differ.
struct CheckUpdate {
    RowChange rows;
    PixelRect pixels;
};

// The result of CheckRecords over a line list, kept between edits and updated by re-checking only
// the replaced lines: after every update its messages, in order, and the map's pixels are exactly
// those of a fresh run over the whole list on a cleared map.
//
// A line's own messages, its data run and whether it ends the file depend on its text alone, since
// a processed record sets the address counter before marking with it. Only the line numbers and
// the notice for non-empty lines after the first end-of-file record depend on other lines; both
// are derived when a row is read. The check keeps its lines in blocks and their message rows here;
// the map's per-address write counts and painting in MapCounts (map_counts.h); the linear bases
// and write counts, counted once something asks for them, in LinearCounts (linear_counts.h), so
// that the map can show one window's linear addresses in place of the records' 16-bit ones.
class IncrementalChecker {
public:
    // Keeps the result of checking no lines, painting map, which it clears; lines are kept in
    // blocks of about blockLines (at least 2).
    explicit IncrementalChecker(OccupancyMap& map, std::size_t blockLines = 1024);

    // Checks count lines read from source as the whole new line list.
    CheckUpdate Reset(std::size_t count, LineSource& source);

    // Replaces the lines edit names, reading its added lines from source; edit.first +
    // edit.removed must not pass LineCount().
    CheckUpdate Replace(const LineEdit& edit, LineSource& source);

    // How many lines the kept list has.
    std::size_t LineCount() const { return m_index.Lines(); }

    // How many messages a fresh run over the kept list gives.
    std::size_t RowCount() const { return m_rowStart.back(); }

    // The message a fresh run gives in row, which must be below RowCount().
    Message At(std::size_t row) const;

    // Every message of a fresh run, in order.
    MessageList Messages() const;

    // The rows [first, second) of the messages a fresh run gives for the 0-based line, which
    // must be below LineCount(); it takes time in the lines of one block.
    std::pair<std::size_t, std::size_t> RowsOfLine(std::size_t line) const;

    // The address base in effect for the 0-based line: the one the last line before it that
    // sets a base sets (types 01, 02 and 04), or the base of no such line.
    AddressBase BaseFor(std::size_t line) const { return BaseBefore(line); }

    // Every data run of a fresh run, in line order.
    DataRunList DataRuns() const;

    // The address base in effect for the 0-based line, below LineCount(): the one the last line
    // before it that sets a base (types 01, 02 and 04) sets.
    AddressBase BaseBefore(std::size_t line) const;

    // Whether some line is an end-of-file record (type 01).
    bool HasEndOfFile() const { return m_end != kNone; }

    // Whether some line is an extended segment or linear address record (type 02 or 04).
    bool HasAddressRecords() const { return m_addressRecords > 0; }

    // Every 64 KiB window of linear addresses that holds data, in address order.
    std::vector<WindowBytes> Windows() const {
        KeepLinear();
        return m_linear.Counts().Windows();
    }

    // How often the data records write each linear address.
    const LinearOccupancy& Linear() const {
        KeepLinear();
        return m_linear.Counts();
    }

    // The window whose linear addresses the map shows, or nothing while it shows the records'
    // 16-bit addresses. When an update leaves the shown window without data, the map goes back
    // to the 16-bit addresses.
    std::optional<std::uint16_t> View() const { return m_map.View(); }

    // Shows window's linear addresses on the map, or the 16-bit addresses for nothing or for a
    // window that holds no data; returns the pixels that changed.
    PixelRect ShowView(std::optional<std::uint16_t> window);

    // Whether every kept count and prefix sum equals its recount from the kept lines (the
    // invariants beside the members), and the map's counts and the linear counts pass their own
    // audits: empty when so, else the first one broken; it takes time in the lines, their data
    // bytes and 64 Ki per kept window, so tests can call it after every update.
    std::string Audit() const;

    // The 1-based lines of the records that write address, in line order, each once: a 16-bit
    // address field when linear is false, a linear address otherwise.
    std::vector<std::uint32_t> LinesWriting(std::uint32_t address, bool linear) const;

private:
    // Tests break the kept state through it on purpose, to see Audit() name what broke.
    friend struct AuditProbe;

    using Line = KeptLine;
    static constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();

    // Lines are kept in blocks, so an edit moves a block's entries, not the whole list's. Between
    // updates no block is empty (DropEmptyBlocks, and Reset keeps none for no lines) and none
    // holds more than 2 * m_blockLines lines: Split cuts a longer one into pieces of m_blockLines
    // (the last one shorter) and MergeAround joins two neighbours only when both fit in one.
    // Nothing bounds a block from below: an edit may leave blocks of one line.
    struct Block {
        std::vector<Line> lines;
        // The lines' own messages, in line order, their line numbers 0 (set when a row is read):
        // as many as the lines' messages add up to.
        MessageList messages;
        // Of lines: how many are non-empty, end-of-file records, set an address base, and are
        // of type 02 or 04.
        std::size_t nonEmpty = 0;
        std::size_t ends = 0;
        std::size_t bases = 0;
        std::size_t addressRecords = 0;
    };
    using Place = BlockIndex::Place;

    // Checks count lines from source into lines and messages, adding no writes.
    void CheckNew(std::size_t count, LineSource& source, std::vector<Line>& lines,
                  MessageList& messages);
    static void Count(Block& block, const Line& line, int sign);
    // The one walk over the kept lines: calls visit(WalkedLine) for at most count lines from the
    // 0-based first on, in order, while visit returns true (or returns nothing).
    template <typename Visit>
    void Walk(std::size_t first, std::size_t count, Visit visit) const;
    // Walk as the map's and the linear counts' members take it.
    auto Walker() const {
        return
            [this](std::size_t first, std::size_t count, auto visit) { Walk(first, count, visit); };
    }
    // Counts the linear writes from the kept lines unless they are kept.
    void KeepLinear() const;
    void Erase(std::size_t first, std::size_t count);
    // Inserts lines at first and returns the block that took them; Locate's prefix sums must be
    // current, so a Reindex comes between an Erase and it.
    std::size_t Insert(std::size_t first, std::vector<Line>& lines, MessageList& messages);
    void Split(std::size_t block);
    void MergeAround(std::size_t block);
    void DropEmptyBlocks();
    void Reindex();
    Place Locate(std::size_t line) const;
    std::size_t MessagesBefore(std::size_t line) const;
    std::size_t NonEmptyBefore(std::size_t line) const;
    std::size_t AfterEndRowsBefore(std::size_t line) const;
    std::size_t RowsBefore(std::size_t line) const;
    // The rows line shows: its own messages and, past the first end-of-file record, its notice.
    std::size_t RowsOf(const Line& line, std::size_t index) const {
        return line.messages + (m_end != kNone && index > m_end && line.nonEmpty ? 1 : 0);
    }

    // The map's write counts and picture; what it shows follows the lines' data runs and, for a
    // window, m_linear.
    MapCounts m_map;
    std::size_t m_blockLines;
    std::vector<Block> m_blocks;
    // Each block's first line, and prefix sums over m_blocks, one entry per block and one more
    // for the end: the own messages, the non-empty lines and the message rows (own messages and
    // after-end-of-file notices) of the blocks before it. Rebuilt by Reindex after every change
    // of the blocks; Locate and so Insert read m_index, so a Reindex must come between Erase and
    // Insert.
    BlockIndex m_index;
    std::vector<std::size_t> m_messageStart{0};
    std::vector<std::size_t> m_nonEmptyStart{0};
    std::vector<std::size_t> m_rowStart{0};
    // The 0-based line of the first end-of-file record (kNone without one), and the non-empty
    // lines up to and including it (0 without one).
    std::size_t m_end = kNone;
    std::size_t m_nonEmptyThroughEnd = 0;
    // Lines of type 02 or 04 in the whole list: the sum of the blocks' addressRecords.
    std::size_t m_addressRecords = 0;
    // A Reset leaves the linear counts to be counted when first asked for, unless a window of
    // them is shown; updates keep them only once counted, and a shown window implies they are.
    mutable LinearCounts m_linear;
};

}  // namespace sarvik
