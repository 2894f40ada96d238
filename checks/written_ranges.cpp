#include "written_ranges.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <optional>

namespace sarvik {

std::string LineRunsText(const LineRuns& lines) {
    std::string text;
    for (const LineRun& run : lines) {
        if (!text.empty()) text += ", ";
        text += std::to_string(run.first);
        if (run.last > run.first)
            text.append(run.last == run.first + 1 ? ", " : "-").append(std::to_string(run.last));
    }
    return text;
}

std::string RangeText(WideRange range, bool wide) {
    char text[24];
    std::snprintf(text, sizeof text, wide ? "%08X-%08X" : "%04X-%04X", unsigned(range.first),
                  unsigned(range.last));
    return text;
}

void AppendLine(LineRuns& runs, std::uint64_t line) {
    if (!runs.empty() && line <= runs.back().last) return;
    if (!runs.empty() && line == runs.back().last + 1)
        runs.back().last = line;
    else
        runs.push_back({line, line});
}

LineRuns MergeLines(const LineRuns& a, const LineRuns& b) {
    LineRuns out;
    out.reserve(a.size() + b.size());
    std::size_t i = 0, j = 0;
    while (i < a.size() || j < b.size()) {
        const LineRun next = j == b.size() || (i < a.size() && a[i].first <= b[j].first) ? a[i++]
                                                                                          : b[j++];
        if (!out.empty() && next.first <= out.back().last + 1)
            out.back().last = std::max(out.back().last, next.last);
        else
            out.push_back(next);
    }
    return out;
}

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

// ---- OverlapFinder

void OverlapFinder::Add(std::uint32_t first, std::uint32_t last) {
    if (m_found) return;
    // Records written in address order follow one another: one run for all of them.
    if (m_runs.size() > m_sorted && m_runs.back().last != 0xFFFFFFFFu &&
        m_runs.back().last + 1 == first) {
        m_runs.back().last = last;
        return;
    }
    m_runs.push_back({first, last});
    if (m_runs.size() >= m_limit) {
        Compact();
        // Many disjoint runs: room for as many again, so compacting stays linear overall.
        if (m_runs.size() * 2 > m_limit) m_limit *= 2;
    }
}

void OverlapFinder::Compact() {
    if (m_found || m_sorted == m_runs.size()) return;
    std::sort(m_runs.begin(), m_runs.end(),
              [](const WideRange& a, const WideRange& b) { return a.first < b.first; });
    std::size_t kept = 0;
    for (std::size_t i = 0; i < m_runs.size(); ++i) {
        const WideRange r = m_runs[i];
        if (kept > 0 && r.first <= m_runs[kept - 1].last) {
            m_found = true;
            m_runs = {};
            m_sorted = 0;
            return;
        }
        if (kept > 0 && r.first == m_runs[kept - 1].last + 1)
            m_runs[kept - 1].last = r.last;
        else
            m_runs[kept++] = r;
    }
    m_runs.resize(kept);
    m_sorted = kept;
}

void OverlapFinder::Take(const MessageList& messages, const DataRunList& runs) {
    if (m_found) return;
    if (m_linear) {
        m_addresses.Follow(messages, runs,
                           [this](const DataRun&, const LinearRange* ranges, std::size_t n) {
                               for (std::size_t k = 0; k < n; ++k)
                                   Add(ranges[k].first, ranges[k].last);
                           });
        return;
    }
    for (const DataRun& run : runs) {
        if (run.count == 0) continue;
        const std::uint32_t last = std::uint32_t(run.start) + run.count - 1;
        if (last <= 0xFFFF) {
            Add(run.start, last);
        } else {
            Add(run.start, 0xFFFF);
            Add(0, last - 0x10000);
        }
    }
}

bool OverlapFinder::Found() {
    Compact();
    return m_found;
}

const std::vector<WideRange>& OverlapFinder::Written() {
    Compact();
    return m_runs;
}

// ---- ImageBytes

namespace {

// The first offset from begin on, below end, whose written bit is not set (or, for set false,
// is set); end when there is none.
std::uint32_t StateEnd(const ImageBytes::Page& page, std::uint32_t begin, std::uint32_t end,
                       bool set) {
    while (begin < end) {
        std::uint64_t word = page.written[begin >> 6];
        if (!set) word = ~word;
        const unsigned shift = begin & 63;
        // Bits of the other state at begin or later in this word.
        const std::uint64_t other = ~word & (~std::uint64_t(0) << shift);
        if (other != 0)
            return std::min(end, (begin & ~std::uint32_t(63)) + unsigned(__builtin_ctzll(other)));
        begin = (begin & ~std::uint32_t(63)) + 64;
    }
    return end;
}

void SetWritten(ImageBytes::Page& page, std::uint32_t begin, std::uint32_t end) {
    while (begin < end) {
        const unsigned shift = begin & 63;
        const std::uint32_t wordEnd = (begin & ~std::uint32_t(63)) + 64;
        const unsigned bits = unsigned(std::min(end, wordEnd) - begin);
        const std::uint64_t mask =
            bits == 64 ? ~std::uint64_t(0) : ((std::uint64_t(1) << bits) - 1) << shift;
        page.written[begin >> 6] |= mask;
        begin += bits;
    }
}

}  // namespace

ImageBytes::Page& ImageBytes::Get(std::uint32_t index) {
    if (m_last && m_lastIndex == index) return *m_last;
    std::unique_ptr<Page>& page = m_pages[index];
    // The bytes are set before they are read: only the written bits start cleared.
    if (!page) page.reset(new Page);
    m_last = page.get();
    m_lastIndex = index;
    return *page;
}

const ImageBytes::Page* ImageBytes::Find(std::uint32_t index) const {
    const auto it = m_pages.find(index);
    return it == m_pages.end() ? nullptr : it->second.get();
}

std::vector<std::uint32_t> ImageBytes::Pages() const {
    std::vector<std::uint32_t> indices;
    indices.reserve(m_pages.size());
    for (const auto& entry : m_pages) indices.push_back(entry.first);
    std::sort(indices.begin(), indices.end());
    return indices;
}

template <typename Piece>
void ImageBytes::Write(std::uint32_t first, const std::uint8_t* data, std::uint32_t count,
                       Piece piece) {
    std::uint32_t address = first;
    while (count > 0) {
        const std::uint32_t offset = address & (kPageSize - 1);
        const std::uint32_t n = std::min(count, kPageSize - offset);
        Page& page = Get(address >> kPageBits);
        for (std::uint32_t i = offset; i < offset + n;) {
            const bool before = page.Written(i);
            const std::uint32_t j = StateEnd(page, i, offset + n, before);
            const std::uint8_t* from = data ? data + (i - offset) : nullptr;
            const bool same = from && before && std::memcmp(page.bytes + i, from, j - i) == 0;
            if (from) std::memcpy(page.bytes + i, from, j - i);
            if (!before) SetWritten(page, i, j);
            piece(address + (i - offset), address + (j - 1 - offset), before, same);
            i = j;
        }
        if (data) data += n;
        count -= n;
        address += n;  // wraps to 0 only after the last piece
    }
}

// ---- RangeCollector

void RangeCollector::Push(const Span& span) {
    const std::uint64_t step = span.line - m_lastLine;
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

void RangeCollector::AddRewrite(std::uint32_t first, std::uint32_t last, bool same,
                                std::uint64_t line) {
    // The rewrites that overlap or touch first..last: those starting by last + 1 whose end
    // reaches first - 1.
    const auto end = last == 0xFFFFFFFFu ? m_rewrites.end() : m_rewrites.upper_bound(last + 1);
    auto begin = end;
    while (begin != m_rewrites.begin()) {
        const auto before = std::prev(begin);
        if (std::uint64_t(before->second.last) + 1 < first) break;
        begin = before;
    }
    if (begin == end) {
        m_rewrites.emplace(first, Rewrite{last, same, LineRuns{{line, line}}});
        return;
    }
    Rewrite& into = begin->second;
    for (auto it = std::next(begin); it != end; ++it) {
        into.lines = MergeLines(into.lines, it->second.lines);
        into.sameBytes = into.sameBytes && it->second.sameBytes;
        into.last = std::max(into.last, it->second.last);
    }
    into.last = std::max(into.last, last);
    into.sameBytes = into.sameBytes && same;
    // The lines come in order, so this one follows every line kept.
    AppendLine(into.lines, line);
    m_rewrites.erase(std::next(begin), end);
    if (first < begin->first) {
        auto node = m_rewrites.extract(begin);
        node.key() = first;
        m_rewrites.insert(std::move(node));
    }
}

void RangeCollector::Write(std::uint32_t first, std::uint32_t last, const std::uint8_t* data,
                           std::uint64_t line) {
    m_bytes.Write(first, data, last - first + 1,
                  [this, line](std::uint32_t a, std::uint32_t b, bool before, bool same) {
                      if (before)
                          AddRewrite(a, b, same, line);
                      else
                          Push(Span{a, b, line});
                  });
}

template <typename Visit>
void RangeCollector::ForEachSpan(const Run& run, Visit visit) const {
    std::uint32_t first = run.first;
    std::uint64_t line = run.line;
    std::size_t big = run.bigSteps;
    for (std::size_t k = run.members; k < run.members + run.count; ++k) {
        if (k > run.members) line += m_steps[k] == kBigStep ? m_bigSteps[big++] : m_steps[k];
        const std::uint32_t last = first + m_lengths[k];
        visit(Span{first, last, line});
        first = last + 1;
    }
}

void RangeCollector::Take(const MessageList& messages, const DataRunList& runs,
                          const std::vector<std::uint8_t>& bytes) {
    TakeRuns(messages, runs, bytes.data());
}

void RangeCollector::TakeRuns(const MessageList& messages, const DataRunList& runs,
                              const std::uint8_t* bytes) {
    const auto at = [bytes](std::size_t offset) { return bytes ? bytes + offset : nullptr; };
    std::size_t done = 0;
    if (m_linear) {
        m_addresses.Follow(messages, runs,
                           [&](const DataRun& run, const LinearRange* ranges, std::size_t n) {
                               std::size_t offset = done;
                               for (std::size_t k = 0; k < n; ++k) {
                                   Write(ranges[k].first, ranges[k].last, at(offset), run.line);
                                   offset += ranges[k].last - ranges[k].first + 1;
                               }
                               done += run.count;
                           });
        return;
    }
    // The 16-bit load addresses wrap from FFFF to 0000, as the map shows them.
    for (const DataRun& run : runs) {
        if (run.count == 0) continue;
        const std::uint32_t last = std::uint32_t(run.start) + run.count - 1;
        if (last <= 0xFFFF) {
            Write(run.start, last, at(done), run.line);
        } else {
            Write(run.start, 0xFFFF, at(done), run.line);
            Write(0, last - 0x10000, at(done + (0x10000 - run.start)), run.line);
        }
        done += run.count;
    }
}

void RangeCollector::SortRuns() {
    // Images are mostly written in address order: looking costs far less than sorting.
    const auto byStart = [](const Run& a, const Run& b) { return a.first < b.first; };
    if (!std::is_sorted(m_runs.begin(), m_runs.end(), byStart))
        std::sort(m_runs.begin(), m_runs.end(), byStart);
}

std::vector<LineRuns> RangeCollector::LinesIn(const std::vector<WideRange>& ranges) {
    std::vector<LineRuns> result(ranges.size());
    if (ranges.empty()) return result;
    SortRuns();
    // The first writers: the spans of every run that meets a range, looked up among the
    // disjoint, sorted ranges, so the work follows the incidences.
    std::vector<std::vector<std::uint64_t>> firsts(ranges.size());
    const auto from = [&ranges](std::uint32_t address) {
        return std::lower_bound(ranges.begin(), ranges.end(), address,
                                [](const WideRange& r, std::uint32_t a) { return r.last < a; });
    };
    for (const Run& r : m_runs) {
        const auto met = from(r.first);
        if (met == ranges.end() || met->first > r.last) continue;
        ForEachSpan(r, [&](const Span& s) {
            for (auto it = from(s.first); it != ranges.end() && it->first <= s.last; ++it)
                firsts[std::size_t(it - ranges.begin())].push_back(s.line);
        });
    }
    for (std::size_t i = 0; i < ranges.size(); ++i) {
        std::vector<std::uint64_t>& lines = firsts[i];
        std::sort(lines.begin(), lines.end());
        for (const std::uint64_t line : lines) AppendLine(result[i], line);
        lines = {};
    }
    // The writers after the first, by the joined rewrites that meet each range.
    for (const auto& [first, rewrite] : m_rewrites)
        for (auto it = from(first); it != ranges.end() && it->first <= rewrite.last; ++it) {
            LineRuns& lines = result[std::size_t(it - ranges.begin())];
            lines = MergeLines(lines, rewrite.lines);
        }
    return result;
}

WrittenRanges32 RangeCollector::Ranges() {
    WrittenRanges32 result;
    SortRuns();
    // The first writes never overlap: each address is first written once.
    for (const Run& r : m_runs) {
        if (!result.written.empty() &&
            std::uint64_t(r.first) <= std::uint64_t(result.written.back().last) + 1)
            result.written.back().last = std::max(result.written.back().last, r.last);
        else
            result.written.push_back({r.first, r.last});
    }
    for (const auto& [first, rewrite] : m_rewrites) {
        result.overwritten.push_back({first, rewrite.last});
        result.sameBytes.push_back(rewrite.sameBytes);
    }
    result.lines = LinesIn(result.overwritten);
    return result;
}

}  // namespace sarvik
