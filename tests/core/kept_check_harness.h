#pragma once

// A text under random edits beside its kept check, and what a list view and a picture would show
// if they followed only the check's change reports. After every step the kept state must pass its
// own audit, and it, the shown rows and the shown pixels (of the 16-bit view or of a window of
// linear addresses), the linear write counts and the lines a map click finds are compared with a
// fresh CheckRecords over the whole text. Shared by the differential test and the fuzz target.

#include "address_ranges.h"
#include "hex_text.h"
#include "incremental_checker.h"
#include "line_store.h"
#include "linear_address.h"
#include "message.h"
#include "occupancy_map.h"
#include "record_checker.h"
#include "text_lines.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sarvik::testing {

using fixtures::ImageText;
using fixtures::LinesWriting;
using fixtures::TextLines;
using fixtures::WrittenRange;

// How many of the first edit pieces are whole records.
inline constexpr std::size_t kRecordPieces = 14;

// Pieces that edits insert: records that overlap and stop overlapping, records whose offsets
// run past FFFF, extended segment and linear address records, end-of-file records, faults of
// every kind, line breaks and characters outside ASCII.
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
        u":020000021000EC",
        u":02000002F0000C",
        u":020000040000FA",
        u":020000040001F9",
        u":02000004FFFFFC",
        u":02000004080AE8",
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

class KeptCheckHarness {
public:
    // blockLines as for the checker; small blocks make splits and merges frequent.
    // The lines are kept as the window keeps them, in a line store of blocks about as small, and
    // the check reads them from there.
    explicit KeptCheckHarness(std::size_t blockLines)
        : m_check(m_map, blockLines), m_store(blockLines, 4 * blockLines + 20) {
        m_shownPixels.assign(m_map.Data(), m_map.Data() + kPixels);
        TextLines none(m_text, 0);
        m_store.Reset(1, none);
    }

    const std::u16string& Text() const { return m_text; }
    bool Checking() const { return m_checking; }
    const IncrementalChecker& Check() const { return m_check; }

