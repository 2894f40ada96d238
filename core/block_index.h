#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

namespace sarvik {

// Where a list kept in blocks has each block's first line, and so which block holds a line: the
// line store's and the kept check's one index. Rebuilt after every change of the blocks.
class BlockIndex {
public:
    // A line's block and its place in it.
    struct Place {
        std::size_t block;
        std::size_t offset;
    };

    // Rebuilds the index over blocks, whose block b holds lines(blocks[b]) lines.
    template <typename Blocks, typename Lines>
    void Rebuild(const Blocks& blocks, Lines lines) {
        m_start.assign(blocks.size() + 1, 0);
        for (std::size_t b = 0; b < blocks.size(); ++b)
            m_start[b + 1] = m_start[b] + lines(blocks[b]);
    }

    // How many lines the blocks hold.
    std::size_t Lines() const { return m_start.back(); }

    // The first line of block, which is at most the number of blocks (the end for that one).
    std::size_t Start(std::size_t block) const { return m_start[block]; }

    // The block that holds line and the line's place in it; for a line at or past Lines(), the
    // last block and the place that far past its start; {0, 0} without blocks.
    Place Locate(std::size_t line) const {
        if (m_start.size() < 2) return {0, 0};
        const auto it = std::upper_bound(m_start.begin(), m_start.end() - 1, line);
        const std::size_t block = std::size_t(it - m_start.begin()) - 1;
        return {block, line - m_start[block]};
    }

    // Empty when the index has one entry per block of blocks and one for the end, each the lines
    // of the blocks before it; else what is wrong.
    template <typename Blocks, typename Lines>
    std::string Audit(const Blocks& blocks, Lines lines) const {
        if (m_start.size() != blocks.size() + 1 || m_start[0] != 0)
            return "the block index has not one entry per block and one for the end";
        for (std::size_t b = 0; b < blocks.size(); ++b)
            if (m_start[b + 1] != m_start[b] + lines(blocks[b]))
                return "the block index's start after block " + std::to_string(b) +
                       " is not its recount";
        return {};
    }

private:
    std::vector<std::size_t> m_start{0};
};

}  // namespace sarvik
