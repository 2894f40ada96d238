// End-to-end tests of sarvik-check: fixture files of Windows-1251 bytes in, golden UTF-8 output,
// exit status, standard error and the map's PNG checked.

#include "hex_text.h"
#include "utf16_bytes.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

const QString kData = QStringLiteral(SARVIK_CLI_DATA);
const QString kFixtures = kData + QStringLiteral("/fixtures");

QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll()
                                       : QByteArray("<missing " + path.toUtf8() + ">");
}

struct CheckRun {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Runs sarvik-check in the fixtures folder, so file names in its output stay short, in the C
// locale unless env says otherwise; stdinFile is a fixture's name or a full path.
CheckRun RunCheck(const std::vector<std::string>& args, const QString& stdinFile,
                  const QStringList& env = {}) {
    QProcess process;
    process.setWorkingDirectory(kFixtures);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("LANGUAGE"));
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    for (const QString& pair : env)
        environment.insert(pair.section(u'=', 0, 0), pair.section(u'=', 1));
    process.setProcessEnvironment(environment);
    if (!stdinFile.isEmpty()) process.setStandardInputFile(QDir(kFixtures).filePath(stdinFile));
    QStringList list;
    for (const std::string& a : args) list << QString::fromStdString(a);
    process.start(QStringLiteral(SARVIK_CHECK), list);
    CheckRun run;
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit) return run;
    run.exitCode = process.exitCode();
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

QByteArray Expand(std::string text) {
    const std::string dir = kFixtures.toStdString();
    for (std::size_t at; (at = text.find("{dir}")) != std::string::npos;) text.replace(at, 5, dir);
    return QByteArray::fromStdString(text);
}

struct CliCase {
    const char* name;
    std::vector<std::string> args;
    const char* stdinFile;  // fixture fed to standard input, or ""
    const char* golden;     // expected standard output in golden/, or "" for none at all
    int exitCode;
    std::string err;  // expected standard error, {dir} standing for the fixtures folder
};

void PrintTo(const CliCase& c, std::ostream* os) {
    *os << c.name << ":";
    for (const auto& a : c.args) *os << " " << a;
}

const std::string kHint = "Try 'sarvik-check --help' for more information.\n";

