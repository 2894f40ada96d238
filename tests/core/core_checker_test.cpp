#include <gtest/gtest.h>

#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "iconv_utf8.h"
#include "message.h"
#include "occupancy_map.h"
#include "record_checker.h"

namespace sarvik {
namespace {

std::u16string FromUtf8(const std::string& s) {
    std::u16string out;
    for (std::size_t i = 0; i < s.size();) {
        unsigned char c = s[i];
        char32_t cp;
        int extra;
        if (c < 0x80)
            cp = c, extra = 0;
        else if (c < 0xE0)
            cp = c & 0x1F, extra = 1;
        else if (c < 0xF0)
            cp = c & 0x0F, extra = 2;
        else
            cp = c & 0x07, extra = 3;
        for (int k = 1; k <= extra; ++k) cp = (cp << 6) | (s[i + k] & 0x3F);
        i += 1 + extra;
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(char16_t(0xD800 + (cp >> 10)));
            out.push_back(char16_t(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(char16_t(cp));
        }
    }
    return out;
}

std::vector<std::string> Texts(const MessageList& messages) {
    std::vector<std::string> out;
    for (const Message& m : messages) out.push_back(MessageTextUtf8(m));
    return out;
}

struct CheckCase {
    const char* name;
    std::string text;                   // lines joined with '\n', UTF-8
    std::vector<std::string> messages;  // expected texts, in order
    std::vector<std::uint16_t> blue;    // addresses expected blue (others not listed stay free)
    std::vector<std::uint16_t> red;     // addresses expected red
};

void PrintTo(const CheckCase& c, std::ostream* os) { *os << c.name << ": " << c.text; }

std::vector<std::uint16_t> Range(std::uint16_t from, int count) {
    std::vector<std::uint16_t> out;
    for (int i = 0; i < count; ++i) out.push_back(std::uint16_t(from + i));
    return out;
}

const char* const kData = ":10010000214601360121470136007EFE09D2190140";

const CheckCase kCases[] = {
    {"DataThenEof",
     std::string(kData) + "\n:00000001FF",
     {"Информация. Строка 2 - признак конца файла."},
     Range(0x0100, 16),
     {}},
    {"ChecksumWrongStillMarks",
     ":10010000214601360121470136007EFE09D2190141",
     {"ОШИБКА! Cтрока 1: не совпадает контрольная сумма (40)."},
     Range(0x0100, 16),
     {}},
    {"LowerCaseAccepted", ":10010000214601360121470136007efe09d2190140", {}, Range(0x0100, 16), {}},
    {"NoColon",
     "10010000214601360121470136007EFE09D2190140",
     {"ОШИБКА! Строка 1: без начального двоеточия."},
     {},
     {}},
    {"LeadingSpaceIsNoColon",
     " :00000001FF",
     {"ОШИБКА! Строка 1: без начального двоеточия."},
     {},
     {}},
    {"TrailingBlanksIgnored",
     ":00000001FF \t \x01",
     {"Информация. Строка 1 - признак конца файла."},
     {},
     {}},
    {"NotHexEachCharacter",
     ":0G00 0001FF",
     {"ОШИБКА! Строка 1, символ 3: \"G\" - не шестнадцатиричная цифра.",
      "ОШИБКА! Строка 1, символ 6: \" \" - не шестнадцатиричная цифра."},
     {},
     {}},
    {"NotHexQuotesCyrillicAndEmoji",
     ":0Ж😀1",
     {"ОШИБКА! Строка 1, символ 3: \"Ж\" - не шестнадцатиричная цифра.",
      "ОШИБКА! Строка 1, символ 4: \"😀\" - не шестнадцатиричная цифра."},
     {},
     {}},
    {"ColonAlone",
     ":",
     {"ОШИБКА! Строка 1: неверный формат счетчика байтов.",
      "ОШИБКА! В строке 1: не хватает 10 симв."},
     {},
     {}},
    {"ColonAndOneDigit", ":1", {"ОШИБКА! В строке 1: не хватает 11 симв."}, {}, {}},
    {"TwoTooMany", std::string(kData) + "00", {"ОШИБКА! Строка 1: лишние 2 симв."}, {}, {}},
    {"TwoShort", ":0200000000FE", {"ОШИБКА! В строке 1: не хватает 2 симв."}, {}, {}},
    {"EmptyLineBetween",
     ":00000001FF\n\n:00000001FF",
     {"Информация. Строка 1 - признак конца файла.", "Внимание! Строка 2 ПУСТАЯ.",
      "Внимание! Строка 3 после признака конца файла.",
      "Информация. Строка 3 - признак конца файла."},
     {},
     {}},
    {"AfterEofGoesOnChecking",
     ":00000001FF\nXY\n:0100",
     {"Информация. Строка 1 - признак конца файла.",
      "Внимание! Строка 2 после признака конца файла.",
      "ОШИБКА! Строка 2: без начального двоеточия.",
      "Внимание! Строка 3 после признака конца файла.", "ОШИБКА! В строке 3: не хватает 8 симв."},
     {},
     {}},
    {"AfterEofDataStillMarks",
     ":00000001FF\n:020000000000FE",
     {"Информация. Строка 1 - признак конца файла.",
      "Внимание! Строка 2 после признака конца файла."},
     {0x0000, 0x0001},
     {}},
    {"EofWithBadChecksumSetsFlag",
     ":00000001FE\n:00000001FF",
     {"Информация. Строка 1 - признак конца файла.",
      "ОШИБКА! Cтрока 1: не совпадает контрольная сумма (FF).",
      "Внимание! Строка 2 после признака конца файла.",
      "Информация. Строка 2 - признак конца файла."},
     {},
     {}},
    {"SegmentAddress",
     ":020000021200EA",
     {"Информация. Строка 1 задает сегмент памяти 1200."},
     {},
     {}},
    {"StartSegment",
     ":0400000312345678E5",
     {"Информация. Строка 1 задает адрес старта 1234:5678"},
     {},
     {}},
    {"LinearAddress",
     ":020000040800F2",
     {"Информация. Строка 1 задает смещение адреса 0800."},
     {},
     {}},
    {"StartLinear",
     ":04000005000000CD2A",
     {"Информация. Cтрока 1 задает адрес старта 000000CD"},
     {},
     {}},
    {"UnknownType",
     ":00000006FA",
     {"Внимание! В cтроке 1 неизвестный код назначения (06)."},
     {},
     {}},
    {"SegmentShortFieldReadsChecksum",
     ":00000002FE",
     {"Информация. Строка 1 задает сегмент памяти 00FE."},
     {},
     {}},
    {"StartSegmentShortFields",
     ":01000003AB51",
     {"Информация. Строка 1 задает адрес старта AB51:0000"},
     {},
     {}},
    {"StartLinearShortField",
     ":020000051234B3",
     {"Информация. Cтрока 1 задает адрес старта 001234B3"},
     {},
     {}},
    {"TwoDataBytesNoMessage", ":020000000000FE", {}, {0x0000, 0x0001}, {}},
    {"ZeroDataBytesMarksNothing", ":00010000FF", {}, {}, {}},
    {"AddressWraps", ":04FFFE00AABBCCDDF1", {}, {0xFFFE, 0xFFFF, 0x0000, 0x0001}, {}},
    {"OverlapTurnsRed", ":020000000000FE\n:010001000AF4", {}, {0x0000}, {0x0001}},
    {"OverlapTypeDoesNotMark",
     ":020000021200EA\n:020000000000FE",
     {"Информация. Строка 1 задает сегмент памяти 1200."},
     {0x0000, 0x0001},
     {}},
    {"FinalBreakEndsLastLine",
     ":00000001FF\n",
     {"Информация. Строка 1 - признак конца файла."},
     {},
     {}},
    {"EmptyTextHasNoLines", "", {}, {}, {}},
    {"LoneBreakIsOneEmptyLine", "\n", {"Внимание! Строка 1 ПУСТАЯ."}, {}, {}},
};

class CheckRecordsTest : public testing::TestWithParam<CheckCase> {};

TEST_P(CheckRecordsTest, MessagesAndMarks) {
    const CheckCase& c = GetParam();
    OccupancyMap map;
    MessageList messages;
    CheckRecords(FromUtf8(c.text), messages, map);
    EXPECT_EQ(Texts(messages), c.messages);

    std::vector<std::uint32_t> expected(65536, White);
    for (auto a : c.blue) expected[a] = Blue;
    for (auto a : c.red) expected[a] = Red;
    for (int a = 0; a < 65536; ++a) {
        const int x = a % 256, row = (a / 256) * 4;
        for (int k = 0; k < 3; ++k)
            ASSERT_EQ(map.Pixel(x, row + k), expected[a]) << "address " << a << " row " << k;
        ASSERT_EQ(map.Pixel(x, row + 3), White) << "separator under " << a;
    }
}

// The per-line entry must agree with the whole-text fast path line for line.
TEST_P(CheckRecordsTest, LineByLineAgreesWithText) {
    const CheckCase& c = GetParam();
    const std::u16string text = FromUtf8(c.text);
    OccupancyMap wholeMap, lineMap;
    MessageList whole, byLine;
    CheckRecords(text, whole, wholeMap);
    RecordChecker checker(byLine, lineMap);
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find(u'\n', start);
        if (end == std::u16string::npos) end = text.size();
        checker.CheckLine(std::u16string_view(text).substr(start, end - start));
        start = end + 1;
    }
    EXPECT_EQ(whole, byLine);
    EXPECT_TRUE(std::equal(wholeMap.Data(), wholeMap.Data() + 256 * 1024, lineMap.Data()));
}

INSTANTIATE_TEST_SUITE_P(Records, CheckRecordsTest, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CheckRecords, LoneSurrogateIsOneCharacter) {
    const std::u16string line = {u':', u'0', char16_t(0xD800), u'1', char16_t(0xDC01)};
    OccupancyMap map;
    MessageList messages;
    CheckRecords(line, messages, map);
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].position, 3u);
    EXPECT_EQ(messages[0].character, char32_t(0xD800));
    EXPECT_EQ(messages[1].position, 5u);
    const std::u16string quoted = {u'"', char16_t(0xD800), u'"'};
    EXPECT_NE(MessageText(messages[0]).find(quoted), std::u16string::npos);
    EXPECT_EQ(MessageTextUtf8(messages[1]),
              "ОШИБКА! Строка 1, символ 5: \"\xEF\xBF\xBD\" - не шестнадцатиричная цифра.");
}

