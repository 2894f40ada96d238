#include <gtest/gtest.h>

#include "address_ranges.h"
#include "record_checker.h"

#include <ostream>
#include <string>

namespace sarvik {
namespace fixtures {

// Found by argument-dependent lookup, so it lives beside AddressRange.
void PrintTo(const AddressRange& r, std::ostream* os) {
    *os << std::hex << r.first << "-" << r.last;
}

}  // namespace fixtures

namespace {

using fixtures::AddressRange;
using fixtures::DataRunsOf;
using fixtures::LinesWriting;
using fixtures::OverwrittenRanges;
using fixtures::WrittenRanges;

struct RangesCase {
    const char* name;
    std::u16string text;
    std::vector<AddressRange> written;
    std::vector<AddressRange> overwritten;
    std::vector<std::vector<std::uint32_t>> overwritingLines;  // one list per overwritten range
};

void PrintTo(const RangesCase& c, std::ostream* os) { *os << c.name; }

const RangesCase kCases[] = {
    {"Empty", u"", {}, {}, {}},
    {"OneRecord",
     u":10010000214601360121470136007EFE09D2190140\n:00000001FF",
     {{0x0100, 0x010F}},
     {},
     {}},
    {"AdjacentRecordsMerge", u":020000000000FE\n:020002000000FC", {{0x0000, 0x0003}}, {}, {}},
    {"GapKeepsRangesApart",
     u":020000000000FE\n:020003000000FB",
     {{0x0000, 0x0001}, {0x0003, 0x0004}},
     {},
     {}},
    {"Overlap",
     u":020100000000FD\n:020101000000FC\n:020200000000FC",
     {{0x0100, 0x0102}, {0x0200, 0x0201}},
     {{0x0101, 0x0101}},
     {{1, 2}}},
    {"ThreeWritersOneRange",
     u":020000000000FE\n:010001000AF4\n:020000000000FE",
     {{0x0000, 0x0001}},
     {{0x0000, 0x0001}},
     {{1, 2, 3}}},
    {"WrapWritesBothEnds",
     u":04FFFE00AABBCCDDF1\n:010000000AF5",
     {{0x0000, 0x0001}, {0xFFFE, 0xFFFF}},
     {{0x0000, 0x0000}},
     {{1, 2}}},
    {"BadChecksumStillWrites",
     u":020000000000FF\n:020000000000FE",
     {{0x0000, 0x0001}},
     {{0x0000, 0x0001}},
     {{1, 2}}},
    {"FaultyLinesWriteNothing",
     u":0200000000FE\n:020000000000FE00\n:020000000000FE",
     {{0x0000, 0x0001}},
     {},
     {}},
};

class RangesTest : public testing::TestWithParam<RangesCase> {};

TEST_P(RangesTest, FromMapAndRuns) {
    const RangesCase& c = GetParam();
    OccupancyMap map;
    MessageList messages;
    DataRunList runs;
    RecordChecker(messages, map, &runs).CheckLines(c.text);
    EXPECT_EQ(WrittenRanges(map), c.written);
    const std::vector<AddressRange> overwritten = OverwrittenRanges(map);
    ASSERT_EQ(overwritten, c.overwritten);
    for (std::size_t i = 0; i < overwritten.size(); ++i)
        EXPECT_EQ(LinesWriting(runs, overwritten[i]), c.overwritingLines[i]);
    EXPECT_EQ(DataRunsOf(c.text), runs);
}

INSTANTIATE_TEST_SUITE_P(Texts, RangesTest, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LinesWriting, SingleAddressInsideWrappedRun) {
    const DataRunList runs = {{1, 0xFFFE, 4}, {2, 0x0002, 1}, {3, 0x0001, 2}};
    EXPECT_EQ(LinesWriting(runs, {0x0001, 0x0001}), (std::vector<std::uint32_t>{1, 3}));
    EXPECT_EQ(LinesWriting(runs, {0xFFFF, 0xFFFF}), (std::vector<std::uint32_t>{1}));
    EXPECT_EQ(LinesWriting(runs, {0x0003, 0xFFFD}), (std::vector<std::uint32_t>{}));
}

}  // namespace
}  // namespace sarvik
