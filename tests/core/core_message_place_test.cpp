#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "message.h"
#include "message_place.h"
#include "occupancy_map.h"
#include "record_checker.h"
#include "record_layout.h"

namespace sarvik {
namespace {

using record::Span;

struct PlaceCase {
    const char* name;
    std::u16string text;  // lines joined with '\n'
    // Each message of the text's last line: its code and its place in that line.
    std::vector<std::pair<std::string, Span>> places;
};

void PrintTo(const PlaceCase& c, std::ostream* os) { *os << c.name; }

class MessagePlaceTest : public ::testing::TestWithParam<PlaceCase> {};

TEST_P(MessagePlaceTest, EachMessageOfTheLastLineIsPlacedOnWhatItReports) {
    const PlaceCase& c = GetParam();
    MessageList messages;
    OccupancyMap map;
    CheckRecords(c.text, messages, map);
    const std::size_t lastBreak = c.text.rfind(u'\n');
    const std::u16string last =
        lastBreak == std::u16string::npos ? c.text : c.text.substr(lastBreak + 1);
    const std::uint32_t lastLine =
        std::uint32_t(std::count(c.text.begin(), c.text.end(), u'\n')) + 1;
    std::vector<std::pair<std::string, Span>> got;
    for (const Message& m : messages)
        if (m.line == lastLine)
            got.emplace_back(std::string(MessageCode(m.kind)), MessagePlace(m, LineText(last)));
    ASSERT_EQ(got.size(), c.places.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].first, c.places[i].first) << "message " << i;
        EXPECT_EQ(got[i].second.begin, c.places[i].second.begin) << got[i].first;
        EXPECT_EQ(got[i].second.end, c.places[i].second.end) << got[i].first;
    }
    // The narrow form of a line below U+0100 places every message alike.
    bool narrow = true;
    for (char16_t u : last) narrow = narrow && u < 0x100;
    if (!narrow) return;
    const std::string bytes(last.begin(), last.end());
    std::size_t k = 0;
    for (const Message& m : messages) {
        if (m.line != lastLine) continue;
        EXPECT_EQ(MessagePlace(m, LineText::Narrow(bytes)), got[k++].second) << "narrow";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Places, MessagePlaceTest,
    ::testing::Values(
        PlaceCase{
            "checksum", u":10010000214601360121470136007EFE09D2190141", {{"checksum", {41, 43}}}},
        PlaceCase{"checksum before blanks",
                  u":00000001FE \t",
                  {{"end-of-file", {7, 9}}, {"checksum", {9, 11}}}},
        PlaceCase{"digits and a blank",
                  u":0G00 0001FF",
                  {{"not-hex-digit", {2, 3}}, {"not-hex-digit", {5, 6}}}},
        PlaceCase{"Cyrillic", u":0Ж", {{"not-hex-digit", {2, 3}}}},
        PlaceCase{"outside the basic plane",
                  u":\U0001F600G",
                  {{"not-hex-digit", {1, 3}}, {"not-hex-digit", {3, 4}}}},
        PlaceCase{
            "lone surrogate", u":\xD800G", {{"not-hex-digit", {1, 2}}, {"not-hex-digit", {2, 3}}}},
        PlaceCase{"no colon", u" :00000001FF", {{"no-colon", {0, 1}}}},
        PlaceCase{"no colon, a pair first", u"\U0001F600", {{"no-colon", {0, 2}}}},
        PlaceCase{
            "colon alone", u":", {{"bad-byte-count", {1, 1}}, {"missing-characters", {1, 1}}}},
        PlaceCase{"short record", u":0200000000FE  ", {{"missing-characters", {13, 13}}}},
        PlaceCase{"long record", u":020000000000FE00", {{"extra-characters", {15, 17}}}},
        PlaceCase{"segment", u":020000021200EA", {{"segment-address", {7, 9}}}},
        PlaceCase{"start segment", u":0400000312345678E5", {{"start-segment-address", {7, 9}}}},
        PlaceCase{"linear", u":020000040800F2", {{"linear-address", {7, 9}}}},
        PlaceCase{"start linear", u":04000005000000CD2A", {{"start-linear-address", {7, 9}}}},
        PlaceCase{"unknown type", u":00000006FA", {{"unknown-type", {7, 9}}}},
        PlaceCase{"empty", u":00000001FF\n \t ", {{"empty-line", {0, 3}}}},
        PlaceCase{"after the end",
                  u":00000001FF\n:00000001FF  ",
                  {{"after-end-of-file", {0, 11}}, {"end-of-file", {7, 9}}}}));

TEST(RecordLayoutTest, FieldsCoverAWellFormedRecordInOrderWithoutGaps) {
    for (std::uint64_t count : {0u, 1u, 2u, 16u, 255u}) {
        std::size_t at = 0;
        record::Field previous = record::Field::Start;
        for (; at < record::RecordLength(count); ++at) {
            const auto field = record::FieldAt(at, count);
            ASSERT_TRUE(field.has_value()) << "count " << count << " at " << at;
            EXPECT_GE(int(*field), int(previous)) << "count " << count << " at " << at;
            previous = *field;
        }
        EXPECT_EQ(previous, record::Field::Checksum) << count;
        EXPECT_FALSE(record::FieldAt(at, count).has_value()) << count;
        EXPECT_EQ(record::ChecksumSpan(count).end, record::RecordLength(count));
        // The sum's bytes are the fields after the colon, two digits each.
        EXPECT_EQ(record::ByteSpan(count + 4), record::ChecksumSpan(count));
    }
}

TEST(RecordLayoutTest, FieldValueReadsOnlyTheDigitsTheLineHolds) {
    const std::u16string s = u":0400000312";
    EXPECT_EQ(record::FieldValue(s.data(), s.size(), record::kCount), 0x04u);
    EXPECT_EQ(record::FieldValue(s.data(), s.size(), record::kType), 0x03u);
    EXPECT_EQ(record::FieldValue(s.data(), s.size(), record::DataBytesSpan(0, 2)), 0x12u);
    EXPECT_EQ(record::FieldValue(s.data(), s.size(), record::DataBytesSpan(2, 2)), 0u);
    const std::u16string t = u":4";
    EXPECT_EQ(record::FieldValue(t.data(), t.size(), record::kCount), 0x4u);
}

// In a record of its full length every field reads alike whole or bounded by the line.
TEST(RecordLayoutTest, WholeFieldValueReadsAsFieldValueInAWholeRecord) {
    const std::string s = ":0400000512345678DD";
    const std::pair<record::Span, std::uint32_t> fields[] = {
        {record::kCount, 0x04},
        {record::kAddress, 0x0000},
        {record::kType, 0x05},
        {record::DataSpan(4), 0x12345678},
        {record::DataBytesSpan(1, 2), 0x3456},
        {record::ChecksumSpan(4), 0xDD},
    };
    for (const auto& [span, value] : fields) {
        EXPECT_EQ(record::WholeFieldValue(s.data(), span), value) << span.begin;
        EXPECT_EQ(record::FieldValue(s.data(), s.size(), span), value) << span.begin;
    }
}

}  // namespace
}  // namespace sarvik