struct Utf8Case {
    const char* name;
    std::u16string text;
    std::string utf8;
};

void PrintTo(const Utf8Case& c, std::ostream* os) { *os << c.name; }

const Utf8Case kUtf8Cases[] = {
    {"Empty", u"", ""},
    {"Ascii", u"A~", "A~"},
    {"LastOfOneByte", u"\u007F", "\x7F"},
    {"FirstOfTwoBytes", u"\u0080", "\xC2\x80"},
    {"TwoBytes", u"\u00E9\u0416", "\xC3\xA9\xD0\x96"},
    {"LastOfTwoBytes", u"\u07FF", "\xDF\xBF"},
    {"FirstOfThreeBytes", u"\u0800", "\xE0\xA0\x80"},
    {"ThreeBytes", u"\u20AC\uFFFF", "\xE2\x82\xAC\xEF\xBF\xBF"},
    {"Pair", u"\U0001F600!", "\xF0\x9F\x98\x80!"},
    {"LastPair", {char16_t(0xDBFF), char16_t(0xDFFF)}, "\xF4\x8F\xBF\xBF"},
    {"LoneHalves", {char16_t(0xDC00), u'x', char16_t(0xD800)}, "\xEF\xBF\xBDx\xEF\xBF\xBD"},
    {"HighBeforePair",
     {char16_t(0xD800), char16_t(0xD800), char16_t(0xDC00)},
     "\xEF\xBF\xBD\xF0\x90\x80\x80"},
};