const CliCase kCliCases[] = {
    // Every edge case of the record checker, through the file reader.
    {"DataThenEof", {"data_then_eof.hex"}, "", "data_then_eof", 0, ""},
    {"ChecksumWrong", {"checksum_wrong.hex"}, "", "checksum_wrong", 1, ""},
    {"LowerCase", {"lower_case.hex"}, "", "lower_case", 0, ""},
    {"NoColon", {"no_colon.hex"}, "", "no_colon", 1, ""},
    {"SpaceBeforeEof", {"space_before_eof.hex"}, "", "space_before_eof", 1, ""},
    {"TrailingBlanks", {"trailing_blanks.hex"}, "", "trailing_blanks", 0, ""},
    {"NotHex", {"not_hex.hex"}, "", "not_hex", 1, ""},
    {"ColonAlone", {"colon_alone.hex"}, "", "colon_alone", 1, ""},
    {"ColonDigit", {"colon_digit.hex"}, "", "colon_digit", 1, ""},
    {"TwoTooLong", {"two_too_long.hex"}, "", "two_too_long", 1, ""},
    {"EmptyBetween", {"empty_between.hex"}, "", "empty_between", 0, ""},
    {"AfterEof", {"after_eof.hex"}, "", "after_eof", 0, ""},
    {"Types", {"types.hex"}, "", "types", 0, ""},
    {"ShortRecords", {"short_records.hex"}, "", "short_records", 1, ""},
    {"Wrap", {"wrap.hex"}, "", "wrap", 0, ""},
    {"Overlap", {"overlap.hex"}, "", "overlap", 0, ""},
    // The reader: Windows-1251 characters, every kind of line break, an empty file, a NUL.
    {"Cyrillic", {"cyrillic.hex"}, "", "cyrillic", 1, ""},
    {"BreaksMixed", {"breaks_mixed.hex"}, "", "breaks_mixed", 1, ""},
    {"EmptyFile", {"empty.hex"}, "", "empty", 0, ""},
    {"NulRefused",
     {"nul.hex"},
     "",
     "",
     2,
     "sarvik-check: File {dir}/nul.hex holds a NUL byte at line 2, character 1\n"},
    {"Missing",
     {"missing.hex"},
     "",
     "",
     2,
     "sarvik-check: missing.hex: No such file or directory\n"},
    {"Directory", {"."}, "", "", 2, "sarvik-check: .: Is a directory\n"},
    {"DeviceWithNul",
     {"/dev/zero"},
     "",
     "",
     2,
     "sarvik-check: File /dev/zero holds a NUL byte at line 1, character 1\n"},
    {"EmptyDevice", {"/dev/null"}, "", "empty", 0, ""},
    // Several files, standard input.
    {"Several", {"types.hex", "data_then_eof.hex", "checksum_wrong.hex"}, "", "several", 1, ""},
    {"SeveralOneMissing",
     {"data_then_eof.hex", "missing.hex", "wrap.hex", "not_hex.hex"},
     "",
     "several_one_missing",
     2,
     "sarvik-check: missing.hex: No such file or directory\n"},
    {"SeveralOneNul",
     {"nul.hex", "wrap.hex"},
     "",
     "several_one_nul",
     2,
     "sarvik-check: File {dir}/nul.hex holds a NUL byte at line 2, character 1\n"},
    {"StandardInput", {"-"}, "cyrillic.hex", "cyrillic", 1, ""},
    {"StandardInputAndFile", {"-", "types.hex"}, "cyrillic.hex", "stdin_and_file", 1, ""},
    {"StandardInputNul",
     {"-"},
     "nul.hex",
     "",
     2,
     "sarvik-check: Standard input holds a NUL byte at line 2, character 1\n"},
    {"OptionsEnd", {"--", "types.hex"}, "", "types", 0, ""},
    // Editor-friendly output and the address ranges.
    {"GnuFormat", {"--format=gnu", "cyrillic.hex"}, "", "gnu_cyrillic", 1, ""},
    {"GnuFormatSeveral",
     {"--format", "gnu", "after_eof.hex", "types.hex", "not_hex.hex"},
     "",
     "gnu_several",
     1,
     ""},
    {"PlainFormatIsTheDefault", {"--format=plain", "types.hex"}, "", "types", 0, ""},
    {"RangesOverlap", {"--ranges", "overlap.hex"}, "", "ranges_overlap", 0, ""},
    {"RangesSeveral", {"--ranges", "wrap.hex", "types.hex"}, "", "ranges_several", 0, ""},
    {"RangesGnu", {"--ranges", "--format=gnu", "checksum_wrong.hex"}, "", "ranges_gnu", 1, ""},
    {"UnknownFormat",
     {"--format=xml", "types.hex"},
     "",
     "",
     2,
     "sarvik-check: Unknown output format xml\n" + kHint},
    // Addresses: the 16-bit load address unless --linear applies the extended address records.
    {"RangesLinearRecordsIgnored", {"--ranges", "linear.hex"}, "", "ranges_linear", 0, ""},
    {"RangesSegmentRecordsIgnored", {"--ranges", "segment.hex"}, "", "ranges_segment", 0, ""},
    {"LinearAcrossWindows", {"--ranges", "--linear", "linear.hex"}, "", "linear_linear", 0, ""},
    {"LinearSegments", {"--linear", "--ranges", "segment.hex"}, "", "linear_segment", 0, ""},
    // An upper address's offsets carry past FFFF; an end-of-file record starts afresh.
    {"LinearCarries", {"--ranges", "--linear", "carry.hex"}, "", "linear_carry", 0, ""},
    {"LinearAfterEndOfFile",
     {"--ranges", "--linear", "two_files.hex"},
     "",
     "linear_two_files",
     0,
     ""},
    {"LinearGnuSeveral",
     {"--ranges", "--linear", "--format=gnu", "linear.hex", "segment.hex"},
     "",
     "linear_gnu_several",
     0,
     ""},
    {"LinesAsRuns", {"--ranges", "many_overlaps.hex"}, "", "ranges_many_overlaps", 0, ""},
    {"LinesAsRunsLinear",
     {"--ranges", "--linear", "many_overlaps.hex"},
     "",
     "linear_many_overlaps",
     0,
     ""},
    {"LinearNeedsRanges",
     {"--linear", "linear.hex"},
     "",
     "",
     2,
     "sarvik-check: Option --linear works only together with --ranges, --map, --strict or --compare\n" + kHint},
    {"WindowNeedsLinearMap",
     {"--window", "0800", "--ranges", "--linear", "linear.hex"},
     "",
     "",
     2,
     "sarvik-check: Option --window works only together with --linear and --map\n" + kHint},
    // Quiet: the exit status only.
    {"QuietErrors", {"-q", "checksum_wrong.hex"}, "", "", 1, ""},
    {"QuietClean", {"--quiet", "--ranges", "types.hex"}, "", "", 0, ""},
    {"QuietStillRefusesNul",
     {"--quiet", "nul.hex"},
     "",
     "",
     2,
     "sarvik-check: File {dir}/nul.hex holds a NUL byte at line 2, character 1\n"},
    // Character sets: UTF-8 is the default where the locale's cannot hold the messages.
    {"EncodingUtf8", {"--encoding=UTF-8", "cyrillic.hex"}, "", "cyrillic", 1, ""},
    {"EncodingUnknown",
     {"--encoding=NO-SUCH-SET", "types.hex"},
     "",
     "",
     2,
     "sarvik-check: Unknown character set NO-SUCH-SET\n" + kHint},
    {"EncodingWithoutCyrillic",
     {"--encoding", "ISO-8859-1", "types.hex"},
     "",
     "",
     2,
     "sarvik-check: Character set ISO-8859-1 cannot carry the messages\n" + kHint},
    // Only the worse messages; warnings failing the run; the checks of the whole file.
    {"SeverityError", {"--severity=error", "mixed.hex"}, "", "severity_error", 1, ""},
    {"SeverityWarning", {"--severity", "warning", "mixed.hex"}, "", "severity_warning", 1, ""},
    {"SeverityNoteIsTheDefault", {"--severity=note", "mixed.hex"}, "", "mixed", 1, ""},
    {"SeverityLeavesTheStatus", {"--severity=error", "types.hex"}, "", "", 0, ""},
    {"UnknownSeverity",
     {"--severity=fatal", "types.hex"},
     "",
     "",
     2,
     "sarvik-check: Unknown severity fatal\n" + kHint},
    {"CutFileWarns", {"cut.hex"}, "", "cut", 0, ""},
    {"CutFileGnu", {"--format=gnu", "cut.hex", "data_then_eof.hex"}, "", "gnu_cut", 0, ""},
    {"CutFileStrict", {"--strict", "cut.hex"}, "", "strict_no_eof", 1, ""},
    {"StrictClean", {"--strict", "data_then_eof.hex"}, "", "data_then_eof", 0, ""},
    {"StrictWarningsFail", {"--strict", "after_eof.hex"}, "", "after_eof", 1, ""},
    {"StrictOverlap", {"--strict", "--format=gnu", "overlap.hex"}, "", "strict_overlap", 1, ""},
    // Address records of a wrong byte count set no base; a warning, an error when strict.
    {"WrongCounts", {"wrong_counts.hex"}, "", "wrong_counts", 0, ""},
    {"StrictWrongCounts", {"--strict", "wrong_counts.hex"}, "", "strict_wrong_counts", 1, ""},
    {"LinearWrongCounts",
     {"--ranges", "--linear", "wrong_counts.hex"},
     "",
     "linear_wrong_counts",
     0,
     ""},
    // Overlaps in linear addresses: two windows at the same offsets are none; bytes written again
    // with other bytes are a warning, an error when strict, and with the same bytes a warning
    // only when strict, one that leaves the status alone.
    {"SecondWindow", {"second_window.hex"}, "", "second_window", 0, ""},
    {"StrictSecondWindow",
     {"--strict", "--linear", "--format=gnu", "second_window.hex"},
     "",
     "strict_second_window",
     1,
     ""},
    {"StrictSameBytes", {"--strict", "second_window_same.hex"}, "", "strict_second_window_same", 0,
     ""},
    {"RangesSecondWindow", {"--ranges", "second_window.hex"}, "", "ranges_second_window", 0, ""},
    // Two images compared by linear address; layout and order make no difference.
    {"CompareSame", {"--compare", "compare_a.hex", "compare_same.hex"}, "", "compare_same", 0, ""},
    {"CompareDiffer",
     {"--compare", "--severity=warning", "compare_a.hex", "compare_b.hex"},
     "",
     "compare_differ",
     1,
     ""},
    {"CompareStdin",
     {"--compare", "--severity=warning", "-", "compare_b.hex"},
     "compare_a.hex",
     "compare_stdin",
     1,
     ""},
    {"CompareQuiet", {"--compare", "-q", "compare_a.hex", "compare_b.hex"}, "", "", 1, ""},
    // The first file's report stands; the second cannot be read.
    {"CompareMissing",
     {"--compare", "compare_a.hex", "missing.hex"},
     "",
     "compare_missing",
     2,
     "sarvik-check: missing.hex: No such file or directory\n"},
    {"CompareOneFile",
     {"--compare", "compare_a.hex"},
     "",
     "",
     2,
     "sarvik-check: Option --compare needs exactly two files\n" + kHint},
    {"StrictOverlapsWithRanges",
     {"--strict", "--ranges", "many_overlaps.hex"},
     "",
     "strict_many_overlaps",
     1,
     ""},
    {"StrictOnlyErrors", {"--strict", "--severity=error", "types.hex"}, "", "strict_no_eof", 1, ""},
    {"StrictQuiet", {"--strict", "-q", "after_eof.hex"}, "", "", 1, ""},
    {"StandardInputNamed",
     {"--format=gnu", "--stdin-filename=fw/a b:c.hex", "-", "types.hex"},
     "cut.hex",
     "gnu_stdin_named",
     0,
     ""},
    {"StandardInputNamedNul",
     {"--stdin-filename", "fw.hex", "-"},
     "nul.hex",
     "",
     2,
     "sarvik-check: File fw.hex holds a NUL byte at line 2, character 1\n"},
    {"GnuColumnsCountTabStops", {"--format=gnu", "tabs.hex"}, "", "gnu_tabs", 1, ""},
    {"PlainKeepsCharacterPositions", {"tabs.hex"}, "", "tabs", 1, ""},
    // Columns at the field a message is about; bytes as GCC's -fdiagnostics-column-unit=byte.
    {"GnuColumnsAtTheFields", {"--format=gnu", "every_kind.hex"}, "", "gnu_every_kind", 1, ""},
    {"GnuColumnsInBytes",
     {"--format=gnu", "--column-unit=byte", "tabs.hex"},
     "",
     "gnu_tabs_byte",
     1,
     ""},
    {"GnuColumnsInDisplayColumns",
     {"--column-unit", "display", "--format=gnu", "tabs.hex"},
     "",
     "gnu_tabs",
     1,
     ""},
    {"UnknownColumnUnit",
     {"--column-unit=char", "tabs.hex"},
     "",
     "",
     2,
     "sarvik-check: Unknown column unit char\n" + kHint},
    // SARIF: every kind of message, the checks of the whole file, names as URIs, no results.
    {"SarifEveryKind", {"--format=sarif", "every_kind.hex"}, "", "sarif_every_kind", 1, ""},
    {"SarifWholeFileAndNames",
     {"--format=sarif", "--strict", "--stdin-filename=fw 1:a.hex", "cut.hex", "overlap.hex", "-"},
     "tabs.hex",
     "sarif_several",
     1,
     ""},
    {"SarifNoResults",
     {"--format=sarif", "--severity=warning", "data_then_eof.hex"},
     "",
     "sarif_no_results",
     0,
     ""},
    {"SarifUnreadableFile",
     {"--format=sarif", "nul.hex", "wrap.hex"},
     "",
     "sarif_unreadable",
     2,
     "sarvik-check: File {dir}/nul.hex holds a NUL byte at line 2, character 1\n"},
    {"SarifWithoutRanges",
     {"--format=sarif", "--ranges", "types.hex"},
     "",
     "",
     2,
     "sarvik-check: Option --ranges cannot be used with --format=sarif\n" + kHint},
    // A bound on the report: the status stays that of every message.
    {"MaxMessages",
     {"--max-messages=3", "mixed.hex", "types.hex"},
     "",
     "max_messages",
     1,
     "sarvik-check: messages not shown: 8 (--max-messages=3)\n"},
    {"MaxMessagesCountsWholeFileChecks",
     {"--max-messages", "5", "--format=gnu", "types.hex"},
     "",
     "max_messages_whole_file",
     0,
     "sarvik-check: messages not shown: 1 (--max-messages=5)\n"},
    {"MaxMessagesOnlyThoseShown",
     {"--max-messages=1", "--severity=warning", "mixed.hex"},
     "",
     "max_messages_warnings",
     1,
     "sarvik-check: messages not shown: 3 (--max-messages=1)\n"},
    {"MaxMessagesAboveTheCount", {"--max-messages=100", "mixed.hex"}, "", "mixed", 1, ""},
    {"MaxMessagesZeroIsAll", {"--max-messages=0", "mixed.hex"}, "", "mixed", 1, ""},
    {"MaxMessagesQuiet", {"--max-messages=1", "-q", "mixed.hex"}, "", "", 1, ""},
    {"MaxMessagesSarif",
     {"--max-messages=2", "--format=sarif", "every_kind.hex"},
     "",
     "sarif_max_messages",
     1,
     "sarvik-check: messages not shown: 18 (--max-messages=2)\n"},
    {"MaxMessagesNotANumber",
     {"--max-messages=-1", "mixed.hex"},
     "",
     "",
     2,
     "sarvik-check: Invalid number of messages -1\n" + kHint},
    // Usage.
    {"Help", {"--help"}, "", "help", 0, ""},
    {"ShortHelp", {"-h"}, "", "help", 0, ""},
    {"Version", {"--version"}, "", "version", 0, ""},
    {"NoFile", {}, "", "", 2, "sarvik-check: No FILE given\n" + kHint},
    {"UnknownOption",
     {"--bogus", "types.hex"},
     "",
     "",
     2,
     "sarvik-check: Unknown option --bogus\n" + kHint},
    {"MapNeedsValue", {"--map"}, "", "", 2, "sarvik-check: Option --map needs a value\n" + kHint},
    {"MapWithTwoFiles",
     {"--map", "x.png", "types.hex", "wrap.hex"},
     "",
     "",
     2,
     "sarvik-check: Option --map is allowed with one file only\n" + kHint},
    {"HelpTakesNoValue",
     {"--help=1"},
     "",
     "",
     2,
     "sarvik-check: Option --help takes no value\n" + kHint},
};

