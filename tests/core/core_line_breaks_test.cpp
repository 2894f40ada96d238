#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "line_source.h"
#include "message.h"
#include "occupancy_map.h"
#include "record_checker.h"
#include "text_rules.h"

namespace sarvik {
namespace {

// A file's bytes and the line list they must read as: the byte path splits the bytes at CR LF, a
// lone CR and a lone LF; the line list has '\n' alone.
struct BreakCase {
    const char* name;
    std::string bytes;
    std::vector<std::string> lines;
};

void PrintTo(const BreakCase& c, std::ostream* os) {
    *os << c.name << ": ";
    for (const char ch : c.bytes) {
        if (ch == '\r')
            *os << "\\r";
        else if (ch == '\n')
            *os << "\\n";
        else
            *os << ch;
    }
}

const std::string kData = ":10010000214601360121470136007EFE09D2190140";
const std::string kEnd = ":00000001FF";
const std::string kShort = ":0200000000FE";

const BreakCase kBreakCases[] = {
    {"Lf", kData + "\n" + kEnd + "\n", {kData, kEnd}},
    {"Cr", kData + "\r" + kEnd + "\r", {kData, kEnd}},
    {"CrLf", kData + "\r\n" + kEnd + "\r\n", {kData, kEnd}},
    {"CrLfWithoutFinalBreak", kData + "\r\n" + kEnd, {kData, kEnd}},
    {"MixedBreaks", kData + "\r\n" + kShort + "\r" + kData + "\n" + kEnd + "\r\n",
     {kData, kShort, kData, kEnd}},
    // Only a CR directly before an LF joins it: LF CR is two breaks, CR CR LF two as well.
    {"LfCrIsTwoBreaks", kData + "\n\r" + kEnd, {kData, "", kEnd}},
    {"CrCrLfIsTwoBreaks", kData + "\r\r\n" + kEnd, {kData, "", kEnd}},
    {"CrLfCrLfIsAnEmptyLine", kData + "\r\n\r\n" + kEnd, {kData, "", kEnd}},
    {"LoneCrIsOneEmptyLine", "\r", {""}},
    {"LoneCrLfIsOneEmptyLine", "\r\n", {""}},
    {"BreaksOnly", "\n\r\n\r", {"", "", ""}},
    // Record candidates whose digits run up to the break take the fast path; these do not.
    {"FaultyLinesBetweenBreaks", "0G\r\n:\r:1 \n" + kData + " \r\n", {"0G", ":", ":1 ", kData + " "}},
    {"CrInsideLongLine", std::string(40, '0') + "\r" + std::string(40, 'F'),
     {std::string(40, '0'), std::string(40, 'F')}},
};

std::u16string LineList(const std::vector<std::string>& lines) {
    std::u16string text;
    for (const std::string& line : lines) {
        text.append(line.begin(), line.end());
        text.push_back(text::kListBreak);
    }
    return text;
}

class ByteLinesTest : public testing::TestWithParam<BreakCase> {};

TEST_P(ByteLinesTest, ReadAsTheirLineList) {
    const BreakCase& c = GetParam();
    OccupancyMap byteMap, listMap;
    MessageList fromBytes, fromList;
    RecordChecker bytes(fromBytes, byteMap);
    bytes.CheckLines(c.bytes, kLatin1.data());
    RecordChecker list(fromList, listMap);
    list.CheckLines(LineList(c.lines));

    EXPECT_EQ(bytes.LineCount(), c.lines.size());
    EXPECT_EQ(list.LineCount(), c.lines.size());
    EXPECT_EQ(fromBytes, fromList);
    EXPECT_TRUE(std::equal(byteMap.Data(), byteMap.Data() + 256 * 1024, listMap.Data()));
}

// Bytes read in pieces that cut anywhere, even between a CR and its LF, read as the whole text
// does once the piece reader has skipped the LF (the file's readers keep that state).
TEST_P(ByteLinesTest, NextLineFindsTheLinesAtEveryCut) {
    const BreakCase& c = GetParam();
    const std::string_view bytes = c.bytes;
    std::vector<std::string> whole;
    for (std::size_t at = 0; at < bytes.size();) {
        const text::LineEnd line = text::NextLine(bytes, at, text::kFileBreaks);
        whole.emplace_back(bytes.substr(at, line.end - at));
        ASSERT_GT(line.next, at);
        at = line.next;
    }
    EXPECT_EQ(whole, c.lines);
    EXPECT_EQ(text::BreakCount(bytes, text::kFileBreaks),
              c.lines.size() - (text::IsFileBreak(bytes.back()) ? 0 : 1));

    for (std::size_t cut = 0; cut <= bytes.size(); ++cut) {
        const std::string_view first = bytes.substr(0, cut);
        std::string_view second = bytes.substr(cut);
        if (text::CompletesCrLf(text::EndsInCr(first), second)) second.remove_prefix(1);
        EXPECT_EQ(text::BreakCount(first, text::kFileBreaks) +
                      text::BreakCount(second, text::kFileBreaks),
                  text::BreakCount(bytes, text::kFileBreaks))
            << "cut at " << cut;
    }
}

INSTANTIATE_TEST_SUITE_P(Breaks, ByteLinesTest, testing::ValuesIn(kBreakCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The line list and the editor's text take their own breaks: a CR is no break of the line list;
// the editor's separators are breaks of the editor only.
TEST(NextLine, EachSetHasItsOwnBreaks) {
    const std::u16string_view text = u"a\rb\u2028c\u2029d\ne";
    EXPECT_EQ(text::BreakCount(text, text::kListBreaks), 1u);
    EXPECT_EQ(text::BreakCount(text, text::kFileBreaks), 2u);
    EXPECT_EQ(text::BreakCount(text, text::kDocumentBreaks), 3u);
    EXPECT_EQ(text::BreakCount(text, text::kEditorBreaks), 4u);

    const text::LineEnd list = text::NextLine(text, 0, text::kListBreaks);
    EXPECT_EQ(list.end, 7u);
    EXPECT_EQ(list.next, 8u);
    const text::LineEnd crLf = text::NextLine(std::u16string_view(u"ab\r\n"), 1, text::kEditorBreaks);
    EXPECT_EQ(crLf.end, 2u);
    EXPECT_EQ(crLf.next, 4u);
    const text::LineEnd none = text::NextLine(std::u16string_view(u"ab"), 0, text::kEditorBreaks);
    EXPECT_EQ(none.end, 2u);
    EXPECT_EQ(none.next, 2u);
}

}  // namespace
}  // namespace sarvik
