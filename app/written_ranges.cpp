#include "written_ranges.h"

#include <algorithm>

namespace sarvik {

void RangeCollector::Apply(const Message& message) {
    if (!m_linear) return;
    if (message.kind == MessageKind::SegmentAddress) m_base = message.value << 4;
    if (message.kind == MessageKind::LinearAddress) m_base = message.value << 16;
}

void RangeCollector::Add(const DataRun& run) {
    if (run.count == 0) return;
    const std::uint32_t last = std::uint32_t(run.start) + run.count - 1;
    if (last <= 0xFFFF) {
        m_spans.push_back(Span{m_base + run.start, m_base + last, run.line});
        return;
    }
    m_spans.push_back(Span{m_base + run.start, m_base + 0xFFFF, run.line});
    m_spans.push_back(Span{m_base, m_base + (last - 0x10000), run.line});
}

void RangeCollector::Take(const MessageList& messages, const DataRunList& runs) {
    // A data record and an address record are never the same line, so the line order of the
    // two lists tells which base each data record is under.
    std::size_t next = 0;
    for (const DataRun& run : runs) {
        while (next < messages.size() && messages[next].line < run.line) Apply(messages[next++]);
        Add(run);
    }
    while (next < messages.size()) Apply(messages[next++]);
}

WrittenRanges32 RangeCollector::Ranges() const {
    WrittenRanges32 result;
    std::vector<Span> spans = m_spans;
    std::sort(spans.begin(), spans.end(),
              [](const Span& a, const Span& b) { return a.first < b.first; });
    // Written: the union of the spans, touching runs joined.
    for (const Span& s : spans) {
        if (!result.written.empty() &&
            std::uint64_t(s.first) <= std::uint64_t(result.written.back().last) + 1) {
            result.written.back().last = std::max(result.written.back().last, s.last);
        } else {
            result.written.push_back(WideRange{s.first, s.last});
        }
    }
    // Written more than once: where at least two spans cover an address, found by sweeping the
    // spans' starts and ends in address order.
    std::vector<std::pair<std::uint64_t, int>> events;
    events.reserve(spans.size() * 2);
    for (const Span& s : spans) {
        events.emplace_back(s.first, +1);
        events.emplace_back(std::uint64_t(s.last) + 1, -1);
    }
    std::sort(events.begin(), events.end());
    int depth = 0;
    std::uint64_t openedAt = 0;
    for (std::size_t i = 0; i < events.size();) {
        const std::uint64_t at = events[i].first;
        const int before = depth;
        for (; i < events.size() && events[i].first == at; ++i) depth += events[i].second;
        if (before < 2 && depth >= 2) {
            openedAt = at;
        } else if (before >= 2 && depth < 2) {
            const WideRange range{std::uint32_t(openedAt), std::uint32_t(at - 1)};
            if (!result.overwritten.empty() &&
                std::uint64_t(result.overwritten.back().last) + 1 == range.first)
                result.overwritten.back().last = range.last;
            else
                result.overwritten.push_back(range);
        }
    }
    // The lines writing each overwritten range: every span is looked up among the disjoint,
    // sorted ranges, so the work follows the number of incidences, not ranges times spans.
    result.lines.resize(result.overwritten.size());
    for (const Span& s : spans) {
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