    // Shows the choice-th window of those holding data on the map, counted modulo one more than
    // there are, the last choice being the 16-bit view; nothing while checking is off.
    void ChooseView(std::size_t choice) {
        if (!m_checking) return;
        const std::vector<WindowBytes> windows = m_check.Windows();
        choice %= windows.size() + 1;
        m_wantView = choice < windows.size() ? std::optional(windows[choice].window) : std::nullopt;
        Show(CheckUpdate{RowChange{0, 0, 0, false}, m_check.ShowView(m_wantView)});
    }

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
        TextLines added(m_text, first);
        m_store.Replace(first, oldBlocks, newBlocks, added);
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
        LineStore::Reader lines(m_store, edit.first);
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
            LineStore::Reader lines(m_store, 0);
            Show(m_check.Reset(m_tracker.Lines(), lines));
        } else {
            LineStore::Reader lines(m_store, edit.first);
            Show(m_check.Replace(edit, lines));
        }
    }

    // The first way in which the kept check or what follows its reports differs from a fresh
    // run over the text; empty when there is none. Without linear, the linear write counts and
    // windows are not asked for, so the check may go on without counting them.
    std::string Difference(bool linear = true) {
        if (!m_problem.empty()) return m_problem;
        // The kept state keeps its invariants also while checking is off and it stands still.
        if (const std::string audit = m_check.Audit(); !audit.empty()) return "audit: " + audit;
        if (const std::string audit = m_store.Audit(); !audit.empty())
            return "line store audit: " + audit;
        if (const std::string difference = StoreDifference(); !difference.empty())
            return difference;
        if (!m_checking) return {};
        MessageList fresh;
        DataRunList freshRuns;
        m_freshMap.Clear();
        RecordChecker(fresh, m_freshMap, &freshRuns).CheckLines(m_text);
        const std::size_t lines = LineCount(m_text);
        if (m_check.LineCount() != lines) return "line count " + Count(m_check.LineCount(), lines);
        if (m_check.RowCount() != fresh.size())
            return "row count " + Count(m_check.RowCount(), fresh.size());
        if (m_check.Messages() != fresh) return "messages differ";
        for (std::size_t row = 0; row < fresh.size(); ++row)
            if (!(m_check.At(row) == fresh[row])) return "row " + std::to_string(row) + " differs";
        if (m_shownRows != fresh) return "shown rows differ";
        if (m_check.DataRuns() != freshRuns) return "data runs differ";

        const std::vector<WrittenRange> written = LinearWrites(fresh, freshRuns);
        std::map<std::uint32_t, std::uint32_t> counts;
        for (const WrittenRange& w : written)
            for (std::uint32_t a = w.range.first;; ++a) {
                ++counts[a];
                if (a == w.range.last) break;
            }
        std::vector<WindowBytes> windows;
        for (const auto& [address, writes] : counts) {
            if (windows.empty() || windows.back().window != WindowOf(address))
                windows.push_back(WindowBytes{WindowOf(address), 0});
            ++windows.back().bytes;
            if (linear && m_check.Linear().Writes(address) != writes)
                return "linear writes of " + Hex(address) + " " +
                       Count(m_check.Linear().Writes(address), writes);
        }
        // With every written address counted right, equal byte counts leave no other written.
        if (linear && m_check.Windows() != windows) return "windows differ";
        if (m_check.HasAddressRecords() != HasAddressRecords(fresh))
            return "address records differ";

        if (m_wantView && !std::any_of(windows.begin(), windows.end(), [&](const WindowBytes& w) {
                return w.window == *m_wantView;
            }))
            m_wantView.reset();
        if (m_check.View() != m_wantView) return "view differs";
        if (m_wantView) {
            m_freshMap.Clear();
            for (const auto& [address, writes] : counts)
                if (WindowOf(address) == *m_wantView)
                    m_freshMap.Paint(std::uint16_t(address), writes);
        }
        if (std::memcmp(m_map.Data(), m_freshMap.Data(), kPixels * 4) != 0)
            return "map pixels differ";
        if (std::memcmp(m_shownPixels.data(), m_freshMap.Data(), kPixels * 4) != 0)
            return "shown pixels differ";
        return ClickDifference(freshRuns, written);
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

    static std::string Hex(std::uint32_t v) {
        static constexpr char kDigits[] = "0123456789ABCDEF";
        std::string s(8, '0');
        for (int k = 7; k >= 0; --k, v >>= 4) s[std::size_t(k)] = kDigits[v & 0xF];
        return s;
    }

    static bool HasAddressRecords(const MessageList& messages) {
        return std::any_of(messages.begin(), messages.end(), [](const Message& m) {
            return m.kind == MessageKind::SegmentAddress || m.kind == MessageKind::LinearAddress;
        });
    }

    // The linear ranges of a fresh run's data runs, each under the base its line is under.
    static std::vector<WrittenRange> LinearWrites(const MessageList& messages,
                                                  const DataRunList& runs) {
        std::vector<WrittenRange> out;
        LinearAddresses().Follow(
            messages, runs, [&out](const DataRun& run, const LinearRange* ranges, std::size_t n) {
                for (std::size_t k = 0; k < n; ++k)
                    out.push_back(WrittenRange{run.line, ranges[k]});
            });
        return out;
    }

    // The lines a click finds on some written addresses (the ends of a few records' ranges) and
    // on one that may be free, in both kinds of view, against a scan of the fresh runs.
    std::string ClickDifference(const DataRunList& runs, const std::vector<WrittenRange>& linear) {
        ++m_clicks;
        std::vector<std::uint16_t> short16 = {std::uint16_t(m_clicks * 40503u)};
        std::vector<std::uint32_t> long32 = {m_clicks * 2654435761u};
        for (std::size_t k = 0; k < 4 && !runs.empty(); ++k) {
            const DataRun& run = runs[(k * 7919 + m_clicks) % runs.size()];
            short16.push_back(run.start);
            short16.push_back(std::uint16_t(run.start + run.count - 1));
            const WrittenRange& w = linear[(k * 7919 + m_clicks) % linear.size()];
            long32.push_back(w.range.first);
            long32.push_back(w.range.last);
        }
        const std::vector<WrittenRange> sixteen = fixtures::SixteenBitWrites(runs);
        for (const std::uint16_t a : short16)
            if (m_check.LinesWriting(a, false) != LinesWriting(sixteen, a, a))
                return "lines writing " + Hex(a) + " differ";
        for (const std::uint32_t a : long32)
            if (m_check.LinesWriting(a, true) != LinesWriting(linear, a, a))
                return "lines writing linear " + Hex(a) + " differ";
        return {};
    }

    // Where the store's lines differ from the text's blocks, the pieces between its line breaks.
    std::string StoreDifference() const {
        const std::size_t blocks = std::size_t(std::count(m_text.begin(), m_text.end(), u'\n')) + 1;
        if (m_store.Count() != blocks) return "stored lines " + Count(m_store.Count(), blocks);
        TextLines text(m_text, 0);
        LineStore::Reader stored(m_store, 0);
        std::size_t units = 0;
        for (std::size_t k = 0; k < blocks; ++k) {
            const std::u16string_view line = text.Next().Wide();
            units += line.size();
            if (stored.Next() != line || m_store.Line(k) != line)
                return "stored line " + std::to_string(k) + " differs";
        }
        if (m_store.Units() != units) return "stored units " + Count(m_store.Units(), units);
        return {};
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
    LineStore m_store;
    std::u16string m_text;
    bool m_checking = true;
    std::optional<std::uint16_t> m_wantView;
    std::uint32_t m_clicks = 0;
    MessageList m_shownRows;
    std::vector<std::uint32_t> m_shownPixels;
    std::string m_problem;
};

// One random step on the harness, its choices drawn from next (any value; used modulo): an
// insertion, deletion, replacement, cut and paste elsewhere, an edit at or above the first
// end-of-file record, a run of many records, an edit at an extended address record, another
// view of the map, or the checking switched off and on.
inline void RandomStep(KeptCheckHarness& h, const std::function<std::uint32_t()>& next) {
    const std::vector<std::u16string>& pieces = EditPieces();
    const std::u16string& text = h.Text();
    auto position = [&] { return std::size_t(next() % (text.size() + 1)); };
    auto piece = [&] { return pieces[next() % pieces.size()]; };
    const std::size_t widen = next() % 4 == 0 ? next() % 3 : 0;
    switch (next() % 11) {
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
            for (std::size_t i = 0; i < count; ++i) many += pieces[next() % kRecordPieces] + u"\n";
            h.Edit(position(), 0, many, widen);
            break;
        }
        case 7:
            h.Edit(position(), 0, piece() + piece(), widen);
            break;
        case 8: {
            // In the address field of an extended linear address record, or its line break.
            const std::size_t base = text.find(u":02000004", position());
            const std::size_t at =
                base == std::u16string::npos ? position() : base + 9 + next() % 6;
            switch (next() % 3) {
                case 0:
                    h.Edit(at, 1, u"", widen);
                    break;
                case 1:
                    h.Edit(at, 0, piece(), widen);
                    break;
                default:
                    // The whole record for another extended address record.
                    h.Edit(base == std::u16string::npos ? at : base, 15, pieces[8 + next() % 6],
                           widen);
                    break;
            }
            break;
        }
        case 9:
            h.ChooseView(next());
            break;
        default:
            h.SetChecking(!h.Checking(), next() % 2 == 0);
            break;
    }
}

}  // namespace sarvik::testing
