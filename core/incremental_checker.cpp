#include "incremental_checker.h"

#include "audit.h"

#include <algorithm>
#include <cassert>
#include <type_traits>

namespace sarvik {

IncrementalChecker::IncrementalChecker(OccupancyMap& map, std::size_t blockLines)
    : m_map(map), m_blockLines(std::max<std::size_t>(blockLines, 2)) {}

void IncrementalChecker::Count(Block& block, const Line& line, int sign) {
    const auto add = [sign](std::size_t& n, bool counts) {
        if (counts) n = std::size_t(std::ptrdiff_t(n) + sign);
    };
    add(block.nonEmpty, line.nonEmpty);
    add(block.ends, line.endRecord);
    add(block.bases, line.setsBase);
    add(block.addressRecords, line.addressRecord);
}

template <typename Visit>
void IncrementalChecker::Walk(std::size_t first, std::size_t count, Visit visit) const {
    if (count == 0 || first >= LineCount()) return;
    Place place = Locate(first);
    std::size_t index = first;
    for (std::size_t b = place.block; b < m_blocks.size(); ++b, place.offset = 0) {
        const Block& block = m_blocks[b];
        const Message* messages = block.messages.data();
        for (std::size_t i = 0; i < place.offset; ++i) messages += block.lines[i].messages;
        for (std::size_t i = place.offset; i < block.lines.size(); ++i, ++index) {
            const Line& line = block.lines[i];
            const WalkedLine walked{line, index, messages};
            if constexpr (std::is_void_v<std::invoke_result_t<Visit&, const WalkedLine&>>) {
                visit(walked);
            } else {
                if (!visit(walked)) return;
            }
            if (--count == 0) return;
            messages += line.messages;
        }
    }
}

AddressBase IncrementalChecker::BaseBefore(std::size_t line) const {
    if (m_blocks.empty() || line == 0) return AddressBase{};
    const Place place = Locate(line);
    for (std::size_t b = place.block + 1; b-- > 0;) {
        const Block& block = m_blocks[b];
        if (block.bases == 0) continue;
        const std::size_t end = b == place.block ? place.offset : block.lines.size();
        for (std::size_t i = end; i-- > 0;)
            if (block.lines[i].setsBase) return block.lines[i].Base();
    }
    return AddressBase{};
}

void IncrementalChecker::CheckNew(std::size_t count, LineSource& source, std::vector<Line>& lines,
                                  MessageList& messages) {
    MessageList found;
    DataRunList runs;
    // One checker for all lines; its end-of-file notices are dropped, as they depend on the
    // lines before, and are derived when a row is read.
    RecordChecker checker(found, runs);
    lines.reserve(lines.size() + count);
    for (std::size_t done = 0; done < count;) {
        const LineSpan span = source.NextSpan(count - done);
        found.clear();
        runs.clear();
        const std::uint64_t before = checker.LineCount();
        checker.CheckLines(span);
        // The span's messages and runs in line order, each line's found by its number.
        std::size_t m = 0;
        std::size_t r = 0;
        for (std::size_t k = 0; k < span.count; ++k) {
            const std::uint64_t number = before + k + 1;
            // Filled in place: a line built aside and copied in was read back before its parts
            // were stored, which stalled every line.
            Line& line = lines.emplace_back();
            line.nonEmpty = m == found.size() || found[m].line != number ||
                            found[m].kind != MessageKind::EmptyLine;
            for (; m < found.size() && found[m].line == number; ++m) {
                const Message& message = found[m];
                if (message.kind == MessageKind::AfterEndOfFile) continue;
                if (message.kind == MessageKind::EndOfFile) line.endRecord = true;
                if (message.kind == MessageKind::SegmentAddress ||
                    message.kind == MessageKind::LinearAddress)
                    line.addressRecord = true;
                if (const std::optional<AddressBase> base = BaseSetBy(message)) {
                    line.setsBase = true;
                    line.segment = base->segment;
                    line.address = base->value;
                }
                messages.push_back(message);
                messages.back().line = 0;
                ++line.messages;
            }
            if (r < runs.size() && runs[r].line == number) {
                line.address = runs[r].start;
                line.runCount = std::uint8_t(runs[r].count);
                ++r;
            }
        }
        done += span.count;
    }
}

IncrementalChecker::Place IncrementalChecker::Locate(std::size_t line) const {
    return m_index.Locate(std::min(line, LineCount()));
}

std::size_t IncrementalChecker::MessagesBefore(std::size_t line) const {
    const Place place = Locate(line);
    if (m_blocks.empty()) return 0;
    std::size_t n = m_messageStart[place.block];
    const std::vector<Line>& lines = m_blocks[place.block].lines;
    for (std::size_t i = 0; i < place.offset; ++i) n += lines[i].messages;
    return n;
}

std::size_t IncrementalChecker::NonEmptyBefore(std::size_t line) const {
    const Place place = Locate(line);
    if (m_blocks.empty()) return 0;
    std::size_t n = m_nonEmptyStart[place.block];
    const std::vector<Line>& lines = m_blocks[place.block].lines;
    for (std::size_t i = 0; i < place.offset; ++i)
        if (lines[i].nonEmpty) ++n;
    return n;
}

std::size_t IncrementalChecker::AfterEndRowsBefore(std::size_t line) const {
    if (m_end == kNone || line <= m_end + 1) return 0;
    return NonEmptyBefore(line) - m_nonEmptyThroughEnd;
}

std::size_t IncrementalChecker::RowsBefore(std::size_t line) const {
    return MessagesBefore(line) + AfterEndRowsBefore(line);
}

void IncrementalChecker::Erase(std::size_t first, std::size_t count) {
    if (count == 0) return;
    Place place = Locate(first);
    while (count > 0) {
        Block& block = m_blocks[place.block];
        const std::size_t k = std::min(count, block.lines.size() - place.offset);
        const auto from = block.lines.begin() + std::ptrdiff_t(place.offset);
        std::size_t messageFrom = 0;
        for (auto it = block.lines.begin(); it != from; ++it) messageFrom += it->messages;
        std::size_t messageCount = 0;
        for (auto it = from; it != from + std::ptrdiff_t(k); ++it) {
            messageCount += it->messages;
            Count(block, *it, -1);
        }
        block.lines.erase(from, from + std::ptrdiff_t(k));
        const auto messages = block.messages.begin() + std::ptrdiff_t(messageFrom);
        block.messages.erase(messages, messages + std::ptrdiff_t(messageCount));
        count -= k;
        place = {place.block + 1, 0};
    }
}

void IncrementalChecker::DropEmptyBlocks() {
    std::erase_if(m_blocks, [](const Block& block) { return block.lines.empty(); });
}

std::size_t IncrementalChecker::Insert(std::size_t first, std::vector<Line>& lines,
                                       MessageList& messages) {
    if (m_blocks.empty()) m_blocks.emplace_back();
    const Place place = Locate(first);
    Block& block = m_blocks[place.block];
    std::size_t messageAt = 0;
    for (std::size_t i = 0; i < place.offset; ++i) messageAt += block.lines[i].messages;
    for (const Line& line : lines) Count(block, line, +1);
    block.lines.insert(block.lines.begin() + std::ptrdiff_t(place.offset), lines.begin(),
                       lines.end());
    block.messages.insert(block.messages.begin() + std::ptrdiff_t(messageAt), messages.begin(),
                          messages.end());
    Split(place.block);
    return place.block;
}

void IncrementalChecker::Split(std::size_t index) {
    if (m_blocks[index].lines.size() <= 2 * m_blockLines) return;
    Block whole = std::move(m_blocks[index]);
    std::vector<Block> pieces;
    std::size_t messageFrom = 0;
    for (std::size_t from = 0; from < whole.lines.size(); from += m_blockLines) {
        const std::size_t to = std::min(whole.lines.size(), from + m_blockLines);
        Block piece;
        piece.lines.assign(whole.lines.begin() + std::ptrdiff_t(from),
                           whole.lines.begin() + std::ptrdiff_t(to));
        std::size_t messageCount = 0;
        for (const Line& line : piece.lines) {
            messageCount += line.messages;
            Count(piece, line, +1);
        }
        piece.messages.assign(whole.messages.begin() + std::ptrdiff_t(messageFrom),
                              whole.messages.begin() + std::ptrdiff_t(messageFrom + messageCount));
        messageFrom += messageCount;
        pieces.push_back(std::move(piece));
    }
    m_blocks[index] = std::move(pieces.front());
    m_blocks.insert(m_blocks.begin() + std::ptrdiff_t(index) + 1,
                    std::make_move_iterator(pieces.begin() + 1),
                    std::make_move_iterator(pieces.end()));
}

void IncrementalChecker::MergeAround(std::size_t index) {
    // Edits leave small blocks only where they happened: merge those with a neighbour.
    const std::size_t from = index > 0 ? index - 1 : 0;
    for (std::size_t b = from; b + 1 < m_blocks.size() && b <= index + 1;) {
        Block& left = m_blocks[b];
        Block& right = m_blocks[b + 1];
        const std::size_t least = std::min(left.lines.size(), right.lines.size());
        if (least >= m_blockLines / 2 ||
            left.lines.size() + right.lines.size() > 2 * m_blockLines) {
            ++b;
            continue;
        }
        left.lines.insert(left.lines.end(), right.lines.begin(), right.lines.end());
        left.messages.insert(left.messages.end(), right.messages.begin(), right.messages.end());
        left.nonEmpty += right.nonEmpty;
        left.ends += right.ends;
        left.bases += right.bases;
        left.addressRecords += right.addressRecords;
        m_blocks.erase(m_blocks.begin() + std::ptrdiff_t(b) + 1);
    }
}

void IncrementalChecker::Reindex() {
    const std::size_t n = m_blocks.size();
    m_index.Rebuild(m_blocks, [](const Block& block) { return block.lines.size(); });
    m_messageStart.assign(n + 1, 0);
    m_nonEmptyStart.assign(n + 1, 0);
    m_end = kNone;
    m_addressRecords = 0;
    for (std::size_t b = 0; b < n; ++b) {
        const Block& block = m_blocks[b];
        m_addressRecords += block.addressRecords;
        m_messageStart[b + 1] = m_messageStart[b] + block.messages.size();
        m_nonEmptyStart[b + 1] = m_nonEmptyStart[b] + block.nonEmpty;
        if (m_end == kNone && block.ends > 0) {
            std::size_t i = 0;
            while (!block.lines[i].endRecord) ++i;
            m_end = m_index.Start(b) + i;
        }
    }
    m_nonEmptyThroughEnd = m_end == kNone ? 0 : NonEmptyBefore(m_end + 1);
    m_rowStart.assign(n + 1, 0);
    for (std::size_t b = 0; b <= n; ++b)
        m_rowStart[b] = m_messageStart[b] + AfterEndRowsBefore(m_index.Start(b));
}

PixelRect IncrementalChecker::ShowView(std::optional<std::uint16_t> window) {
    if (window) KeepLinear();
    m_map.SetView(window && m_linear.Counts().Bytes(*window) > 0 ? window : std::nullopt);
    const PixelRect changed = m_map.RepaintAll(m_linear.Counts());
    AuditChange(*this, "kept check after ShowView");
    return changed;
}

CheckUpdate IncrementalChecker::Reset(std::size_t count, LineSource& source) {
    const std::size_t oldRows = RowCount();
    m_map.Clear();
    // Every address is repainted below, so none is tracked. The lines are checked straight into
    // blocks of m_blockLines, each data line's writes added; records that follow on one another
    // are added as one run.
    m_map.Track(false);
    std::uint16_t runStart = 0;
    std::size_t runCount = 0;
    // The blocks and their storage are used again: freeing and allocating them anew cost about a
    // tenth of the check.
    std::size_t used = 0;
    for (std::size_t done = 0; done < count; ++used) {
        if (used == m_blocks.size()) m_blocks.emplace_back();
        Block& block = m_blocks[used];
        block.lines.clear();
        block.messages.clear();
        block.nonEmpty = block.ends = block.bases = block.addressRecords = 0;
        const std::size_t n = std::min(m_blockLines, count - done);
        CheckNew(n, source, block.lines, block.messages);
        for (const Line& line : block.lines) {
            Count(block, line, +1);
            if (line.runCount == 0) continue;
            if (std::uint16_t(runStart + runCount) != line.address) {
                m_map.AddRun(runStart, runCount, +1);
                runStart = line.address;
                runCount = 0;
            }
            runCount += line.runCount;
        }
        done += n;
    }
    m_blocks.resize(used);
    m_map.AddRun(runStart, runCount, +1);
    m_map.Track(true);
    Reindex();
    // The linear counts wait for the first use unless a window of them is shown.
    m_linear.Forget();
    if (const std::optional<std::uint16_t> view = m_map.View()) {
        KeepLinear();
        if (m_linear.Counts().Bytes(*view) == 0) m_map.SetView(std::nullopt);
    }
    const CheckUpdate update{{0, oldRows, RowCount(), false}, m_map.RepaintAll(m_linear.Counts())};
    AuditChange(*this, "kept check after Reset");
    return update;
}

void IncrementalChecker::KeepLinear() const { m_linear.Keep(Walker()); }

CheckUpdate IncrementalChecker::Replace(const LineEdit& edit, LineSource& source) {
    assert(edit.first + edit.removed <= LineCount() && "Replace: the edit passes the last line");
    if (edit.first == 0 && edit.removed == LineCount()) return Reset(edit.added, source);
    const std::size_t oldRows = RowCount();
    const std::size_t rowsBefore = RowsBefore(edit.first);
    const std::size_t oldEditedRows = RowsBefore(edit.first + edit.removed) - rowsBefore;
    // Whether the end-of-file notices of the unchanged lines after the edit depend on it.
    const bool oldEndAfter = m_end == kNone || m_end >= edit.first + edit.removed;

    std::vector<Line> lines;
    MessageList messages;
    CheckNew(edit.added, source, lines, messages);
    for (const Line& line : lines) m_map.AddRun(line.address, line.runCount, +1);
    Walk(edit.first, edit.removed, [this](const WalkedLine& w) {
        if (w.line.runCount > 0) m_map.AddRun(w.line.address, w.line.runCount, -1);
    });
    m_linear.Replace(edit, BaseBefore(edit.first), lines, Walker(), m_map.LinearTouched(),
                     m_map.Watched());
    Erase(edit.first, edit.removed);
    DropEmptyBlocks();
    Reindex();
    if (!lines.empty())
        MergeAround(Insert(edit.first, lines, messages));
    else if (!m_blocks.empty())
        MergeAround(Locate(edit.first).block);
    Reindex();

    CheckUpdate update;
    const std::size_t newRows = RowCount();
    const bool newEndAfter = m_end == kNone || m_end >= edit.first + edit.added;
    if (oldEndAfter != newEndAfter) {
        // The first end-of-file record moved between the edited lines and those after them, so
        // every later non-empty line gained or lost its notice.
        update.rows = {rowsBefore, oldRows - rowsBefore, newRows - rowsBefore, false};
    } else {
        const std::size_t newEditedRows = RowsBefore(edit.first + edit.added) - rowsBefore;
        const bool renumbered = edit.added != edit.removed && newRows > rowsBefore + newEditedRows;
        update.rows = {rowsBefore, oldEditedRows, newEditedRows, renumbered};
    }
    if (const std::optional<std::uint16_t> view = m_map.View();
        view && m_linear.Counts().Bytes(*view) == 0) {
        // The shown window lost its last byte: back to the 16-bit addresses.
        m_map.SetView(std::nullopt);
        update.pixels = m_map.RepaintAll(m_linear.Counts());
    } else {
        update.pixels = m_map.PaintTouched(m_linear.Counts());
    }
    AuditChange(*this, "kept check after Replace");
    return update;
}

std::vector<std::uint32_t> IncrementalChecker::LinesWriting(std::uint32_t address,
                                                            bool linear) const {
    if (!linear) address &= 0xFFFF;
    std::vector<std::uint32_t> out;
    LinearCounts::Follow(Walker(), linear,
                         [&](std::size_t index, const LinearRange* ranges, std::size_t n) {
                             for (std::size_t k = 0; k < n; ++k)
                                 if (address >= ranges[k].first && address <= ranges[k].last) {
                                     out.push_back(std::uint32_t(index + 1));
                                     break;
                                 }
                         });
    return out;
}

std::pair<std::size_t, std::size_t> IncrementalChecker::RowsOfLine(std::size_t line) const {
    const Place place = Locate(line);
    std::size_t row = m_rowStart[place.block];
    std::pair<std::size_t, std::size_t> rows;
    Walk(m_index.Start(place.block), place.offset + 1, [&](const WalkedLine& w) {
        rows = {row, row + RowsOf(w.line, w.index)};
        row = rows.second;
    });
    return rows;
}

Message IncrementalChecker::At(std::size_t row) const {
    assert(row < RowCount() && "At: no such row");
    const auto it = std::upper_bound(m_rowStart.begin(), m_rowStart.end() - 1, row);
    const std::size_t b = std::size_t(it - m_rowStart.begin()) - 1;
    std::size_t r = row - m_rowStart[b];
    Message found{};
    Walk(m_index.Start(b), m_blocks[b].lines.size(), [&](const WalkedLine& w) {
        const std::size_t notice = RowsOf(w.line, w.index) - w.line.messages;
        if (r >= w.line.messages + notice) {
            r -= w.line.messages + notice;
            return true;
        }
        if (notice && r == 0) {
            found = Message{w.index + 1, MessageKind::AfterEndOfFile, 0, 0, 0, 0};
        } else {
            found = w.messages[r - notice];
            found.line = w.index + 1;
        }
        return false;
    });
    return found;
}

MessageList IncrementalChecker::Messages() const {
    MessageList out;
    out.reserve(RowCount());
    Walk(0, kNone, [&](const WalkedLine& w) {
        if (RowsOf(w.line, w.index) > w.line.messages)
            out.push_back(Message{w.index + 1, MessageKind::AfterEndOfFile, 0, 0, 0, 0});
        for (std::uint32_t k = 0; k < w.line.messages; ++k) {
            out.push_back(w.messages[k]);
            out.back().line = w.index + 1;
        }
    });
    return out;
}

DataRunList IncrementalChecker::DataRuns() const {
    DataRunList out;
    Walk(0, kNone, [&](const WalkedLine& w) {
        if (w.line.runCount > 0)
            out.push_back(DataRun{w.index + 1, w.line.address, w.line.runCount});
    });
    return out;
}

std::string IncrementalChecker::Audit() const {
    const std::size_t n = m_blocks.size();
    if (std::string index =
            m_index.Audit(m_blocks, [](const Block& block) { return block.lines.size(); });
        !index.empty())
        return index;
    if (m_messageStart.size() != n + 1 || m_nonEmptyStart.size() != n + 1 ||
        m_rowStart.size() != n + 1)
        return "a prefix sum has not one entry per block and one for the end";
    std::size_t messages = 0;
    std::size_t nonEmpty = 0;
    for (std::size_t b = 0; b <= n; ++b) {
        if (m_messageStart[b] != messages) return "the messages before a block are wrong";
        if (m_nonEmptyStart[b] != nonEmpty) return "the non-empty lines before a block are wrong";
        if (b == n) break;
        const Block& block = m_blocks[b];
        if (block.lines.empty()) return "an empty block is kept";
        if (block.lines.size() > 2 * m_blockLines) return "a block holds too many lines";
        Block counted;
        std::size_t own = 0;
        for (const Line& line : block.lines) {
            if (line.runCount > 0 && line.setsBase)
                return "a line both marks data and sets a base, which share one field";
            Count(counted, line, +1);
            own += line.messages;
        }
        if (counted.nonEmpty != block.nonEmpty || counted.ends != block.ends ||
            counted.bases != block.bases || counted.addressRecords != block.addressRecords)
            return "a block's counts of its lines are wrong";
        if (block.messages.size() != own) return "a block keeps another number of messages";
        for (const Message& m : block.messages)
            if (m.line != 0 || m.kind == MessageKind::AfterEndOfFile)
                return "a kept message has a line number or is an after-end notice";
        messages += own;
        nonEmpty += counted.nonEmpty;
    }

    // The whole list's facts and the rows before each block, from one walk over the lines.
    std::size_t end = kNone;
    std::size_t nonEmptyThroughEnd = 0;
    std::size_t addressRecords = 0;
    std::size_t notices = 0;
    std::size_t block = 0;
    bool rowsRight = true;
    nonEmpty = 0;
    Walk(0, kNone, [&](const WalkedLine& w) {
        if (w.index == m_index.Start(block)) {
            rowsRight = rowsRight && m_rowStart[block] == m_messageStart[block] + notices;
            ++block;
        }
        if (w.line.endRecord && end == kNone) {
            end = w.index;
            nonEmptyThroughEnd = nonEmpty + 1;
        }
        if (w.line.nonEmpty) {
            ++nonEmpty;
            if (end != kNone && w.index > end) ++notices;
        }
        if (w.line.addressRecord) ++addressRecords;
    });
    if (!rowsRight || m_rowStart[n] != messages + notices)
        return "the rows before a block are wrong";
    if (m_end != end) return "the first end-of-file record is wrong";
    if (m_nonEmptyThroughEnd != nonEmptyThroughEnd)
        return "the non-empty lines through the end-of-file record are wrong";
    if (m_addressRecords != addressRecords) return "the count of address records is wrong";

    const auto all = [this](auto visit) { Walk(0, kNone, visit); };
    if (std::string map = m_map.Audit(all, m_linear.Counts()); !map.empty()) return map;
    return m_linear.Audit(m_map.View().has_value());
}

}  // namespace sarvik
