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
    const std::uint32_t step = span.line - m_lastLine;
    const bool follows = !m_runs.empty() && m_runs.back().last != 0xFFFFFFFFu &&
                         span.first == m_runs.back().last + 1;
    if (follows) {
        m_runs.back().last = span.last;
        ++m_runs.back().count;
    } else {
        m_runs.push_back(
            Run{span.first, span.last, span.line, m_lengths.size(), m_bigSteps.size(), 1});
    }
    m_lengths.push_back(std::uint8_t(span.last - span.first));
    if (!follows) {
        m_steps.push_back(0);
    } else if (step < kBigStep) {
        m_steps.push_back(std::uint8_t(step));
    } else {
        m_steps.push_back(kBigStep);
        m_bigSteps.push_back(step);
    }
    m_lastLine = span.line;
}

template <typename Visit>
void RangeCollector::ForEachSpan(const Run& run, Visit visit) const {
    std::uint32_t first = run.first;
    std::uint32_t line = run.line;
    std::size_t big = run.bigSteps;
    for (std::size_t k = run.members; k < run.members + run.count; ++k) {
        if (k > run.members) line += m_steps[k] == kBigStep ? m_bigSteps[big++] : m_steps[k];
        const std::uint32_t last = first + m_lengths[k];
        visit(Span{first, last, line});
        first = last + 1;
    }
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
    // Images are mostly written in address order: looking costs far less than sorting.
    const auto byStart = [](const Run& a, const Run& b) { return a.first < b.first; };
    if (!std::is_sorted(m_runs.begin(), m_runs.end(), byStart))
        std::sort(m_runs.begin(), m_runs.end(), byStart);
    // In start order, the part of a run up to the furthest end reached before it is written
    // twice (the run reaching that end starts no later, so it covers all of that part), and
    // every address written twice lies in such a part, since a run writes each of its addresses
    // once; touching runs are joined either way.
    const auto join = [](std::vector<WideRange>& ranges, WideRange range) {
        if (!ranges.empty() && std::uint64_t(range.first) <= std::uint64_t(ranges.back().last) + 1)
            ranges.back().last = std::max(ranges.back().last, range.last);
        else
            ranges.push_back(range);
    };
    std::optional<std::uint32_t> reach;
    for (const Run& r : m_runs) {
        if (reach && r.first <= *reach)
            join(result.overwritten, {r.first, std::min(r.last, *reach)});
        join(result.written, {r.first, r.last});
        reach = reach ? std::max(*reach, r.last) : r.last;
    }
    // The lines writing each overwritten range: the spans of every run that meets one are
    // looked up among the disjoint, sorted ranges, so the work follows the incidences.
    result.lines.resize(result.overwritten.size());
    const auto from = [&result](std::uint32_t address) {
        return std::lower_bound(result.overwritten.begin(), result.overwritten.end(), address,
                                [](const WideRange& r, std::uint32_t a) { return r.last < a; });
    };
    for (const Run& r : m_runs) {
        const auto met = from(r.first);
        if (met == result.overwritten.end() || met->first > r.last) continue;
        ForEachSpan(r, [&](const Span& s) {
            for (auto it = from(s.first); it != result.overwritten.end() && it->first <= s.last;
                 ++it)
                result.lines[std::size_t(it - result.overwritten.begin())].push_back(s.line);
        });
    }
    for (std::vector<std::uint32_t>& lines : result.lines) {
        std::sort(lines.begin(), lines.end());
        lines.erase(std::unique(lines.begin(), lines.end()), lines.end());
    }
    return result;
}

}  // namespace sarvik
