/*
 * Narrows a run of block edits to the one range of lines they replaced. Each Changed keeps the
 * smallest untouched prefix and suffix of lines. Take turns these, with the line counts at the
 * last take and now, into a LineEdit.
 */
#include "line_edit_tracker.h"

#include <algorithm>

namespace sarvik {

void LineEditTracker::Start(std::size_t blocks, bool lastEmpty) {
    m_blocks = std::max<std::size_t>(blocks, 1);
    m_lastEmpty = lastEmpty;
    m_linesAtTake = Lines();
    m_prefix = kAll;
    m_suffix = kAll;
}

void LineEditTracker::Changed(std::size_t first, std::size_t oldBlocks, std::size_t newBlocks,
                              bool lastEmpty) {
    if (first > m_blocks || oldBlocks > m_blocks - first) {
        Changed(0, m_blocks, newBlocks, lastEmpty);
        return;
    }
    m_blocks = m_blocks - oldBlocks + newBlocks;
    m_lastEmpty = lastEmpty;
    // The untouched blocks after the change hold the empty last block, which is no line, unless
    // the change reached the end.
    const std::size_t after = m_blocks - first - newBlocks;
    const std::size_t untouchedLines = after > 0 ? after - (lastEmpty ? 1 : 0) : 0;
    m_prefix = std::min(m_prefix, first);
    m_suffix = std::min(m_suffix, untouchedLines);
}

LineEdit LineEditTracker::Take() {
    const std::size_t lines = Lines();
    const std::size_t common = std::min(lines, m_linesAtTake);
    const std::size_t prefix = std::min(m_prefix, common);
    // Capping the suffix at what the prefix leaves keeps the two from overlapping. Example: 10
    // lines on 11 blocks, then Changed(3, 1, 2, true), leave prefix 3, suffix 6 and 11 lines, so
    // the edit is {3, 1, 2}.
    const std::size_t suffix = std::min(m_suffix, common - prefix);
    const LineEdit edit{prefix, m_linesAtTake - prefix - suffix, lines - prefix - suffix};
    m_linesAtTake = lines;
    m_prefix = kAll;
    m_suffix = kAll;
    return edit;
}

}  // namespace sarvik
