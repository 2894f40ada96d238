#pragma once

// A text under random edits beside its kept check, and what a list view and a picture would show
// if they followed only the check's change reports. After every step the kept state, the shown
// rows and the shown pixels are compared with a fresh CheckRecords over the whole text. Shared by
// the differential test and the fuzz target.

#include "address_ranges.h"
#include "incremental_checker.h"
#include "message.h"
#include "occupancy_map.h"
#include "record_checker.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace sarvik::testing {

// Reads the lines of a text from a given line on: lines are separated by '\n'.
class TextLines : public LineSource {
public:
    TextLines(std::u16string_view text, std::size_t firstLine) : m_text(text) {
        for (std::size_t i = 0; i < firstLine; ++i) m_at = m_text.find(u'\n', m_at) + 1;
    }

    std::u16string_view Next() override {
        std::size_t end = m_text.find(u'\n', m_at);
        if (end == std::u16string_view::npos) end = m_text.size();
        const std::u16string_view line = m_text.substr(m_at, end - m_at);
        m_at = end + 1;
        return line;
    }

private:
    std::u16string_view m_text;
    std::size_t m_at = 0;
};

// Pieces that edits insert: records that overlap and stop overlapping, end-of-file records,
// faults of every kind, line breaks and characters outside ASCII.
inline const std::vector<std::u16string>& EditPieces() {
    static const std::vector<std::u16string> pieces = {
        u":10010000214601360121470136007EFE09D2190140",
        u":020100000000FD",
        u":020101000000FC",
        u":00000001FF",
        u":04FFFE00AABBCCDDF1",
        u":020000040800F2",
        u":0400000312345678E5",
        u":00000006FA",
        u":0100",
        u":",
        u"\n",
        u"\n\n",
        u"\n:00000001FF\n",
        u"\n:020100000000FD\n",
        u"x",
        u" ",
        u"\t",
        u"G",
        u"0",
        u"F",
        u"\u00A0",
        u"\u0416",
        u"\U0001F600",
        u"\xD800",
    };
    return pieces;
}

// A well-formed text of count 16-byte data records at rising addresses (wrapping after 4096),
// then an end-of-file record; every line ends with '\n'.
inline std::u16string ImageText(std::size_t count) {
    static constexpr char16_t kDigits[] = u"0123456789ABCDEF";
    std::u16string text;
    auto put = [&text](std::uint32_t byte) {
        text.push_back(kDigits[(byte >> 4) & 0xF]);
        text.push_back(kDigits[byte & 0xF]);
    };
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint32_t address = std::uint32_t(i * 16) & 0xFFFF;
        std::uint32_t sum = 16 + (address >> 8) + (address & 0xFF);
        text.push_back(u':');
        put(16), put(address >> 8), put(address & 0xFF), put(0);
        for (std::uint32_t k = 0; k < 16; ++k) {
            const std::uint32_t byte = (std::uint32_t(i) * 7 + k * 13) & 0xFF;
            put(byte);
            sum += byte;
        }
        put((256 - (sum & 0xFF)) & 0xFF);
        text.push_back(u'\n');
    }
    return text + u":00000001FF\n";
}

class KeptCheckHarness {
public:
    // blockLines as for the checker; small blocks make splits and merges frequent.
    explicit KeptCheckHarness(std::size_t blockLines) : m_check(m_map, blockLines) {
        m_shownPixels.assign(m_map.Data(), m_map.Data() + kPixels);
    }

    const std::u16string& Text() const { return m_text; }
    bool Checking() const { return m_checking; }

    // Replaces removed characters at position by inserted (both clamped to the text), then runs
    // the check over the lines the tracker reports, widened by up to widen lines on each side.
    void Edit(std::size_t position, std::size_t removed, std::u16string_view inserted,
              std::size_t widen = 0) {
        position = std::min(position, m_text.size());
        removed = std::min(removed, m_text.size() - position);
        const std::u16string_view old = std::u16string_view(m_text).substr(position, removed);
        const std::size_t first = std::size_t(
            std::count(m_text.begin(), m_text.begin() + std::ptrdiff_t(position), u'\n'));
        const std::size_t oldBlocks = std::size_t(std::count(old.begin(), old.end(), u'\n')) + 1;
        const std::size_t newBlocks =
            std::size_t(std::count(inserted.begin(), inserted.end(), u'\n')) + 1;
        m_text.replace(position, removed, inserted);
        m_tracker.Changed(first, oldBlocks, newBlocks, LastBlockEmpty());
        if (!m_checking) return;
        LineEdit edit = m_tracker.Take();
        const std::size_t before = std::min(widen, edit.first);
        edit.first -= before;
        edit.removed += before;
        edit.added += before;
        const std::size_t oldLines = m_check.LineCount();
        const std::size_t after = std::min({widen, oldLines - edit.first - edit.removed,
                                            m_tracker.Lines() - edit.first - edit.added});
        edit.removed += after;
        edit.added += after;
        TextLines lines(m_text, edit.first);
        Show(m_check.Replace(edit, lines));
    }

    // Switches checking off (edits are only collected) or on: a fresh run over everything when
    // full, else the collected edits in one update.
    void SetChecking(bool on, bool full) {
        if (on == m_checking) return;
        m_checking = on;
        if (!on) return;
        const LineEdit edit = m_tracker.Take();
        if (full) {
            TextLines lines(m_text, 0);
            Show(m_check.Reset(m_tracker.Lines(), lines));
        } else {
            TextLines lines(m_text, edit.first);
            Show(m_check.Replace(edit, lines));
        }
    }