class CliTest : public testing::TestWithParam<CliCase> {};

TEST_P(CliTest, OutputExitStatusAndErrors) {
    const CliCase& c = GetParam();
    const CheckRun run = RunCheck(c.args, QString::fromUtf8(c.stdinFile));
    const QByteArray golden =
        *c.golden ? ReadAll(kData + "/golden/" + c.golden + ".txt") : QByteArray();
    EXPECT_EQ(run.exitCode, c.exitCode);
    EXPECT_EQ(run.out.toStdString(), golden.toStdString());
    EXPECT_EQ(run.err.toStdString(), Expand(c.err).toStdString());
}

INSTANTIATE_TEST_SUITE_P(SarvikCheck, CliTest, testing::ValuesIn(kCliCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct MapCase {
    const char* name;
    std::vector<std::string> options;  // before the map option
    const char* fixture;
    std::vector<std::pair<int, int>> blue;  // address ranges [from, to]
    std::vector<std::pair<int, int>> red;
};

void PrintTo(const MapCase& c, std::ostream* os) { *os << c.name << ": " << c.fixture; }

const MapCase kMapCases[] = {
    {"DataRecord", {}, "data_then_eof.hex", {{0x0100, 0x010F}}, {}},
    {"ChecksumWrongStillMarks", {}, "checksum_wrong.hex", {{0x0100, 0x010F}}, {}},
    {"TooLongMarksNothing", {}, "two_too_long.hex", {}, {}},
    {"ShortRecords", {}, "short_records.hex", {{0x0000, 0x0001}}, {}},
    {"AddressWraps", {}, "wrap.hex", {{0xFFFE, 0xFFFF}, {0x0000, 0x0001}}, {}},
    {"OverlapRed", {}, "overlap.hex", {{0x0000, 0x0000}}, {{0x0001, 0x0001}}},
    // The 16-bit addresses fold the windows of linear.hex onto one another.
    {"LinearRecordsFolded",
     {},
     "linear.hex",
     {{0x0008, 0x000F}, {0xFFF0, 0xFFF7}},
     {{0x0000, 0x0007}, {0xFFF8, 0xFFFF}}},
    // With --linear one window: that of the first data record, or the one named.
    {"LinearFirstWindow", {"--linear"}, "linear.hex", {{0xFFF0, 0xFFF7}}, {{0xFFF8, 0xFFFF}}},
    {"LinearWindow",
     {"--linear", "--window", "2"},
     "linear.hex",
     {{0x0008, 0x000F}},
     {{0x0000, 0x0007}}},
    {"LinearWindowCarriedInto",
     {"--linear", "--window=0004"},
     "linear.hex",
     {{0x0000, 0x0003}},
     {}},
    {"LinearWindowWithoutData", {"--linear", "--window", "1234"}, "linear.hex", {}, {}},
    {"LinearSegmentsWrap",
     {"--linear"},
     "segment.hex",
     {{0x0006, 0x0007}, {0xFFF8, 0xFFFF}},
     {{0x0000, 0x0005}}},
};

class MapTest : public testing::TestWithParam<MapCase> {};

// The PNG holds exactly the map: each address a three-pixel stripe, separator rows white.
TEST_P(MapTest, PngPixels) {
    const MapCase& c = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString png = dir.filePath("map.png");
    std::vector<std::string> args = c.options;
    args.insert(args.end(), {"--map", png.toStdString(), c.fixture});
    const CheckRun run = RunCheck(args, {});
    ASSERT_EQ(run.err.toStdString(), "");
    ASSERT_NE(run.exitCode, 2);
    const QImage image(png);
    ASSERT_EQ(image.width(), 256);
    ASSERT_EQ(image.height(), 1024);
    std::vector<QRgb> expected(65536, qRgb(255, 255, 255));
    for (auto [from, to] : c.blue)
        for (int a = from; a <= to; ++a) expected[a] = qRgb(0, 0, 255);
    for (auto [from, to] : c.red)
        for (int a = from; a <= to; ++a) expected[a] = qRgb(255, 0, 0);
    for (int y = 0; y < 1024; ++y)
        for (int x = 0; x < 256; ++x) {
            const QRgb want = y % 4 == 3 ? qRgb(255, 255, 255) : expected[(y / 4) * 256 + x];
            ASSERT_EQ(image.pixel(x, y), want) << "pixel " << x << "," << y;
        }
}

INSTANTIATE_TEST_SUITE_P(SarvikCheck, MapTest, testing::ValuesIn(kMapCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SarvikCheckMap, UnreadableFileWritesNoPng) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString png = dir.filePath("map.png");
    const CheckRun run = RunCheck({"--map", png.toStdString(), "nul.hex"}, {});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_FALSE(QFile::exists(png));
}

TEST(SarvikCheckMap, UnwritablePngIsAnError) {
    const CheckRun run = RunCheck({"--map", "no/such/dir/map.png", "wrap.hex"}, {});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.err.toStdString(),
              "sarvik-check: no/such/dir/map.png: No such file or directory\n");
}

// A file whose messages outgrow what sarvik-check holds back is looked through for a NUL before
// anything is printed, and otherwise printed whole.
class BigOutput : public testing::TestWithParam<bool> {};

TEST_P(BigOutput, NulAtTheEndStillRefused) {
    const bool nul = GetParam();
    constexpr int kLines = 200000;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("big.hex");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    QByteArray bytes = QByteArray("X\r\n").repeated(kLines);
    if (nul) bytes += '\0';
    file.write(bytes);
    file.close();
    const CheckRun run = RunCheck({path.toStdString()}, {});
    if (nul) {
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_EQ(run.out.size(), 0);
        EXPECT_EQ(run.err.toStdString(),
                  "sarvik-check: File " + path.toStdString() + " holds a NUL byte at line " +
                      std::to_string(kLines + 1) + ", character 1: after line " +
                      std::to_string(kLines) +
                      " the file is filled with NUL bytes: the transfer seems to have been cut "
                      "off\n");
    } else {
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.out.count('\n'), kLines + 1);
        EXPECT_TRUE(
            run.out.endsWith("ОШИБКА! Строка 200000: без начального двоеточия.\n"
                             "Внимание! В файле нет признака конца файла: файл, возможно, "
                             "обрезан.\n"));
        EXPECT_TRUE(run.out.startsWith("ОШИБКА! Строка 1: без начального двоеточия.\n"));
    }
}

