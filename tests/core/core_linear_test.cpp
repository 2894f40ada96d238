#include <gtest/gtest.h>

#include "hex_text.h"
#include "incremental_checker.h"
#include "kept_check_harness.h"
#include "linear_address.h"
#include "linear_occupancy.h"
#include "record_checker.h"

#include <map>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace sarvik {

// Found by argument-dependent lookup, so it lives beside LinearRange.
void PrintTo(const LinearRange& r, std::ostream* os) {
    *os << std::hex << std::uppercase << r.first << "-" << r.last;
}

namespace {

// The linear ranges of every data record of text, in line order.
std::vector<LinearRange> LinearRangesOf(std::u16string_view text) {
    MessageList messages;
    DataRunList runs;
    RecordChecker(messages, runs).CheckLines(text);
    std::vector<LinearRange> out;
    LinearAddresses().Follow(messages, runs,
                             [&out](const DataRun&, const LinearRange* ranges, std::size_t n) {
                                 out.insert(out.end(), ranges, ranges + n);
                             });
    return out;
}

struct LinearCase {
    const char* name;
    std::u16string text;
    std::vector<LinearRange> ranges;
};

void PrintTo(const LinearCase& c, std::ostream* os) { *os << c.name; }

class LinearAddressTest : public ::testing::TestWithParam<LinearCase> {};

TEST_P(LinearAddressTest, GivesTheRecordsLinearAddresses) {
    EXPECT_EQ(LinearRangesOf(GetParam().text), GetParam().ranges);
}

INSTANTIATE_TEST_SUITE_P(
    Records, LinearAddressTest,
    ::testing::Values(
        LinearCase{"no extended record: the load address",
                   u":10010000214601360121470136007EFE09D2190140",
                   {{0x0100, 0x010F}}},
        LinearCase{"no extended record: the offset carries past FFFF",
                   u":04FFFE00AABBCCDDF1",
                   {{0xFFFE, 0x10001}}},
        LinearCase{"upper address 0: the offset carries",
                   u":020000040000FA\n:04FFFE00AABBCCDDF1",
                   {{0xFFFE, 0x10001}}},
        LinearCase{
            "upper address 0800", u":020000040800F2\n:020010000000EE", {{0x08000010, 0x08000011}}},
        LinearCase{"upper address FFFF: past FFFFFFFF to 0",
                   u":02000004FFFFFC\n:04FFFE00AABBCCDDF1",
                   {{0xFFFFFFFE, 0xFFFFFFFF}, {0x0000, 0x0001}}},
        LinearCase{"segment 1000", u":020000021000EC\n:0100000011EE", {{0x10000, 0x10000}}},
        LinearCase{"segment F000: the offset wraps within it",
                   u":02000002F0000C\n:04FFFE00AABBCCDDF1",
                   {{0xFFFFE, 0xFFFFF}, {0xF0000, 0xF0001}}},
        LinearCase{"segment FFFF reaches past 1 MiB",
                   u":02000002FFFFFE\n:0100100011DE",
                   {{0x100000, 0x100000}}},
        LinearCase{
            "the later of 02 and 04 counts",
            u":020000021000EC\n:020000040800F2\n:0100000011EE\n:020000021000EC\n:0100000011EE",
            {{0x08000000, 0x08000000}, {0x10000, 0x10000}}},
        LinearCase{"an end-of-file record starts afresh",
                   u":020000021000EC\n:0100000011EE\n:00000001FF\n:0100000022DD\n:00000001FF",
                   {{0x10000, 0x10000}, {0x0000, 0x0000}}},
        LinearCase{"a wrong checksum still sets the base",
                   u":020000040800F3\n:0100000011EE",
                   {{0x08000000, 0x08000000}}},
        LinearCase{"a record of the wrong length sets none",
                   u":020000040800F\n:0100000011EE",
                   {{0x0000, 0x0000}}},
        LinearCase{"start addresses set none",
                   u":020000040800F2\n:0400000312345678E5\n:04000005000000CD2A\n:0100000011EE",
                   {{0x08000000, 0x08000000}}},
        LinearCase{"an empty data record writes nothing", u":020000040800F2\n:00010000FF", {}}));

// A record of type with the given address field and data, its checksum right.
std::u16string Record(std::uint8_t type, std::uint16_t address,
                      const std::vector<std::uint8_t>& data) {
    const std::string line = fixtures::HexRecord(type, address, data);
    return std::u16string(line.begin(), line.end());
}

// The plain model: each data byte's address worked out on its own, every write counted.
class CountingModel {
public:
    void Segment(std::uint16_t segment) { m_segment = true, m_value = segment; }
    void Upper(std::uint16_t upper) { m_segment = false, m_value = upper; }
    void End() { m_segment = false, m_value = 0; }
    void Data(std::uint16_t offset, std::size_t count) {
        for (std::uint32_t i = 0; i < count; ++i) {
            std::uint32_t address;
            if (m_segment)
                address = (std::uint32_t(m_value) << 4) + ((offset + i) & 0xFFFFu);
            else
                address = (std::uint32_t(m_value) << 16) + offset + i;  // modulo 2^32
            ++writes[address];
        }
    }
    std::map<std::uint32_t, std::uint32_t> writes;

private:
    bool m_segment = false;
    std::uint16_t m_value = 0;
};

// Random texts of data records near 64 KiB and 4 GiB boundaries, 02, 04, 01, 03 and 05 records,
// records the checker does not process and records with a wrong checksum; the core model's
// ranges, the kept check's counts and a fresh kept check's windows count every address as the
// plain model does.
TEST(LinearAddress, CountsEveryAddressAsThePlainModelDoes) {
    std::mt19937 engine(15);
    auto random = [&engine] { return std::uint32_t(engine()); };
    auto pick = [&random](std::initializer_list<std::uint32_t> values) {
        return *(values.begin() + random() % values.size());
    };
    for (int text = 0; text < 300; ++text) {
        CountingModel model;
        std::u16string hex;
        const int lines = 1 + int(random() % 40);
        for (int i = 0; i < lines; ++i) {
            std::u16string line;
            switch (random() % 10) {
                case 0: {
                    const auto segment = std::uint16_t(pick({0, 0x1000, 0xF000, 0xFFFF, random()}));
                    line = Record(0x02, 0, {std::uint8_t(segment >> 8), std::uint8_t(segment)});
                    model.Segment(segment);
                    break;
                }
                case 1: {
                    const auto upper = std::uint16_t(pick({0, 1, 0x0800, 0xFFFF, random()}));
                    line = Record(0x04, 0, {std::uint8_t(upper >> 8), std::uint8_t(upper)});
                    model.Upper(upper);
                    break;
                }
                case 2:
                    line = u":00000001FF";
                    model.End();
                    break;
                case 3:
                    line = pick({0, 1}) ? u":0400000312345678E5" : u":04000005000000CD2A";
                    break;
                case 4:
                    // Not processed: too short for its count, or not hexadecimal.
                    line = pick({0, 1}) ? u":020000040800F" : u":02000004080GF2";
                    break;
                default: {
                    const auto offset = std::uint16_t(
                        pick({0xFFFF - random() % 300, random() % 300, random(), random()}));
                    std::vector<std::uint8_t> data(random() % 256, 0x5A);
                    line = Record(0x00, offset, data);
                    if (random() % 8 == 0) line.back() = line.back() == u'0' ? u'1' : u'0';
                    model.Data(offset, data.size());
                    break;
                }
            }
            hex += line + u"\n";
        }
        std::map<std::uint32_t, std::uint32_t> counted;
        for (const LinearRange& r : LinearRangesOf(hex))
            for (std::uint32_t a = r.first;; ++a) {
                ++counted[a];
                if (a == r.last) break;
            }
        ASSERT_EQ(counted, model.writes) << "text " << text;

        OccupancyMap map;
        IncrementalChecker check(map, 4);
        testing::TextLines all(hex, 0);
        check.Reset(std::size_t(lines), all);
        std::vector<WindowBytes> windows;
        for (const auto& [address, writes] : model.writes) {
            ASSERT_EQ(check.Linear().Writes(address), writes) << "text " << text;
            if (windows.empty() || windows.back().window != WindowOf(address))
                windows.push_back(WindowBytes{WindowOf(address), 0});
            ++windows.back().bytes;
        }
        ASSERT_EQ(check.Windows(), windows) << "text " << text;
    }
}

// Counts of more than 254 writes of one address are kept aside and come back down.
TEST(LinearOccupancy, CountsManyWritesOfOneAddress) {
    LinearOccupancy counts;
    for (int k = 0; k < 600; ++k) counts.Add({0x0800FFFF, 0x08010000}, +1);
    EXPECT_EQ(counts.Writes(0x0800FFFF), 600u);
    EXPECT_EQ(counts.Writes(0x08010000), 600u);
    EXPECT_EQ(counts.Windows(), (std::vector<WindowBytes>{{0x0800, 1}, {0x0801, 1}}));
    for (int k = 0; k < 599; ++k) counts.Add({0x0800FFFF, 0x08010000}, -1);
    EXPECT_EQ(counts.Writes(0x0800FFFF), 1u);
    counts.Add({0x0800FFFF, 0x0800FFFF}, -1);
    EXPECT_EQ(counts.Windows(), (std::vector<WindowBytes>{{0x0801, 1}}));
    EXPECT_EQ(counts.Bytes(0x0800), 0u);
}

// An edit of an extended linear address record moves the lines it governs, up to the next one,
// and the map shows a chosen window and falls back to the 16-bit addresses when it empties.
TEST(IncrementalChecker, AnUpperAddressEditMovesOnlyTheLinesItGoverns) {
    OccupancyMap map;
    IncrementalChecker check(map, 8);
    const std::u16string text = fixtures::ImageText(64, 0x0800, 16);
    testing::TextLines all(text, 0);
    check.Reset(testing::KeptCheckHarness::LineCount(text), all);
    ASSERT_TRUE(check.HasAddressRecords());
    ASSERT_EQ(check.Windows(), (std::vector<WindowBytes>{
                                   {0x0800, 256}, {0x0801, 256}, {0x0802, 256}, {0x0803, 256}}));
    EXPECT_EQ(check.ShowView(0x0801).right, OccupancyMap::Width);
    EXPECT_EQ(check.View(), std::optional<std::uint16_t>(0x0801));
    EXPECT_EQ(map.Pixel(255, 0), Blue);
    EXPECT_EQ(map.Pixel(0, 4), White);

    // Line 18, the record for 0801, becomes one for 0802: its 16 records now overlap those of
    // 0802, and window 0801 holds nothing, so the map shows the 16-bit addresses again.
    const std::u16string upper = u":020000040802F0";
    testing::TextLines typed(upper, 0);
    const CheckUpdate update = check.Replace(LineEdit{17, 1, 1}, typed);
    EXPECT_EQ(check.Windows(),
              (std::vector<WindowBytes>{{0x0800, 256}, {0x0802, 256}, {0x0803, 256}}));
    EXPECT_EQ(check.Linear().Writes(0x08020000), 2u);
    EXPECT_EQ(check.View(), std::nullopt);
    // Both views write offsets 0 to FF only: their stripe is all that changed.
    EXPECT_EQ(update.pixels.top, 0);
    EXPECT_EQ(update.pixels.bottom, 3);
    EXPECT_EQ(update.pixels.right - update.pixels.left, OccupancyMap::Width);
    EXPECT_EQ(map.Pixel(0, 0), Red);  // four windows folded on one another
    EXPECT_EQ(check.LinesWriting(0x08020000, true), (std::vector<std::uint32_t>{19, 36}));
    EXPECT_EQ(check.LinesWriting(0x0000, false), (std::vector<std::uint32_t>{2, 19, 36, 53}));
}

// An address record whose byte count is wrong, after one setting upper address 0002 and before a
// data record at 0100: what the record's notice says, whether its count is wrong, and which base
// the data record is under (as objcopy and srec_info refuse such a record, it sets none).
struct WrongCountCase {
    const char* name;
    std::uint8_t type;
    std::size_t bytes;
    MessageKind notice;
    bool wrong;
    std::uint32_t dataAt;  // the data record's linear address
};

void PrintTo(const WrongCountCase& c, std::ostream* os) { *os << c.name; }

class WrongCountTest : public ::testing::TestWithParam<WrongCountCase> {};

TEST_P(WrongCountTest, SetsNoBase) {
    const WrongCountCase& c = GetParam();
    const std::vector<std::uint8_t> upper = {0x00, 0x02};
    const std::vector<std::uint8_t> field(c.bytes, 0x10);
    const std::vector<std::uint8_t> data = {1, 2};
    const std::string text = fixtures::HexRecord(4, 0, upper) + "\n" +
                             fixtures::HexRecord(c.type, 0, field) + "\n" +
                             fixtures::HexRecord(0, 0x0100, data) + "\n";
    MessageList messages;
    DataRunList runs;
    RecordChecker(messages, runs).CheckLines(std::u16string(text.begin(), text.end()));
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[1].kind, c.notice);
    EXPECT_EQ(messages[1].recordBytes, c.bytes);
    EXPECT_EQ(HasWrongByteCount(messages[1]), c.wrong);
    EXPECT_EQ(HasWrongByteCount(messages[0]), false);
    std::vector<LinearRange> ranges;
    LinearAddresses().Follow(messages, runs,
                             [&](const DataRun&, const LinearRange* r, std::size_t n) {
                                 ranges.insert(ranges.end(), r, r + n);
                             });
    EXPECT_EQ(ranges, (std::vector<LinearRange>{{c.dataAt, c.dataAt + 1}}));

