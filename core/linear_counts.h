#pragma once

#include "kept_line.h"
#include "line_edit_tracker.h"
#include "linear_address.h"
#include "linear_occupancy.h"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace sarvik {

// The kept check's linear side: how often the kept data lines write each linear address, every
// data line under the base the last line before it that sets one sets (none before the first).
// A data line's linear addresses so depend on the base lines above it, and an edit that changes
// the base in effect after it moves the data of the lines up to the next base line, and no others.
//
// The counts are kept only once counted: a fresh check leaves them to be counted when first asked
// for. Every member that reads the lines takes walk(first, count, visit), which calls
// visit(WalkedLine) for at most count kept lines from the 0-based first on, in order, while visit
// returns true (or returns nothing).
class LinearCounts {
public:
    // A count for walk that reaches past any number of lines: the walk goes on to the last line.
    static constexpr std::size_t kAll = std::numeric_limits<std::size_t>::max();

    // Whether the counts are kept: counted, and followed by every update since.
    bool Kept() const { return m_kept; }

    // Drops the counts, to be counted when first asked for.
    void Forget() {
        m_counts.Clear();
        m_kept = false;
    }

    // The counts; kept only while Kept().
    const LinearOccupancy& Counts() const { return m_counts; }

    // Counts the lines unless the counts are kept.
    template <typename Walk>
    void Keep(Walk walk) {
        if (m_kept) return;
        // Ranges that follow on one another are added as one.
        std::optional<LinearRange> pending;
        Follow(walk, true, [&](std::size_t, const LinearRange* ranges, std::size_t n) {
            for (std::size_t r = 0; r < n; ++r) {
                if (pending && pending->last != 0xFFFFFFFFu &&
                    ranges[r].first == pending->last + 1) {
                    pending->last = ranges[r].last;
                    continue;
                }
                if (pending) m_counts.Add(*pending, +1);
                pending = ranges[r];
            }
        });
        if (pending) m_counts.Add(*pending, +1);
        m_kept = true;
    }

    // Brings the kept counts up to edit before its lines are replaced by added: the removed
    // lines' writes go under the bases they were under, the added lines' come under theirs, and
    // when the base in effect after the edit changed, the lines it governs move. atFirst is the
    // base in effect at edit.first; changed addresses go to touched as LinearOccupancy::Add
    // notes them.
    template <typename Walk>
    void Replace(const LineEdit& edit, AddressBase atFirst, const std::vector<KeptLine>& added,
                 Walk walk, std::vector<std::uint16_t>* touched, std::uint32_t watched) {
        if (!m_kept) return;
        AddressBase oldEnd = atFirst;
        walk(edit.first, edit.removed, [&](const WalkedLine& w) {
            if (w.line.setsBase)
                oldEnd = w.line.Base();
            else
                Add(oldEnd, w.line, -1, touched, watched);
        });
        AddressBase newEnd = atFirst;
        for (const KeptLine& line : added) {
            if (line.setsBase)
                newEnd = line.Base();
            else
                Add(newEnd, line, +1, touched, watched);
        }
        if (oldEnd == newEnd) return;
        walk(edit.first + edit.removed, kAll, [&](const WalkedLine& w) {
            if (w.line.setsBase) return false;
            Add(oldEnd, w.line, -1, touched, watched);
            Add(newEnd, w.line, +1, touched, watched);
            return true;
        });
    }

    // Calls visit(index, ranges, n) for every data line, in order, with its 0-based number and
    // the n ranges its data takes: of linear addresses under the base in effect when linear, else
    // of 16-bit addresses, which wrap at FFFF as under segment 0.
    template <typename Walk, typename Visit>
    static void Follow(Walk walk, bool linear, Visit visit) {
        AddressBase base{0, !linear};
        walk(0, kAll, [&](const WalkedLine& w) {
            if (w.line.setsBase) {
                if (linear) base = w.line.Base();
                return;
            }
            if (w.line.runCount == 0) return;
            LinearRange ranges[2];
            const std::size_t n = LinearRanges(base, w.line.address, w.line.runCount, ranges);
            visit(w.index, static_cast<const LinearRange*>(ranges), n);
        });
    }

    // Whether the counts keep their own invariants and are kept while a window is shown
    // (windowShown), and nothing is counted while they wait: empty when so, else the first one
    // broken.
    std::string Audit(bool windowShown) const;

private:
    // Tests break the counts through it on purpose, to see the audit name what broke.
    friend struct AuditProbe;

    // Adds (delta +1) or removes (-1) the writes of line's data under base.
    void Add(AddressBase base, const KeptLine& line, int delta, std::vector<std::uint16_t>* touched,
             std::uint32_t watched);

    // While m_kept, each data line's writes under the base in effect; else empty.
    LinearOccupancy m_counts;
    bool m_kept = true;
};

}  // namespace sarvik