class Utf8Test : public testing::TestWithParam<Utf8Case> {};

// Every length of UTF-8 sequence at its bounds, pairs and lone halves, appended after earlier
// text.
TEST_P(Utf8Test, AppendsTheEncoding) {
    std::string out = "before ";
    AppendUtf8(GetParam().text, out);
    EXPECT_EQ(out, "before " + GetParam().utf8);
}

INSTANTIATE_TEST_SUITE_P(Units, Utf8Test, testing::ValuesIn(kUtf8Cases),
                         [](const auto& info) { return std::string(info.param.name); });

// Random text drawn mostly from the units at the bounds: the same bytes as the C library's iconv
// gives (lone surrogates as U+FFFD).
TEST(AppendUtf8, AgreesWithIconv) {
    const char16_t bounds[] = {0x0000, 0x007F, 0x0080, 0x07FF, 0x0800, 0xD7FF, 0xD800,
                               0xDBFF, 0xDC00, 0xDFFF, 0xE000, 0xFFFD, 0xFFFF};
    std::mt19937 random(5);
    for (int round = 0; round < 20000; ++round) {
        std::u16string text(random() % 12, u'\0');
        for (char16_t& unit : text)
            unit = random() % 4 ? bounds[random() % std::size(bounds)] : char16_t(random());
        std::string out(random() % 40, 'p');
        const std::string want = out + fixtures::IconvUtf8(text);
        AppendUtf8(text, out);
        ASSERT_EQ(out, want) << "round " << round;
    }
}

