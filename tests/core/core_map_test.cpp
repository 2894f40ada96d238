#include <gtest/gtest.h>

#include "occupancy_map.h"

namespace sarvik {
namespace {

TEST(OccupancyMap, StartsWhiteWithWhiteFreeColor) {
    OccupancyMap map;
    EXPECT_EQ(map.FreeColor(), White);
    for (int y = 0; y < OccupancyMap::Height; ++y)
        for (int x = 0; x < OccupancyMap::Width; ++x) ASSERT_EQ(map.Pixel(x, y), White);
}

TEST(OccupancyMap, MarkPaintsStripeBlueThenRed) {
    OccupancyMap map;
    map.Mark(0x0100);
    for (int y = 4; y <= 6; ++y) EXPECT_EQ(map.Pixel(0, y), Blue) << y;
    EXPECT_EQ(map.Pixel(0, 7), White);
    EXPECT_EQ(map.Pixel(0, 3), White);
    EXPECT_EQ(map.Pixel(1, 4), White);
    map.Mark(0x0100);
    map.Mark(0x0100);
    for (int y = 4; y <= 6; ++y) EXPECT_EQ(map.Pixel(0, y), Red) << y;
}

TEST(OccupancyMap, LastAddressIsBottomRightStripe) {
    OccupancyMap map;
    map.Mark(0xFFFF);
    for (int y = 1020; y <= 1022; ++y) EXPECT_EQ(map.Pixel(255, y), Blue);
    EXPECT_EQ(map.Pixel(255, 1023), White);
}

TEST(OccupancyMap, ClearFreesEverything) {
    OccupancyMap map;
    map.Mark(0x1234);
    map.Mark(0x1234);
    map.Clear();
    EXPECT_EQ(map.Pixel(0x34, 0x12 * 4), White);
    map.Mark(0x1234);
    EXPECT_EQ(map.Pixel(0x34, 0x12 * 4), Blue);
}

// A run must paint exactly what the same addresses marked one by one paint, across page ends,
// the FFFF wrap and bytes already written.
TEST(OccupancyMap, MarkRunEqualsSingleMarks) {
    struct Run {
        std::uint16_t start;
        std::size_t count;
    };
    const Run runs[] = {{0x00F0, 40}, {0x0100, 8},   {0xFFF0, 32},
                        {0x0000, 3},  {0x7F00, 256}, {0x7F80, 255}};
    OccupancyMap byRun, bySingle;
    for (const Run& r : runs) {
        byRun.MarkRun(r.start, r.count);
        for (std::size_t i = 0; i < r.count; ++i) bySingle.Mark(std::uint16_t(r.start + i));
    }
    EXPECT_TRUE(std::equal(byRun.Data(), byRun.Data() + 256 * 1024, bySingle.Data()));
    EXPECT_EQ(byRun.Pixel(0x01, 0), Red);    // 0x0001 written by two runs
    EXPECT_EQ(byRun.Pixel(0x00, 8), White);  // 0x0200 never written
}

struct AddressCase {
    int x, y;
    int address;  // -1: outside the picture
};

class AddressAtTest : public testing::TestWithParam<AddressCase> {};

TEST_P(AddressAtTest, MapsPixelToAddress) {
    const AddressCase& c = GetParam();
    const auto a = OccupancyMap::AddressAt(c.x, c.y);
    if (c.address < 0) {
        EXPECT_FALSE(a.has_value());
    } else {
        ASSERT_TRUE(a.has_value());
        EXPECT_EQ(*a, c.address);
    }
}

INSTANTIATE_TEST_SUITE_P(Pixels, AddressAtTest,
                         testing::Values(AddressCase{0, 0, 0x0000}, AddressCase{16, 9, 0x0210},
                                         AddressCase{0, 4, 0x0100}, AddressCase{0, 7, 0x0100},
                                         AddressCase{255, 1023, 0xFFFF}, AddressCase{256, 0, -1},
                                         AddressCase{-1, 0, -1}, AddressCase{0, 1024, -1},
                                         AddressCase{0, -4, -1}));

}  // namespace
}  // namespace sarvik
