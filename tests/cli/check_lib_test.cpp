// Unit tests of sarvik-check's parts: options, report lines, address ranges with and without
// linear addressing, the long-line check against the plain checker, the stream's long-line
// parts, the held-back buffer and the output character set.

#include "address_ranges.h"
#include "check_options.h"
#include "file_checks.h"
#include "hex_text.h"
#include "input_copy.h"
#include "input_copy_check.h"
#include "long_line_check.h"
#include "message.h"
#include "occupancy_map.h"
#include "output_charset.h"
#include "record_checker.h"
#include "report.h"
#include "spill_buffer.h"
#include "stream_reader.h"
#include "windows1251.h"
#include "written_ranges.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <map>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace sarvik {
namespace {

// ---- Options

struct OptionCase {
    const char* name;
    std::vector<std::string> args;
    std::string error;
    std::vector<std::string> files;
    std::string map;
    std::string encoding;
    bool gnu, ranges, linear, quiet, help, version;
};

void PrintTo(const OptionCase& c, std::ostream* os) { *os << c.name; }

const OptionCase kOptionCases[] = {
    {"FileOnly", {"a.hex"}, "", {"a.hex"}, "", "", false, false, false, false, false, false},
    {"EveryFlag",
     {"--format=gnu", "--ranges", "--linear", "-q", "--encoding", "KOI8-R", "--map=m.png", "a"},
     "",
     {"a"},
     "m.png",
     "KOI8-R",
     true,
     true,
     true,
     true,
     false,
     false},
    {"PlainAfterGnu",
     {"--format=gnu", "--format=plain", "a"},
     "",
     {"a"},
     "",
     "",
     false,
     false,
     false,
     false,
     false,
     false},
    {"LongQuiet",
     {"--quiet", "a", "b"},
     "",
     {"a", "b"},
     "",
     "",
     false,
     false,
     false,
     true,
     false,
     false},
    {"DashIsAFile",
     {"-", "--", "-q", "--help"},
     "",
     {"-", "-q", "--help"},
     "",
     "",
     false,
     false,
     false,
     false,
     false,
     false},
    {"HelpWithoutFiles", {"-h"}, "", {}, "", "", false, false, false, false, true, false},
    {"VersionWinsOverMissingFiles",
     {"--version"},
     "",
     {},
     "",
     "",
     false,
     false,
     false,
     false,
     false,
     true},
    {"Unknown",
     {"--linea", "a"},
     "Unknown option --linea",
     {},
     "",
     "",
     false,
     false,
     false,
     false,
     false,
     false},
    {"ValueMissing",
     {"a", "--encoding"},
     "Option --encoding needs a value",
     {},
     "",
     "",
     false,
     false,
     false,
     false,
     false,
     false},
    {"ValueNotWanted",
     {"--quiet=yes", "a"},
     "Option --quiet takes no value",
     {},
     "",
     "",
     false,
     false,
     false,
     false,
     false,
     false},
    {"BadFormat",
     {"--format=json", "a"},
     "Unknown output format json",
     {},
     "",
     "",
     false,
     false,
     false,
     false,
     false,
     false},
    {"NoFile", {"--ranges"}, "No FILE given", {}, "", "", false, false, false, false, false, false},
    {"MapWithTwo",
     {"--map", "m.png", "a", "b"},
     "Option --map is allowed with one file only",
     {},
     "",
     "",
     false,
     false,
     false,
     false,
     false,
     false},
    {"LinearAlone",
     {"--linear", "a"},
     "Option --linear works only together with --ranges, --map, --strict or --compare",
     {},
     "",
     "",
     false,
     false,
     false,
     false,
     false,
     false},
    {"LinearWithStrict",
     {"--strict", "--linear", "a"},
     "",
     {"a"},
     "",
     "",
     false,
     false,
     true,
     false,
     false,
     false},
    {"LinearWithCompare",
     {"--compare", "--linear", "a", "b"},
     "",
     {"a", "b"},
     "",
     "",
     false,
     false,
     true,
     false,
     false,
     false},
    {"CompareOneFile",
     {"--compare", "a"},
     "Option --compare needs exactly two files",
     {},
     "",
     "",
     false,
     false,
     false,
     false,
     false,
     false},
    {"CompareWithRanges",
     {"--compare", "--ranges", "a", "b"},
     "Option --compare cannot be used with --ranges, --map or --format=sarif",
     {},
     "",
     "",
     false,
     false,
     false,
     false,
     false,
     false},
};

class OptionTest : public testing::TestWithParam<OptionCase> {};

TEST_P(OptionTest, Parsed) {
    const OptionCase& c = GetParam();
    const ParsedArguments parsed = ParseCheckArguments(c.args);
    EXPECT_EQ(parsed.error, c.error);
    if (!c.error.empty()) return;
    const CheckOptions& o = parsed.options;
    EXPECT_EQ(o.files, c.files);
    EXPECT_EQ(o.mapPath, c.map);
    EXPECT_EQ(o.encoding, c.encoding);
    EXPECT_EQ(o.format == ReportFormat::Gnu, c.gnu);
    EXPECT_EQ(o.ranges, c.ranges);
    EXPECT_EQ(o.linear, c.linear);
    EXPECT_EQ(o.quiet, c.quiet);
    EXPECT_EQ(o.help, c.help);
    EXPECT_EQ(o.version, c.version);
}

INSTANTIATE_TEST_SUITE_P(CheckOptions, OptionTest, testing::ValuesIn(kOptionCases),
                         [](const auto& info) { return std::string(info.param.name); });

// What to print and what fails the run; the name of standard input.
struct ReportOptionCase {
    const char* name;
    std::vector<std::string> args;
    std::string error;
    Severity severity;
    bool strict;
    std::string stdinName;
};

void PrintTo(const ReportOptionCase& c, std::ostream* os) { *os << c.name; }

const ReportOptionCase kReportOptionCases[] = {
    {"Defaults", {"a"}, "", Severity::Info, false, ""},
    {"Errors", {"--severity=error", "a"}, "", Severity::Error, false, ""},
    {"Warnings", {"--severity", "warning", "a"}, "", Severity::Warning, false, ""},
    {"NotesAfterErrors",
     {"--severity=error", "--severity=note", "a"},
     "",
     Severity::Info,
     false,
     ""},
    {"UnknownSeverity",
     {"--severity=info", "a"},
     "Unknown severity info",
     Severity::Info,
     false,
     ""},
    {"SeverityNeedsValue",
     {"--severity"},
     "Option --severity needs a value",
     Severity::Info,
     false,
     ""},
    {"Strict", {"--strict", "a"}, "", Severity::Info, true, ""},
    {"StrictTakesNoValue",
     {"--strict=yes", "a"},
     "Option --strict takes no value",
     Severity::Info,
     false,
     ""},
    {"StdinName", {"--stdin-filename=src/fw.hex", "-"}, "", Severity::Info, false, "src/fw.hex"},
    {"StdinNameSeparate",
     {"--stdin-filename", "fw 1:a.hex", "-"},
     "",
     Severity::Info,
     false,
     "fw 1:a.hex"},
};

class ReportOptionTest : public testing::TestWithParam<ReportOptionCase> {};

TEST_P(ReportOptionTest, Parsed) {
    const ReportOptionCase& c = GetParam();
    const ParsedArguments parsed = ParseCheckArguments(c.args);
    EXPECT_EQ(parsed.error, c.error);
    if (!c.error.empty()) return;
    EXPECT_EQ(parsed.options.severity, c.severity);
    EXPECT_EQ(parsed.options.strict, c.strict);
    EXPECT_EQ(parsed.options.stdinName, c.stdinName);
}

INSTANTIATE_TEST_SUITE_P(CheckOptions, ReportOptionTest, testing::ValuesIn(kReportOptionCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Every option the parser's own table knows is named in the help, as a word of its own.
TEST(CheckOptions, HelpNamesEveryOption) {
    const std::string help = CheckHelpText();
    const std::vector<std::string_view> names = CheckOptionNames();
    EXPECT_GE(names.size(), 2u);
    for (const std::string_view name : names) {
        bool found = false;
        for (std::size_t at = help.find(name); at != std::string::npos && !found;
             at = help.find(name, at + 1)) {
            const char after = at + name.size() < help.size() ? help[at + name.size()] : '\n';
            found =
                help[at - 1] == ' ' && std::string_view(" ,=\n").find(after) != std::string::npos;
        }
        EXPECT_TRUE(found) << name;
    }
}

// The window a linear map shows: up to four hexadecimal digits, only with --linear and --map.
struct WindowCase {
    const char* name;
    std::vector<std::string> args;
    std::string error;
    std::optional<std::uint16_t> window;
};

void PrintTo(const WindowCase& c, std::ostream* os) { *os << c.name; }

const WindowCase kWindowCases[] = {
    {"Named", {"--linear", "--map", "m.png", "--window", "0800", "a"}, "", 0x0800},
    {"OneDigit", {"--window=f", "--linear", "--map=m.png", "a"}, "", 0x000F},
    {"FirstDataRecordsWindow", {"--linear", "--map", "m.png", "a"}, "", std::nullopt},
    {"WithoutLinear",
     {"--map", "m.png", "--window", "0800", "a"},
     "Option --window works only together with --linear and --map",
     std::nullopt},
    {"WithoutMap",
     {"--ranges", "--linear", "--window", "0800", "a"},
     "Option --window works only together with --linear and --map",
     std::nullopt},
    {"FiveDigits",
     {"--linear", "--map", "m.png", "--window", "10000", "a"},
     "Invalid address window 10000: up to 4 hex digits needed",
     std::nullopt},
    {"NotHex",
     {"--linear", "--map", "m.png", "--window=08G0", "a"},
     "Invalid address window 08G0: up to 4 hex digits needed",
     std::nullopt},
    {"Signed",
     {"--linear", "--map", "m.png", "--window=-1", "a"},
     "Invalid address window -1: up to 4 hex digits needed",
     std::nullopt},
};

class WindowOptionTest : public testing::TestWithParam<WindowCase> {};

TEST_P(WindowOptionTest, Parsed) {
    const WindowCase& c = GetParam();
    const ParsedArguments parsed = ParseCheckArguments(c.args);
    EXPECT_EQ(parsed.error, c.error);
    if (c.error.empty()) {
        EXPECT_EQ(parsed.options.window, c.window);
    }
}

INSTANTIATE_TEST_SUITE_P(CheckOptions, WindowOptionTest, testing::ValuesIn(kWindowCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Report lines

// Distinct sorted line numbers as runs.
LineRuns RunsOf(const std::vector<std::uint64_t>& lines) {
    LineRuns runs;
    for (const std::uint64_t line : lines) AppendLine(runs, line);
    return runs;
}

struct RunsCase {
    std::vector<std::uint64_t> lines;
    std::string text;
};

void PrintTo(const RunsCase& c, std::ostream* os) { *os << c.text; }

const RunsCase kRunsCases[] = {
    {{}, ""},
    {{7}, "7"},
    {{1, 2}, "1, 2"},
    {{1, 2, 3}, "1-3"},
    {{1, 3, 5}, "1, 3, 5"},
    {{1, 2, 3, 4, 4100}, "1-4, 4100"},
    {{5, 9, 10, 11, 12, 20, 21}, "5, 9-12, 20, 21"},
};

class RunsTest : public testing::TestWithParam<RunsCase> {};

TEST_P(RunsTest, Text) { EXPECT_EQ(LineRunsText(RunsOf(GetParam().lines)), GetParam().text); }

INSTANTIATE_TEST_SUITE_P(LineRuns, RunsTest, testing::ValuesIn(kRunsCases));

TEST(LineRuns, LengthFollowsTheRunsNotTheLines) {
    LineRuns runs;
    for (std::uint64_t i = 1; i <= 100000; ++i) AppendLine(runs, i);
    AppendLine(runs, 100000);
    EXPECT_EQ(runs, (LineRuns{{1, 100000}}));
    AppendLine(runs, std::uint64_t(1) << 33);
    EXPECT_EQ(LineRunsText(runs), "1-100000, 8589934592");
}

// The union of two lists against the union of their lines.
TEST(LineRuns, MergeIsTheUnionOfTheLines) {
    std::mt19937 random(3);
    for (int round = 0; round < 500; ++round) {
        std::vector<std::uint64_t> a, b, both;
        for (std::uint64_t line = 1; line < 40; ++line) {
            const unsigned pick = random() % 4;
            if (pick & 1) a.push_back(line);
            if (pick & 2) b.push_back(line);
            if (pick) both.push_back(line);
        }
        ASSERT_EQ(MergeLines(RunsOf(a), RunsOf(b)), RunsOf(both)) << round;
    }
}

struct LineCase {
    const char* name;
    Message message;
    record::Span place;  // of the message in its line
    bool gnu;
    const char* prefix;
    std::string line;
};

void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }

const LineCase kLineCases[] = {
    {"Plain",
     {2, MessageKind::EndOfFile, 0, 0, 0, 0},
     {7, 9},
     false,
     "",
     "Информация. Строка 2 - признак конца файла.\n"},
    {"PlainPrefixed",
     {9, MessageKind::NoColon, 0, 0, 0, 0},
     {0, 1},
     false,
     "f.hex: ",
     "f.hex: ОШИБКА! Строка 9: без начального двоеточия.\n"},
    {"GnuColumnOfTheCharacter",
     {3, MessageKind::NotHexDigit, u'Ж', 17, 0, 0},
     {16, 17},
     true,
     "",
     "f.hex:3:17: error: ОШИБКА! Строка 3, символ 17: \"Ж\" - не шестнадцатиричная цифра.\n"},
    {"GnuWarning",
     {4, MessageKind::EmptyLine, 0, 0, 0, 0},
     {0, 0},
     true,
     "f.hex: ",
     "f.hex:4:1: warning: Внимание! Строка 4 ПУСТАЯ.\n"},
    // A record's notice points at its type field, a checksum message at the checksum field.
    {"GnuNoteAtTheType",
     {1, MessageKind::LinearAddress, 0, 0, 0x0800, 0},
     {7, 9},
     true,
     "",
     "f.hex:1:8: note: Информация. Строка 1 задает смещение адреса 0800.\n"},
    {"GnuChecksumAtItsField",
     {5, MessageKind::ChecksumMismatch, 0, 0, 0x40, 0},
     {41, 43},
     true,
     "",
     "f.hex:5:42: error: ОШИБКА! Cтрока 5: не совпадает контрольная сумма (40).\n"},
};

class LineTest : public testing::TestWithParam<LineCase> {};

TEST_P(LineTest, Utf8) {
    const LineCase& c = GetParam();
    const ReportStyle style{"f.hex", c.prefix, c.gnu, false};
    const OutputCharset utf8;
    MessageWriter writer(style, utf8);
    std::string out;
    writer.Append(c.message, c.place, out);
    EXPECT_EQ(out, c.line);
}

// In another character set the program's text is converted and the file's name is not.
TEST_P(LineTest, Koi8r) {
    const LineCase& c = GetParam();
    const ReportStyle style{"f.hex", c.prefix, c.gnu, false};
    std::string error;
    const auto koi8 = OutputCharset::Choose("KOI8-R", &error);
    ASSERT_TRUE(koi8) << error;
    MessageWriter writer(style, *koi8);
    std::string out;
    writer.Append(c.message, c.place, out);
    QStringEncoder encoder("KOI8-R");
    const QByteArray want = encoder.encode(QString::fromStdString(c.line));
    EXPECT_EQ(out, want.toStdString());
}

INSTANTIATE_TEST_SUITE_P(ReportLines, LineTest, testing::ValuesIn(kLineCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(OutputCharset, MissingCharacterBecomesQuestionMark) {
    const auto koi8 = OutputCharset::Choose("KOI8-R", nullptr);
    ASSERT_TRUE(koi8);
    EXPECT_EQ(koi8->Convert("a€ЖЉb"), "a?\xF6?b");
}

TEST(OutputCharset, SetsWithoutCyrillicAreRefusedByName) {
    std::string error;
    EXPECT_FALSE(OutputCharset::Choose("ISO-8859-1", &error));
    EXPECT_EQ(error, "Character set ISO-8859-1 cannot carry the messages");
    EXPECT_FALSE(OutputCharset::Choose("NO-SUCH-SET", &error));
    EXPECT_EQ(error, "Unknown character set NO-SUCH-SET");
}

TEST(OutputCharset, EveryCyrillicSetHoldsTheTexts) {
    for (const char* name : {"CP1251", "KOI8-R", "CP866", "ISO-8859-5", "utf-8"}) {
        std::string error;
        EXPECT_TRUE(OutputCharset::Choose(name, &error)) << name << ": " << error;
    }
}

// Only sets in which ASCII stays ASCII: the names, digits and line breaks are written as they are.
// iconv's suffixes change nothing, as a character a set lacks is always "?" here.
struct CharsetCase {
    const char* name;
    std::string error;  // empty when the set is taken
};

void PrintTo(const CharsetCase& c, std::ostream* os) { *os << c.name; }

const CharsetCase kCharsetCases[] = {
    {"UTF-16", "Character set UTF-16 does not keep ASCII as it is"},
    {"UTF-16LE", "Character set UTF-16LE does not keep ASCII as it is"},
    {"UTF-32", "Character set UTF-32 does not keep ASCII as it is"},
    {"UCS-2", "Character set UCS-2 does not keep ASCII as it is"},
    {"UTF-7", "Character set UTF-7 does not keep ASCII as it is"},
    {"ASCII", "Character set ASCII cannot carry the messages"},
    {"ASCII//TRANSLIT", "Character set ASCII//TRANSLIT cannot carry the messages"},
    {"UTF-16//IGNORE", "Character set UTF-16//IGNORE does not keep ASCII as it is"},
    {"//TRANSLIT", "Unknown character set //TRANSLIT"},
    {"KOI8-R", ""},
    {"KOI8-R//TRANSLIT", ""},
    {"koi8-r//IGNORE", ""},
    {"UTF-8//TRANSLIT", ""},
};

class CharsetTest : public testing::TestWithParam<CharsetCase> {};

TEST_P(CharsetTest, TakenOrRefused) {
    const CharsetCase& c = GetParam();
    std::string error;
    const auto charset = OutputCharset::Choose(c.name, &error);
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(charset != nullptr, c.error.empty());
    // A suffix gives exactly what the plain name gives.
    if (charset) {
        EXPECT_EQ(charset->Convert("a:1\n€Жb"), charset->IsUtf8() ? "a:1\n€Жb"
                                                                  : "a:1\n?\xF6"
                                                                    "b");
    }
}

INSTANTIATE_TEST_SUITE_P(OutputCharset, CharsetTest, testing::ValuesIn(kCharsetCases),
                         [](const auto& info) {
                             std::string name = info.param.name;
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             return "Set_" + name;
                         });

// ---- The checks of the whole file

struct WholeFileCase {
    const char* name;
    FileFacts facts;
    bool strict;
    bool wide;
    WrittenRanges32 ranges;
    std::vector<FileFinding> findings;
};

void PrintTo(const WholeFileCase& c, std::ostream* os) { *os << c.name; }

const std::string kCut = "В файле нет признака конца файла: файл, возможно, обрезан.";
const FileFacts kEnded{true, {}, {}};
// 0001 written again with other bytes, 0100-0102 with the same ones.
const WrittenRanges32 kOverlaps{{{0x0000, 0x0003}, {0x0100, 0x01FF}},
                                {{0x0001, 0x0001}, {0x0100, 0x0102}},
                                {{{1, 2}}, {{3, 5}, {9, 9}}},
                                {false, true}};
// A range past FFFF: every address has 8 digits.
const WrittenRanges32 kPastFFFF{{{0x0000, 0x0003}, {0x0001FFFE, 0x00020001}},
                                {{0x0001, 0x0001}},
                                {{{4, 4}, {6, 6}}},
                                {false}};

const WholeFileCase kWholeFileCases[] = {
    {"Clean", kEnded, false, false, {}, {}},
    {"NoEndOfFile", {}, false, false, {}, {{FileCheck::MissingEndRecord, Severity::Warning, "Внимание! " + kCut}}},
    {"NoEndOfFileStrict", {}, true, false, {}, {{FileCheck::MissingEndRecord, Severity::Error, "ОШИБКА! " + kCut}}},
    {"OtherBytesAWarning",
     kEnded,
     false,
     false,
     kOverlaps,
     {{FileCheck::OverlapOtherBytes, Severity::Warning,
       "Внимание! Адреса 0001-0001 записаны повторно другими байтами: строки 1, 2."}}},
    {"OverlapsStrict",
     kEnded,
     true,
     false,
     kOverlaps,
     {{FileCheck::OverlapOtherBytes, Severity::Error, "ОШИБКА! Адреса 0001-0001 записаны повторно другими байтами: строки 1, 2."},
      {FileCheck::OverlapSameBytes, Severity::Warning,
       "Внимание! Адреса 0100-0102 записаны повторно теми же байтами: строки 3-5, 9."}}},
    {"OverlapsStrictWide",
     {},
     true,
     true,
     kOverlaps,
     {{FileCheck::MissingEndRecord, Severity::Error, "ОШИБКА! " + kCut},
      {FileCheck::OverlapOtherBytes, Severity::Error,
       "ОШИБКА! Адреса 00000001-00000001 записаны повторно другими байтами: строки 1, 2."},
      {FileCheck::OverlapSameBytes, Severity::Warning, "Внимание! Адреса 00000100-00000102 записаны повторно теми же байтами: "
                          "строки 3-5, 9."}}},
    {"EightDigitsPastFFFF",
     kEnded,
     false,
     false,
     kPastFFFF,
     {{FileCheck::OverlapOtherBytes, Severity::Warning,
       "Внимание! Адреса 00000001-00000001 записаны повторно другими байтами: строки 4, 6."}}},
    {"WrongByteCounts",
     {true, {{3, 3}, {7, 9}}, {{5, 5}}},
     false,
     false,
     {},
     {{FileCheck::AddressRecordBytes, Severity::Warning, "Внимание! Записи адреса сегмента или смещения не из 2 байтов, адрес не "
                          "применен: строки 3, 7-9."},
      {FileCheck::StartRecordBytes, Severity::Warning, "Внимание! Записи адреса старта не из 4 байтов: строки 5."}}},
    {"WrongByteCountsStrict",
     {true, {{3, 3}}, {}},
     true,
     false,
     {},
     {{FileCheck::AddressRecordBytes, Severity::Error, "ОШИБКА! Записи адреса сегмента или смещения не из 2 байтов, адрес не "
                        "применен: строки 3."}}},
};

class WholeFileTest : public testing::TestWithParam<WholeFileCase> {};

TEST_P(WholeFileTest, Findings) {
    const WholeFileCase& c = GetParam();
    EXPECT_EQ(CheckWholeFile(c.facts, c.strict, c.ranges, c.wide), c.findings);
}

INSTANTIATE_TEST_SUITE_P(FileChecks, WholeFileTest, testing::ValuesIn(kWholeFileCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Address ranges

// Random data records, some running past FFFF, checked by the real checker; with
// addressRecords also extended segment and linear address records and end-of-file records. With
// sameBytes most records write the bytes their 16-bit addresses give, so that records written
// again often agree.
std::string RandomRecords(std::mt19937& random, int count, bool addressRecords,
                          bool sameBytes = false) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        if (addressRecords && random() % 4 == 0) {
            const unsigned value = random() % 3 == 0 ? 0xFFFF : random() % 8;
            const std::uint8_t base[2] = {std::uint8_t(value >> 8), std::uint8_t(value)};
            const std::uint8_t type = random() % 2 ? 2 : 4;
            text +=
                random() % 5 == 0 ? std::string(":00000001FF") : fixtures::HexRecord(type, 0, base);
        } else {
            const unsigned n = 1 + random() % 40;
            const unsigned address = random() % 6 == 0 ? 0xFFF0 + random() % 16 : random() % 0x300;
            std::vector<std::uint8_t> data;
            for (unsigned k = 0; k < n; ++k)
                data.push_back(sameBytes && random() % 50 != 0 ? std::uint8_t((address + k) * 7)
                                                               : std::uint8_t(random()));
            text += fixtures::HexRecord(0, std::uint16_t(address), data);
        }
        text += "\r\n";
    }
    return text;
}

// A fresh check's messages, data runs and their bytes.
struct Checked {
    MessageList messages;
    DataRunList runs;
    std::vector<std::uint8_t> bytes;
};

Checked CheckWhole(const std::string& text, OccupancyMap& map) {
    Checked c;
    RecordChecker checker(c.messages, map, &c.runs);
    checker.KeepBytes(&c.bytes);
    checker.CheckLines(text, Windows1251Table());
    return c;
}

// Collects text's ranges fed in pieces of pieceLines lines, as sarvik-check feeds it; keeps the
// collector in *kept when given.
WrittenRanges32 Collected(const std::string& text, bool linear, std::size_t pieceLines,
                          RangeCollector* kept = nullptr) {
    OccupancyMap map;
    MessageList messages;
    DataRunList runs;
    std::vector<std::uint8_t> bytes;
    RecordChecker checker(messages, map, &runs);
    checker.KeepBytes(&bytes);
    RangeCollector own(linear);
    RangeCollector& collector = kept ? *kept : own;
    std::size_t start = 0, lines = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\n' || ++lines % pieceLines != 0) continue;
        checker.CheckLines(std::string_view(text).substr(start, i + 1 - start), Windows1251Table());
        collector.Take(messages, runs, bytes);
        messages.clear();
        runs.clear();
        bytes.clear();
        start = i + 1;
    }
    checker.CheckLines(std::string_view(text).substr(start), Windows1251Table());
    collector.Take(messages, runs, bytes);
    return collector.Ranges();
}

// The plain model: every write of every address, in order, with its line and byte.
struct Write {
    std::uint64_t line;
    std::uint8_t byte;
};
using Writes = std::map<std::uint32_t, std::vector<Write>>;

// What the collector must give for the writes: maximal runs of written addresses, maximal runs
// of addresses written more than once with the lines writing any of them, and whether every
// write of each such run's addresses put the same byte there.
WrittenRanges32 Expected(const Writes& writes) {
    WrittenRanges32 want;
    std::vector<std::uint64_t> lines;
    const auto close = [&] {
        if (want.lines.size() == want.overwritten.size()) return;
        std::sort(lines.begin(), lines.end());
        lines.erase(std::unique(lines.begin(), lines.end()), lines.end());
        want.lines.push_back(RunsOf(lines));
        lines.clear();
    };
    for (const auto& [address, by] : writes) {
        if (want.written.empty() || want.written.back().last + 1 != address)
            want.written.push_back({address, address});
        want.written.back().last = address;
        if (by.size() < 2) continue;
        const bool same = std::all_of(by.begin(), by.end(),
                                      [&](const Write& w) { return w.byte == by.front().byte; });
        if (want.overwritten.empty() || want.overwritten.back().last + 1 != address) {
            close();
            want.overwritten.push_back({address, address});
            want.sameBytes.push_back(true);
        }
        want.overwritten.back().last = address;
        want.sameBytes.back() = want.sameBytes.back() && same;
        for (const Write& w : by) lines.push_back(w.line);
    }
    close();
    return want;
}

void ExpectRanges(const WrittenRanges32& got, const WrittenRanges32& want, const std::string& text) {
    ASSERT_EQ(got.written, want.written) << text;
    ASSERT_EQ(got.overwritten, want.overwritten) << text;
    ASSERT_EQ(got.lines, want.lines) << text;
    ASSERT_EQ(got.sameBytes, want.sameBytes) << text;
}

// The plain model's writes of a checked text: each byte's address worked out on its own. Without
// linear addressing the record's 16-bit offset; with it, a segment's offsets wrap within its 64
// KiB, an upper address's carry, an end-of-file record starts afresh, and an address record of a
// wrong byte count changes nothing.
Writes PlainWrites(const Checked& c, bool linear) {
    Writes writes;
    std::uint32_t base = 0;
    bool segment = false;
    std::size_t next = 0, at = 0;
    for (const DataRun& run : c.runs) {
        for (; linear && next < c.messages.size() && c.messages[next].line < run.line; ++next) {
            const Message& m = c.messages[next];
            const bool counted = m.recordBytes == 2;
            if (m.kind == MessageKind::SegmentAddress && counted)
                base = std::uint32_t(m.value) * 16, segment = true;
            if (m.kind == MessageKind::LinearAddress && counted)
                base = std::uint32_t(m.value) * 65536, segment = false;
            if (m.kind == MessageKind::EndOfFile) base = 0, segment = false;
        }
        for (std::uint32_t k = 0; k < run.count; ++k) {
            const std::uint32_t address = !linear   ? std::uint16_t(run.start + k)
                                          : segment ? base + std::uint16_t(run.start + k)
                                                    : base + run.start + k;
            writes[address].push_back({run.line, c.bytes[at++]});
        }
    }
    return writes;
}

struct RandomRangesCase {
    const char* name;
    bool linear;
    unsigned seed;
    int rounds;
    std::size_t pieceSizes;  // the texts are fed in pieces of 1 to pieceSizes lines, in turn
};

void PrintTo(const RandomRangesCase& c, std::ostream* os) { *os << c.name; }

const RandomRangesCase kRandomRanges[] = {
    {"SixteenBit", false, 7, 300, 4},
    {"Linear", true, 11, 200, 3},
};

class RandomRangesTest : public testing::TestWithParam<RandomRangesCase> {};

// Random records fed in pieces give the plain model's ranges, lines and byte agreement; without
// linear addressing also exactly what the occupancy map shows. Every fifth linear text starts
// with an address record of a wrong byte count.
TEST_P(RandomRangesTest, CollectorAgreesWithThePlainModel) {
    const RandomRangesCase& p = GetParam();
    std::mt19937 random(p.seed);
    for (int round = 0; round < p.rounds; ++round) {
        std::string text = RandomRecords(random, 1 + int(random() % 30), true, round % 2 == 0);
        if (p.linear && round % 5 == 0) text.insert(0, ":0100000201FC\r\n");
        OccupancyMap map;
        const Checked c = CheckWhole(text, map);
        const WrittenRanges32 want = Expected(PlainWrites(c, p.linear));
        if (!p.linear) {
            std::vector<WideRange> mapWritten, mapOverwritten;
            for (fixtures::AddressRange r : fixtures::WrittenRanges(map))
                mapWritten.push_back({r.first, r.last});
            for (fixtures::AddressRange r : fixtures::OverwrittenRanges(map))
                mapOverwritten.push_back({r.first, r.last});
            ASSERT_EQ(want.written, mapWritten);
            ASSERT_EQ(want.overwritten, mapOverwritten);
        }
        ExpectRanges(Collected(text, p.linear, 1 + std::size_t(round) % p.pieceSizes), want, text);
    }
}

INSTANTIATE_TEST_SUITE_P(RangeCollector, RandomRangesTest, testing::ValuesIn(kRandomRanges),
                         [](const auto& info) { return std::string(info.param.name); });

// Records that follow one another in address order are held together; the lines of the records
// overwritten later are still found among them, far apart or not.
TEST(RangeCollector, FindsTheLinesInsideRecordsHeldTogether) {
    std::string text;
    for (unsigned a = 0; a < 0x40; a += 2) {
        const std::uint8_t data[2] = {1, 2};
        text += fixtures::HexRecord(0, std::uint16_t(a), data) + "\r\n";
        if (a == 0x10) text += std::string(300, '\n');  // 300 empty lines: a line step of 301
    }
    const std::uint8_t again[3] = {2, 1, 2};
    text += fixtures::HexRecord(0, 0x11, again) + "\r\n";
    const WrittenRanges32 got = Collected(text, false, 5);
    EXPECT_EQ(got.written, (std::vector<WideRange>{{0x00, 0x3F}}));
    EXPECT_EQ(got.overwritten, (std::vector<WideRange>{{0x11, 0x13}}));
    EXPECT_EQ(got.lines, (std::vector<LineRuns>{{{9, 9}, {310, 310}, {333, 333}}}));
    EXPECT_EQ(got.sameBytes, std::vector<bool>{true});
}

// Any number of records writing the same addresses again are one range with one run of lines.
TEST(RangeCollector, RewritesOfTheSameAddressesAreOneRange) {
    std::string text;
    const std::uint8_t data[4] = {1, 2, 3, 4};
    for (int i = 0; i < 20000; ++i) text += fixtures::HexRecord(0, 0x0100, data) + "\n";
    const std::uint8_t other[2] = {9, 3};
    text += fixtures::HexRecord(0, 0x0101, other) + "\n";
    const WrittenRanges32 got = Collected(text, true, 64);
    EXPECT_EQ(got.written, (std::vector<WideRange>{{0x100, 0x103}}));
    EXPECT_EQ(got.overwritten, (std::vector<WideRange>{{0x100, 0x103}}));
    EXPECT_EQ(got.lines, (std::vector<LineRuns>{{{1, 20001}}}));
    EXPECT_EQ(got.sameBytes, std::vector<bool>{false});
}

TEST(RangeCollector, RangeTextsHaveEightDigitsWhenLinear) {
    WrittenRanges32 ranges;
    ranges.written = {{0x0001FFF0, 0x0002000F}};
    ranges.overwritten = {{0x0001FFF0, 0x0001FFF1}, {0x0001FFF8, 0x00020007}};
    ranges.lines = {{{1, 1}, {5, 5}}, {{2, 4}, {9, 9}}};
    ranges.sameBytes = {true, false};
    const OutputCharset utf8;
    std::string out;
    AppendRanges(ranges, ReportStyle{"f", "f: ", false, true}, utf8, out);
    EXPECT_EQ(out,
              "f: Занятые адреса:\nf:   0001FFF0-0002000F\nf: Записаны повторно:\n"
              "f:   0001FFF0-0001FFF1 (те же байты): строки 1, 5\n"
              "f:   0001FFF8-00020007 (другие байты): строки 2-4, 9\n");
}

// The facts of a whole file, from the real checker's messages.
TEST(FileFacts, NamesTheAddressRecordsOfAWrongByteCount) {
    OccupancyMap map;
    const Checked c = CheckWhole(
        ":020000021200EA\n:01000002F00D\n:0400000312345678E5\n:03000005000001F7\n"
        ":00000004FC\n:00000001FF\n",
        map);
    FileFacts facts;
    for (const Message& m : c.messages) facts.Take(m);
    EXPECT_TRUE(facts.endOfFileSeen);
    EXPECT_EQ(facts.wrongAddressRecords, (LineRuns{{2, 2}, {5, 5}}));
    EXPECT_EQ(facts.wrongStartRecords, (LineRuns{{4, 4}}));
}

// ---- The long-line check

// Lines of every shape that matters: the colon or another first character, hex digits, other
// characters, blanks inside and at the end, any length from empty to far past a record's.
std::string RandomLine(std::mt19937& random) {
    static const char kPool[] = "0123456789ABCDEFabcdef:G \t\x01\xC6\x98zZ";
    const std::size_t length = random() % 3 == 0 ? random() % 12 : random() % 3000;
    std::string line;
    const int shape = int(random() % 4);
    if (length > 0) line.push_back(shape == 0 ? char(kPool[random() % (sizeof kPool - 1)]) : ':');
    const bool allHex = shape == 2;
    while (line.size() < length) {
        const char c =
            allHex ? "0123456789ABCDEF"[random() % 16] : kPool[random() % (sizeof kPool - 1)];
        line.push_back(c);
    }
    if (random() % 3 == 0) line.append(random() % 1200, random() % 2 ? ' ' : '\t');
    if (shape == 3 && line.size() > 2 && random() % 2) {
        // A well-formed record followed by blanks: the long line is a record after all.
        line = ":10010000214601360121470136007EFE09D2190140" + std::string(random() % 2000, ' ');
    }
    return line;
}

struct CheckedLine {
    MessageList messages;
    std::uint32_t lines;
    DataRunList runs;  // what the map would paint, without a 64 KiB map per run

    bool operator==(const CheckedLine&) const = default;
};

TEST(LongLineCheck, AgreesWithThePlainCheckerInPartsOfAnySize) {
    std::mt19937 random(3);
    for (int round = 0; round < 1500; ++round) {
        const std::string line = RandomLine(random);
        const bool afterEof = random() % 3 == 0;
        auto run = [&](bool parts) {
            DataRunList runs;
            MessageList messages;
            MessageList taken;
            RecordChecker checker(messages, runs);
            if (afterEof) checker.CheckLine(std::string_view(":00000001FF"), Windows1251Table());
            if (!parts) {
                checker.CheckLine(line, Windows1251Table());
            } else {
                // Messages taken away in small batches, as sarvik-check takes them.
                const auto take = [&] {
                    taken.insert(taken.end(), messages.begin(), messages.end());
                    messages.clear();
                };
                // Pending blanks held in memory, or past a few bytes of them in a file.
                const std::size_t blankMemory =
                    random() % 2 ? 1 + random() % 16 : std::size_t(1) << 16;
                LongLineCheck check(checker, messages, Windows1251Table(), take, 1 + random() % 5,
                                    blankMemory);
                for (std::size_t at = 0; at < line.size();) {
                    const std::size_t n =
                        std::min<std::size_t>(1 + random() % 700, line.size() - at);
                    EXPECT_TRUE(check.Feed(std::string_view(line).substr(at, n))) << check.Error();
                    at += n;
                }
                check.Finish();
                messages.insert(messages.begin(), taken.begin(), taken.end());
            }
            // The next line sees the same state either way.
            checker.CheckLine(std::string_view(":00000001FF"), Windows1251Table());
            return CheckedLine{messages, std::uint32_t(checker.LineCount()), runs};
        };
        const CheckedLine plain = run(false);
        ASSERT_EQ(run(true), plain) << "round " << round << " line of " << line.size();
    }
}

// Far more pending blanks than memory holds, in runs of one to three of a byte, so that their
// file is read back in several pieces with runs cut between pieces: the messages are the plain
// checker's, with or without a character after them.
TEST(LongLineCheck, BlanksPastTheMemoryLimitAreReplayedInOrder) {
    std::mt19937 random(11);
    for (int round = 0; round < 4; ++round) {
        std::string line = ":0";
        for (int run = 0; run < 80000 + round * 7; ++run)
            line.append(1 + random() % 3, "\t \x01"[run % 3]);
        if (round % 2 == 0) line += 'X';
        MessageList plain;
        DataRunList plainRuns;
        RecordChecker plainChecker(plain, plainRuns);
        plainChecker.CheckLine(line, Windows1251Table());
        MessageList messages;
        DataRunList runs;
        RecordChecker checker(messages, runs);
        LongLineCheck check(checker, messages, Windows1251Table(), nullptr, 4096, 1000);
        for (std::size_t at = 0; at < line.size(); at += 4093)
            ASSERT_TRUE(check.Feed(std::string_view(line).substr(at, 4093))) << check.Error();
        check.Finish();
        ASSERT_EQ(messages.size(), plain.size()) << "round " << round;
        EXPECT_TRUE(messages == plain) << "round " << round;
        EXPECT_EQ(checker.LineCount(), plainChecker.LineCount());
    }
}

// ---- The stream's long-line parts

TEST(StreamReader, LongLinesComeInPartsAndJoinToTheText) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    std::mt19937 random(5);
    for (int round = 0; round < 40; ++round) {
        std::string bytes;
        const char* const breaks[] = {"\r\n", "\n", "\r"};
        for (int i = 0; i < 30; ++i) {
            bytes.append(random() % 4 == 0 ? 5000 + random() % 5000 : random() % 300, 'G');
            bytes += breaks[random() % 3];
        }
        if (random() % 2) bytes.append(random() % 9000, 'H');
        const QString path = dir.filePath(QString::number(round));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes.data(), qint64(bytes.size()));
        f.close();
        const std::size_t limit = 1000 + random() % 3000;
        StreamReader stream(1 + random() % 2000, limit);
        std::string error;
        ASSERT_TRUE(stream.Open(path.toStdString(), &error)) << error;
        std::string joined;
        std::string_view piece;
        bool previousWasOpenPart = false;
        while (stream.NextBytes(&piece, &error)) {
            const bool ends = piece.back() == '\n' || piece.back() == '\r';
            if (stream.PieceIsLinePart()) {
                // A part holds one line's bytes: a break can only end it.
                EXPECT_EQ(piece.find_first_of("\r\n"), ends ? piece.size() - 1 : std::string::npos);
                previousWasOpenPart = !ends;
            } else {
                EXPECT_FALSE(previousWasOpenPart) << "a long line's end was not a part";
            }
            joined.append(piece);
        }
        EXPECT_EQ(error, "");
        // The stream leaves out the LF of a CR LF split between pieces, so both sides are
        // compared with every line break made one LF.
        const auto breaksAsLf = [](const std::string& text) {
            std::string out;
            for (std::size_t i = 0; i < text.size(); ++i) {
                if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
                out.push_back(text[i] == '\r' ? '\n' : text[i]);
            }
            return out;
        };
        ASSERT_EQ(breaksAsLf(joined), breaksAsLf(bytes)) << "round " << round;
    }
}

struct StreamOpenCase {
    const char* name;
    std::string path;
    std::string error;  // in the C locale the tests run in
};

void PrintTo(const StreamOpenCase& c, std::ostream* os) { *os << c.name; }

const StreamOpenCase kStreamOpenCases[] = {
    {"Missing", "no-such-folder/missing.hex",
     "no-such-folder/missing.hex: No such file or directory"},
    {"Folder", ".", ".: Is a directory"},
    {"NotAFolder", "/dev/null/x.hex", "/dev/null/x.hex: Not a directory"},
};

class StreamOpenTest : public testing::TestWithParam<StreamOpenCase> {};

TEST_P(StreamOpenTest, NamesThePathAndTheReason) {
    StreamReader stream;
    std::string error;
    EXPECT_FALSE(stream.Open(GetParam().path, &error));
    EXPECT_EQ(error, GetParam().error);
    EXPECT_NE(stream.ErrorNumber(), 0);
}

INSTANTIATE_TEST_SUITE_P(StreamReader, StreamOpenTest, testing::ValuesIn(kStreamOpenCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- The held-back buffer

// Drains every byte buffer holds into *got; fails with the reason when reading back fails.
testing::AssertionResult DrainAll(SpillBuffer& buffer, std::string* got) {
    std::string error;
    const bool drained = buffer.Drain(
        [got](std::string_view b) {
            got->append(b);
            return true;
        },
        &error);
    return drained ? testing::AssertionSuccess() : testing::AssertionFailure() << error;
}

TEST(SpillBuffer, HandsBackEveryByteInOrderPastTheMemoryLimit) {
    for (std::size_t limit : {std::size_t(1), std::size_t(100), std::size_t(1) << 20}) {
        SpillBuffer buffer(limit);
        std::string want;
        for (int round = 0; round < 2; ++round) {
            want.clear();
            for (int i = 0; i < 5000; ++i) {
                const std::string piece = std::to_string(i * round) + "\n";
                buffer.Memory() += piece;
                want += piece;
                std::string error;
                ASSERT_TRUE(buffer.Settle(&error)) << error;
                if (limit == 1) {
                    ASSERT_TRUE(buffer.Memory().empty());
                }
            }
            std::string got;
            ASSERT_TRUE(DrainAll(buffer, &got));
            EXPECT_EQ(got, want) << "limit " << limit;
            EXPECT_TRUE(buffer.Empty());
        }
    }
}

TEST(SpillBuffer, DrainStopsWhereTheWriterRefuses) {
    SpillBuffer buffer(10);
    buffer.Memory() = std::string(100, 'a');
    ASSERT_TRUE(buffer.Settle(nullptr));
    buffer.Memory() = "tail";
    int calls = 0;
    std::string error = "x";
    EXPECT_FALSE(buffer.Drain(
        [&calls](std::string_view) {
            ++calls;
            return false;
        },
        &error));
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(error, "");
    EXPECT_TRUE(buffer.Empty());
}

// Appended pieces of every size, below and past the memory limit, come back in order; past the
// limit a piece of a page or more goes to the file without passing through memory.
TEST(SpillBuffer, AppendHandsBackEveryPieceInOrder) {
    constexpr std::size_t kLimit = 10000;
    const std::size_t sizes[] = {1, 16, 4095, 4096, 9000, 70000, 3, 0, 5000, 16, 123456, 2};
    SpillBuffer buffer(kLimit);
    std::string want;
    char next = 'a';
    for (const std::size_t size : sizes) {
        const std::string piece(size, next);
        next = next == 'z' ? 'a' : char(next + 1);
        std::string error;
        ASSERT_TRUE(buffer.Append(piece, &error)) << error;
        want += piece;
        EXPECT_LT(buffer.Memory().size(), kLimit) << "after a piece of " << size;
        EXPECT_LE(buffer.Memory().capacity(), 2 * kLimit) << "after a piece of " << size;
    }
    std::string got;
    ASSERT_TRUE(DrainAll(buffer, &got));
    EXPECT_EQ(got, want);
}

// ---- The copy of an input read once

// A record line of type at address with count bytes from seed on, in lower case when lower.
std::string Record(std::uint8_t type, std::uint16_t address, std::size_t count,
                   std::uint8_t seed = 0, bool lower = false) {
    std::vector<std::uint8_t> data(count);
    for (std::size_t i = 0; i < count; ++i) data[i] = std::uint8_t(seed + 37 * i);
    std::string line = fixtures::HexRecord(type, address, data);
    if (lower)
        for (char& c : line) c = char(std::tolower(static_cast<unsigned char>(c)));
    return line;
}

// Joins lines, each ended by brk.
std::string Lines(std::initializer_list<std::string> lines, const char* brk = "\r\n") {
    std::string text;
    for (const std::string& line : lines) text += line + brk;
    return text;
}

struct CopyCase {
    const char* name;
    std::string text;
};

void PrintTo(const CopyCase& c, std::ostream* os) { *os << c.name; }

const CopyCase kCopyCases[] = {
    {"ImageCrLf", fixtures::MakeHexImage(4096, "\r\n")},
    // Far past the copy's memory, so that it is read back from its temporary file.
    {"ImagePastTheMemoryLimit", fixtures::MakeHexImage(std::size_t(256) << 10, "\n", 0x0800)},
    {"LoneCrAndMixedBreaks", Record(0, 0, 16) + "\r" + Record(0, 16, 16) + "\n" +
                                 Record(0, 32, 16) + "\r\n\r" + Record(0, 48, 16) + "\n\r\n"},
    {"RecordSizes",
     Lines({Record(0, 0, 1), Record(0, 1, 15), Record(0, 16, 16), Record(0, 32, 17),
            Record(0, 49, 32), Record(0, 81, 255), Record(0, 336, 255), Record(0, 591, 3)})},
    // Runs that do not follow one another: a gap, the same address again, another size, the
    // offset wrapping past FFFF, and records of one size on lines apart.
    {"RunsThatDoNotFollow",
     Lines({Record(0, 0x100, 16), Record(0, 0x120, 16), Record(0, 0x120, 16, 9),
            Record(0, 0x130, 8), Record(0, 0xFFF8, 16), Record(0, 0x0008, 16), "",
            Record(0, 0x0018, 16), ":not a record", Record(0, 0x0028, 16)})},
    {"LowerCaseDigits", Lines({Record(0, 0xABC0, 16, 0xAB, true), Record(0, 0xABD0, 16, 0xCD, true),
                               Record(4, 0, 2, 0xEF, true)})},
    {"TrailingBlanks",
     Record(0, 0, 16) + " \t\r\n" + Record(0, 16, 16) + "\t\n" + Record(0, 32, 4)},
    // Every record that sets a base, one of a wrong count that sets none, start addresses, the
    // end-of-file record and data after it, faulty lines, a data record with a wrong checksum
    // (still a run) and one of no bytes (none).
    {"BasesAndFaults",
     Lines({Record(2, 0, 2, 0x10), Record(0, 0xFFF0, 32), Record(4, 0, 2, 1), Record(0, 0, 16),
            ":01000002F00D", Record(0, 0x10, 16), Record(3, 0, 4), Record(5, 0, 4),
            Record(0, 0x20, 16).substr(0, 42) + "00", Record(0, 0x30, 0), ":0000000", "  ", "\xC6",
            Record(1, 0, 0), Record(0, 0x40, 16), Record(4, 0, 2, 7), Record(0, 0, 16)})},
};

class InputCopyTest : public testing::TestWithParam<CopyCase> {};

// The copy gives back, piece by piece, exactly the base messages, data runs and bytes the checker
// keeping the bytes itself gives, whatever the pieces, and whether or not each ends with its
// break as a long line's kept record does.
TEST_P(InputCopyTest, GivesBackWhatTheCheckerKeeps) {
    for (const std::size_t pieceBytes :
         {std::size_t(1), std::size_t(50), std::size_t(700), std::size_t(64) << 10}) {
        for (const bool dropBreaks : {false, true}) {
            const auto pieces = fixtures::WholeLinePieces(GetParam().text, pieceBytes, dropBreaks);
            EXPECT_EQ(fixtures::CompareCopyWithChecker(pieces), "")
                << "pieces of " << pieceBytes << (dropBreaks ? " without their breaks" : "");
        }
    }
}

INSTANTIATE_TEST_SUITE_P(InputCopy, InputCopyTest, testing::ValuesIn(kCopyCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Random records of every type and size at random addresses, faulty lines and breaks of every
// kind, in random pieces.
TEST(InputCopy, GivesBackWhatTheCheckerKeepsOnRandomTexts) {
    std::mt19937 random(47);
    const char* const breaks[] = {"\r\n", "\n", "\r"};
    for (int round = 0; round < 300; ++round) {
        std::string text;
        std::uint16_t address = std::uint16_t(random());
        for (int line = 0, lines = int(random() % 60); line < lines; ++line) {
            const unsigned kind = random() % 10;
            const std::size_t count = random() % 4 == 0 ? random() % 256 : 16;
            if (kind < 6) {
                if (random() % 4 == 0) address = std::uint16_t(random());
                text += Record(0, address, count, std::uint8_t(random()), random() % 5 == 0);
                address = std::uint16_t(address + count);
            } else if (kind == 6) {
                text += Record(std::uint8_t(2 * (1 + random() % 2)), 0,
                               random() % 3 == 0 ? random() % 4 : 2, std::uint8_t(random()));
            } else if (kind == 7) {
                text += Record(1, 0, 0);
            } else if (kind == 8) {
                text += Record(0, address, count).substr(0, 1 + random() % 20);
            }
            if (random() % 6 == 0) text += " \t";
            text += breaks[random() % 3];
        }
        const auto pieces = fixtures::WholeLinePieces(text, 1 + random() % 400, random() % 2 == 0);
        ASSERT_EQ(fixtures::CompareCopyWithChecker(pieces), "") << "round " << round;
    }
}

struct ShapeCase {
    const char* name;
    MessageList messages;
    DataRunList runs;
    bool shapes;
};

void PrintTo(const ShapeCase& c, std::ostream* os) { *os << c.name; }

Message Notice(MessageKind kind, std::uint64_t value, std::uint8_t recordBytes) {
    return Message{3, kind, 0, 0, value, 0, recordBytes};
}

const ShapeCase kShapeCases[] = {
    {"NothingAtAll", {}, {}, false},
    {"ADataRun", {}, {DataRun{4, 0x100, 16}}, true},
    {"LinearBase", {Notice(MessageKind::LinearAddress, 1, 2)}, {}, true},
    {"SegmentBase", {Notice(MessageKind::SegmentAddress, 0x1000, 2)}, {}, true},
    // The end-of-file record puts the base back to zero.
    {"EndOfFile", {Notice(MessageKind::EndOfFile, 0, 0)}, {}, true},
    {"LinearBaseOfAWrongCount", {Notice(MessageKind::LinearAddress, 1, 1)}, {}, false},
    {"StartAddresses",
     {Notice(MessageKind::StartLinearAddress, 0x08000000, 4),
      Notice(MessageKind::StartSegmentAddress, 0, 4)},
     {},
     false},
    {"FaultsOnly",
     {Notice(MessageKind::EmptyLine, 0, 0), Notice(MessageKind::ChecksumMismatch, 0x42, 0),
      Notice(MessageKind::NoColon, 0, 0), Notice(MessageKind::UnknownType, 7, 0)},
     {},
     false},
    {"FaultsAndABase",
     {Notice(MessageKind::EmptyLine, 0, 0), Notice(MessageKind::LinearAddress, 2, 2)},
     {},
     true},
};

class ShapesImageTest : public testing::TestWithParam<ShapeCase> {};

TEST_P(ShapesImageTest, OnlyRunsAndBasesShapeTheImage) {
    EXPECT_EQ(ShapesImage(GetParam().messages, GetParam().runs), GetParam().shapes);
}

INSTANTIATE_TEST_SUITE_P(InputCopy, ShapesImageTest, testing::ValuesIn(kShapeCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace sarvik
