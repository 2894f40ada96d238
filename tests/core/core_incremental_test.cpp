#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "incremental_checker.h"
#include "kept_check_harness.h"

namespace sarvik {
namespace {

using fixtures::ImageText;
using testing::KeptCheckHarness;
using testing::TextLines;

struct TextEdit {
    std::size_t position;
    std::size_t removed;
    std::u16string inserted;
};

struct TrackerCase {
    const char* name;
    std::u16string text;
    std::vector<TextEdit> edits;  // applied in turn, then taken as one
    LineEdit want;
};

void PrintTo(const TrackerCase& c, std::ostream* os) { *os << c.name; }

std::size_t Blocks(const std::u16string& text) {
    return std::size_t(std::count(text.begin(), text.end(), u'\n')) + 1;
}

class LineEditTrackerTest : public ::testing::TestWithParam<TrackerCase> {};

TEST_P(LineEditTrackerTest, NamesTheReplacedLines) {
    const TrackerCase& c = GetParam();
    std::u16string text = c.text;
    LineEditTracker tracker;
    tracker.Start(Blocks(text), text.empty() || text.back() == u'\n');
    for (const TextEdit& e : c.edits) {
        const std::u16string old = text.substr(e.position, e.removed);
        const std::size_t first =
            std::size_t(std::count(text.begin(), text.begin() + std::ptrdiff_t(e.position), u'\n'));
        text.replace(e.position, e.removed, e.inserted);
        tracker.Changed(first, Blocks(old), Blocks(e.inserted),
                        text.empty() || text.back() == u'\n');
    }
    EXPECT_EQ(tracker.Take(), c.want);
    EXPECT_EQ(tracker.Lines(), KeptCheckHarness::LineCount(text));
    // Taking again reports nothing replaced.
    EXPECT_EQ(tracker.Take(), (LineEdit{tracker.Lines(), 0, 0}));
}

INSTANTIATE_TEST_SUITE_P(
    Edits, LineEditTrackerTest,
    ::testing::Values(TrackerCase{"typing in a middle line", u"A\nB\nC", {{2, 0, u"x"}}, {1, 1, 1}},
                      TrackerCase{
                          "typing after the final break", u"A\n", {{2, 0, u"B"}}, {1, 0, 1}},
                      TrackerCase{"a break typed at the end", u"A", {{1, 0, u"\n"}}, {0, 1, 1}},
                      TrackerCase{"the final break deleted", u"A\n", {{1, 1, u""}}, {0, 1, 1}},
                      TrackerCase{"two lines joined", u"A\nB\nC", {{1, 1, u""}}, {0, 2, 1}},
                      TrackerCase{"a line split", u"AB\nC", {{1, 0, u"\n"}}, {0, 1, 2}},
                      TrackerCase{"everything deleted", u"A\nB", {{0, 3, u""}}, {0, 2, 0}},
                      TrackerCase{"lines pasted into nothing", u"", {{0, 0, u"A\nB\n"}}, {0, 0, 2}},
                      TrackerCase{"the last line emptied", u"A\nB", {{2, 1, u""}}, {1, 1, 0}},
                      TrackerCase{"nothing changed", u"A\nB\n", {}, {2, 0, 0}},
                      TrackerCase{"two edits far apart",
                                  u"0\n1\n2\n3\n4\n5\n6\n7",
                                  {{2, 0, u"x"}, {10, 0, u"y\nz"}},
                                  {1, 4, 5}},
                      TrackerCase{"an edit undone by the next",
                                  u"0\n1\n2\n3",
                                  {{4, 0, u"\n\n"}, {4, 2, u""}},
                                  {2, 1, 1}}));

// The check's own reports for edits of a long text: they name only what the edit changed.
TEST(IncrementalChecker, TypingInALongTextReplacesOnlyThatLinesRows) {
    KeptCheckHarness h(64);
    h.Edit(0, 0, u":020000040800F2\n" + ImageText(3000));
    ASSERT_EQ(h.Difference(), "");
    OccupancyMap map;
    IncrementalChecker check(map, 64);
    TextLines all(h.Text(), 0);
    check.Reset(KeptCheckHarness::LineCount(h.Text()), all);
    ASSERT_EQ(check.RowCount(), 2u);  // the address notice and the end-of-file notice

    // An 'x' typed into line 1501 (a data record) gives one message there and frees its bytes.
    const std::u16string_view record = TextLines(h.Text(), 1500).Next().Wide();
    const std::u16string line =
        std::u16string(record.substr(0, 10)) + u"x" + std::u16string(record.substr(10));
    TextLines typed(line, 0);
    const CheckUpdate update = check.Replace(LineEdit{1500, 1, 1}, typed);
    EXPECT_EQ(update.rows, (RowChange{1, 0, 1, false}));
    EXPECT_EQ(check.At(1).kind, MessageKind::NotHexDigit);
    EXPECT_EQ(check.At(1).line, 1501u);
    EXPECT_EQ(check.At(2).line, 3002u);
    // The record wrote 16 bytes of one page: only its stripe is repainted.
    EXPECT_EQ(update.pixels.bottom - update.pixels.top, 3);
    EXPECT_EQ(update.pixels.right - update.pixels.left, 16);
}

TEST(IncrementalChecker, AnEndRecordAboveTheRestReplacesTheRowsAfterIt) {
    OccupancyMap map;
    IncrementalChecker check(map, 4);
    const std::u16string text = ImageText(20);
    TextLines all(text, 0);
    check.Reset(21, all);
    ASSERT_EQ(check.RowCount(), 1u);
    // An end-of-file record typed above line 3: the 19 non-empty lines after it get notices.
    const std::u16string typed = u":00000001FF";
    TextLines lines(typed, 0);
    const CheckUpdate update = check.Replace(LineEdit{2, 0, 1}, lines);
    EXPECT_EQ(update.rows, (RowChange{0, 1, 21, false}));
    EXPECT_EQ(check.At(0).kind, MessageKind::EndOfFile);
    EXPECT_EQ(check.At(1).kind, MessageKind::AfterEndOfFile);
    EXPECT_EQ(check.At(1).line, 4u);
}

TEST(IncrementalChecker, ALineBreakRenumbersTheRowsAfterIt) {
    OccupancyMap map;
    IncrementalChecker check(map, 4);
    const std::u16string text = u"x\n:0100\ny\nz";
    TextLines all(text, 0);
    check.Reset(4, all);
    const std::u16string split = u":0\n100";
    TextLines lines(split, 0);
    const CheckUpdate update = check.Replace(LineEdit{1, 1, 2}, lines);
    EXPECT_EQ(update.rows, (RowChange{1, 1, 2, true}));
    EXPECT_EQ(check.At(4).line, 5u);
}

// A fresh check adds the data of records that follow on one another as one run, here more than
// two rounds of the 16-bit addresses, and counts the linear writes at once only while a window
// of them is shown; either way it equals a fresh run, and so do the edits after it.
TEST(IncrementalChecker, AFreshCheckOfAnImagePastItsAddressesEqualsAFreshRun) {
    for (const bool shown : {false, true}) {
        SCOPED_TRACE(shown ? "a window shown" : "the 16-bit view");
        KeptCheckHarness h(1024);
        h.Edit(0, 0, ImageText(2 * 4096 + 100, 0x0800, 4096));
        if (shown) h.ChooseView(1);
        ASSERT_EQ(h.Check().View().has_value(), shown);
        h.SetChecking(false, false);
        h.SetChecking(true, true);
        ASSERT_EQ(h.Difference(false), "");
        h.Edit(0, 0, u":0400000044332211CC\n");
        ASSERT_EQ(h.Difference(), "");
    }
}

// A window can be shown straight after a fresh check, before anything asked for the windows.
TEST(IncrementalChecker, AWindowShownRightAfterAFreshCheckHoldsItsData) {
    OccupancyMap map;
    IncrementalChecker check(map);
    const std::u16string text = ImageText(300, 0x0800, 100);
    TextLines all(text, 0);
    check.Reset(KeptCheckHarness::LineCount(text), all);
    check.ShowView(0x0801);
    EXPECT_EQ(check.View(), std::optional<std::uint16_t>(0x0801));
    EXPECT_EQ(check.Audit(), "");
    EXPECT_EQ(map.Pixel(0, 0), Blue);
}

struct RandomCase {
    const char* name;
    std::size_t blockLines;
    std::size_t imageRecords;  // the text the edits start from
    unsigned seed;
    int steps = 400;
    // When set, the text has an extended linear address record for upper, upper + 1, ... before
    // every perWindow records.
    std::optional<std::uint16_t> upper = {};
    std::size_t perWindow = 4096;
};

void PrintTo(const RandomCase& c, std::ostream* os) { *os << c.name; }

class KeptCheckRandomTest : public ::testing::TestWithParam<RandomCase> {};

// After every random edit the kept check equals a fresh run over the whole text.
TEST_P(KeptCheckRandomTest, EqualsAFreshRunAfterEveryEdit) {
    const RandomCase& c = GetParam();
    KeptCheckHarness h(c.blockLines);
    if (c.imageRecords > 0) h.Edit(0, 0, ImageText(c.imageRecords, c.upper, c.perWindow));
    ASSERT_EQ(h.Difference(), "");
    std::mt19937 random(c.seed);
    const std::function<std::uint32_t()> next = [&random] { return std::uint32_t(random()); };
    for (int step = 0; step < c.steps; ++step) {
        testing::RandomStep(h, next);
        // The linear counts asked for after some steps only, so updates also run while they wait
        // to be counted.
        const std::string difference = h.Difference(random() % 3 == 0);
        ASSERT_EQ(difference, "") << "after step " << step;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Sequences, KeptCheckRandomTest,
    ::testing::Values(
        RandomCase{"empty text, blocks of 2", 2, 0, 1},
        RandomCase{"empty text, blocks of 3", 3, 0, 2},
        RandomCase{"short image, blocks of 4", 4, 30, 3},
        RandomCase{"short image, blocks of 8", 8, 60, 4},
        RandomCase{"long image, blocks of 16", 16, 600, 5},
        // More lines than two usual blocks, so the first edit splits.
        RandomCase{"long image, usual blocks", 1024, 2100, 6, 120},
        RandomCase{"empty text, usual blocks", 1024, 0, 7},
        RandomCase{"windows of 16 records, blocks of 4", 4, 120, 8, 400, 0x0800, 16},
        RandomCase{"windows of 64 records, blocks of 16", 16, 600, 9, 300, 0xFFFE, 64},
        RandomCase{"windows of 512 records, usual blocks", 1024, 2100, 10, 120, 0x0800, 512},
        // Data past 64 KiB, so a fresh check adds whole rounds of the 16-bit addresses at once.
        RandomCase{"image past 64 KiB, usual blocks", 1024, 4200, 11, 60}),
    [](const ::testing::TestParamInfo<RandomCase>& info) {
        std::string name = info.param.name;
        for (char& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return name;
    });

}  // namespace
}  // namespace sarvik