    // The window's kept check counts the same linear writes.
    OccupancyMap map;
    IncrementalChecker check(map, 2);
    const std::u16string wide(text.begin(), text.end());
    testing::TextLines all(wide, 0);
    check.Reset(testing::KeptCheckHarness::LineCount(wide), all);
    EXPECT_EQ(check.Linear().Writes(c.dataAt), 1u);
    EXPECT_EQ(check.Windows(), (std::vector<WindowBytes>{{WindowOf(c.dataAt), 2}}));
    EXPECT_EQ(check.Audit(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Records, WrongCountTest,
    ::testing::Values(
        WrongCountCase{"Segment2", 2, 2, MessageKind::SegmentAddress, false, 0x10200},
        WrongCountCase{"Segment0", 2, 0, MessageKind::SegmentAddress, true, 0x20100},
        WrongCountCase{"Segment1", 2, 1, MessageKind::SegmentAddress, true, 0x20100},
        WrongCountCase{"Segment3", 2, 3, MessageKind::SegmentAddress, true, 0x20100},
        WrongCountCase{"Segment255", 2, 255, MessageKind::SegmentAddress, true, 0x20100},
        WrongCountCase{"Linear2", 4, 2, MessageKind::LinearAddress, false, 0x10100100},
        WrongCountCase{"Linear0", 4, 0, MessageKind::LinearAddress, true, 0x20100},
        WrongCountCase{"Linear1", 4, 1, MessageKind::LinearAddress, true, 0x20100},
        WrongCountCase{"Linear3", 4, 3, MessageKind::LinearAddress, true, 0x20100},
        WrongCountCase{"Linear255", 4, 255, MessageKind::LinearAddress, true, 0x20100},
        WrongCountCase{"StartSegment4", 3, 4, MessageKind::StartSegmentAddress, false, 0x20100},
        WrongCountCase{"StartSegment2", 3, 2, MessageKind::StartSegmentAddress, true, 0x20100},
        WrongCountCase{"StartSegment5", 3, 5, MessageKind::StartSegmentAddress, true, 0x20100},
        WrongCountCase{"StartLinear4", 5, 4, MessageKind::StartLinearAddress, false, 0x20100},
        WrongCountCase{"StartLinear2", 5, 2, MessageKind::StartLinearAddress, true, 0x20100},
        WrongCountCase{"StartLinear5", 5, 5, MessageKind::StartLinearAddress, true, 0x20100}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace sarvik
