// End-to-end tests of sarvik-check under faults: failed writes of the report, inputs of any size
// and kind in bounded memory, the map never replacing an input nor left half-written, and the
// user's locale for character set and error reasons.

#include "descriptor_io.h"
#include "hex_text.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTemporaryDir>

#include <csignal>
#include <cstdint>
#include <functional>
#include <iostream>
#include <ostream>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

const QString kFixtures = QStringLiteral(SARVIK_CLI_DATA "/fixtures");
const QString kGolden = QStringLiteral(SARVIK_CLI_DATA "/golden");
const QString kLocales = QStringLiteral(SARVIK_TEST_LOCALES);

struct ShellRun {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Runs a shell script in the fixtures folder with $CHECK naming sarvik-check, in the C locale
// unless env says otherwise; with addressLimit, the script and everything it starts get at most
// that much address space.
ShellRun RunShell(const QString& script, const QStringList& env = {},
                  rlim_t addressLimit = RLIM_INFINITY) {
    QProcess process;
    process.setWorkingDirectory(kFixtures);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("LANGUAGE"));
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    environment.insert(QStringLiteral("CHECK"), QStringLiteral(SARVIK_CHECK));
    for (const QString& pair : env)
        environment.insert(pair.section(u'=', 0, 0), pair.section(u'=', 1));
    process.setProcessEnvironment(environment);
    if (addressLimit != RLIM_INFINITY) {
        process.setChildProcessModifier([addressLimit] {
            const rlimit limit{addressLimit, addressLimit};
            setrlimit(RLIMIT_AS, &limit);
        });
    }
    process.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script});
    ShellRun run;
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit)
        return run;
    run.exitCode = process.exitCode();
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// ---- Images for the tests below.

// A data record of 16 bytes at address, its bytes made from seed, with its line break.
std::string DataRecord(std::uint16_t address, std::uint8_t seed) {
    std::uint8_t bytes[16];
    for (int k = 0; k < 16; ++k) bytes[k] = std::uint8_t(seed * 31 + k * 7);
    return sarvik::fixtures::HexRecord(0x00, address, bytes) + "\r\n";
}

// An extended linear (type 04) or segment (type 02) address record setting value.
std::string BaseRecord(std::uint8_t type, std::uint16_t value) {
    const std::uint8_t bytes[2] = {std::uint8_t(value >> 8), std::uint8_t(value)};
    return sarvik::fixtures::HexRecord(type, 0, bytes) + "\r\n";
}

const std::string kEndRecord = ":00000001FF\r\n";

// A generated image of bytes data bytes, without its end-of-file record.
std::string ImageWithoutEnd(std::size_t bytes) {
    std::string text = sarvik::fixtures::MakeHexImage(bytes, "\r\n");
    text.resize(text.size() - kEndRecord.size());
    return text;
}

// The second line of a generated image: its first data record, at address 0 of window 0.
std::string FirstDataLine(const std::string& image) {
    const std::size_t start = image.find('\n') + 1;
    return image.substr(start, image.find('\n', start) + 1 - start);
}

// ---- Every write of the report is checked.

struct WriteCase {
    const char* name;
    const char* command;  // after "$CHECK"
    const char* redirect;
    std::string err;
};

void PrintTo(const WriteCase& c, std::ostream* os) { *os << c.name; }

const std::string kFull = "sarvik-check: standard output: No space left on device\n";
const std::string kClosed = "sarvik-check: standard output: Bad file descriptor\n";

const WriteCase kWriteCases[] = {
    {"ReportToFullDisk", "types.hex", ">/dev/full", kFull},
    {"RangesToFullDisk", "--ranges many_overlaps.hex", ">/dev/full", kFull},
    {"SeveralToFullDisk", "types.hex cyrillic.hex", ">/dev/full", kFull},
    {"PipedInputToFullDisk", "- <cyrillic.hex", ">/dev/full", kFull},
    {"HelpToFullDisk", "--help", ">/dev/full", kFull},
    {"VersionToFullDisk", "--version", ">/dev/full", kFull},
    {"ReportToClosedOutput", "types.hex", ">&-", kClosed},
    {"HelpToClosedOutput", "--help", ">&-", kClosed},
    {"GnuToClosedOutput", "--format=gnu cyrillic.hex", ">&-", kClosed},
};

class WriteFailure : public testing::TestWithParam<WriteCase> {};

TEST_P(WriteFailure, EndsWithTheReasonAndStatusTwo) {
    const WriteCase& c = GetParam();
    const ShellRun run =
        RunShell(QStringLiteral("\"$CHECK\" %1 %2").arg(c.command).arg(c.redirect));
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.err.toStdString(), c.err);
}

