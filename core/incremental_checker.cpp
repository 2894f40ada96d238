#include "incremental_checker.h"

#include "audit.h"
#include "hex_kernels.h"

#include <algorithm>
#include <cassert>

namespace sarvik {

namespace {

constexpr std::size_t kAddresses = 0x10000;

}  // namespace

IncrementalChecker::IncrementalChecker(OccupancyMap& map, std::size_t blockLines)
    : m_map(map), m_blockLines(std::max<std::size_t>(blockLines, 2)), m_writes(kAddresses, 0) {
    m_map.Clear();
}

void IncrementalChecker::AddRun(std::uint16_t start, std::size_t count, std::int32_t delta) {
    // Every whole round of 64 Ki addresses adds delta to each count once; the rest from start
    // on, wrapping at FFFF, in stretches of contiguous counts.
    if (const std::size_t rounds = count / kAddresses; rounds > 0)
        kernels::AddToCounts(m_writes.data(), m_writes.size(),
                             std::uint32_t(rounds) * std::uint32_t(delta));
    for (std::size_t left = count % kAddresses, at = start; left > 0; at = 0) {
        const std::size_t n = std::min(left, kAddresses - at);
        kernels::AddToCounts(m_writes.data() + at, n, std::uint32_t(delta));
        left -= n;
    }
    if (m_trackTouched && !m_view)
        for (std::size_t k = 0; k < count; ++k) m_touched.push_back(std::uint16_t(start + k));
}

void IncrementalChecker::Count(Block& block, const Line& line, int sign) {
    const auto add = [sign](std::size_t& n, bool counts) {
        if (counts) n = std::size_t(std::ptrdiff_t(n) + sign);
    };
    add(block.nonEmpty, line.nonEmpty);
    add(block.ends, line.endRecord);
    add(block.bases, line.setsBase);
    add(block.addressRecords, line.addressRecord);
}

AddressBase IncrementalChecker::BaseOf(const Line& line) {
    return AddressBase{line.baseValue, line.segment};
}

void IncrementalChecker::AddLinear(AddressBase base, const Line& line, int delta) {
    if (line.runCount == 0) return;
    LinearRange ranges[2];
    const std::size_t n = LinearRanges(base, line.runStart, line.runCount, ranges);
    const bool track = m_trackTouched && m_view;
    for (std::size_t k = 0; k < n; ++k)
        m_linear.Add(ranges[k], delta, track ? &m_touched : nullptr,
                     track ? *m_view : LinearOccupancy::kNoWindow);
}

template <typename Visit>
void IncrementalChecker::Walk(std::size_t first, std::size_t count, Visit visit) const {
    if (count == 0 || first >= LineCount()) return;
    Place place = Locate(first);
    for (std::size_t b = place.block; b < m_blocks.size(); ++b, place.offset = 0) {
        const std::vector<Line>& lines = m_blocks[b].lines;
        for (std::size_t i = place.offset; i < lines.size(); ++i) {
            if (!visit(lines[i]) || --count == 0) return;
        }
    }
}

template <typename Visit>
void IncrementalChecker::WalkLinear(Visit visit) const {
    std::uint32_t number = 0;
    AddressBase base;
    for (const Block& block : m_blocks)
        for (const Line& line : block.lines) {
            ++number;
            if (line.setsBase) {
                base = BaseOf(line);
                continue;
            }
            if (line.runCount == 0) continue;
            LinearRange ranges[2];
            const std::size_t n = LinearRanges(base, line.runStart, line.runCount, ranges);
            visit(number, static_cast<const LinearRange*>(ranges), n);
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
            if (block.lines[i].setsBase) return BaseOf(block.lines[i]);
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
                    line.baseValue = base->value;
                }
                messages.push_back(message);
                messages.back().line = 0;
                ++line.messages;
            }
            if (r < runs.size() && runs[r].line == number) {
                line.runStart = runs[r].start;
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
            if (it->runCount > 0) AddRun(it->runStart, it->runCount, -1);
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

void IncrementalChecker::Repaint(std::uint16_t a, std::uint32_t writes, PixelRect& rect) {
    const int x = a & 0xFF;
    const int y = (a >> 8) * 4;
    const std::uint32_t before = m_map.Pixel(x, y);
    m_map.Paint(a, writes);
    if (m_map.Pixel(x, y) == before) return;
    if (rect.Empty()) {
        rect = {x, y, x + 1, y + 3};
        return;
    }
    rect.left = std::min(rect.left, x);
    rect.top = std::min(rect.top, y);
    rect.right = std::max(rect.right, x + 1);
    rect.bottom = std::max(rect.bottom, y + 3);
}

PixelRect IncrementalChecker::RepaintAll() {
    // Every stripe painted anew, and only the changed ones reported: a fresh check mostly leaves
    // the picture as it was.
    m_touched.clear();
    PixelRect rect;
    if (m_view) {
        const std::uint32_t origin = std::uint32_t(*m_view) << 16;
        for (std::uint32_t a = 0; a < kAddresses; ++a)
            Repaint(std::uint16_t(a), m_linear.Writes(origin | a), rect);
        return rect;
    }
    for (std::uint32_t a = 0; a < kAddresses; ++a) Repaint(std::uint16_t(a), m_writes[a], rect);
    return rect;
}

PixelRect IncrementalChecker::ShowView(std::optional<std::uint16_t> window) {
    if (window) KeepLinear();
    m_view = window && m_linear.Bytes(*window) > 0 ? window : std::nullopt;
    const PixelRect changed = RepaintAll();
    AuditChange(*this, "kept check after ShowView");
    return changed;
}

PixelRect IncrementalChecker::PaintTouched() {
    PixelRect rect;
    const std::uint32_t origin = m_view ? std::uint32_t(*m_view) << 16 : 0;
    for (const std::uint16_t a : m_touched)
        Repaint(a, m_view ? m_linear.Writes(origin | a) : m_writes[a], rect);
    m_touched.clear();
    return rect;
}

CheckUpdate IncrementalChecker::Reset(std::size_t count, LineSource& source) {
    const std::size_t oldRows = RowCount();
    std::fill(m_writes.begin(), m_writes.end(), 0);
    m_touched.clear();
    // Every address is repainted below, so none is tracked. The lines are checked straight into
    // blocks of m_blockLines, each data line's writes added; records that follow on one another
    // are added as one run.
    m_trackTouched = false;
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
            if (std::uint16_t(runStart + runCount) != line.runStart) {
                AddRun(runStart, runCount, +1);
                runStart = line.runStart;
                runCount = 0;
            }
            runCount += line.runCount;
        }
        done += n;
    }
    m_blocks.resize(used);
    AddRun(runStart, runCount, +1);
    m_trackTouched = true;
    Reindex();
    // The linear counts wait for the first use unless a window of them is shown.
    m_linear.Clear();
    m_linearKept = false;
    if (m_view) KeepLinear();
    if (m_view && m_linear.Bytes(*m_view) == 0) m_view.reset();
    const CheckUpdate update{{0, oldRows, RowCount(), false}, RepaintAll()};
    AuditChange(*this, "kept check after Reset");
    return update;
}