INSTANTIATE_TEST_SUITE_P(SarvikCheck, BigOutput, testing::Bool(),
                         [](const auto& info) { return info.param ? "WithNul" : "WithoutNul"; });

// ---- Linear addresses against srec_info

using Ranges = std::vector<std::pair<std::uint64_t, std::uint64_t>>;

// Sorts ranges and joins those that overlap or touch.
Ranges Joined(Ranges ranges) {
    std::sort(ranges.begin(), ranges.end());
    Ranges out;
    for (const auto& r : ranges) {
        if (!out.empty() && r.first <= out.back().second + 1)
            out.back().second = std::max(out.back().second, r.second);
        else
            out.push_back(r);
    }
    return out;
}

// Every "FIRST - LAST" or "FIRST-LAST" pair of hexadecimal numbers in text.
Ranges HexPairs(const QString& text) {
    static const QRegularExpression pair(QStringLiteral("\\b([0-9A-F]+) ?- ?([0-9A-F]+)\\b"));
    Ranges out;
    for (const QRegularExpressionMatch& m : pair.globalMatch(text))
        out.emplace_back(m.captured(1).toULongLong(nullptr, 16),
                         m.captured(2).toULongLong(nullptr, 16));
    return out;
}

// One record with its checksum, ended by CR LF.
std::string HexRecord(unsigned type, unsigned address, const std::vector<unsigned>& data) {
    std::vector<std::uint8_t> bytes(data.begin(), data.end());
    return sarvik::fixtures::HexRecord(std::uint8_t(type), std::uint16_t(address), bytes) + "\r\n";
}