INSTANTIATE_TEST_SUITE_P(SarvikCheck, WriteFailure, testing::ValuesIn(kWriteCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A clean file with nothing to print writes nothing, so a full disk is no error.
TEST(SarvikCheckWrite, NothingToWriteIsNoFailure) {
    const ShellRun run = RunShell(QStringLiteral("\"$CHECK\" data_then_eof.hex -q >/dev/full"));
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.err.toStdString(), "");
}

// ---- Any input in bounded memory.

// Enough for the program's own code and a few MiB of buffers, far too little to hold the inputs
// below or their reports.
constexpr rlim_t kAddressSpace = rlim_t(64) << 20;

// A sanitizer's shadow memory cannot live under the limit.
#ifdef SARVIK_CHECK_SANITIZED
#define SKIP_UNDER_SANITIZER() GTEST_SKIP() << "sarvik-check is built with a sanitizer"
#else
#define SKIP_UNDER_SANITIZER() (void)0
#endif

struct MemoryCase {
    const char* name;
    const char* script;
    int exitCode;
    std::string err;
};

void PrintTo(const MemoryCase& c, std::ostream* os) { *os << c.name; }

const MemoryCase kMemoryCases[] = {
    {"DeviceOfNuls", "\"$CHECK\" /dev/zero", 2,
     "sarvik-check: File /dev/zero holds a NUL byte at line 1, character 1\n"},
    {"PipeOfNuls", "\"$CHECK\" - </dev/zero", 2,
     "sarvik-check: Standard input holds a NUL byte at line 1, character 1\n"},
    {"NulFarIntoAPipe",
     "{ head -c 100000000 /dev/zero | tr '\\0' '\\n'; printf '\\0'; } | \"$CHECK\" -q -", 2,
     "sarvik-check: Standard input holds a NUL byte at line 100000001, character 1: after line "
     "100000000 the file is filled with NUL bytes: the transfer seems to have been cut off\n"},
    {"BigPipeOfEmptyLines", "head -c 100000000 /dev/zero | tr '\\0' '\\n' | \"$CHECK\" -q -", 0,
     ""},
    {"HugeLineOfNonHex", "head -c 100000000 /dev/zero | tr '\\0' 'G' | \"$CHECK\" -q -", 1, ""},
    // Every blank of the run becomes a message once the X follows: taken away in batches.
    {"LongBlankRunThenACharacter",
     "{ printf ':0'; head -c 20000000 /dev/zero | tr '\\0' ' '; printf 'X\\n'; } | \"$CHECK\" -q -",
     1, ""},
    {"HugeLineOfHexDigits",
     "{ printf ':'; head -c 100000000 /dev/zero | tr '\\0' '0'; } | \"$CHECK\" - >/dev/null", 1,
     ""},
    // Blanks of two kinds by turns: ten million runs pending, past memory in a temporary file.
    {"BlankPairsThenACharacter",
     "{ printf ':0'; yes ' ' | head -n 10000000 | tr '\\n' '\\t'; printf 'X\\n'; } | \"$CHECK\" -q "
     "-",
     1, ""},
    // A SARIF log of a million results, written as they come: it is complete.
    {"SarifOfAMillionMessages",
     "f=$(mktemp) && yes ':0G' | head -n 1000000 >\"$f\" && n=$(\"$CHECK\" --format=sarif \"$f\" "
     "| grep -c '^{\"ruleId\":\"not-hex-digit\".*\"startColumn\":3,\"endColumn\":4}'); rm \"$f\"; "
     "[ \"$n\" = 1000000 ]",
     0, ""},
    // Past --max-messages nothing is held back: no temporary file for a pipe's report.
    {"MaxMessagesHoldsNothingBack",
     "ulimit -f 100 && yes ':0G' | head -n 1000000 | \"$CHECK\" --max-messages=10 - >/dev/null", 1,
     "sarvik-check: messages not shown: 999991 (--max-messages=10)\n"},
    {"BlankPairsThenALineBreak",
     "{ printf ':0'; yes ' ' | head -n 10000000 | tr '\\n' '\\t'; printf '\\n'; } | \"$CHECK\" -q "
     "-",
     1, ""},
};

class BoundedMemory : public testing::TestWithParam<MemoryCase> {};

TEST_P(BoundedMemory, RunsInAFewMiB) {
    SKIP_UNDER_SANITIZER();
    const MemoryCase& c = GetParam();
    const ShellRun run = RunShell(QString::fromUtf8(c.script), {}, kAddressSpace);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err.toStdString();
    EXPECT_EQ(run.err.toStdString(), c.err);
}

INSTANTIATE_TEST_SUITE_P(SarvikCheck, BoundedMemory, testing::ValuesIn(kMemoryCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Ten million records writing one range: one range and one run of lines, in a few MiB. The
// records come through a pipe, so their bytes are kept as they come.
TEST(SarvikCheckMemory, TenMillionRecordsOfOneAddress) {
    SKIP_UNDER_SANITIZER();
    const ShellRun run = RunShell(
        QStringLiteral("{ yes ':10010000214601360121470136007EFE09D2190140' | head -n 10000000; "
                       "echo ':00000001FF'; } | \"$CHECK\" --ranges --strict -"),
        {}, kAddressSpace);
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.out.toStdString(),
              "Информация. Строка 10000001 - признак конца файла.\n"
              "Внимание! Адреса 0100-010F записаны повторно теми же байтами: строки 1-10000000.\n"
              "Занятые адреса:\n  0100-010F\nЗаписаны повторно:\n"
              "  0100-010F (те же байты): строки 1-10000000\n");
}

// An image whose pages pass the address space: a clear error and status 2, never an abort.
TEST(SarvikCheckMemory, OutOfMemoryIsAnErrorOfTheFile) {
    SKIP_UNDER_SANITIZER();
    // One byte in each of 2000 windows of 64 KiB.
    const ShellRun run = RunShell(
        QStringLiteral("awk 'BEGIN { for (i = 0; i < 2000; i++) {"
                       " h = int(i / 256); l = i % 256;"
                       " printf \":02000004%02X%02X%02X\\n:0100000000FF\\n\", h, l,"
                       " (256 - (6 + h + l) % 256) % 256 } }' | \"$CHECK\" --compare - wrap.hex"),
        {}, kAddressSpace);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.err.toStdString(), "sarvik-check: -: out of memory\n");
}

// A piped image is looked through for overlaps without its bytes, as a file is: 16 MiB of data
// in an address space of 12 MiB.
TEST(SarvikCheckMemory, PipedImageIsLookedThroughWithoutItsBytes) {
    SKIP_UNDER_SANITIZER();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("image.hex"));
    {
        const std::string text = sarvik::fixtures::MakeHexImage(std::size_t(16) << 20, "\r\n");
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(text.data(), qint64(text.size())), qint64(text.size()));
    }
    const ShellRun run =
        RunShell(QStringLiteral("cat '%1' | \"$CHECK\" --ranges --linear --strict -").arg(path),
                 {QStringLiteral("TMPDIR=") + dir.path()}, rlim_t(12) << 20);
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.err.toStdString(), "");
    EXPECT_TRUE(run.out.endsWith("Занятые адреса:\n  00000000-00FFFFFF\nЗаписаны повторно: нет\n"))
        << run.out.toStdString();
}