void IncrementalChecker::KeepLinear() const {
    if (m_linearKept) return;
    // Ranges that follow on one another are added as one.
    std::optional<LinearRange> pending;
    WalkLinear([&](std::uint32_t, const LinearRange* ranges, std::size_t n) {
        for (std::size_t r = 0; r < n; ++r) {
            if (pending && pending->last != 0xFFFFFFFFu && ranges[r].first == pending->last + 1) {
                pending->last = ranges[r].last;
                continue;
            }
            if (pending) m_linear.Add(*pending, +1);
            pending = ranges[r];
        }
    });
    if (pending) m_linear.Add(*pending, +1);
    m_linearKept = true;
}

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
    for (const Line& line : lines) AddRun(line.runStart, line.runCount, +1);
    if (m_linearKept) ReplaceLinear(edit, lines);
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
    if (m_view && m_linear.Bytes(*m_view) == 0) {
        // The shown window lost its last byte: back to the 16-bit addresses.
        m_view.reset();
        update.pixels = RepaintAll();
    } else {
        update.pixels = PaintTouched();
    }
    AuditChange(*this, "kept check after Replace");
    return update;
}

void IncrementalChecker::ReplaceLinear(const LineEdit& edit, const std::vector<Line>& lines) {
    // The removed lines' writes go under the bases they were under, the added lines' come under
    // theirs; when the base in effect after the edit changed, the lines it governs move.
    const AddressBase atFirst = BaseBefore(edit.first);
    AddressBase oldEnd = atFirst;
    Walk(edit.first, edit.removed, [&](const Line& line) {
        if (line.setsBase)
            oldEnd = BaseOf(line);
        else
            AddLinear(oldEnd, line, -1);
        return true;
    });
    AddressBase newEnd = atFirst;
    for (const Line& line : lines) {
        if (line.setsBase)
            newEnd = BaseOf(line);
        else
            AddLinear(newEnd, line, +1);
    }
    if (oldEnd == newEnd) return;
    Walk(edit.first + edit.removed, kNone, [&](const Line& line) {
        if (line.setsBase) return false;
        AddLinear(oldEnd, line, -1);
        AddLinear(newEnd, line, +1);
        return true;
    });
}