    // The first way in which the kept check or what follows its reports differs from a fresh
    // run over the text; empty when there is none.
    std::string Difference() {
        if (!m_problem.empty()) return m_problem;
        if (!m_checking) return {};
        MessageList fresh;
        m_freshMap.Clear();
        CheckRecords(m_text, fresh, m_freshMap);
        const std::size_t lines = LineCount(m_text);
        if (m_check.LineCount() != lines) return "line count " + Count(m_check.LineCount(), lines);
        if (m_check.RowCount() != fresh.size())
            return "row count " + Count(m_check.RowCount(), fresh.size());
        if (m_check.Messages() != fresh) return "messages differ";
        for (std::size_t row = 0; row < fresh.size(); ++row)
            if (!(m_check.At(row) == fresh[row])) return "row " + std::to_string(row) + " differs";
        if (m_shownRows != fresh) return "shown rows differ";
        if (std::memcmp(m_map.Data(), m_freshMap.Data(), kPixels * 4) != 0)
            return "map pixels differ";
        if (std::memcmp(m_shownPixels.data(), m_freshMap.Data(), kPixels * 4) != 0)
            return "shown pixels differ";
        if (m_check.DataRuns() != DataRunsOf(m_text)) return "data runs differ";
        return {};
    }

    // Lines in text: '\n' separates them and a final '\n' starts no line.
    static std::size_t LineCount(std::u16string_view text) {
        if (text.empty()) return 0;
        return std::size_t(std::count(text.begin(), text.end(), u'\n')) +
               (text.back() == u'\n' ? 0 : 1);
    }

private:
    static constexpr std::size_t kPixels = std::size_t(OccupancyMap::Width) * OccupancyMap::Height;

    static std::string Count(std::size_t got, std::size_t want) {
        return std::to_string(got) + " instead of " + std::to_string(want);
    }

    bool LastBlockEmpty() const { return m_text.empty() || m_text.back() == u'\n'; }

    // Follows the reports as a view would: only the rows and pixels they name are read again.
    void Show(const CheckUpdate& update) {
        const RowChange& rows = update.rows;
        if (rows.first + rows.removed > m_shownRows.size()) {
            m_problem = "removed rows beyond the shown ones";
            return;
        }
        const auto at = m_shownRows.begin() + std::ptrdiff_t(rows.first);
        m_shownRows.erase(at, at + std::ptrdiff_t(rows.removed));
        MessageList inserted;
        for (std::size_t k = 0; k < rows.inserted; ++k)
            inserted.push_back(m_check.At(rows.first + k));
        m_shownRows.insert(m_shownRows.begin() + std::ptrdiff_t(rows.first), inserted.begin(),
                           inserted.end());
        if (rows.renumbered)
            for (std::size_t r = rows.first + rows.inserted; r < m_shownRows.size(); ++r)
                m_shownRows[r] = m_check.At(r);
        const PixelRect& p = update.pixels;
        for (int y = p.top; y < p.bottom; ++y)
            for (int x = p.left; x < p.right; ++x)
                m_shownPixels[std::size_t(y) * OccupancyMap::Width + std::size_t(x)] =
                    m_map.Pixel(x, y);
    }

    OccupancyMap m_map;
    OccupancyMap m_freshMap;
    IncrementalChecker m_check;
    LineEditTracker m_tracker;
    std::u16string m_text;
    bool m_checking = true;
    MessageList m_shownRows;
    std::vector<std::uint32_t> m_shownPixels;
    std::string m_problem;
};

// One random step on the harness, its choices drawn from next (any value; used modulo): an
// insertion, deletion, replacement, cut and paste elsewhere, an edit at or above the first
// end-of-file record, a run of many records, or the checking switched off and on.
inline void RandomStep(KeptCheckHarness& h, const std::function<std::uint32_t()>& next) {
    const std::vector<std::u16string>& pieces = EditPieces();
    const std::u16string& text = h.Text();
    auto position = [&] { return std::size_t(next() % (text.size() + 1)); };
    auto piece = [&] { return pieces[next() % pieces.size()]; };
    const std::size_t widen = next() % 4 == 0 ? next() % 3 : 0;
    switch (next() % 9) {
        case 0:
        case 1:
            h.Edit(position(), 0, piece(), widen);
            break;
        case 2:
            h.Edit(position(), 1 + next() % 60, u"", widen);
            break;
        case 3:
            h.Edit(position(), 1 + next() % 20, piece(), widen);
            break;
        case 4: {
            // Cut across line breaks, then paste the cut text elsewhere.
            const std::size_t at = position();
            const std::u16string cut = text.substr(at, 1 + next() % 80);
            h.Edit(at, cut.size(), u"", widen);
            h.Edit(position(), 0, cut, widen);
            break;
        }
        case 5: {
            // At the first end-of-file record or just above it.
            const std::size_t end = text.find(u":00000001FF");
            const std::size_t at = end == std::u16string::npos ? position() : end;
            const std::size_t back = std::min<std::size_t>(at, next() % 3);
            if (next() % 2)
                h.Edit(at - back, 1 + next() % 4, u"", widen);
            else
                h.Edit(at - back, 0, piece(), widen);
            break;
        }
        case 6: {
            std::u16string many;
            const std::size_t count = 1 + next() % 40;
            for (std::size_t i = 0; i < count; ++i) many += pieces[next() % 8] + u"\n";
            h.Edit(position(), 0, many, widen);
            break;
        }
        case 7:
            h.Edit(position(), 0, piece() + piece(), widen);
            break;
        default:
            h.SetChecking(!h.Checking(), next() % 2 == 0);
            break;
    }
}

}  // namespace sarvik::testing