// The copy of a piped image that the temporary folder cannot take ends the check with the
// folder and the reason, and nothing of the report is printed.
TEST(SarvikCheckMemory, CopyOfAPipeThatCannotBeKeptNamesTheFolder) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("image.hex"));
    {
        // The image's first record written again at its end, so only its copy could tell.
        std::string text = sarvik::fixtures::MakeHexImage(std::size_t(1) << 20, "\r\n");
        text.insert(text.size() - kEndRecord.size(), FirstDataLine(text));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(text.data(), qint64(text.size())), qint64(text.size()));
    }
    const QString folder = dir.filePath(QStringLiteral("tmp"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const ShellRun run =
        RunShell(QStringLiteral("ulimit -f 100 && cat '%1' | \"$CHECK\" --strict -").arg(path),
                 {QStringLiteral("TMPDIR=") + folder});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.out.size(), 0) << run.out.toStdString();
    EXPECT_EQ(run.err.toStdString(),
              "sarvik-check: temporary file in " + folder.toStdString() + ": File too large\n");
    EXPECT_EQ(QDir(folder).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList());
}

// The hex-digit line's one message says how much too long it is.
TEST(SarvikCheckMemory, HugeLineOfHexDigitsIsTooLongByItsLength) {
    SKIP_UNDER_SANITIZER();
    const ShellRun run =
        RunShell(QStringLiteral(
                     "{ printf ':10'; head -c 3000000 /dev/zero | tr '\\0' 'A'; } | \"$CHECK\" -"),
                 {}, kAddressSpace);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out.toStdString(),
              "ОШИБКА! Строка 1: лишние " + std::to_string(3000003 - 43) +
                  " симв.\nВнимание! В файле нет признака конца файла: файл, возможно, обрезан.\n");
}

// Ten million blank pairs: every blank is a fault once a character follows, in order, and none
// is when the line ends; the report streams out of a file's check in a few MiB.
TEST(SarvikCheckMemory, BlankPairsAreFaultsOnlyBeforeACharacter) {
    SKIP_UNDER_SANITIZER();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString input = dir.filePath(QStringLiteral("pairs.hex"));
    const QString summary = QStringLiteral(
        "\"$CHECK\" '%1' | awk 'NR == 1 { print } { before = last; last = $0 } "
        "END { print before; print last; print NR }'");
    const std::string noEnd =
        "Внимание! В файле нет признака конца файла: файл, возможно, обрезан.\n";
    struct {
        const char* end;
        std::string want;
    } const cases[] = {
        {"X\\n",
         "ОШИБКА! Строка 1, символ 3: \" \" - не шестнадцатиричная цифра.\n"
         "ОШИБКА! Строка 1, символ 20000003: \"X\" - не шестнадцатиричная цифра.\n" +
             noEnd + "20000002\n"},
        {"\\n", "ОШИБКА! В строке 1: не хватает 9 симв.\nОШИБКА! В строке 1: не хватает 9 симв.\n" +
                    noEnd + "2\n"},
    };
    for (const auto& c : cases) {
        const ShellRun run =
            RunShell(QStringLiteral("{ printf ':0'; yes ' ' | head -n 10000000 | tr '\\n' '\\t'; "
                                    "printf '%1'; } >'%2' && ")
                             .arg(QString::fromUtf8(c.end), input) +
                         summary.arg(input),
                     {}, kAddressSpace);
        EXPECT_EQ(run.exitCode, 0) << c.end << run.err.toStdString();
        EXPECT_EQ(run.err.toStdString(), "") << c.end;
        EXPECT_EQ(run.out.toStdString(), c.want) << c.end;
    }
}