TEST(CheckRecords, CurAddressFollowsLastMarkedByte) {
    OccupancyMap map;
    MessageList messages;
    CheckRecords(u":04FFFE00AABBCCDDF1", messages, map);
    EXPECT_EQ(CurAddress, 0x0002);
}

// The kept bytes of each data record, in order, whatever the digits' case; other records and
// faulty lines keep none.
TEST(RecordChecker, KeepsTheDataBytes) {
    MessageList messages;
    DataRunList runs;
    std::vector<std::uint8_t> bytes;
    RecordChecker checker(messages, runs);
    checker.KeepBytes(&bytes);
    checker.CheckLines(std::string_view(":03010000aB0fF035\n:020000040800F2\n:0200000000FE\n"
                                        ":02000000C0DE60\n:00000001FF\n"),
                       kLatin1.data());
    EXPECT_EQ(bytes, (std::vector<std::uint8_t>{0xAB, 0x0F, 0xF0, 0xC0, 0xDE}));
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[1], (DataRun{4, 0x0000, 2}));
}

TEST(Severity, FollowsFirstWord) {
    for (int k = 0; k <= int(MessageKind::ChecksumMismatch); ++k) {
        const Message m{1, MessageKind(k), U'x', 2, 3, 4};
        const std::string text = MessageTextUtf8(m);
        const Severity s = SeverityOf(m.kind);
        if (text.rfind("ОШИБКА!", 0) == 0)
            EXPECT_EQ(s, Severity::Error) << text;
        else if (text.rfind("Внимание!", 0) == 0)
            EXPECT_EQ(s, Severity::Warning) << text;
        else if (text.rfind("Информация.", 0) == 0)
            EXPECT_EQ(s, Severity::Info) << text;
        else
            ADD_FAILURE() << "unexpected prefix: " << text;
    }
}

}  // namespace
}  // namespace sarvik
