#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "audit.h"
#include "incremental_checker.h"
#include "line_store.h"
#include "occupancy_map.h"
#include "text_lines.h"

namespace sarvik {

// Breaks one kept invariant at a time, as a fault in an update would.
struct AuditProbe {
    static void BreakWriteCount(IncrementalChecker& c) { ++c.m_map.m_writes[0x0100]; }
    static void BreakBlockIndex(IncrementalChecker& c) {
        c.m_index.Rebuild(c.m_blocks, [](const auto& block) { return block.lines.size() + 1; });
    }
    static void BreakMessageSums(IncrementalChecker& c) { ++c.m_messageStart.back(); }
    static void BreakRowSums(IncrementalChecker& c) { ++c.m_rowStart[1]; }
    static void BreakBlockCounts(IncrementalChecker& c) { ++c.m_blocks.front().nonEmpty; }
    static void ForgetEndOfFile(IncrementalChecker& c) { c.m_end = IncrementalChecker::kNone; }
    // The extended linear address record, line 1, as if it also marked a data byte.
    static void MarkDataOnABaseLine(IncrementalChecker& c) {
        c.m_blocks.front().lines[1].runCount = 1;
    }
    static void LeaveTouched(IncrementalChecker& c) { c.m_map.m_touched.push_back(0); }
    static void ForgetAddressRecords(IncrementalChecker& c) { c.m_addressRecords = 0; }
    static void ForgetLinearCounted(IncrementalChecker& c) { c.m_linear.m_kept = false; }
    static void ShowEmptyWindow(IncrementalChecker& c) { c.m_map.m_view = 0x0800; }
    static void BreakLineStoreIndex(LineStore& s) {
        s.m_index.Rebuild(s.m_blocks, [](const auto& block) { return block.Lines() + 1; });
    }
    static void BreakUnits(LineStore& s) { ++s.m_units; }
};

namespace {

using fixtures::TextLines;

// Two blocks of three lines: data at 0100, an extended linear address record, the end-of-file
// record.
constexpr std::u16string_view kText =
    u":10010000214601360121470136007EFE09D2190140\n:020000040800F2\n\n:00000001FF\n"
    u":020000000000FE\nX";

// The change after which the broken part is still broken, since the change keeps it rather than
// rebuilding it: the next change of that kind must stop on it.
enum class NextChange { Replace, ShowView, None };

struct BreakCase {
    const char* name;
    std::function<void(IncrementalChecker&, OccupancyMap&)> breakIt;
    const char* named;  // the start of what Audit() names
    NextChange next;
};

void PrintTo(const BreakCase& c, std::ostream* os) { *os << c.name; }

const BreakCase kBreaks[] = {
    {"WriteCount", [](auto& c, auto&) { AuditProbe::BreakWriteCount(c); },
     "a 16-bit write count is wrong", NextChange::Replace},
    {"BlockIndex", [](auto& c, auto&) { AuditProbe::BreakBlockIndex(c); },
     "the block index's start after block 0 is not its recount", NextChange::ShowView},
    {"MessageSums", [](auto& c, auto&) { AuditProbe::BreakMessageSums(c); },
     "the messages before a block are wrong", NextChange::ShowView},
    {"RowSums", [](auto& c, auto&) { AuditProbe::BreakRowSums(c); },
     "the rows before a block are wrong", NextChange::ShowView},
    {"BlockCounts", [](auto& c, auto&) { AuditProbe::BreakBlockCounts(c); },
     "a block's counts of its lines are wrong", NextChange::Replace},
    {"DataOnABaseLine", [](auto& c, auto&) { AuditProbe::MarkDataOnABaseLine(c); },
     "a line both marks data and sets a base", NextChange::Replace},
    {"EndOfFile", [](auto& c, auto&) { AuditProbe::ForgetEndOfFile(c); },
     "the first end-of-file record is wrong", NextChange::ShowView},
    {"Touched", [](auto& c, auto&) { AuditProbe::LeaveTouched(c); },
     "touched addresses are left from an update", NextChange::None},
    {"AddressRecords", [](auto& c, auto&) { AuditProbe::ForgetAddressRecords(c); },
     "the count of address records is wrong", NextChange::ShowView},
    {"MapStripe", [](auto&, auto& map) { map.Mark(0x0100); },
     "a map stripe shows another write count", NextChange::Replace},
    {"LinearWaiting",
     [](auto& c, auto&) {
         c.Windows();
         AuditProbe::ForgetLinearCounted(c);
     },
     "linear counts are kept while they wait to be counted", NextChange::Replace},
    {"WindowUncounted",
     [](auto& c, auto&) {
         c.ShowView(0);
         AuditProbe::ForgetLinearCounted(c);
     },
     "a window is shown without its linear counts", NextChange::Replace},
    {"EmptyWindowShown", [](auto& c, auto&) { AuditProbe::ShowEmptyWindow(c); },
     "the shown window holds no data", NextChange::None},
};

class BrokenStateTest : public testing::TestWithParam<BreakCase> {};

TEST_P(BrokenStateTest, AuditNamesIt) {
    OccupancyMap map;
    IncrementalChecker checker(map, 3);
    TextLines lines(kText);
    checker.Reset(6, lines);
    ASSERT_EQ(checker.Audit(), "");
    GetParam().breakIt(checker, map);
    EXPECT_EQ(checker.Audit().rfind(GetParam().named, 0), 0u) << checker.Audit();
}

INSTANTIATE_TEST_SUITE_P(Kept, BrokenStateTest, testing::ValuesIn(kBreaks),
                         [](const auto& info) { return std::string(info.param.name); });

class NextChangeTest : public testing::TestWithParam<BreakCase> {};

// In an audited build the next change that keeps the broken part stops the program, naming it.
TEST_P(NextChangeTest, StopsOnIt) {
    if (!kAuditEveryChange) GTEST_SKIP() << "built without SARVIK_AUDIT";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    OccupancyMap map;
    IncrementalChecker checker(map, 3);
    TextLines lines(kText);
    checker.Reset(6, lines);
    GetParam().breakIt(checker, map);
    if (GetParam().next == NextChange::ShowView) {
        EXPECT_DEATH(checker.ShowView(std::nullopt),
                     std::string("kept check after ShowView: ") + GetParam().named);
        return;
    }
    // An edit of the last line, which none of the broken parts depends on.
    TextLines added(u"Y");
    EXPECT_DEATH(checker.Replace(LineEdit{5, 1, 1}, added),
                 std::string("kept check after Replace: ") + GetParam().named);
}

std::vector<BreakCase> KeptByAChange() {
    std::vector<BreakCase> kept;
    for (const BreakCase& c : kBreaks)
        if (c.next != NextChange::None) kept.push_back(c);
    return kept;
}

INSTANTIATE_TEST_SUITE_P(Kept, NextChangeTest, testing::ValuesIn(KeptByAChange()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LineStoreAudit, NamesABrokenState) {
    LineStore store(2, 64);
    TextLines lines(kText);
    store.Reset(6, lines);
    ASSERT_EQ(store.Audit(), "");
    AuditProbe::BreakUnits(store);
    EXPECT_EQ(store.Audit(), "the unit count is not its recount");

    LineStore other(2, 64);
    TextLines again(kText);
    other.Reset(6, again);
    AuditProbe::BreakLineStoreIndex(other);
    EXPECT_EQ(other.Audit(), "the block index's start after block 0 is not its recount");
    if (kAuditEveryChange) {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        TextLines added(u"Y");
        EXPECT_DEATH(store.Replace(5, 1, 1, added), "line store: the unit count is not its recount");
    }
}

}  // namespace
}  // namespace sarvik