// A random image of one or more files one after another, each ended by an end-of-file record:
// data records under extended segment and linear address records (and under none), many of them
// running across a 64 KiB boundary, in no address order, with gaps and no byte written twice.
// Returns the files' texts.
std::vector<std::string> RandomImage(std::mt19937& random) {
    std::vector<std::string> files(1 + random() % 3);
    std::vector<std::pair<std::uint32_t, std::uint32_t>> used;
    for (std::string& file : files) {
        bool segment = false;
        std::uint32_t value = 0;
        // At least one data record each: srec_info refuses a file without data.
        bool data = false;
        const int records = 1 + int(random() % 25);
        for (int i = 0; i < records || !data; ++i) {
            if (random() % 3 == 0) {
                segment = random() % 2 == 0;
                static const unsigned kSegments[] = {0x1000, 0xF000, 0x0FFF, 0x2000};
                static const unsigned kUppers[] = {0, 1, 2, 0x0800, 0x0801, 0x1000};
                value = segment ? kSegments[random() % 4] : kUppers[random() % 6];
                file += HexRecord(segment ? 2 : 4, 0, {value >> 8, value & 0xFF});
            }
            const unsigned count = 1 + random() % 32;
            const unsigned offset = random() % 2 ? 0xFFFF - random() % 40 : random() % 0x10000;
            std::vector<std::pair<std::uint32_t, std::uint32_t>> spans;
            for (unsigned k = 0; k < count; ++k) {
                const std::uint32_t a =
                    segment ? (value << 4) + ((offset + k) & 0xFFFF) : (value << 16) + offset + k;
                if (!spans.empty() && spans.back().second + 1 == a)
                    spans.back().second = a;
                else
                    spans.emplace_back(a, a);
            }
            const bool overlaps = std::any_of(spans.begin(), spans.end(), [&](const auto& s) {
                return std::any_of(used.begin(), used.end(), [&](const auto& u) {
                    return s.first <= u.second && u.first <= s.second;
                });
            });
            if (overlaps) continue;
            used.insert(used.end(), spans.begin(), spans.end());
            std::vector<unsigned> bytes(count);
            for (unsigned& b : bytes) b = random() & 0xFF;
            file += HexRecord(0, offset, bytes);
            data = true;
        }
        file += ":00000001FF\r\n";
    }
    return files;
}

// srec_info, which reads each file up to its end-of-file record, lists the same written ranges
// as --ranges --linear on the files one after another, and nothing is written twice.
TEST(SarvikCheckLinear, WrittenRangesAgreeWithSrecInfo) {
    const QString srecInfo = QStandardPaths::findExecutable(QStringLiteral("srec_info"));
    if (srecInfo.isEmpty()) GTEST_SKIP() << "srec_info (package srecord) is not installed";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    std::mt19937 random(18);
    for (int image = 0; image < 40; ++image) {
        const std::vector<std::string> files = RandomImage(random);
        Ranges want;
        std::string whole;
        for (std::size_t f = 0; f < files.size(); ++f) {
            const QString path = dir.filePath(QStringLiteral("part%1.hex").arg(f));
            QFile part(path);
            ASSERT_TRUE(part.open(QIODevice::WriteOnly));
            part.write(files[f].data(), qint64(files[f].size()));
            part.close();
            QProcess process;
            process.start(srecInfo, {path, QStringLiteral("-intel")});
            ASSERT_TRUE(process.waitForFinished(30000));
            ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
            const QString out = QString::fromUtf8(process.readAllStandardOutput());
            const Ranges listed = HexPairs(out.mid(out.indexOf(QStringLiteral("Data:"))));
            want.insert(want.end(), listed.begin(), listed.end());
            whole += files[f];
        }
        const QString path = dir.filePath(QStringLiteral("image.hex"));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(whole.data(), qint64(whole.size()));
        file.close();
        const CheckRun run = RunCheck({"--ranges", "--linear", path.toStdString()}, {});
        ASSERT_EQ(run.exitCode, 0) << whole;
        const QString out = QString::fromUtf8(run.out);
        const qsizetype written = out.indexOf(QStringLiteral("Занятые адреса:"));
        const qsizetype twice = out.indexOf(QStringLiteral("Записаны повторно: нет"));
        ASSERT_GE(written, 0) << whole;
        ASSERT_GT(twice, written) << out.toStdString();
        EXPECT_EQ(HexPairs(out.mid(written, twice - written)), Joined(want)) << whole;
    }
}

// ---- NUL bytes: the line and character of the first one, and what the file looks like.

using sarvik::fixtures::Utf16;

const QString kRecords =
    QStringLiteral(":10010000214601360121470136007EFE09D2190140\r\n:00000001FF\r\n");
const std::string kUtf16 = ": the file is in UTF-16; save it as ASCII or Windows-1251 text";

std::string Padded(int line) {
    return ": after line " + std::to_string(line) +
           " the file is filled with NUL bytes: the transfer seems to have been cut off";
}

struct NulCase {
    const char* name;
    QByteArray bytes;
    std::string place;  // after "holds a NUL byte at "
};

void PrintTo(const NulCase& c, std::ostream* os) { *os << c.name; }

