// Unit tests of the NUL refusal: the line and character of the first NUL, whatever pieces the
// text comes in, what the bytes around it suggest, and the refusal's words.

#include "nul_refusal.h"

#include "record_checker.h"
#include "stream_reader.h"
#include "windows1251.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <random>
#include <string>

#include <unistd.h>

namespace sarvik {
namespace {

std::string Nuls(std::size_t count) { return std::string(count, '\0'); }

struct PlaceCase {
    const char* name;
    std::string text;
    std::uint64_t line, character;
    NulCause cause;
    std::uint64_t lastLine;
};

void PrintTo(const PlaceCase& c, std::ostream* os) { *os << c.name; }

const PlaceCase kPlaceCases[] = {
    {"First", Nuls(1), 1, 1, NulCause::Unknown, 0},
    {"OnlyNuls", Nuls(kNulSampleBytes * 2), 1, 1, NulCause::Unknown, 0},
    {"AfterCrLf", "A\r\n" + Nuls(1) + "B", 2, 1, NulCause::Unknown, 0},
    {"CrLfIsOneBreak", "A\r\nB\rC\nD\n\rE" + Nuls(1) + "F", 6, 2, NulCause::Unknown, 0},
    {"MarkLittleEndian", std::string("\xFF\xFE:\0", 4), 1, 4, NulCause::Utf16, 0},
    {"MarkBigEndian", std::string("\xFE\xFF\0:", 4), 1, 3, NulCause::Utf16, 0},
    {"EveryOtherByte",
     std::string(":\0"
                 "0\0"
                 "1\0"
                 "2\0"
                 "3\0",
                 10),
     1, 2, NulCause::Utf16, 0},
    {"TooShortForEveryOther",
     std::string(":\0"
                 "0\0"
                 "1\0"
                 "2",
                 7),
     1, 2, NulCause::Unknown, 0},
    {"PaddingToTheEnd", "AB\r\nCD" + Nuls(10), 2, 3, NulCause::Padding, 2},
    {"PaddingAfterABreak", "AB\n" + Nuls(10), 2, 1, NulCause::Padding, 1},
    {"PaddingPastTheSample", "AB\n" + Nuls(kNulSampleBytes) + "C", 2, 1, NulCause::Padding, 1},
    {"TextAfterTheNuls", "AB\n" + Nuls(kNulSampleBytes - 1) + "C", 2, 1, NulCause::Unknown, 1},
};

class PlaceTest : public testing::TestWithParam<PlaceCase> {};

TEST_P(PlaceTest, WholeAndInPieces) {
    const PlaceCase& c = GetParam();
    const std::size_t nul = c.text.find('\0');
    const NulPlace place = PlaceNul(c.text, nul);
    EXPECT_EQ(place.offset, nul);
    EXPECT_EQ(place.line, c.line);
    EXPECT_EQ(place.character, c.character);
    EXPECT_EQ(place.cause, c.cause);
    if (c.cause == NulCause::Padding) {
        EXPECT_EQ(place.lastLine, c.lastLine);
    }
    // Split anywhere, the locator counts the same lines.
    for (std::size_t split = 0; split <= nul; ++split) {
        NulLocator locator;
        locator.Pass(std::string_view(c.text).substr(0, split));
        locator.Pass(std::string_view(c.text).substr(split, nul - split));
        const std::string_view sample = std::string_view(c.text).substr(nul, kNulSampleBytes);
        const NulPlace pieces = locator.Place(std::string_view(c.text).substr(0, 2), sample,
                                              nul + sample.size() == c.text.size());
        EXPECT_EQ(pieces.line, place.line) << "split " << split;
        EXPECT_EQ(pieces.character, place.character) << "split " << split;
    }
}

INSTANTIATE_TEST_SUITE_P(Nul, PlaceTest, testing::ValuesIn(kPlaceCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Random breaks: the line and character agree with counting the lines one byte at a time.
TEST(NulLocator, AgreesWithCountingByteByByte) {
    std::mt19937 random(17);
    const std::string palette = "\r\n\r\nA:0";
    for (int round = 0; round < 500; ++round) {
        std::string text(random() % 200, 'A');
        for (char& c : text) c = palette[random() % palette.size()];
        std::uint64_t line = 1, start = 0;
        for (std::size_t i = 0; i < text.size(); ++i) {
            const bool crlf = text[i] == '\n' && i > 0 && text[i - 1] == '\r';
            if ((text[i] == '\r' || text[i] == '\n') && !crlf) ++line;
            if (text[i] == '\r' || text[i] == '\n') start = i + 1;
        }
        NulLocator locator;
        for (std::size_t at = 0; at < text.size();) {
            const std::size_t size = std::min<std::size_t>(random() % 9, text.size() - at);
            locator.Pass(std::string_view(text).substr(at, size));
            at += size;
        }
        const NulPlace place = locator.Place(text.substr(0, 2), Nuls(1), true);
        ASSERT_EQ(place.line, line) << "round " << round;
        ASSERT_EQ(place.character, text.size() - start + 1) << "round " << round;
    }
}

// Reads text through a pipe in pieces of pieceBytes with lines longer than lineLimit in parts,
// as sarvik-check reads standard input; with counted, the lines come from a checker's count of
// the pieces, as sarvik-check gives them, else the reader counts them itself. Returns the
// refusal and sets *place.
std::string RefusalThroughAPipe(const std::string& text, std::size_t pieceBytes,
                                std::size_t lineLimit, bool counted, NulPlace* place) {
    int ends[2];
    EXPECT_EQ(pipe(ends), 0);
    // The texts are shorter than a pipe holds, so all of it is written before reading.
    EXPECT_EQ(write(ends[1], text.data(), text.size()), ssize_t(text.size()));
    close(ends[1]);
    StreamReader stream(pieceBytes, lineLimit);
    std::string error;
    EXPECT_TRUE(stream.Open("/proc/self/fd/" + std::to_string(ends[0]), &error)) << error;
    close(ends[0]);
    MessageList messages;
    DataRunList runs;
    RecordChecker checker(messages, runs);
    if (counted) stream.CountLinesBy([&checker] { return std::uint64_t(checker.LineCount()); });
    std::string_view piece;
    while (stream.NextBytes(&piece, &error)) {
        if (!stream.PieceIsLinePart())
            checker.CheckLines(piece, Windows1251Table());
        else if (piece.back() == '\r' || piece.back() == '\n')
            checker.StartLine(RecordChecker::LineStart::Other);
        messages.clear();
        runs.clear();
    }
    *place = stream.Nul();
    return error;
}

// The reader placing a NUL by its caller's count of the lines says exactly what counting every
// byte says, and what the text held whole says: random breaks, long lines in parts, CR LF cut
// between pieces, NULs alone, as padding or as UTF-16.
TEST(NulLocator, CallersCountAgreesWithCountingEveryByte) {
    std::mt19937 random(31);
    const std::string palette = "\r\n\r\nA:0";
    for (int round = 0; round < 3000; ++round) {
        std::string text(random() % 400, 'A');
        for (char& c : text) c = palette[random() % palette.size()];
        // Now and then a line longer than the limit.
        if (random() % 3 == 0) text.insert(random() % (text.size() + 1), random() % 300, 'A');
        const std::size_t nul = random() % (text.size() + 1);
        switch (random() % 3) {
            case 0:
                text.insert(nul, 1, '\0');
                break;
            case 1:
                text.insert(nul, random() % 5000, '\0');
                break;
            default:
                for (std::size_t i = 0, n = random() % 40; i < n; ++i)
                    text.insert(std::min(nul + 2 * i, text.size()), 1, '\0');
        }
        const std::size_t first = text.find('\0');
        const std::size_t pieceBytes = 1 + random() % 200;
        const std::size_t lineLimit = 1 + random() % 100;
        NulPlace counted, passed;
        const std::string countedError =
            RefusalThroughAPipe(text, pieceBytes, lineLimit, true, &counted);
        const std::string passedError =
            RefusalThroughAPipe(text, pieceBytes, lineLimit, false, &passed);
        const NulPlace whole = PlaceNul(text, first == std::string::npos ? 0 : first);
        SCOPED_TRACE("round " + std::to_string(round));
        if (first == std::string::npos) {
            EXPECT_EQ(countedError, "");
            continue;
        }
        ASSERT_EQ(counted.line, whole.line);
        ASSERT_EQ(counted.character, whole.character);
        ASSERT_EQ(counted.offset, whole.offset);
        ASSERT_EQ(counted.cause, whole.cause);
        ASSERT_EQ(counted.lastLine, whole.lastLine);
        ASSERT_EQ(countedError, passedError);
        ASSERT_EQ(passed.line, whole.line);
        ASSERT_EQ(passed.character, whole.character);
    }
}

TEST(NulRefusal, RussianWordsForEachCause) {
    const std::string name = "/d/fw.hex";
    NulPlace place;
    place.line = 3;
    place.character = 7;
    EXPECT_EQ(NulRefusal(RussianNulWording(), &name, place),
              "Файл /d/fw.hex содержит нулевой байт в строке 3, символ 7");
    EXPECT_EQ(NulRefusal(RussianNulWording(), nullptr, place),
              "Стандартный ввод содержит нулевой байт в строке 3, символ 7");
    place.cause = NulCause::Utf16;
    EXPECT_EQ(NulRefusal(RussianNulWording(), &name, place),
              "Файл /d/fw.hex содержит нулевой байт в строке 3, символ 7: файл в кодировке "
              "UTF-16; сохраните его как текст ASCII или Windows-1251");
    place.cause = NulCause::Padding;
    place.lastLine = 3;
    EXPECT_EQ(NulRefusal(RussianNulWording(), nullptr, place),
              "Стандартный ввод содержит нулевой байт в строке 3, символ 7: после строки 3 файл "
              "заполнен нулевыми байтами: похоже, передача оборвалась");
}

// The wording is converted, the name and the numbers are not.
TEST(NulRefusal, OnlyTheWordingIsConverted) {
    const std::string name = "f\xE9.hex";
    NulPlace place;
    place.cause = NulCause::Utf16;
    const NulWording wording{"File %s at %s, %s", "", "utf", ""};
    const auto upper = [](std::string_view text) {
        std::string out(text);
        for (char& c : out) c = char(c >= 'a' && c <= 'z' ? c - 32 : c);
        return out;
    };
    EXPECT_EQ(NulRefusal(wording, &name, place, upper), "FILE f\xE9.hex AT 1, 1: UTF");
}

}  // namespace
}  // namespace sarvik
