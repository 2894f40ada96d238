#pragma once

#include "block_index.h"
#include "line_source.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace sarvik {

// A list of lines kept in blocks of contiguous text, so that an edit copies the characters of a
// block or two and reading every line in order runs through memory once. A block whose characters
// are all below U+0100, as a HEX file's are, keeps them as bytes: half the memory to hold and read.
class LineStore {
public:
    // Keeps no lines, in blocks of at most blockLines lines (at least 1) and blockUnits UTF-16
    // units (at least 1, at most 2^32 - 1; a longer line has a block of its own).
    explicit LineStore(std::size_t blockLines = 4096, std::size_t blockUnits = 32768);

    // Replaces the whole list by count lines read from source.
    void Reset(std::size_t count, LineSource& source);

    // As Reset, but narrow lines whose bytes lie one after another in kept are viewed there, not
    // copied: the store holds kept until no block views it any more. The lines are read a span at
    // a time, so a source that gives many narrow lines in kept at once is taken fastest.
    void Reset(std::size_t count, LineSource& source, std::shared_ptr<const std::string> kept);

    // Replaces lines [first, first + removed) by added lines read from source; first + removed
    // must not pass Count().
    void Replace(std::size_t first, std::size_t removed, std::size_t added, LineSource& source);

    // How many lines the list has.
    std::size_t Count() const { return m_index.Lines(); }

    // How many UTF-16 units the lines hold together, line breaks not counted.
    std::size_t Units() const { return m_units; }

    // The 0-based line, which must be below Count(); valid until the list changes.
    LineText Line(std::size_t line) const;

    // Whether every block keeps its bounds and every count equals its recount: empty when so,
    // else the first one broken. It takes time in the lines, so tests can call it after every
    // change.
    std::string Audit() const;

    // Reads the lines in order from a given line on; the list must not change while it reads.
    class Reader : public LineSource {
    public:
        // Starts at the 0-based line first, at most Count().
        Reader(const LineStore& store, std::size_t first);

        // The next line; past the last one, an empty line.
        LineText Next() override;

        // The next lines of one block, at most most; past the last line, one empty line.
        LineSpan NextSpan(std::size_t most) override;

    private:
        // Moves past the blocks whose lines are all read; whether a line is left.
        bool SkipReadBlocks();

        const LineStore& m_store;
        std::size_t m_block = 0;
        std::size_t m_line = 0;
        // The line ends of the span last given, widened from the block's.
        std::vector<std::size_t> m_ends;
    };

private:
    // Tests break the kept state through it on purpose, to see Audit() name what broke.
    friend struct AuditProbe;

    // Between changes no block is empty, none holds more than m_blockLines lines, and none more
    // than m_blockUnits units unless it is a single line; no two neighbours would fit in one
    // block together, so the blocks are few. A block is narrow, its characters in narrow (or,
    // viewed, in kept, a part of the store's m_kept, narrow then empty), unless one of them is
    // above U+00FF; then all are in wide. ends[k] is where line k of the block ends in its
    // characters, and the last one is their count, cut to 32 bits: only a block of one line may
    // pass m_blockUnits, so every other end fits, and the last is read as the count (End).
    struct Block {
        std::string narrow;
        std::u16string wide;
        bool isWide = false;
        std::string_view kept;
        // 32 bits: a 16 MiB image's million lines hold 4 MB less, which its first touch costs.
        std::vector<std::uint32_t> ends;

        std::size_t Lines() const { return ends.size(); }
        // The characters of a narrow block, wherever they are held.
        std::string_view Bytes() const { return kept.empty() ? std::string_view(narrow) : kept; }
        std::size_t Units() const { return isWide ? wide.size() : Bytes().size(); }
        std::size_t Begin(std::size_t line) const { return line == 0 ? 0 : ends[line - 1]; }
        std::size_t End(std::size_t line) const {
            return line + 1 == ends.size() ? Units() : ends[line];
        }
        LineText At(std::size_t line) const {
            const std::size_t begin = Begin(line);
            if (isWide) return std::u16string_view(wide).substr(begin, End(line) - begin);
            return LineText::Narrow(Bytes().substr(begin, End(line) - begin));
        }
        // Appends line as the block's last line, the block turning wide when line needs it.
        void Append(LineText line);
        // Appends line by viewing it where it lies in buffer, when it is narrow, lies there and
        // follows the block's viewed characters (or the block has none); whether it did.
        bool AppendViewed(LineText line, std::string_view buffer);
        // Copies viewed characters into narrow.
        void Own();
        // Appends the lines of other after the block's.
        void AppendBlock(const Block& other);
        void Widen();
        // Gives back the memory the block's growth left beyond an eighth more than its lines.
        void Trim();
    };

    // Whether a block of lines lines and units units keeps the bounds.
    bool Fits(std::size_t lines, std::size_t units) const {
        return lines <= m_blockLines && (units <= m_blockUnits || lines <= 1);
    }
    // Appends the lines of from [begin, end) to blocks, filling the last block until it is full.
    void AppendLines(std::vector<Block>& blocks, const Block& from, std::size_t begin,
                     std::size_t end) const;
    // Appends line to blocks, in a new block when the last one cannot take it; when whole, the
    // list is being filled in one go: a new block is reserved for a full one, and the line is
    // viewed in m_kept where it can be.
    void AppendLine(std::vector<Block>& blocks, LineText line, bool whole = false) const;
    // Appends the lines of span, narrow and lying in m_kept, to blocks as AppendLine(whole) would,
    // a block's worth at a time: each block takes as many as fit, viewed where they lie.
    void AppendViewedSpan(std::vector<Block>& blocks, const LineSpan& span) const;
    // Lets m_kept go once no block views it.
    void ReleaseKept();
    // Joins neighbours that fit in one block among blocks [first, last], while some do.
    void MergeBetween(std::size_t first, std::size_t last);
    void Reindex();
    // The block that holds line, at most Count() (the last block for Count()).
    std::size_t BlockOf(std::size_t line) const { return m_index.Locate(line).block; }

    std::size_t m_blockLines;
    std::size_t m_blockUnits;
    std::vector<Block> m_blocks;
    // Each block's first line; rebuilt by Reindex after every change.
    BlockIndex m_index;
    // The sum of the blocks' units.
    std::size_t m_units = 0;
    // The text viewed blocks lie in, held while one does.
    std::shared_ptr<const std::string> m_kept;
};

}  // namespace sarvik