const NulCase kNulCases[] = {
    {"Utf16LittleEndianWithMark", Utf16(kRecords, false, true), "line 1, character 4" + kUtf16},
    {"Utf16LittleEndian", Utf16(kRecords, false, false), "line 1, character 2" + kUtf16},
    {"Utf16BigEndianWithMark", Utf16(kRecords, true, true), "line 1, character 3" + kUtf16},
    {"Utf16BigEndian", Utf16(kRecords, true, false), "line 1, character 1" + kUtf16},
    {"PaddedAfterACutLine",
     QByteArray(":10010000214601360121470136007EFE09D2190140\r\n:1001100021") +
         QByteArray(20000, '\0'),
     "line 2, character 12" + Padded(2)},
    {"PaddedAfterALineBreak",
     QByteArray(":10010000214601360121470136007EFE09D2190140\n") + QByteArray(9, '\0'),
     "line 2, character 1" + Padded(1)},
    {"InTheMiddleOfARecord",
     QByteArray(":020000040800F2\r\n:10010") + '\0' + "00214601360121470136007EFE09D2190140\r\n",
     "line 2, character 7"},
    {"InTheFirstLine", QByteArray("\0:00000001FF\r\n", 14), "line 1, character 1"},
    {"NulsThenText", QByteArray("A\r") + QByteArray(100, '\0') + "B", "line 2, character 1"},
    // Breaks of every kind over many pieces of a pipe, a CR LF split between two of them.
    {"AfterBreaksOfEveryKind",
     QByteArray(":00000001FF\r\n:00000001FF\r:00000001FF\n").repeated(30000) + "\r\nAB" + '\0' +
         "C",
     "line 90002, character 3"},
    {"AfterLongLines",
     (QByteArray(":") + QByteArray(70000, '0') + "\r\n").repeated(3) + "\r\r\n:" + '\0' + ":",
     "line 6, character 2"},
};

class NulRefusal : public testing::TestWithParam<NulCase> {};