// A pipe's report that outgrows memory is held on disk until the end, then written whole.
TEST(SarvikCheckMemory, LongLineReportFromAPipeIsWrittenWhole) {
    SKIP_UNDER_SANITIZER();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    constexpr int kChars = 1200000;
    const QString out = dir.filePath(QStringLiteral("out.txt"));
    const ShellRun run = RunShell(
        QStringLiteral(
            "{ printf ':'; head -c %1 /dev/zero | tr '\\0' 'G'; printf '\\n:00000001FF\\n'; }"
            " | \"$CHECK\" - >'%2'")
            .arg(kChars)
            .arg(out),
        {QStringLiteral("TMPDIR=") + dir.path()}, kAddressSpace);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err.toStdString(), "");
    const QByteArray report = ReadAll(out);
    EXPECT_EQ(report.count('\n'), kChars + 1);
    EXPECT_TRUE(
        report.startsWith("ОШИБКА! Строка 1, символ 2: \"G\" - не шестнадцатиричная цифра.\n"));
    EXPECT_TRUE(report.endsWith("ОШИБКА! Строка 1, символ " + QByteArray::number(kChars + 1) +
                                ": \"G\" - не шестнадцатиричная цифра.\n"
                                "Информация. Строка 2 - признак конца файла.\n"));
    // Nothing is left behind in the temporary folder.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
              QStringList{QStringLiteral("out.txt")});
}

// The held-back report goes to /tmp when $TMPDIR cannot take it.
TEST(SarvikCheckMemory, TemporaryFileFallsBackToTmp) {
    SKIP_UNDER_SANITIZER();
    const QString script = QStringLiteral(
        "{ printf ':'; head -c 1200000 /dev/zero | tr '\\0' 'G'; printf '\\n'; }"
        " | \"$CHECK\" - | wc -l");
    const ShellRun fallback =
        RunShell(script, {QStringLiteral("TMPDIR=/no/such/folder")}, kAddressSpace);
    EXPECT_EQ(fallback.err.toStdString(), "");
    EXPECT_EQ(fallback.out.trimmed().toStdString(), std::to_string(1200000 + 1));
}

// A report held back from a pipe that ends the check with status 2 and the reason alone.
struct HeldReportCase {
    const char* name;
    const char* script;  // run with $TMPDIR a fresh folder
    const char* err;     // "{dir}" stands for that folder
};

void PrintTo(const HeldReportCase& c, std::ostream* os) { *os << c.name; }

const HeldReportCase kHeldReports[] = {
    // A temporary file that cannot be written is an error naming its folder.
    {"FileTooLarge",
     "ulimit -f 100 && { printf ':'; head -c 1200000 /dev/zero | tr '\\0' 'G'; } | \"$CHECK\" -",
     "sarvik-check: temporary file in {dir}: File too large\n"},
    // Pending blanks that cannot be held in their temporary file too.
    {"PendingBlanksTooLarge",
     "ulimit -f 100 && { printf ':0'; yes ' ' | head -n 1000000 | tr '\\n' '\\t'; printf 'X\\n'; }"
     " | \"$CHECK\" -",
     "sarvik-check: temporary file in {dir}: File too large\n"},
    // The report is refused whole when a NUL comes at the very end.
    {"LateNul",
     "{ printf ':'; head -c 1200000 /dev/zero | tr '\\0' 'G'; printf '\\n\\0'; } | \"$CHECK\" -",
     "sarvik-check: Standard input holds a NUL byte at line 2, character 1: after line 1 the file "
     "is filled with NUL bytes: the transfer seems to have been cut off\n"},
};

class HeldReport : public testing::TestWithParam<HeldReportCase> {};

TEST_P(HeldReport, PrintsOnlyTheReason) {
    SKIP_UNDER_SANITIZER();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const ShellRun run = RunShell(QString::fromUtf8(GetParam().script),
                                  {QStringLiteral("TMPDIR=") + dir.path()}, kAddressSpace);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.out.size(), 0);
    std::string want = GetParam().err;
    if (const std::size_t at = want.find("{dir}"); at != std::string::npos)
        want.replace(at, 5, dir.path().toStdString());
    EXPECT_EQ(run.err.toStdString(), want);
}