std::vector<std::uint32_t> IncrementalChecker::LinesWriting(std::uint32_t address,
                                                            bool linear) const {
    std::vector<std::uint32_t> out;
    if (linear) {
        WalkLinear([&](std::uint32_t number, const LinearRange* ranges, std::size_t n) {
            for (std::size_t k = 0; k < n; ++k)
                if (address >= ranges[k].first && address <= ranges[k].last) {
                    out.push_back(number);
                    break;
                }
        });
        return out;
    }
    std::uint32_t number = 0;
    for (const Block& block : m_blocks)
        for (const Line& line : block.lines) {
            ++number;
            if (line.runCount > 0 &&
                std::uint16_t(address - line.runStart) < std::uint32_t(line.runCount))
                out.push_back(number);
        }
    return out;
}

std::pair<std::size_t, std::size_t> IncrementalChecker::RowsOfLine(std::size_t line) const {
    const Place place = Locate(line);
    const Block& block = m_blocks[place.block];
    std::size_t row = m_rowStart[place.block];
    std::size_t at = m_index.Start(place.block);
    // The after-end-of-file notice is the one row not kept with its line.
    const auto rows = [this, &at](const Line& entry) {
        return entry.messages + (m_end != kNone && at > m_end && entry.nonEmpty ? 1 : 0);
    };
    for (std::size_t i = 0; i < place.offset; ++i, ++at) row += rows(block.lines[i]);
    return {row, row + rows(block.lines[place.offset])};
}

Message IncrementalChecker::At(std::size_t row) const {
    assert(row < RowCount() && "At: no such row");
    const auto it = std::upper_bound(m_rowStart.begin(), m_rowStart.end() - 1, row);
    const std::size_t b = std::size_t(it - m_rowStart.begin()) - 1;
    const Block& block = m_blocks[b];
    std::size_t r = row - m_rowStart[b];
    std::size_t line = m_index.Start(b);
    std::size_t message = 0;
    for (const Line& entry : block.lines) {
        const std::size_t notice = m_end != kNone && line > m_end && entry.nonEmpty ? 1 : 0;
        if (r < entry.messages + notice) {
            if (notice && r == 0)
                return Message{line + 1, MessageKind::AfterEndOfFile, 0, 0, 0, 0};
            Message m = block.messages[message + r - notice];
            m.line = line + 1;
            return m;
        }
        r -= entry.messages + notice;
        message += entry.messages;
        ++line;
    }
    return Message{};
}

MessageList IncrementalChecker::Messages() const {
    MessageList out;
    out.reserve(RowCount());
    std::size_t line = 0;
    for (const Block& block : m_blocks) {
        std::size_t message = 0;
        for (const Line& entry : block.lines) {
            ++line;
            if (m_end != kNone && line - 1 > m_end && entry.nonEmpty)
                out.push_back(
                    Message{line, MessageKind::AfterEndOfFile, 0, 0, 0, 0});
            for (std::uint32_t k = 0; k < entry.messages; ++k) {
                out.push_back(block.messages[message++]);
                out.back().line = line;
            }
        }
    }
    return out;
}

