#pragma once

#include <cstddef>
#include <limits>

namespace sarvik {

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

}  // namespace sarvik