INSTANTIATE_TEST_SUITE_P(SarvikCheckMemory, HeldReport, testing::ValuesIn(kHeldReports),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- An input that cannot be read twice is reported exactly as the same file by its path.

// Lines that only count: no colon, so each is one error, and long, so that together they fill
// more than two pieces of input (none of them written to the copy).
std::string FaultyStretch() {
    std::string lines;
    for (int k = 0; k < 150; ++k) lines += std::string(1000, 'X') + "\r\n";
    return lines;
}

struct PipedCase {
    const char* name;
    std::function<std::string()> text;
    const char* args;
    int exitCode;
    // A piece of the file's own report that shows the case meets what it is about.
    const char* shows;
};

void PrintTo(const PipedCase& c, std::ostream* os) { *os << c.name; }

const PipedCase kPipedCases[] = {
    {"NoOverlapOverManyPieces", [] { return ImageWithoutEnd(256 << 10) + kEndRecord; },
     "--ranges --linear --strict", 0, "Записаны повторно: нет"},
    // The first record written again at the end, under the first window's base again.
    {"RedundantAfterManyPieces",
     [] {
         const std::string image = ImageWithoutEnd(256 << 10);
         return image + BaseRecord(0x04, 0) + FirstDataLine(image) + kEndRecord;
     },
     "--ranges --linear --strict", 0, "00000000-0000000F (те же байты)"},
    // The same line under the last window's base: other bytes at 0003 0000.
    {"ContradictoryInTheFourthWindow",
     [] {
         const std::string image = ImageWithoutEnd(256 << 10);
         return image + FirstDataLine(image) + kEndRecord;
     },
     "--ranges --linear --strict", 1, "00030000-0003000F (другие байты)"},
    // Pieces of nothing but faulty lines between the writes are only counted by the copy.
    {"OverlapAfterAStretchOfFaultyLines",
     [] {
         return DataRecord(0x0100, 1) + FaultyStretch() + DataRecord(0x0100, 1) +
                DataRecord(0x0108, 2) + kEndRecord;
     },
     "--ranges --strict", 1, "строки 1, 152, 153"},
    // The base set far above its data, pieces of faulty lines apart.
    {"BaseSetFarAboveItsData",
     [] {
         return BaseRecord(0x04, 1) + FaultyStretch() + DataRecord(0, 3) + BaseRecord(0x04, 0) +
                DataRecord(0, 4) + BaseRecord(0x04, 1) + DataRecord(0, 3) + kEndRecord;
     },
     "--ranges --linear --strict", 1, "00010000-0001000F (те же байты): строки 152, 156"},
    // A segment base and a linear base naming the same addresses, blank lines between.
    {"SegmentAndLinearBaseAlike",
     [] {
         std::string blanks;
         for (int k = 0; k < 15000; ++k) blanks += "   \r\n";
         return BaseRecord(0x02, 0x1000) + DataRecord(0x20, 5) + blanks + BaseRecord(0x04, 1) +
                DataRecord(0x20, 6) + kEndRecord;
     },
     "--strict", 1, "другими байтами"},
    // The first piece ends between a CR and its LF, and an empty line follows.
    {"CrLfAcrossAPieceBoundary",
     [] {
         const std::string first = DataRecord(0x0200, 7);
         return first + std::string(65535 - first.size(), 'X') + "\r\n\n" + first +
                DataRecord(0x0208, 8) + kEndRecord;
     },
     "--ranges --strict", 1, "0200-020F (другие байты): строки 1, 4, 5"},
    // A line too long to hold, handed out in parts, between the writes.
    {"LongLineBetweenTheWrites",
     [] {
         return DataRecord(0x0300, 9) + ":" + std::string(100000, '0') + "\n" +
                DataRecord(0x0300, 10) + kEndRecord;
     },
     "--format=gnu --ranges --strict", 1, "0300-030F (другие байты): строки 1, 3"},
    // The second write's record is a line too long to hold only for the blanks it ends with: it
    // is still checked as a record, so the copy must keep it.
    {"LongLineOfBlanksEndsTheSecondWrite",
     [] {
         std::string second = DataRecord(0x0500, 13);
         second.insert(second.size() - 2, std::string(600000, ' '));
         return DataRecord(0x0500, 12) + second + kEndRecord;
     },
     "--ranges --strict", 1, "0500-050F (другие байты): строки 1, 2"},
    // The same as the input's last line, without a line break after its blanks.
    {"LongLineOfBlanksEndsTheInput",
     [] {
         std::string last = DataRecord(0x0800, 18);
         last.replace(last.size() - 2, 2, std::string(200000, ' '));
         return DataRecord(0x0800, 17) + kEndRecord + last;
     },
     "--ranges --strict", 1, "0800-080F (другие байты): строки 1, 3"},
    // A base set by a record that blanks make too long to hold, and a write repeated with the
    // same bytes so that the lines are checked again: without the base, the two writes under
    // different bases would fall on the same addresses.
    {"LongLineOfBlanksEndsABaseRecord",
     [] {
         std::string base = BaseRecord(0x04, 1);
         base.insert(base.size() - 2, std::string(300000, ' ') + "\t");
         return base + DataRecord(0x0600, 14) + BaseRecord(0x04, 0) + DataRecord(0x0600, 15) +
                DataRecord(0x0700, 16) + DataRecord(0x0700, 16) + kEndRecord;
     },
     "--ranges --linear --strict", 0, "Записаны повторно:\n  00000700-0000070F (те же байты)"},
    // Faults of every kind around an overlap: a wrong checksum, a character that is no hex
    // digit, an address record of a wrong count (which sets no base).
    {"FaultyLinesAroundTheOverlap",
     [] {
         std::string bad = DataRecord(0x0400, 11);
         bad[bad.size() - 3] = bad[bad.size() - 3] == '0' ? '1' : '0';
         return DataRecord(0x0400, 11) + bad + ":10040000ZZ\r\n:0100000401FA\r\n" +
                DataRecord(0x0400, 11) + kEndRecord;
     },
     "--format=gnu --strict --ranges", 1, "error: ОШИБКА!"},
    // Without --linear the windows fold onto 16-bit addresses, as the map shows them.
    {"SixteenBitRangesFold", [] { return ImageWithoutEnd(128 << 10) + kEndRecord; }, "--ranges", 0,
     "Записаны повторно:\n  0000-FFFF"},
    {"SarifOfAContradictoryOverlap",
     [] {
         const std::string image = ImageWithoutEnd(128 << 10);
         return image + FirstDataLine(image) + kEndRecord;
     },
     "--format=sarif --strict", 1, "\"ruleId\":\"overlap-contradictory\""},
};

// Runs sarvik-check on text by its path, through a pipe and with standard input redirected
// from the file, and expects the three reports alike; the file's check exits with exitCode, or
// with 0 or 1 when it is negative.
void ExpectPipedAsFile(const std::string& text, const QString& args, int exitCode,
                       const char* shows, const std::string& label) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("image.hex"));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(text.data(), qint64(text.size())), qint64(text.size()));
    }
    // The file's name in the GNU form and in SARIF: the same for standard input.
    const QString named = QStringLiteral(" --stdin-filename='%1' ").arg(path);
    const ShellRun file = RunShell(QStringLiteral("\"$CHECK\" %1 '%2'").arg(args, path));
    if (exitCode >= 0)
        ASSERT_EQ(file.exitCode, exitCode) << label << file.err.toStdString();
    else
        ASSERT_TRUE(file.exitCode == 0 || file.exitCode == 1) << label << file.err.toStdString();
    EXPECT_TRUE(file.out.contains(shows)) << label << "\n" << file.out.toStdString();
    const ShellRun piped =
        RunShell(QStringLiteral("cat '%1' | \"$CHECK\"").arg(path) + named + args + " -");
    const ShellRun redirected = RunShell(QStringLiteral("\"$CHECK\"") + named + args +
                                         QStringLiteral(" - <'%1'").arg(path));
    for (const ShellRun* run : {&piped, &redirected}) {
        EXPECT_EQ(run->exitCode, file.exitCode) << label;
        EXPECT_EQ(run->out.toStdString(), file.out.toStdString()) << label;
        EXPECT_EQ(run->err.toStdString(), file.err.toStdString()) << label;
    }
}