DataRunList IncrementalChecker::DataRuns() const {
    DataRunList out;
    std::uint32_t line = 0;
    for (const Block& block : m_blocks)
        for (const Line& entry : block.lines) {
            ++line;
            if (entry.runCount > 0) out.push_back(DataRun{line, entry.runStart, entry.runCount});
        }
    return out;
}

std::string IncrementalChecker::Audit() const {
    std::vector<std::uint32_t> writes(kAddresses, 0);
    std::size_t lines = 0;
    std::size_t messages = 0;
    std::size_t nonEmpty = 0;
    std::size_t notices = 0;
    std::size_t addressRecords = 0;
    std::size_t end = kNone;
    std::size_t nonEmptyThroughEnd = 0;
    const std::size_t n = m_blocks.size();
    if (std::string index =
            m_index.Audit(m_blocks, [](const Block& block) { return block.lines.size(); });
        !index.empty())
        return index;
    if (m_messageStart.size() != n + 1 || m_nonEmptyStart.size() != n + 1 ||
        m_rowStart.size() != n + 1)
        return "a prefix sum has not one entry per block and one for the end";
    for (std::size_t b = 0; b <= n; ++b) {
        if (m_messageStart[b] != messages) return "the messages before a block are wrong";
        if (m_nonEmptyStart[b] != nonEmpty) return "the non-empty lines before a block are wrong";
        if (m_rowStart[b] != messages + notices) return "the rows before a block are wrong";
        if (b == n) break;
        const Block& block = m_blocks[b];
        if (block.lines.empty()) return "an empty block is kept";
        if (block.lines.size() > 2 * m_blockLines) return "a block holds too many lines";
        Block counted;
        std::size_t own = 0;
        for (const Line& line : block.lines) {
            Count(counted, line, +1);
            own += line.messages;
            if (line.endRecord && end == kNone) {
                end = lines;
                nonEmptyThroughEnd = nonEmpty + 1;
            }
            if (line.nonEmpty) {
                ++nonEmpty;
                if (end != kNone && lines > end) ++notices;
            }
            if (line.addressRecord) ++addressRecords;
            for (std::size_t k = 0; k < line.runCount; ++k)
                ++writes[std::uint16_t(line.runStart + k)];
            ++lines;
        }
        if (counted.nonEmpty != block.nonEmpty || counted.ends != block.ends ||
            counted.bases != block.bases || counted.addressRecords != block.addressRecords)
            return "a block's counts of its lines are wrong";
        if (block.messages.size() != own) return "a block keeps another number of messages";
        for (const Message& m : block.messages)
            if (m.line != 0 || m.kind == MessageKind::AfterEndOfFile)
                return "a kept message has a line number or is an after-end notice";
        messages += own;
    }
    if (m_end != end) return "the first end-of-file record is wrong";
    if (m_nonEmptyThroughEnd != nonEmptyThroughEnd)
        return "the non-empty lines through the end-of-file record are wrong";
    if (m_addressRecords != addressRecords) return "the count of address records is wrong";
    if (m_writes != writes) return "a 16-bit write count is wrong";
    if (!m_touched.empty()) return "touched addresses are left from an update";
    if (m_view && !m_linearKept) return "a window is shown without its linear counts";
    if (!m_linearKept && !m_linear.Windows().empty())
        return "linear counts are kept while they wait to be counted";
    if (m_view && m_linear.Bytes(*m_view) == 0) return "the shown window holds no data";

    const std::uint32_t origin = m_view ? std::uint32_t(*m_view) << 16 : 0;
    for (std::uint32_t a = 0; a < kAddresses; ++a) {
        const std::uint32_t w = m_view ? m_linear.Writes(origin | a) : m_writes[a];
        const std::uint32_t colour = w == 0 ? m_map.FreeColor() : w == 1 ? Blue : Red;
        const int x = int(a & 0xFF);
        const int y = int(a >> 8) * 4;
        if (m_map.Pixel(x, y) != colour || m_map.Pixel(x, y + 1) != colour ||
            m_map.Pixel(x, y + 2) != colour)
            return "a map stripe shows another write count";
        if (m_map.Pixel(x, y + 3) != White) return "a map separator is painted";
    }
    return m_linearKept ? m_linear.Audit() : std::string();
}

}  // namespace sarvik
