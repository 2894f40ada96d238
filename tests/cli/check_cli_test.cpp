// End-to-end tests of sarvik-check: fixture files of Windows-1251 bytes in, golden UTF-8 output,
// exit status, standard error and the map's PNG checked.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <ostream>
#include <string>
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
     "sarvik-check: Option --linear works only together with --ranges\n" + kHint},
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
    const char* fixture;
    std::vector<std::pair<int, int>> blue;  // address ranges [from, to]
    std::vector<std::pair<int, int>> red;
};

void PrintTo(const MapCase& c, std::ostream* os) { *os << c.name << ": " << c.fixture; }

const MapCase kMapCases[] = {
    {"DataRecord", "data_then_eof.hex", {{0x0100, 0x010F}}, {}},
    {"ChecksumWrongStillMarks", "checksum_wrong.hex", {{0x0100, 0x010F}}, {}},
    {"TooLongMarksNothing", "two_too_long.hex", {}, {}},
    {"ShortRecords", "short_records.hex", {{0x0000, 0x0001}}, {}},
    {"AddressWraps", "wrap.hex", {{0xFFFE, 0xFFFF}, {0x0000, 0x0001}}, {}},
    {"OverlapRed", "overlap.hex", {{0x0000, 0x0000}}, {{0x0001, 0x0001}}},
};

class MapTest : public testing::TestWithParam<MapCase> {};

// The PNG holds exactly the map: each address a three-pixel stripe, separator rows white.
TEST_P(MapTest, PngPixels) {
    const MapCase& c = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString png = dir.filePath("map.png");
    const CheckRun run = RunCheck({"--map", png.toStdString(), c.fixture}, {});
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

// ---- NUL bytes: the line and character of the first one, and what the file looks like.

// Text as UTF-16, little- or big-endian, with or without its byte-order mark.
QByteArray Utf16(const QString& text, bool bigEndian, bool mark) {
    QByteArray bytes;
    if (mark) bytes += bigEndian ? QByteArray("\xFE\xFF") : QByteArray("\xFF\xFE");
    for (const QChar c : text) {
        const char high = char(c.unicode() >> 8);
        const char low = char(c.unicode() & 0xFF);
        bytes += bigEndian ? QByteArray(1, high) + low : QByteArray(1, low) + high;
    }
    return bytes;
}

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
                              "fw 1:a.hex|2|11|1",  "fw 1:a.hex|3|1|1",   "cyrillic.hex|1|3|1",
                              "cyrillic.hex|1|4|1", "cyrillic.hex|2|2|1", "cyrillic.hex|2|3|1",
                              "cyrillic.hex|2|4|1", "cyrillic.hex|3|1|1", "cyrillic.hex|4|1|1"};
    EXPECT_EQ(entries.join(u'\n').toStdString(), want.join(u'\n').toStdString());
}

}  // namespace