class PipedInput : public testing::TestWithParam<PipedCase> {};

TEST_P(PipedInput, IsReportedAsTheFile) {
    const PipedCase& c = GetParam();
    ExpectPipedAsFile(c.text(), QString::fromUtf8(c.args), c.exitCode, c.shows, c.name);
}

INSTANTIATE_TEST_SUITE_P(SarvikCheck, PipedInput, testing::ValuesIn(kPipedCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Generated images of records at a few addresses, some written again with the same bytes and
// some with others, under bases of both kinds, with stretches of empty lines, one of faulty lines
// longer than two pieces, other faulty lines and mixed line breaks between them: piped, each is
// reported as by its path.
TEST(SarvikCheckPipedInput, GeneratedImagesAreReportedAsTheirFiles) {
    std::mt19937 random(20261217);
    const char* const breaks[] = {"\r\n", "\n", "\r"};
    for (int image = 0; image < 5; ++image) {
        std::string text;
        const int longStretchAt = int(random() % 1200);
        for (int pick = 0; pick < 1200; ++pick) {
            if (pick == longStretchAt) text += FaultyStretch();
            const std::uint32_t kind = random() % 100;
            if (kind < 60) {
                text += DataRecord(std::uint16_t((random() % 64) * 8), std::uint8_t(random() % 3));
            } else if (kind < 66) {
                text += BaseRecord(random() % 2 ? 0x04 : 0x02, std::uint16_t(random() % 3));
            } else if (kind < 71) {
                text += std::string(random() % 200, '\n');
            } else if (kind < 75) {
                text += ":10000000GG\r\n";
            } else {
                // The last record's break exchanged for another kind.
                while (!text.empty() && (text.back() == '\r' || text.back() == '\n'))
                    text.pop_back();
                text += breaks[random() % 3];
            }
        }
        text += kEndRecord;
        // Errors only: the warnings of the empty lines would be most of the report.
        for (const char* args :
             {"--severity=error --ranges --linear", "--severity=error --ranges --strict"})
            ExpectPipedAsFile(text, QString::fromUtf8(args), -1, "Записаны повторно:\n",
                              "image " + std::to_string(image) + " " + args);
    }
}

// A FIFO without a writer reads as empty rather than holding the run up.
TEST(SarvikCheckInput, FifoWithoutWriterDoesNotHang) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const ShellRun run =
        RunShell(QStringLiteral("mkfifo '%1/f' && \"$CHECK\" '%1/f'").arg(dir.path()));
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.err.toStdString(), "");
}

// ---- The map.

// A map path that is one of the inputs is refused before anything is read or written.
TEST(SarvikCheckMap, MapOntoAnInputIsRefused) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString hex = dir.filePath(QStringLiteral("fw.hex"));
    ASSERT_TRUE(QFile::copy(kFixtures + QStringLiteral("/checksum_wrong.hex"), hex));
    const QByteArray before = ReadAll(hex);
    for (const QString& script :
         {QStringLiteral("\"$CHECK\" --map '%1' '%1'"),
          QStringLiteral("ln -sf '%1' '%1.link' && \"$CHECK\" --map '%1.link' '%1'"),
          QStringLiteral("ln -f '%1' '%1.hard' && \"$CHECK\" --map '%1' '%1.hard'"),
          QStringLiteral("\"$CHECK\" --map '%1' - <'%1'")}) {
        const ShellRun run = RunShell(script.arg(hex));
        EXPECT_EQ(run.exitCode, 2) << script.toStdString();
        EXPECT_EQ(run.out.size(), 0) << script.toStdString();
        EXPECT_TRUE(run.err.endsWith(": the map cannot replace a file being checked\n"))
            << run.err.toStdString();
        EXPECT_EQ(ReadAll(hex), before) << script.toStdString();
    }
}

