#include "written_ranges.h"

#include <algorithm>
#include <optional>

namespace sarvik {

void WindowPainter::Take(const MessageList& messages, const DataRunList& runs) {
    m_addresses.Follow(
        messages, runs, [this](const DataRun&, const LinearRange* ranges, std::size_t n) {
            for (std::size_t k = 0; k < n; ++k) {
                if (!m_window) m_window = WindowOf(ranges[k].first);
                const std::uint32_t origin = std::uint32_t(*m_window) << 16;
                const std::uint32_t first = std::max(ranges[k].first, origin);
                const std::uint32_t last = std::min(ranges[k].last, origin | 0xFFFFu);
                if (first <= last) m_map.MarkRun(std::uint16_t(first), last - first + 1);
            }
        });
}

void RangeCollector::Push(const Span& span) {
    if (m_pieces.empty() || m_pieces.back().size() == kPiece) {
        m_pieces.emplace_back();
        m_pieces.back().reserve(kPiece);
    }
    m_pieces.back().push_back(span);
}

void RangeCollector::Take(const MessageList& messages, const DataRunList& runs) {
    if (m_linear) {
        m_addresses.Follow(messages, runs,
                           [this](const DataRun& run, const LinearRange* ranges, std::size_t n) {
                               for (std::size_t k = 0; k < n; ++k)
                                   Push(Span{ranges[k].first, ranges[k].last, run.line});
                           });
        return;
    }
    // The 16-bit load addresses wrap from FFFF to 0000, as the map shows them.
    for (const DataRun& run : runs) {
        if (run.count == 0) continue;
        const std::uint32_t last = std::uint32_t(run.start) + run.count - 1;
        if (last <= 0xFFFF) {
            Push(Span{run.start, last, run.line});
            continue;
        }
        Push(Span{run.start, 0xFFFF, run.line});
        Push(Span{0, last - 0x10000, run.line});
    }
}

WrittenRanges32 RangeCollector::Ranges() {
    WrittenRanges32 result;
    const auto byStart = [](const Span& a, const Span& b) { return a.first < b.first; };
    // Images are mostly written in address order: looking costs far less than sorting.
    bool sorted = true;
    for (std::size_t p = 0; p < m_pieces.size() && sorted; ++p)
        sorted = std::is_sorted(m_pieces[p].begin(), m_pieces[p].end(), byStart) &&
                 (p == 0 || !byStart(m_pieces[p].front(), m_pieces[p - 1].back()));
    if (!sorted) {
        std::vector<Span> all;
        for (std::vector<Span>& piece : m_pieces) {
            all.insert(all.end(), piece.begin(), piece.end());
            std::vector<Span>().swap(piece);
        }
        std::sort(all.begin(), all.end(), byStart);
        m_pieces.assign(1, std::move(all));
    }
    // In start order, the part of a span up to the furthest end reached before it is written
    // twice (the span reaching that end starts no later, so it covers all of that part), and
    // every address written twice lies in such a part; touching runs are joined either way.
    const auto join = [](std::vector<WideRange>& ranges, WideRange range) {
        if (!ranges.empty() && std::uint64_t(range.first) <= std::uint64_t(ranges.back().last) + 1)
            ranges.back().last = std::max(ranges.back().last, range.last);
        else
            ranges.push_back(range);
    };
    std::optional<std::uint32_t> reach;
    for (const std::vector<Span>& piece : m_pieces)
        for (const Span& s : piece) {
            if (reach && s.first <= *reach)
                join(result.overwritten, {s.first, std::min(s.last, *reach)});
            join(result.written, {s.first, s.last});
            reach = reach ? std::max(*reach, s.last) : s.last;
        }
    // The lines writing each overwritten range: every span is looked up among the disjoint,
    // sorted ranges, so the work follows the number of incidences, not ranges times spans.
    result.lines.resize(result.overwritten.size());
    if (result.overwritten.empty()) return result;
    for (const std::vector<Span>& piece : m_pieces)
        for (const Span& s : piece) {
            auto it = std::lower_bound(
                result.overwritten.begin(), result.overwritten.end(), s.first,
                [](const WideRange& r, std::uint32_t address) { return r.last < address; });
            for (; it != result.overwritten.end() && it->first <= s.last; ++it)
                result.lines[std::size_t(it - result.overwritten.begin())].push_back(s.line);
        }
    for (std::vector<std::uint32_t>& lines : result.lines) {
        std::sort(lines.begin(), lines.end());
        lines.erase(std::unique(lines.begin(), lines.end()), lines.end());
    }
    return result;
}

}  // namespace sarvik