// The same refusal whether the file is read by name or through standard input.
TEST_P(NulRefusal, NamesLineCharacterAndCause) {
    const NulCase& c = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("fw.hex"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(c.bytes);
    file.close();
    const CheckRun byName = RunCheck({path.toStdString()}, {});
    EXPECT_EQ(byName.exitCode, 2);
    EXPECT_EQ(byName.out.toStdString(), "");
    EXPECT_EQ(byName.err.toStdString(), "sarvik-check: File " + path.toStdString() +
                                            " holds a NUL byte at " + c.place + "\n");
    const CheckRun piped = RunCheck({"-"}, path);
    EXPECT_EQ(piped.exitCode, 2);
    EXPECT_EQ(piped.out.toStdString(), "");
    EXPECT_EQ(piped.err.toStdString(),
              "sarvik-check: Standard input holds a NUL byte at " + c.place + "\n");
}

INSTANTIATE_TEST_SUITE_P(SarvikCheck, NulRefusal, testing::ValuesIn(kNulCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Vim's quickfix list reads the gnu form: names with spaces and colons, tabs, Cyrillic.

TEST(SarvikCheckGnu, VimQuickfixFindsFileLineAndColumn) {
    if (QStandardPaths::findExecutable(QStringLiteral("vim")).isEmpty())
        GTEST_SKIP() << "vim is not installed (Debian package vim-nox)";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString odd = QStringLiteral("fw 1:a.hex");
    ASSERT_TRUE(QFile::copy(kFixtures + QStringLiteral("/tabs.hex"), dir.filePath(odd)));
    ASSERT_TRUE(QFile::copy(kFixtures + QStringLiteral("/cyrillic.hex"),
                            dir.filePath(QStringLiteral("cyrillic.hex"))));
    QProcess check;
    check.setWorkingDirectory(dir.path());
    check.setStandardOutputFile(dir.filePath(QStringLiteral("out.txt")));
    check.start(QStringLiteral(SARVIK_CHECK),
                {QStringLiteral("--format=gnu"), odd, QStringLiteral("cyrillic.hex")});
    ASSERT_TRUE(check.waitForFinished(30000));
    ASSERT_EQ(check.exitCode(), 1);
    QProcess vim;
    vim.setWorkingDirectory(dir.path());
    vim.start(QStringLiteral("vim"),
              {QStringLiteral("-es"), QStringLiteral("-u"), QStringLiteral("NONE"),
               QStringLiteral("-i"), QStringLiteral("NONE"), QStringLiteral("-N"),
               QStringLiteral("-c"), QStringLiteral("cgetfile out.txt"), QStringLiteral("-c"),
               QStringLiteral("call writefile(map(getqflist(), {_, e -> bufname(e.bufnr) . '|' . "
                              "e.lnum . '|' . e.col . '|' . e.valid}), 'qf.txt')"),
               QStringLiteral("-c"), QStringLiteral("qa!")});
    ASSERT_TRUE(vim.waitForFinished(30000));
    const QStringList entries = QString::fromUtf8(ReadAll(dir.filePath(QStringLiteral("qf.txt"))))
                                    .split(u'\n', Qt::SkipEmptyParts);
    const QStringList want = {// The tab at column 3 reaches 9, two more tabs 17 and 25.
                              "fw 1:a.hex|1|3|1",   "fw 1:a.hex|1|9|1",   "fw 1:a.hex|1|10|1",
                              "fw 1:a.hex|1|17|1",  "fw 1:a.hex|1|25|1",  "fw 1:a.hex|2|2|1",
                              "fw 1:a.hex|2|3|1",   "fw 1:a.hex|2|9|1",   "fw 1:a.hex|2|10|1",
                              "fw 1:a.hex|2|11|1",  "fw 1:a.hex|3|8|1",   "cyrillic.hex|1|3|1",
                              "cyrillic.hex|1|4|1", "cyrillic.hex|2|2|1", "cyrillic.hex|2|3|1",
                              "cyrillic.hex|2|4|1", "cyrillic.hex|3|1|1", "cyrillic.hex|4|1|1"};
    EXPECT_EQ(entries.join(u'\n').toStdString(), want.join(u'\n').toStdString());
}

// ---- SARIF: a file refused after some of its results were made leaves a valid log.

TEST(SarvikCheckSarif, FileRefusedLateLeavesTheOthersResults) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("late.hex"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Past the reader's first piece, so that the first lines are checked before the NUL is met.
    file.write(QByteArray(":0G\r\n").repeated(40000) + '\0' + ":");
    file.close();
    const CheckRun run = RunCheck({"--format=sarif", path.toStdString(), "wrap.hex"}, {});
    EXPECT_EQ(run.exitCode, 2);
    QJsonParseError error{};
    const QJsonDocument log = QJsonDocument::fromJson(run.out, &error);
    ASSERT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
    const QJsonObject only = log[QStringLiteral("runs")][0].toObject();
    const QJsonArray results = only[QStringLiteral("results")].toArray();
    ASSERT_EQ(results.size(), 1);
    EXPECT_EQ(results[0][QStringLiteral("ruleId")].toString(),
              QStringLiteral("missing-end-record"));
    EXPECT_FALSE(
        only[QStringLiteral("invocations")][0][QStringLiteral("executionSuccessful")].toBool());
}

// ---- A line too long to hold: its messages' places from its start and its length.

TEST(SarvikCheckGnu, LineTooLongToHoldPointsAtItsCharactersAndPastItsRecord) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("long.hex"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    const QByteArray digits(70000, '0');
    file.write(":" + digits + "\r\n:01" + digits + "G\r\n:\t" + digits + "G\r\n:00000001FF\r\n");
    file.close();
    const std::string text = "ОШИБКА! Строка 1: лишние 69990 симв.\n";
    auto character = [](int line, int at, char c) {
        return "ОШИБКА! Строка " + std::to_string(line) + ", символ " + std::to_string(at) +
               ": \"" + std::string(1, c) + "\" - не шестнадцатиричная цифра.\n";
    };
    const std::string display =
        "-:1:12: error: " + text + "-:2:70004: error: " + character(2, 70004, 'G') +
        "-:3:2: error: " + character(3, 2, '\t') + "-:3:70009: error: " + character(3, 70003, 'G') +
        "-:4:8: note: Информация. Строка 4 - признак конца файла.\n";
    const CheckRun gnu = RunCheck({"--format=gnu", "-"}, path);
    EXPECT_EQ(gnu.out.toStdString(), display);
    const CheckRun bytes = RunCheck({"--format=gnu", "--column-unit=byte", path.toStdString()}, {});
    std::string byteColumns = display;
    for (std::size_t at; (at = byteColumns.find("-:")) != std::string::npos;)
        byteColumns.replace(at, 2, path.toStdString() + ":");
    byteColumns.replace(byteColumns.find(":70009:"), 7, ":70003:");
    EXPECT_EQ(bytes.out.toStdString(), byteColumns);
    // The region of the characters past the record: from the twelfth to the line's end.
    const CheckRun sarif = RunCheck({"--format=sarif", "-"}, path);
    EXPECT_NE(
        sarif.out.indexOf("\"region\":{\"startLine\":1,\"startColumn\":12,\"endColumn\":70002}"),
        -1);
}

// ---- Editors land where a message points: the offending character, the field, the line end.

// The lines of a Windows-1251 file as an editor splits them: at CR LF, a lone CR or a lone LF.
QList<QByteArray> FileLines(const QString& path) {
    QByteArray bytes = ReadAll(path);
    bytes.replace("\r\n", "\n").replace('\r', '\n');
    if (bytes.endsWith('\n')) bytes.chop(1);
    return bytes.split('\n');
}

// Where a message's text says it points, found from the text and its line alone: the character
// it names, the checksum field, the first character past the record, the place after the last
// character, the type field, or the line's start; as a character position from 1.
int PointedColumn(const QString& text, QByteArray line) {
    while (!line.isEmpty() && static_cast<unsigned char>(line.back()) <= 32) line.chop(1);
    const int length = int(line.size());
    const QRegularExpressionMatch character =
        QRegularExpression(QStringLiteral(", символ (\\d+):")).match(text);
    if (character.hasMatch()) return character.captured(1).toInt();
    const QRegularExpressionMatch extra =
        QRegularExpression(QStringLiteral("лишние (\\d+) симв")).match(text);
    if (extra.hasMatch()) return length - extra.captured(1).toInt() + 1;
    if (text.contains(QStringLiteral("контрольная сумма"))) return length - 1;
    if (text.contains(QStringLiteral("не хватает")) || text.contains(QStringLiteral("счетчика")))
        return length + 1;
    if (text.startsWith(QStringLiteral("Информация.")) || text.contains(QStringLiteral("код назн")))
        return 8;
    return 1;
}

// What an editor should show for each message of the GNU form in out that is about a line of its
// file in dir: "file|line|column|code", the column a character position from 1 and the code that
// of the character there (0 past the line's end), the character's Windows-1251 byte or, when
// unicode, its code point; an empty string for a check of the whole file.
QStringList ExpectedLandings(const QString& dir, const QByteArray& out, bool unicode) {
    QStringList want;
    const QRegularExpression gnu(
        QStringLiteral("^(.*):(\\d+):(\\d+): (?:error|warning|note): (.*)$"));
    for (const QString& entry : QString::fromUtf8(out).split(u'\n', Qt::SkipEmptyParts)) {
        const QRegularExpressionMatch m = gnu.match(entry);
        const QList<QByteArray> lines = FileLines(QDir(dir).filePath(m.captured(1)));
        const int line = m.captured(2).toInt();
        if (line > lines.size()) {
            want << QString();
            continue;
        }
        const QByteArray text = lines[line - 1];
        const int column = PointedColumn(m.captured(4), text);
        int code = 0;
        if (column <= text.size()) {
            const auto byte = static_cast<unsigned char>(text[column - 1]);
            QStringDecoder decoder("windows-1251");
            code =
                unicode ? int(QString(decoder(QByteArray(1, char(byte)))).at(0).unicode()) : byte;
        }
        want << QStringLiteral("%1|%2|%3|%4").arg(m.captured(1)).arg(line).arg(column).arg(code);
    }
    return want;
}

// An editor run on a script of its own, in the C locale.
struct EditorRun {
    QString scriptName;
    QString script;
    QString program;
    QStringList arguments;
};

// Checks the fixtures in a folder of their own in the GNU form with the column unit given,
// then lets the editor (run in that folder with the output in out.txt) report where it landed
// for each message, one "file|line|column|code" a line in landed.txt; compares with where the
// messages point (each place once when oncePerPlace).
void ExpectLandings(const QString& unit, const QStringList& fixtures, bool unicode,
                    bool oncePerPlace, const EditorRun& editor) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const QString& name : fixtures)
        ASSERT_TRUE(QFile::copy(kFixtures + u'/' + name, dir.filePath(name)));
    QProcess check;
    check.setWorkingDirectory(dir.path());
    check.setStandardOutputFile(dir.filePath(QStringLiteral("out.txt")));
    check.start(QStringLiteral(SARVIK_CHECK), QStringList{QStringLiteral("--format=gnu"),
                                                          QStringLiteral("--column-unit=") + unit} +
                                                  fixtures);
    ASSERT_TRUE(check.waitForFinished(30000));
    ASSERT_EQ(check.exitCode(), 1);
    QStringList want =
        ExpectedLandings(dir.path(), ReadAll(dir.filePath(QStringLiteral("out.txt"))), unicode);
    if (oncePerPlace) want.erase(std::unique(want.begin(), want.end()), want.end());
    ASSERT_GE(want.size(), 11);
    QFile script(dir.filePath(editor.scriptName));
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write(editor.script.toUtf8());
    script.close();
    QProcess run;
    run.setWorkingDirectory(dir.path());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    run.setProcessEnvironment(env);
    run.start(editor.program, editor.arguments);
    ASSERT_TRUE(run.waitForFinished(60000));
    EXPECT_EQ(run.exitCode(), 0) << run.readAllStandardError().toStdString();
    const QStringList landed =
        QString::fromUtf8(ReadAll(dir.filePath(QStringLiteral("landed.txt"))))
            .split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(landed.size(), want.size()) << landed.join(u'\n').toStdString();
    for (qsizetype i = 0; i < want.size(); ++i) {
        if (want[i].isEmpty()) continue;
        EXPECT_EQ(landed[i].toStdString(), want[i].toStdString());
    }
}

// The fixtures of the editors' tests: tabs and Cyrillic, and every kind of message, whose control
// character an editor draws two columns wide where GCC's display columns count one (so it takes
// the byte unit).
QStringList LandingFixtures(const char* unit) {
    if (std::string_view(unit) == "display") return {QStringLiteral("tabs.hex")};
    return {QStringLiteral("tabs.hex"), QStringLiteral("every_kind.hex")};
}

// Vim reads a column as bytes (%c) or, with %v, as a screen column; a tab spans up to 8.
struct VimCase {
    const char* name;
    const char* unit;
    const char* format;
};

void PrintTo(const VimCase& c, std::ostream* os) { *os << c.name; }

const VimCase kVimCases[] = {
    {"Bytes", "byte", "%f:%l:%c: %m"},
    {"DisplayColumns", "display", "%f:%l:%v: %m"},
};

class VimLanding : public testing::TestWithParam<VimCase> {};

TEST_P(VimLanding, OnTheCharacterOrFieldOfEachMessage) {
    if (QStandardPaths::findExecutable(QStringLiteral("vim")).isEmpty())
        GTEST_SKIP() << "vim is not installed (Debian package vim-nox)";
    const VimCase& c = GetParam();
    // In the C locale Vim holds a Windows-1251 file byte for byte; onemore lets the cursor stand
    // after a line's last character, where a short record's message points.
    const QString script =
        QStringLiteral(
            "set nocompatible hidden virtualedit=onemore\n"
            "let &errorformat = '%1'\n"
            "cgetfile out.txt\n"
            "let landed = []\n"
            "for i in range(1, len(getqflist()))\n"
            "  silent execute 'cc ' . i\n"
            "  call add(landed, bufname('%') . '|' . line('.') . '|' . col('.') . '|' . "
            "char2nr(getline('.')[col('.') - 1]))\n"
            "endfor\n"
            "call writefile(landed, 'landed.txt')\n"
            "qa!\n")
            .arg(QString::fromLatin1(c.format));
    ExpectLandings(
        QString::fromLatin1(c.unit), LandingFixtures(c.unit), false, false,
        {QStringLiteral("land.vim"),
         script,
         QStringLiteral("vim"),
         {QStringLiteral("-es"), QStringLiteral("-u"), QStringLiteral("NONE"), QStringLiteral("-i"),
          QStringLiteral("NONE"), QStringLiteral("-S"), QStringLiteral("land.vim")}});
}

INSTANTIATE_TEST_SUITE_P(SarvikCheckGnu, VimLanding, testing::ValuesIn(kVimCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Emacs' compile mode reads a column as a screen column (compilation-error-screen-columns, its
// default) or as a character position; the files are read as Windows-1251.
struct EmacsCase {
    const char* name;
    const char* unit;
    const char* screenColumns;
};

void PrintTo(const EmacsCase& c, std::ostream* os) { *os << c.name; }

const EmacsCase kEmacsCases[] = {
    {"DisplayColumns", "display", "t"},
    {"Bytes", "byte", "nil"},
};

class EmacsLanding : public testing::TestWithParam<EmacsCase> {};

TEST_P(EmacsLanding, OnTheCharacterOrFieldOfEachMessage) {
    if (QStandardPaths::findExecutable(QStringLiteral("emacs")).isEmpty())
        GTEST_SKIP() << "emacs is not installed (Debian package emacs-nox)";
    const EmacsCase& c = GetParam();
    const QString script =
        QStringLiteral(
            "(modify-coding-system-alist 'file \"\\\\.hex\\\\'\" 'windows-1251)\n"
            "(setq compilation-error-screen-columns %1 compilation-skip-threshold 0)\n"
            "(let ((buffer (get-buffer-create \"*check*\")) (landed nil))\n"
            "  (with-current-buffer buffer\n"
            "    (insert \"sarvik-check --format=gnu\\n\")\n"
            "    (let ((coding-system-for-read 'utf-8)) (insert-file-contents \"out.txt\"))\n"
            "    (compilation-mode)\n"
            "    (goto-char (point-min)))\n"
            "  (setq next-error-last-buffer buffer)\n"
            "  (condition-case nil\n"
            "      (progn\n"
            "        (first-error)\n"
            "        (while t\n"
            "          (with-current-buffer (window-buffer (selected-window))\n"
            "            (goto-char (window-point (selected-window)))\n"
            "            (push (format \"%s|%d|%d|%d\" (file-name-nondirectory buffer-file-name)\n"
            "                          (line-number-at-pos)\n"
            "                          (1+ (- (point) (line-beginning-position)))\n"
            "                          (if (eolp) 0 (char-after)))\n"
            "                  landed))\n"
            "          (next-error)))\n"
            "    (user-error nil))\n"
            "  (with-temp-file \"landed.txt\"\n"
            "    (insert (mapconcat #'identity (nreverse landed) \"\\n\") \"\\n\")))\n")
            .arg(QString::fromLatin1(c.screenColumns));
    // Compile mode visits two messages at one place once.
    ExpectLandings(QString::fromLatin1(c.unit), LandingFixtures(c.unit), true, true,
                   {QStringLiteral("land.el"),
                    script,
                    QStringLiteral("emacs"),
                    {QStringLiteral("--batch"), QStringLiteral("-Q"), QStringLiteral("-l"),
                     QStringLiteral("land.el")}});
}

INSTANTIATE_TEST_SUITE_P(SarvikCheckGnu, EmacsLanding, testing::ValuesIn(kEmacsCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