// A map that cannot be written whole leaves the old file as it was and nothing else behind.
TEST(SarvikCheckMap, FailedWriteKeepsTheOldMap) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString png = dir.filePath(QStringLiteral("map.png"));
    {
        QFile f(png);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("the old map");
    }
    const ShellRun run =
        RunShell(QStringLiteral("ulimit -f 100 && \"$CHECK\" --map '%1' wrap.hex").arg(png));
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.err.toStdString(), "sarvik-check: " + png.toStdString() + ": File too large\n");
    EXPECT_EQ(ReadAll(png), QByteArray("the old map"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
              QStringList{QStringLiteral("map.png")});
}

// Killed at the sync of its new bytes, the map's unnamed file vanishes with the process: nothing
// is left beside the target, and an old map stays as it was.
TEST(SarvikCheckMap, KillAtTheSyncLeavesNothingBehind) {
    const ShellRun probe = RunShell(QStringLiteral("strace -f -o /dev/null true"));
    if (probe.exitCode != 0)
        GTEST_SKIP() << "strace cannot trace here (needs the strace package and ptrace): "
                     << probe.err.toStdString();
    for (const bool old : {true, false}) {
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString png = dir.filePath(QStringLiteral("map.png"));
        if (old) {
            QFile f(png);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("the old map");
        }
        // The writer syncs the file before it gets a name, then the folder: the first sync kills.
        const ShellRun run =
            RunShell(QStringLiteral("strace -f -o /dev/null -e trace=fsync,fdatasync "
                                    "-e inject=fsync,fdatasync:signal=KILL:when=1 "
                                    "\"$CHECK\" --map '%1' wrap.hex >/dev/null; echo $?")
                         .arg(png));
        EXPECT_EQ(run.out.trimmed().toStdString(), std::to_string(128 + SIGKILL))
            << run.err.toStdString();
        const QStringList left =
            QDir(dir.path())
                .entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden | QDir::System);
        EXPECT_EQ(left, old ? QStringList{QStringLiteral("map.png")} : QStringList{}) << old;
        if (old) {
            EXPECT_EQ(ReadAll(png), QByteArray("the old map"));
        }
    }
}

TEST(SarvikCheckMap, ReplacesTheOldMapKeepingItsPermissions) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString png = dir.filePath(QStringLiteral("map.png"));
    const ShellRun run = RunShell(
        QStringLiteral(
            "echo old >'%1' && chmod 640 '%1' && \"$CHECK\" --map '%1' wrap.hex >/dev/null && "
            "stat -c %a '%1'")
            .arg(png));
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out.toStdString(), "640\n");
    EXPECT_TRUE(ReadAll(png).startsWith("\x89PNG"));
}

TEST(SarvikCheckMap, FolderAsMapIsNamedInTheError) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const ShellRun run = RunShell(QStringLiteral("\"$CHECK\" --map '%1' wrap.hex").arg(dir.path()));
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.err.toStdString(),
              "sarvik-check: " + dir.path().toStdString() + ": Is a directory\n");
}

// ---- The user's locale: character set and the system's reasons.

struct LocaleCase {
    const char* name;
    const char* locale;  // generated into the test locales folder
    const char* codec;   // how Qt names its character set
};

void PrintTo(const LocaleCase& c, std::ostream* os) { *os << c.locale; }

const LocaleCase kLocaleCases[] = {
    {"Utf8", "ru_RU.UTF-8", "UTF-8"},
    {"Cp1251", "ru_RU.CP1251", "windows-1251"},
    {"Koi8r", "ru_RU.KOI8-R", "KOI8-R"},
    {"Cp866", "ru_RU.IBM866", "IBM866"},
};

class LocaleTest : public testing::TestWithParam<LocaleCase> {
protected:
    void SetUp() override {
        if (!QDir(kLocales + u'/' + QString::fromUtf8(GetParam().locale)).exists())
            GTEST_SKIP() << "locale " << GetParam().locale << " was not generated in "
                         << kLocales.toStdString() << " (needs localedef and the locales package)";
    }

    ShellRun Run(const QString& script) {
        return RunShell(script, {QStringLiteral("LOCPATH=") + kLocales,
                                 QStringLiteral("LC_ALL=") + QString::fromUtf8(GetParam().locale)});
    }

    std::string Decoded(const QByteArray& bytes) {
        QStringDecoder decoder(GetParam().codec);
        return QString(decoder.decode(bytes)).toStdString();
    }
};

