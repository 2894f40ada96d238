#pragma once

#include "linear_address.h"
#include "linear_occupancy.h"
#include "message.h"
#include "occupancy_map.h"
#include "record_checker.h"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sarvik {

// Gives lines one at a time, in order.
class LineSource {
public:
    virtual ~LineSource() = default;

    // The next line without its line break; the view stays valid until the next call.
    virtual std::u16string_view Next() = 0;
};

// Lines [first, first + removed) of a line list were replaced by the lines [first, first + added)
// of the new list.
struct LineEdit {
    std::size_t first = 0;
    std::size_t removed = 0;
    std::size_t added = 0;

    bool operator==(const LineEdit&) const = default;
};

// Collects the edits of a text into the one range of lines they replaced. The text is seen as
// blocks, the pieces between its line breaks (one more than there are breaks); an empty last
// block, after a final break, is no line.
class LineEditTracker {
public:
    // Starts over on a text of blocks blocks (at least one), the last one empty when lastEmpty,
    // with nothing changed yet.
    void Start(std::size_t blocks, bool lastEmpty);

    // Notes that blocks [first, first + oldBlocks) became the blocks [first, first + newBlocks),
    // after which the last block is empty when lastEmpty; a range outside the text counts as all
    // blocks replaced by newBlocks blocks.
    void Changed(std::size_t first, std::size_t oldBlocks, std::size_t newBlocks, bool lastEmpty);

    // The text's block count as the changes left it.
    std::size_t Blocks() const { return m_blocks; }

    // The text's line count as the changes left it.
    std::size_t Lines() const { return m_blocks - (m_lastEmpty ? 1 : 0); }

    // The lines replaced since the last Take or Start, and starts collecting afresh.
    LineEdit Take();

private:
    static constexpr std::size_t kAll = std::numeric_limits<std::size_t>::max();

    std::size_t m_blocks = 1;
    bool m_lastEmpty = true;
    std::size_t m_linesAtTake = 0;
    // Lines at the start and at the end of the text that no change has touched since the take.
    std::size_t m_prefix = kAll;
    std::size_t m_suffix = kAll;
};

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

// Map pixels [left, right) x [top, bottom); empty when nothing lies inside.
struct PixelRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    // Whether the rectangle holds no pixel.
    bool Empty() const { return left >= right || top >= bottom; }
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
// are derived when a row is read. The map follows per-address write counts (one write is blue,
// more are red), which is the colour Clear and Mark of every record in order give.
//
// Beside the records' 16-bit addresses the check keeps their linear addresses (linear_address.h)
// and how often each is written, per 64 KiB window, and the map can show one window's linear
// addresses in place of the 16-bit ones. A data line's linear addresses depend on the last line
// before it that sets an address base (types 01, 02 and 04), so an edit that changes the base in
// effect after it moves the data of the lines up to the next such line, and no others.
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
    std::size_t LineCount() const { return m_lineStart.back(); }

    // How many messages a fresh run over the kept list gives.
    std::size_t RowCount() const { return m_rowStart.back(); }

    // The message a fresh run gives in row, which must be below RowCount().
    Message At(std::size_t row) const;

    // Every message of a fresh run, in order.
    MessageList Messages() const;

    // Every data run of a fresh run, in line order.
    DataRunList DataRuns() const;

    // Whether some line is an extended segment or linear address record (type 02 or 04).
    bool HasAddressRecords() const { return m_addressRecords > 0; }

    // Every 64 KiB window of linear addresses that holds data, in address order.
    std::vector<WindowBytes> Windows() const { return m_linear.Windows(); }

    // How often the data records write each linear address.
    const LinearOccupancy& Linear() const { return m_linear; }

    // The window whose linear addresses the map shows, or nothing while it shows the records'
    // 16-bit addresses. When an update leaves the shown window without data, the map goes back
    // to the 16-bit addresses.
    std::optional<std::uint16_t> View() const { return m_view; }

    // Shows window's linear addresses on the map, or the 16-bit addresses for nothing or for a
    // window that holds no data; returns the pixels that may differ (all of them).
    PixelRect ShowView(std::optional<std::uint16_t> window);

    // Whether the kept state keeps its invariants (each block's counts of its lines' kinds, the
    // linear counts'); empty when it does, else the first one broken.
    std::string Audit() const;

    // The 1-based lines of the records that write address, in line order, each once: a 16-bit
    // address field when linear is false, a linear address otherwise.
    std::vector<std::uint32_t> LinesWriting(std::uint32_t address, bool linear) const;

private:
    struct Line {
        std::uint32_t messages = 0;  // own messages: all but the after-end-of-file notice
        std::uint16_t runStart = 0;
        std::uint8_t runCount = 0;  // data bytes marked; a record holds at most 255
        std::uint8_t flags = 0;
        std::uint16_t baseValue = 0;  // the segment or upper address a base line sets
    };
    // Lines are kept in blocks, so an edit moves a block's entries, not the
    // whole list's; each block keeps its lines' own messages in order (their line numbers unset).
    struct Block {
        std::vector<Line> lines;
        MessageList messages;
        std::size_t nonEmpty = 0;
        std::size_t ends = 0;
        std::size_t bases = 0;           // lines that set an address base
        std::size_t addressRecords = 0;  // lines of type 02 or 04
    };
    struct Place {
        std::size_t block;
        std::size_t offset;
    };

    void CheckNew(std::size_t count, LineSource& source, std::vector<Line>& lines,
                  MessageList& messages);
    void AddRun(std::uint16_t start, std::size_t count, std::int32_t delta);
    static void Count(Block& block, const Line& line, int sign);
    static AddressBase BaseOf(const Line& line);
    // Adds (delta +1) or removes (-1) the linear writes of line's data under base.
    void AddLinear(AddressBase base, const Line& line, int delta);
    // The base in effect for line: the one the last base line before it sets.
    AddressBase BaseBefore(std::size_t line) const;
    // Calls visit(line) for at most count lines from first on, while it returns true.
    template <typename Visit>
    void Walk(std::size_t first, std::size_t count, Visit visit) const;
    void RepaintAll();
    // Brings the linear writes up to the edit, before its lines are erased and inserted.
    void ReplaceLinear(const LineEdit& edit, const std::vector<Line>& lines);
    void Erase(std::size_t first, std::size_t count);
    // Inserts lines at first and returns the block that took them.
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
    PixelRect PaintTouched();

    OccupancyMap& m_map;
    std::size_t m_blockLines;
    std::vector<std::uint32_t> m_writes;
    std::vector<Block> m_blocks;
    // Per block, with one more entry for the end: lines, own messages, non-empty lines and rows
    // before it; rebuilt after every update.
    std::vector<std::size_t> m_lineStart{0};
    std::vector<std::size_t> m_messageStart{0};
    std::vector<std::size_t> m_nonEmptyStart{0};
    std::vector<std::size_t> m_rowStart{0};
    static constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();
    // The 0-based line of the first end-of-file record, and the non-empty lines up to it.
    std::size_t m_end = kNone;
    std::size_t m_nonEmptyThroughEnd = 0;
    // Lines of type 02 or 04 in the whole list.
    std::size_t m_addressRecords = 0;
    LinearOccupancy m_linear;
    std::optional<std::uint16_t> m_view;
    // Addresses whose write count changed in this update in the view shown (for a window, their
    // low 16 bits), when they are tracked.
    std::vector<std::uint16_t> m_touched;
    bool m_trackTouched = true;
};

}  // namespace sarvik
