// The checker on Windows-1251 bytes as sarvik-check feeds it must say exactly what it says on the
// same text decoded to UTF-16, however the stream cuts the bytes into pieces.

#include "message.h"
#include "occupancy_map.h"
#include "record_checker.h"
#include "stream_reader.h"
#include "text_decoder.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

namespace sarvik {
namespace {

// Everything one check run produces.
struct Result {
    MessageList messages;
    DataRunList runs;
    std::vector<std::uint32_t> pixels;
    std::uint32_t lines = 0;
};

Result Finish(const RecordChecker& checker, MessageList messages, DataRunList runs,
              const OccupancyMap& map) {
    const std::size_t size = std::size_t(OccupancyMap::Width) * OccupancyMap::Height;
    return Result{std::move(messages), std::move(runs),
                  std::vector<std::uint32_t>(map.Data(), map.Data() + size),
                  std::uint32_t(checker.LineCount())};
}

// The window's way: decode the bytes whole, then check the UTF-16 text.
Result CheckDecoded(const std::string& bytes) {
    std::u16string text(bytes.size(), u'\0');
    text.resize(TextDecoder().Decode(bytes.data(), bytes.size(), text.data()));
    MessageList messages;
    DataRunList runs;
    OccupancyMap map;
    RecordChecker checker(messages, map, &runs);
    checker.CheckLines(text);
    return Finish(checker, std::move(messages), std::move(runs), map);
}

// sarvik-check's way: the stream's undecoded pieces of pieceBytes, checked as bytes.
Result CheckStreamedBytes(const std::string& path, std::size_t pieceBytes) {
    MessageList messages;
    DataRunList runs;
    OccupancyMap map;
    RecordChecker checker(messages, map, &runs);
    StreamReader stream(pieceBytes);
    std::string error;
    EXPECT_TRUE(stream.Open(path, &error)) << error;
    std::string_view piece;
    while (stream.NextBytes(&piece, &error)) checker.CheckLines(piece, Windows1251Table());
    EXPECT_EQ(error, "");
    return Finish(checker, std::move(messages), std::move(runs), map);
}

void ExpectSame(const Result& got, const Result& want) {
    EXPECT_EQ(got.messages, want.messages);
    EXPECT_EQ(got.runs, want.runs);
    EXPECT_EQ(got.lines, want.lines);
    EXPECT_TRUE(got.pixels == want.pixels);
}

const char* const kData = ":10010000214601360121470136007EFE09D2190140";

struct ByteCase {
    const char* name;
    std::string bytes;
};

void PrintTo(const ByteCase& c, std::ostream* os) { *os << c.name; }

const ByteCase kByteCases[] = {
    {"Empty", ""},
    {"RecordsLf", std::string(kData) + "\n:00000001FF\n"},
    {"RecordsCrLf", std::string(kData) + "\r\n:00000001FF\r\n"},
    {"RecordsLoneCr", std::string(kData) + "\r:00000001FF\r"},
    {"NoFinalBreak", std::string(kData) + "\r\n:00000001FF"},
    {"BreakMixes", std::string(kData) + "\r\r\n\n\r" + kData + "\n\r\n" + kData + "\r\n\r"},
    {"OnlyBreaks", "\r\n\r\n\n\r\r"},
    {"CyrillicZheInRecord",
     ":10010000214601360121470136007E\xC6"
     "E09D2190140\r\n"},
    {"UnassignedByteInRecord",
     ":10010000214601360121\x98"
     "70136007EFE09D2190140\n"},
    {"NbspIsNoBlank", std::string(kData) + "\xA0\r\n"},
    {"TrailingBlanks", std::string(kData) + " \t \x01\r\n:00000001FF  \r"},
    {"BlankLineWithBlanks", " \t\r\n" + std::string(kData)},
    {"NoColon", "\xC6:00000001FF\r\n10010000\n"},
    {"SeveralBadCharacters",
     ":1\xC0\xFF"
     "0g0 00\xB9"
     "01\r\n"},
    {"WrongChecksum", ":10010000214601360121470136007EFE09D2190141\r\n"},
    {"ShortAndLong", ":0\r\n:\r\n:00000001FF00\r\n:10010000\n"},
    {"AfterEndOfFile", ":00000001FF\r\n" + std::string(kData) + "\r\n\r\nx\r\n"},
    {"AddressRecordsAndWrap", ":02000004FFFFFC\r\n:04FFFE00010203040000\r\n:0400000300003800C1\n"},
    {"UnknownType", ":00000006FA\r\n"},
    {"LongLines", ":FF" + std::string(600, 'A') + "\r\n:" + std::string(70, '0') + "\xC6\r\n"},
};

class ByteCheckTest : public testing::TestWithParam<ByteCase> {};

// Every piece size, so that each CR LF, CR and LF falls at a piece's end and start somewhere.
TEST_P(ByteCheckTest, AgreesWithDecodedTextInPiecesOfEverySize) {
    QTemporaryDir dir;
    const std::string path = dir.filePath("t.hex").toStdString();
    QFile f(QString::fromStdString(path));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(GetParam().bytes.data(), qint64(GetParam().bytes.size()));
    f.close();
    const Result want = CheckDecoded(GetParam().bytes);
    for (std::size_t piece = 1; piece <= GetParam().bytes.size() + 1; ++piece) {
        SCOPED_TRACE("piece " + std::to_string(piece));
        ExpectSame(CheckStreamedBytes(path, piece), want);
    }
}

TEST_P(ByteCheckTest, LineByLineAgreesWithDecodedText) {
    const std::string& bytes = GetParam().bytes;
    MessageList messages;
    DataRunList runs;
    OccupancyMap map;
    RecordChecker checker(messages, map, &runs);
    for (std::size_t start = 0; start < bytes.size();) {
        std::size_t end = bytes.find_first_of("\r\n", start);
        if (end == std::string::npos) end = bytes.size();
        checker.CheckLine(std::string_view(bytes).substr(start, end - start), Windows1251Table());
        start = end + (bytes.compare(end, 2, "\r\n") == 0 ? 2 : 1);
    }
    ExpectSame(Finish(checker, std::move(messages), std::move(runs), map), CheckDecoded(bytes));
}

INSTANTIATE_TEST_SUITE_P(Bytes, ByteCheckTest, testing::ValuesIn(kByteCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct QuoteCase {
    unsigned char byte;
    char32_t character;
};

// The offending byte is quoted as the character it decodes to, not as the byte value.
TEST(ByteCheck, QuotesTheDecodedCharacter) {
    const QuoteCase cases[] = {
        {0xC6, U'Ж'}, {0x98, 0x0098}, {0xA0, 0x00A0}, {0xB9, U'№'}, {'g', U'g'}};
    for (const QuoteCase& c : cases) {
        const std::string line = std::string(":00") + char(c.byte) + "00001FF";
        MessageList messages;
        OccupancyMap map;
        RecordChecker(messages, map).CheckLines(line, Windows1251Table());
        ASSERT_EQ(messages.size(), 1u) << int(c.byte);
        EXPECT_EQ(messages[0].kind, MessageKind::NotHexDigit);
        EXPECT_EQ(messages[0].position, 4u);
        EXPECT_EQ(messages[0].character, c.character) << int(c.byte);
    }
}

// A NUL is refused before any piece holding it is handed out, however small the pieces.
TEST(ByteCheck, NulRefusedBeforeItsPiece) {
    QTemporaryDir dir;
    const std::string path = dir.filePath("nul.hex").toStdString();
    std::string bytes = ":00000001FF\r\n";
    bytes.append("AB\0C", 4);
    QFile f(QString::fromStdString(path));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes.data(), qint64(bytes.size()));
    f.close();
    for (std::size_t piece = 1; piece <= bytes.size() + 1; ++piece) {
        StreamReader stream(piece);
        std::string error;
        ASSERT_TRUE(stream.Open(path, &error));
        std::string handedOut;
        std::string_view text;
        while (stream.NextBytes(&text, &error)) handedOut.append(text);
        EXPECT_EQ(error, "Файл " + path + " содержит нулевой байт в строке 2, символ 3")
            << "piece " << piece;
        EXPECT_EQ(handedOut.find('\0'), std::string::npos) << "piece " << piece;
        EXPECT_EQ(handedOut.find("AB"), std::string::npos) << "piece " << piece;
    }
}

}  // namespace
}  // namespace sarvik
