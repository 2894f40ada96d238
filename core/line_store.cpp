/*
 * Keeps a list of lines in blocks of contiguous characters. A block's characters are held as bytes
 * when every one is below U+0100, else as UTF-16 units, or they are viewed in place inside a
 * shared text the store holds. Reset builds every block from a source in one pass, and spans of
 * narrow lines lying in the shared text become views, not copies. Replace rebuilds only the blocks
 * that hold the edited lines and merges them with their neighbours. Each change ends with
 * ReleaseKept and Reindex, so the shared text goes once no block views it, and the index that Line
 * and Reader use to find a line matches the blocks again.
 */
#include "line_store.h"

#include "audit.h"

#include <algorithm>
#include <cassert>
#include <functional>
#include <iterator>
#include <utility>

namespace sarvik {

// A zero bound would fit no line. Ends are 32-bit offsets, so the unit bound is clamped to keep
// every end of a block of two or more lines from wrapping.
LineStore::LineStore(std::size_t blockLines, std::size_t blockUnits)
    : m_blockLines(std::max<std::size_t>(blockLines, 1)),
      m_blockUnits(std::clamp<std::size_t>(blockUnits, 1, UINT32_MAX)) {}

namespace {

// Whether every unit of text is below U+0100, so a byte holds it.
bool FitsBytes(std::u16string_view text) {
    // ORing every unit gives a value below 0x100 exactly when no unit sets a bit above the low
    // eight.
    char16_t all = 0;
    for (const char16_t c : text) all |= c;
    return all < 0x100;
}

}  // namespace

// Bytes() reads either kept or narrow, so the bytes are copied as units before both are dropped;
// the ends stay valid, as one byte becomes one unit.
void LineStore::Block::Widen() {
    LineText::Narrow(Bytes()).AppendTo(wide);
    narrow = std::string();
    kept = {};
    isWide = true;
}

// Copying the viewed bytes into narrow lets owned bytes follow them.
void LineStore::Block::Own() {
    if (kept.empty()) return;
    narrow.assign(kept);
    kept = {};
}

bool LineStore::Block::AppendViewed(LineText line, std::string_view buffer) {
    // Bytes() reads either a view or owned bytes, never both, so a block that owns bytes or is
    // wide cannot take a view.
    if (isWide || !narrow.empty() || !line.IsNarrow()) return false;
    const std::string_view bytes = line.Bytes();
    // An empty line needs no characters, so it adds only an end, even before the block views
    // anything.
    if (bytes.empty()) {
        ends.push_back(std::uint32_t(Units()));
        return true;
    }
    const char* begin = buffer.data();
    const char* end = begin + buffer.size();
    // std::less orders even pointers into unrelated arrays, where plain < is unspecified; a line
    // not wholly inside buffer cannot be viewed.
    if (std::less<>()(bytes.data(), begin) || std::less<>()(end, bytes.data() + bytes.size()))
        return false;
    // A view is one contiguous run, so the line must start where the viewed characters end;
    // otherwise the caller copies it.
    if (kept.empty())
        kept = bytes;
    else if (kept.data() + kept.size() == bytes.data())
        kept = std::string_view(kept.data(), kept.size() + bytes.size());
    else
        return false;
    ends.push_back(std::uint32_t(Units()));
    return true;
}

void LineStore::Block::Append(LineText line) {
    Own();
    // A wide line whose units all fit bytes still goes into a narrow block; only a unit above
    // U+00FF widens it, as Audit requires.
    if (!isWide && !line.IsNarrow() && !FitsBytes(line.Wide())) Widen();
    if (isWide) {
        line.AppendTo(wide);
    } else if (line.IsNarrow()) {
        narrow.append(line.Bytes());
    } else {
        const std::size_t at = narrow.size();
        narrow.resize(at + line.Size());
        // Cutting to char keeps the value, as FitsBytes found every unit below U+0100.
        for (std::size_t i = 0; i < line.Size(); ++i) narrow[at + i] = char(line.Wide()[i]);
    }
    ends.push_back(std::uint32_t(Units()));
}

void LineStore::Block::AppendBlock(const Block& other) {
    // Other's ends are offsets within its own characters and shift by this block's units, which
    // Widen leaves unchanged.
    const std::size_t shift = Units();
    if (other.isWide && !isWide) Widen();
    // After a Widen, kept is already empty; otherwise the viewed bytes are copied so that other's
    // bytes can follow them in narrow.
    Own();
    if (isWide)
        (other.isWide ? LineText(other.wide) : LineText::Narrow(other.Bytes())).AppendTo(wide);
    else
        narrow += other.Bytes();
    for (const std::uint32_t end : other.ends) ends.push_back(std::uint32_t(shift + end));
}

namespace {

// Gives back what a container holds beyond an eighth more than its elements: a shrink copies
// them all into fresh memory, which costs more than the little it saves.
template <typename Container>
void ShrinkWaste(Container& c) {
    // Example: 800 elements in room for 1000 waste 200, above 100, so it shrinks; room for 850 is
    // kept.
    if (c.capacity() - c.size() > c.size() / 8) c.shrink_to_fit();
}

}  // namespace

void LineStore::Block::Trim() {
    ShrinkWaste(narrow);
    ShrinkWaste(wide);
    ShrinkWaste(ends);
}

void LineStore::AppendLine(std::vector<Block>& blocks, LineText line, bool whole) const {
    if (blocks.empty() || !Fits(blocks.back().Lines() + 1, blocks.back().Units() + line.Size())) {
        Block& block = blocks.emplace_back();
        if (whole) {
            // Reserved whole, so that the block's characters and line ends are written once,
            // not copied at every doubling: as many lines as the first one's length fills it
            // with (a guess, which growth or Trim mends).
            if (!m_kept) block.narrow.reserve(m_blockUnits);
            // Example: a 32768-unit bound and a 43-unit first line reserve 763 ends, under the
            // 4096-line bound; an empty line counts as one unit.
            block.ends.reserve(
                std::min(m_blockLines, m_blockUnits / std::max<std::size_t>(line.Size(), 1) + 1));
        }
    }
    // A line that cannot be viewed is copied by Append, which first copies any bytes the block
    // views.
    if (whole && m_kept && blocks.back().AppendViewed(line, *m_kept)) return;
    blocks.back().Append(line);
}

void LineStore::AppendViewedSpan(std::vector<Block>& blocks, const LineSpan& span) const {
    const char* const text = span.text.Bytes().data();
    std::size_t k = 0;
    std::size_t begin = span.start;
    while (k < span.count) {
        const std::size_t size = span.ends[k] - begin;
        const bool full =
            blocks.empty() || !Fits(blocks.back().Lines() + 1, blocks.back().Units() + size);
        // A block that holds copied characters, or views others than those just before the
        // span's, is filled a line at a time, as AppendLine fills it.
        if (!full && (blocks.back().isWide || !blocks.back().narrow.empty() ||
                      (!blocks.back().kept.empty() &&
                       blocks.back().kept.data() + blocks.back().kept.size() != text + begin))) {
            // Lines go one at a time until this block is full; the next line then opens a fresh
            // block, filled in bulk.
            AppendLine(blocks, LineText::Narrow(std::string_view(text + begin, size)), true);
            begin = span.ends[k++];
            continue;
        }
        if (full) blocks.emplace_back();
        Block& block = blocks.back();
        // Where the block's characters start in text, and how many of the span's lines fit.
        const std::size_t base = begin - block.Units();
        // Example: a block viewing 100 bytes, with the next line at offset 500 of text, has base
        // 400, so a line ending at 560 gets end 160.
        const std::size_t room = m_blockLines - block.Lines();
        std::size_t fit = 0;
        // The first line always fits, since the block either took one more line or is new and
        // empty, so fit is at least 1.
        while (fit < room && k + fit < span.count &&
               (span.ends[k + fit] - base <= m_blockUnits || block.Lines() + fit == 0))
            ++fit;
        if (full) block.ends.reserve(fit);
        for (std::size_t i = k; i < k + fit; ++i)
            block.ends.push_back(std::uint32_t(span.ends[i] - base));
        // One view covers the block's earlier viewed characters and the new lines, as they lie
        // together in text.
        block.kept = std::string_view(text + base, span.ends[k + fit - 1] - base);
        k += fit;
        begin = span.ends[k - 1];
    }
}

void LineStore::AppendLines(std::vector<Block>& blocks, const Block& from, std::size_t begin,
                            std::size_t end) const {
    // whole is not set, so each line is copied, never viewed.
    for (std::size_t line = begin; line < end; ++line) AppendLine(blocks, from.At(line));
}

void LineStore::Reset(std::size_t count, LineSource& source) { Reset(count, source, nullptr); }

void LineStore::Reset(std::size_t count, LineSource& source,
                      std::shared_ptr<const std::string> kept) {
    std::vector<Block> blocks;
    // The lines read may view the text held so far: it goes only once they are copied.
    const std::shared_ptr<const std::string> before = std::exchange(m_kept, std::move(kept));
    m_units = 0;
    // Without kept text nothing can be viewed, so each line is read and copied.
    if (!m_kept) {
        for (std::size_t k = 0; k < count; ++k) {
            const LineText line = source.Next();
            m_units += line.Size();
            AppendLine(blocks, line, true);
        }
    }
    for (std::size_t k = 0; m_kept && k < count;) {
        // count - k caps the span at the lines still wanted.
        const LineSpan span = source.NextSpan(count - k);
        const std::size_t end = span.ends[span.count - 1];
        m_units += end - span.start;
        const std::string_view text = span.text.Bytes();
        // The whole span must lie inside m_kept to be viewed; otherwise each line is copied, wide
        // ones as units.
        if (span.text.IsNarrow() && !std::less<>()(text.data() + span.start, m_kept->data()) &&
            !std::less<>()(m_kept->data() + m_kept->size(), text.data() + end)) {
            AppendViewedSpan(blocks, span);
        } else {
            std::size_t begin = span.start;
            for (std::size_t i = 0; i < span.count; begin = span.ends[i++]) {
                const std::size_t size = span.ends[i] - begin;
                AppendLine(blocks,
                           span.text.IsNarrow() ? LineText::Narrow(text.substr(begin, size))
                                                : LineText(span.text.Wide().substr(begin, size)),
                           true);
            }
        }
        k += span.count;
    }
    // Reserving by a guess may have left room that Trim gives back.
    for (Block& block : blocks) block.Trim();
    m_blocks = std::move(blocks);
    // before, the old text, goes only at return, after every line read from it is copied or viewed
    // in m_kept.
    ReleaseKept();
    Reindex();
}

void LineStore::ReleaseKept() {
    if (m_kept && std::none_of(m_blocks.begin(), m_blocks.end(),
                               [](const Block& b) { return !b.kept.empty(); }))
        m_kept.reset();
}

void LineStore::Replace(std::size_t first, std::size_t removed, std::size_t added,
                        LineSource& source) {
    assert(first + removed <= Count() && "LineStore::Replace: the edit passes the last line");
    // With no blocks, no block holds the insertion point, so the lines are read as by Reset,
    // without kept text.
    if (m_blocks.empty()) {
        Reset(added, source);
        return;
    }
    // The blocks that hold the replaced lines (or the insertion point) are built anew from the
    // lines they keep before and after them and the added lines between.
    const std::size_t head = BlockOf(first);
    // With nothing removed, the insertion point's block is both head and tail; for first equal to
    // Count that is the last block.
    const std::size_t tail = removed == 0 ? head : BlockOf(first + removed - 1);
    std::vector<Block> pieces;
    AppendLines(pieces, m_blocks[head], 0, first - m_index.Start(head));
    // whole is not set, so these lines and the kept ones are copied: the rebuilt blocks view
    // nothing.
    for (std::size_t k = 0; k < added; ++k) AppendLine(pieces, source.Next());
    const Block& last = m_blocks[tail];
    AppendLines(pieces, last, first + removed - m_index.Start(tail), last.Lines());
    for (Block& piece : pieces) piece.Trim();

    const auto begin = m_blocks.begin() + std::ptrdiff_t(head);
    const auto end = m_blocks.begin() + std::ptrdiff_t(tail + 1);
    // The unit count changes by the difference, not by a recount of every block.
    for (auto it = begin; it != end; ++it) m_units -= it->Units();
    for (const Block& piece : pieces) m_units += piece.Units();
    const std::size_t count = pieces.size();
    // erase returns the place of the first removed block, where the pieces go.
    m_blocks.insert(m_blocks.erase(begin, end), std::make_move_iterator(pieces.begin()),
                    std::make_move_iterator(pieces.end()));
    // Within the pieces no two fit together, as each was filled before the next began; the
    // pieces' outer neighbours may.
    MergeBetween(head > 0 ? head - 1 : 0, head + count);
    // The pieces own their bytes, so perhaps no block views the text any more.
    ReleaseKept();
    Reindex();
}

void LineStore::MergeBetween(std::size_t first, std::size_t last) {
    // b stays put after a merge so that the grown left block may take the next one too; last drops
    // because each merge shifts the later blocks down one.
    for (std::size_t b = first; b < last && b + 1 < m_blocks.size();) {
        Block& left = m_blocks[b];
        Block& right = m_blocks[b + 1];
        if (!Fits(left.Lines() + right.Lines(), left.Units() + right.Units())) {
            ++b;
            continue;
        }
        left.AppendBlock(right);
        left.Trim();
        m_blocks.erase(m_blocks.begin() + std::ptrdiff_t(b + 1));
        --last;
    }
}

void LineStore::Reindex() {
    // Count and Locate read this index, so it is rebuilt from every block's line count.
    m_index.Rebuild(m_blocks, [](const Block& block) { return block.Lines(); });
    AuditChange(*this, "line store");
}

LineText LineStore::Line(std::size_t line) const {
    assert(line < Count() && "LineStore::Line: no such line");
    const BlockIndex::Place place = m_index.Locate(line);
    return m_blocks[place.block].At(place.offset);
}

std::string LineStore::Audit() const {
    // The index is checked first, then each block in order; the first failure's message is
    // returned.
    if (std::string index = m_index.Audit(m_blocks, [](const Block& b) { return b.Lines(); });
        !index.empty())
        return index;
    std::size_t units = 0;
    for (std::size_t b = 0; b < m_blocks.size(); ++b) {
        const Block& block = m_blocks[b];
        const std::string name = "block " + std::to_string(b);
        // Checked first, as the next check reads ends.back().
        if (block.ends.empty()) return name + " is empty";
        // Both sides are cut to 32 bits, so a single line longer than 2^32 - 1 units still passes.
        if (!std::is_sorted(block.ends.begin(), block.ends.end()) ||
            block.ends.back() != std::uint32_t(block.Units()))
            return name + " has its line ends out of order or short of its characters";
        if (block.isWide ? !block.narrow.empty() || !block.kept.empty() || FitsBytes(block.wide)
                         : !block.wide.empty())
            return name + " is wide where bytes would hold it, or holds both kinds";
        if (!block.kept.empty() &&
            (!block.narrow.empty() || !m_kept || std::less<>()(block.kept.data(), m_kept->data()) ||
             std::less<>()(m_kept->data() + m_kept->size(), block.kept.data() + block.kept.size())))
            return name + " views characters outside the text it keeps, or holds them twice";
        if (!Fits(block.Lines(), block.Units())) return name + " passes the block bounds";
        // Neighbours that fit together should have been joined by MergeBetween.
        if (b + 1 < m_blocks.size() &&
            Fits(block.Lines() + m_blocks[b + 1].Lines(), block.Units() + m_blocks[b + 1].Units()))
            return name + " and the next one would fit in one block";
        units += block.Units();
    }
    if (units != m_units) return "the unit count is not its recount";
    return {};
}

LineStore::Reader::Reader(const LineStore& store, std::size_t first) : m_store(store) {
    const BlockIndex::Place place = store.m_index.Locate(first);
    m_block = place.block;
    // m_line is set only for a block that exists; for first equal to Count the offset lies past
    // the last block's lines, so the first read ends the list.
    if (m_block < store.m_blocks.size()) m_line = place.offset;
}

bool LineStore::Reader::SkipReadBlocks() {
    const std::vector<Block>& blocks = m_store.m_blocks;
    // Stops at the first block with a line not yet read.
    while (m_block < blocks.size() && m_line == blocks[m_block].Lines()) {
        ++m_block;
        m_line = 0;
    }
    return m_block < blocks.size();
}

LineText LineStore::Reader::Next() {
    if (!SkipReadBlocks()) return {};
    return m_store.m_blocks[m_block].At(m_line++);
}

LineSpan LineStore::Reader::NextSpan(std::size_t most) {
    // The base version calls Next, which gives one empty line here.
    if (!SkipReadBlocks()) return LineSource::NextSpan(most);
    const Block& block = m_store.m_blocks[m_block];
    // A span views one contiguous text, so it takes lines of this one block only.
    const std::size_t count = std::min(std::max<std::size_t>(most, 1), block.Lines() - m_line);
    const LineText text = block.isWide ? LineText(block.wide) : LineText::Narrow(block.Bytes());
    m_ends.assign(block.ends.begin() + std::ptrdiff_t(m_line),
                  block.ends.begin() + std::ptrdiff_t(m_line + count));
    // A block's last end may be cut to 32 bits, so End gives its true count.
    m_ends.back() = block.End(m_line + count - 1);
    // The span's text is the whole block; its lines run from Begin of the first line read, through
    // the copied ends.
    const LineSpan span{text, m_ends.data(), block.Begin(m_line), count};
    m_line += count;
    return span;
}

}  // namespace sarvik