// The golden report as the set can hold it: a quoted character it lacks becomes '?', and so does
// the C1 control U+0098 (glibc's CP1251 leaves byte 98 unassigned where Qt keeps it).
TEST_P(LocaleTest, ReportInTheTerminalsCharacterSet) {
    const ShellRun run = Run(QStringLiteral("\"$CHECK\" cyrillic.hex"));
    EXPECT_EQ(run.exitCode, 1);
    QString want;
    for (const QChar c : QString::fromUtf8(ReadAll(kGolden + QStringLiteral("/cyrillic.txt")))) {
        QStringEncoder encoder(GetParam().codec);
        (void)QByteArray(encoder.encode(QString(c)));
        const bool utf8 = std::string_view(GetParam().codec) == "UTF-8";
        want += encoder.hasError() || (!utf8 && c == QChar(0x98)) ? QChar(u'?') : c;
    }
    EXPECT_EQ(Decoded(run.out), want.toStdString());
}

TEST_P(LocaleTest, HelpInTheTerminalsCharacterSet) {
    const ShellRun run = Run(QStringLiteral("\"$CHECK\" --help"));
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(Decoded(run.out), ReadAll(kGolden + QStringLiteral("/help_ru.txt")).toStdString());
}

// The program's own texts are Russian; the file's name stays the user's bytes.
TEST_P(LocaleTest, UsageErrorsAndRefusalsInRussian) {
    const ShellRun run =
        Run(QStringLiteral("\"$CHECK\" --bogus; printf '\\377\\376:\\0' | "
                           "\"$CHECK\" --stdin-filename=fw.hex -"));
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(Decoded(run.err),
              "sarvik-check: Неизвестный параметр --bogus\n"
              "Справка: sarvik-check --help\n"
              "sarvik-check: Файл fw.hex содержит нулевой байт в строке 1, символ 4: файл в "
              "кодировке UTF-16; сохраните его как текст ASCII или Windows-1251\n");
}

TEST_P(LocaleTest, ReasonInTheUsersLanguage) {
    const ShellRun run = Run(QStringLiteral("\"$CHECK\" missing.hex ."));
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(Decoded(run.err),
              "sarvik-check: missing.hex: Нет такого файла или каталога\n"
              "sarvik-check: .: Это каталог\n");
}

TEST_P(LocaleTest, EncodingOptionOverridesTheLocale) {
    const ShellRun run = Run(QStringLiteral("\"$CHECK\" --encoding=UTF-8 cyrillic.hex"));
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, ReadAll(kGolden + QStringLiteral("/cyrillic.txt")));
}

INSTANTIATE_TEST_SUITE_P(SarvikCheck, LocaleTest, testing::ValuesIn(kLocaleCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Outside a Russian locale the program's own texts are English, the messages still Russian.
TEST(SarvikCheckLocale, HelpAndErrorsInEnglishElsewhere) {
    for (const char* locale : {"C", "C.UTF-8"}) {
        const ShellRun help = RunShell(QStringLiteral("\"$CHECK\" --help"),
                                       {QStringLiteral("LC_ALL=") + QString::fromUtf8(locale)});
        EXPECT_EQ(help.exitCode, 0) << locale;
        EXPECT_EQ(help.out, ReadAll(kGolden + QStringLiteral("/help.txt"))) << locale;
        const ShellRun run =
            RunShell(QStringLiteral("\"$CHECK\" --severity=error not_hex.hex missing.hex"),
                     {QStringLiteral("LC_ALL=") + QString::fromUtf8(locale)});
        EXPECT_EQ(run.exitCode, 2) << locale;
        EXPECT_TRUE(run.out.startsWith("not_hex.hex: ОШИБКА! Строка 1, символ 3:")) << locale;
        EXPECT_EQ(run.err.toStdString(), "sarvik-check: missing.hex: No such file or directory\n")
            << locale;
    }
}

// A map onto a file another save holds locked (another window's, say) names the other writer, in
// the user's language, and leaves the file's bytes alone.
TEST(SarvikCheckMap, MapOntoALockedFileSaysAnotherProgramWrites) {
    struct LockedCase {
        const char* locale;
        const char* error;  // after the map's name
    };
    const LockedCase cases[] = {
        {"C", ": another program is writing this file; try again once it has finished\n"},
        {"ru_RU.UTF-8",
         ": этот файл сейчас записывает другая программа; повторите, когда она закончит\n"},
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString png = dir.filePath(QStringLiteral("map.png"));
    {
        QFile old(png);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly) && old.write("old") == 3);
    }
    const sarvik::Descriptor held(
        open(QFile::encodeName(png).constData(), O_RDONLY | O_CLOEXEC));
    ASSERT_GE(held.Get(), 0);
    ASSERT_EQ(flock(held.Get(), LOCK_EX | LOCK_NB), 0);
    for (const LockedCase& c : cases) {
        const QString locale = QString::fromUtf8(c.locale);
        if (locale != u'C' && !QDir(kLocales + u'/' + locale).exists()) {
            std::cout << "locale " << c.locale << " was not generated: its row is skipped\n";
            continue;
        }
        const ShellRun run =
            RunShell(QStringLiteral("\"$CHECK\" --map \"$PNG\" wrap.hex"),
                     {QStringLiteral("LOCPATH=") + kLocales, QStringLiteral("LC_ALL=") + locale,
                      QStringLiteral("PNG=") + png});
        EXPECT_EQ(run.exitCode, 2) << c.locale;
        EXPECT_EQ(run.err.toStdString(), "sarvik-check: " + png.toStdString() + c.error)
            << c.locale;
        EXPECT_EQ(ReadAll(png), QByteArray("old")) << c.locale;
    }
}

}  // namespace
