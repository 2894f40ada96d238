// Unit tests of the text-file reader: decoding, line breaks, pieces, NUL refusal, open errors.

#include "descriptor_io.h"
#include "file_writer.h"
#include "flock_failing.h"
#include "stream_reader.h"
#include "text_file_reader.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <ostream>
#include <random>
#include <set>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace sarvik {
namespace {

class TempFiles {
public:
    // Writes bytes to a new file in the temporary folder and returns its absolute path.
    QString Write(const std::string& bytes) {
        const QString path = m_dir.filePath(QString::number(m_count++) + ".hex");
        QFile f(path);
        if (f.open(QIODevice::WriteOnly)) f.write(bytes.data(), qint64(bytes.size()));
        return path;
    }

private:
    QTemporaryDir m_dir;
    int m_count = 0;
};

// The reader's result, read independently: Qt's own decoder for each byte and the break rules
// applied one byte at a time.
std::u16string Reference(const std::string& bytes) {
    QStringDecoder decoder("windows-1251", QStringDecoder::Flag::Stateless);
    std::u16string out;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\r' || bytes[i] == '\n') {
            out.push_back(u'\n');
            if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
            continue;
        }
        const QString s = decoder.decode(QByteArrayView(&bytes[i], 1));
        out.append(s.size() == 1 ? std::u16string(1, s[0].unicode()) : u"?");
    }
    return out;
}

std::u16string ToU16(const QString& s) { return s.toStdU16String(); }

// Decodes one piece of a stream on its own: the stream has already left out an LF that
// completes a CR ending the previous piece.
std::u16string Decoded(std::string_view bytes) {
    std::u16string text(bytes.size(), u'\0');
    text.resize(TextDecoder().Decode(bytes.data(), bytes.size(), text.data()));
    return text;
}

// Streams the file in pieces of pieceBytes, decodes and joins them, checking that each piece but
// the last ends a line.
std::u16string Streamed(const QString& path, std::size_t pieceBytes, std::string* error) {
    StreamReader stream(pieceBytes);
    std::u16string joined;
    if (!stream.Open(path.toStdString(), error)) return u"<not opened>";
    std::string_view piece;
    while (stream.NextBytes(&piece, error)) {
        if (!joined.empty() && joined.back() != u'\n') return u"<piece ended inside a line>";
        joined.append(Decoded(piece));
    }
    return joined;
}

TEST(Windows1251, EveryNonNulByteDecodesToItsOwnCharacter) {
    TempFiles files;
    std::string bytes;
    for (int b = 1; b < 256; ++b) bytes.push_back(char(b));
    QString error;
    const auto text = ReadTextFile(files.Write(bytes), &error);
    ASSERT_TRUE(text.has_value()) << error.toStdString();
    ASSERT_EQ(text->size(), 255);
    std::set<char16_t> seen;
    for (int b = 1; b < 256; ++b) {
        const char16_t c = (*text)[b - 1].unicode();
        if (b == '\r' || b == '\n') {
            EXPECT_EQ(c, u'\n');
            continue;
        }
        EXPECT_NE(c, u'\n') << "byte " << b;
        EXPECT_NE(c, char16_t(0xFFFD)) << "byte " << b;
        EXPECT_TRUE(seen.insert(c).second) << "byte " << b << " decodes like an earlier one";
        EXPECT_EQ(c, Windows1251Table()[b]) << "byte " << b;
    }
    EXPECT_EQ(seen.size(), 253u);
}

// The reader's fixed table is Qt's Windows-1251 decoder, byte for byte.
TEST(Windows1251, TableIsQtsDecoder) {
    QStringDecoder decoder("windows-1251", QStringDecoder::Flag::Stateless);
    ASSERT_TRUE(decoder.isValid());
    for (int b = 1; b < 256; ++b) {
        const char byte = char(b);
        const QString s = decoder.decode(QByteArrayView(&byte, 1));
        ASSERT_EQ(s.size(), 1) << "byte " << b;
        EXPECT_EQ(int(Windows1251Table()[b]), int(s[0].unicode())) << "byte " << b;
    }
}

struct CharCase {
    unsigned char byte;
    char16_t character;
};

void PrintTo(const CharCase& c, std::ostream* os) { *os << int(c.byte); }

const CharCase kCharCases[] = {
    {0x41, u'A'}, {0x3A, u':'}, {0x09, u'\t'},  {0x7F, 0x007F}, {0xC0, u'А'},
    {0xFF, u'я'}, {0xC6, u'Ж'}, {0xA8, u'Ё'},   {0xB8, u'ё'},   {0x88, u'€'},
    {0xB9, u'№'}, {0x80, u'Ђ'}, {0x98, 0x0098}, {0xA0, 0x00A0}, {0x96, u'–'},
};

class CharTest : public testing::TestWithParam<CharCase> {};

TEST_P(CharTest, Decodes) {
    const std::string byte(1, char(GetParam().byte));
    char16_t out[1] = {0};
    TextDecoder decoder;
    ASSERT_EQ(decoder.Decode(byte.data(), 1, out), 1u);
    EXPECT_EQ(int(out[0]), int(GetParam().character));
}

INSTANTIATE_TEST_SUITE_P(Windows1251, CharTest, testing::ValuesIn(kCharCases),
                         [](const auto& info) { return "Byte" + std::to_string(info.param.byte); });

struct BreakCase {
    const char* name;
    std::string bytes;
    std::u16string text;
};

void PrintTo(const BreakCase& c, std::ostream* os) { *os << c.name; }

const BreakCase kBreakCases[] = {
    {"Empty", "", u""},
    {"NoBreak", "A", u"A"},
    {"Lf", "A\nB", u"A\nB"},
    {"Cr", "A\rB", u"A\nB"},
    {"CrLf", "A\r\nB", u"A\nB"},
    {"CrCrLfIsTwoBreaks", "A\r\r\nB", u"A\n\nB"},
    {"LfCrIsTwoBreaks", "A\n\rB", u"A\n\nB"},
    {"CrLfLfIsTwoBreaks", "A\r\n\nB", u"A\n\nB"},
    {"FinalCrLfKept", "A\r\n", u"A\n"},
    {"FinalCrKept", "A\r", u"A\n"},
    {"FinalLfKept", "A\n", u"A\n"},
    {"OnlyBreaks", "\r\n\r\n\n\r", u"\n\n\n\n"},
    {"Mixed", "A\rB\nC\r\nD\r\r\nE", u"A\nB\nC\nD\n\nE"},
    {"CyrillicBeforeBreaks", "\xC6\r\n\xE0\r\xFF", u"Ж\nа\nя"},
    {"LongAsciiRun", std::string(40, '0') + "\r\n" + std::string(33, 'F') + "\r",
     std::u16string(40, u'0') + u"\n" + std::u16string(33, u'F') + u"\n"},
};

class BreakTest : public testing::TestWithParam<BreakCase> {};

TEST_P(BreakTest, ReadTextFile) {
    TempFiles files;
    QString error;
    const auto text = ReadTextFile(files.Write(GetParam().bytes), &error);
    ASSERT_TRUE(text.has_value()) << error.toStdString();
    EXPECT_EQ(ToU16(*text), GetParam().text);
}

// Every piece size gives the same text as reading the file whole, so a CR LF split between two
// pieces stays one break.
TEST_P(BreakTest, StreamedInPiecesOfEverySize) {
    TempFiles files;
    const QString path = files.Write(GetParam().bytes);
    for (std::size_t piece = 1; piece <= GetParam().bytes.size() + 1; ++piece) {
        std::string error;
        EXPECT_EQ(Streamed(path, piece, &error), GetParam().text) << "piece " << piece;
        EXPECT_EQ(error, "");
    }
}

INSTANTIATE_TEST_SUITE_P(LineBreaks, BreakTest, testing::ValuesIn(kBreakCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Random mixes of ASCII, Windows-1251 letters and breaks, decoded whole and split in two at
// every byte, against the byte-at-a-time reference.
TEST(TextDecoder, AgreesWithReferenceWhenSplitAnywhere) {
    std::mt19937 random(7);
    const std::string palette = std::string("\r\n\r\n:0A9Ff \t") + "\xC0\xFF\x98\xA8\x80\xB9";
    for (int round = 0; round < 200; ++round) {
        std::string bytes(random() % 80, ' ');
        for (char& c : bytes) c = random() % 3 == 0 ? palette[random() % palette.size()] : 'A';
        const std::u16string want = Reference(bytes);
        for (std::size_t split = 0; split <= bytes.size(); ++split) {
            std::u16string got(bytes.size(), u'\0');
            TextDecoder decoder;
            std::size_t n = decoder.Decode(bytes.data(), split, got.data());
            n += decoder.Decode(bytes.data() + split, bytes.size() - split, got.data() + n);
            got.resize(n);
            ASSERT_EQ(got, want) << "round " << round << " split " << split;
        }
    }
}

struct NulCase {
    const char* name;
    std::string bytes;
    std::string place;       // after "содержит нулевой байт "
    std::string placeAhead;  // the same after two more lines
};

void PrintTo(const NulCase& c, std::ostream* os) { *os << c.name; }

const NulCase kNulCases[] = {
    // Ahead of it come two lines, so a lone NUL ends the file as padding.
    {"OnlyNul", std::string(1, '\0'), "в строке 1, символ 1",
     "в строке 3, символ 1: после строки 2 файл заполнен нулевыми байтами: похоже, передача "
     "оборвалась"},
    {"FirstOfTwo", std::string("AB\0C\0", 5), "в строке 1, символ 3", "в строке 3, символ 3"},
    {"AfterBreaks", std::string(":00000001FF\r\n\0", 14),
     "в строке 2, символ 1: после строки 1 файл заполнен нулевыми байтами: похоже, передача "
     "оборвалась",
     "в строке 4, символ 1: после строки 3 файл заполнен нулевыми байтами: похоже, передача "
     "оборвалась"},
    {"FarIntoTheFile", std::string(300000, 'A') + std::string("\r\n\0", 3),
     "в строке 2, символ 1: после строки 1 файл заполнен нулевыми байтами: похоже, передача "
     "оборвалась",
     "в строке 4, символ 1: после строки 3 файл заполнен нулевыми байтами: похоже, передача "
     "оборвалась"},
};

class NulTest : public testing::TestWithParam<NulCase> {};

TEST_P(NulTest, RefusedNamingPathLineAndCharacter) {
    TempFiles files;
    const QString path = files.Write(GetParam().bytes);
    const std::string want =
        "Файл " + path.toStdString() + " содержит нулевой байт " + GetParam().place;
    QString error;
    EXPECT_FALSE(ReadTextFile(path, &error).has_value());
    EXPECT_EQ(error.toStdString(), want);

    for (std::size_t piece : {std::size_t(1), std::size_t(5), std::size_t(1) << 16}) {
        std::string streamError;
        Streamed(path, piece, &streamError);
        EXPECT_EQ(streamError, want) << "piece " << piece;
    }
}

// Looking ahead finds the NUL before the pieces reach it, from wherever the stream stands.
TEST_P(NulTest, FoundAheadByCheckRest) {
    TempFiles files;
    const QString path = files.Write("A\r\nB\r\n" + GetParam().bytes);
    StreamReader stream(3);
    std::string error;
    ASSERT_TRUE(stream.Open(path.toStdString(), &error));
    std::string_view piece;
    ASSERT_TRUE(stream.NextBytes(&piece, &error));
    EXPECT_EQ(piece, "A\r\n");
    EXPECT_FALSE(stream.CheckRest(&error));
    EXPECT_EQ(error,
              "Файл " + path.toStdString() + " содержит нулевой байт " + GetParam().placeAhead);
}

INSTANTIATE_TEST_SUITE_P(Nul, NulTest, testing::ValuesIn(kNulCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(StreamReader, CheckRestOnCleanFileKeepsTheStreamWhereItWas) {
    TempFiles files;
    std::string bytes;
    for (int i = 0; i < 2000; ++i) bytes += ":00000001FF\r\n";
    const QString path = files.Write(bytes);
    StreamReader stream(100);
    std::string error;
    ASSERT_TRUE(stream.Open(path.toStdString(), &error));
    std::u16string joined;
    std::string_view piece;
    ASSERT_TRUE(stream.NextBytes(&piece, &error));
    joined.append(Decoded(piece));
    ASSERT_TRUE(stream.CheckRest(&error)) << error;
    while (stream.NextBytes(&piece, &error)) joined.append(Decoded(piece));
    EXPECT_EQ(error, "");
    EXPECT_EQ(joined, Reference(bytes));
}

struct OpenCase {
    const char* name;
    QString path;  // relative to the current folder
};

void PrintTo(const OpenCase& c, std::ostream* os) { *os << c.name; }

const OpenCase kOpenCases[] = {
    {"MissingFile", QStringLiteral("no-such-folder/missing.hex")},
    {"Folder", QStringLiteral(".")},
};

class OpenTest : public testing::TestWithParam<OpenCase> {};

TEST_P(OpenTest, CannotOpenWithAbsolutePath) {
    const std::string want =
        "Cannot open file " + QDir::current().absoluteFilePath(GetParam().path).toStdString();
    QString error;
    EXPECT_FALSE(ReadTextFile(GetParam().path, &error).has_value());
    EXPECT_EQ(QDir::cleanPath(error).toStdString(),
              QDir::cleanPath(QString::fromStdString(want)).toStdString());
}

INSTANTIATE_TEST_SUITE_P(Open, OpenTest, testing::ValuesIn(kOpenCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct BoundCase {
    const char* name;
    std::size_t size;
    qint64 maxBytes;
    bool read;
};

void PrintTo(const BoundCase& c, std::ostream* os) { *os << c.name; }

const BoundCase kBoundCases[] = {
    {"Empty", 0, 0, true},
    {"ExactlyTheBound", 4096, 4096, true},
    {"OneByteOver", 4097, 4096, false},
    {"FarOverASmallBound", 100000, 10, false},
};

class BoundTest : public testing::TestWithParam<BoundCase> {};

TEST_P(BoundTest, ReadsUpToTheBoundOnly) {
    TempFiles files;
    std::string bytes(GetParam().size, 'A');
    for (std::size_t i = 7; i < bytes.size(); i += 8) bytes[i] = '\n';
    QString error;
    const auto text =
        ReadTextFile(files.Write(bytes), &error, GetParam().maxBytes, QStringLiteral("too big"));
    ASSERT_EQ(text.has_value(), GetParam().read) << error.toStdString();
    if (text)
        EXPECT_EQ(ToU16(*text), Reference(bytes));
    else
        EXPECT_EQ(error.toStdString(), "too big");
}

// A file of the proc filesystem is regular but says its size is 0, so the buffer has to grow.
TEST(Bound, FileLongerThanItsSizeSaysIsReadWhole) {
    QFile file("/proc/version");
    if (QFileInfo(file).size() != 0 || !file.open(QIODevice::ReadOnly))
        GTEST_SKIP() << "no /proc/version of size 0";
    const QByteArray bytes = file.readAll();
    ASSERT_GT(bytes.size(), 1);
    QString error;
    const auto text = ReadTextFile(file.fileName(), &error, bytes.size(), "too big");
    ASSERT_TRUE(text.has_value()) << error.toStdString();
    EXPECT_EQ(ToU16(*text), Reference(bytes.toStdString()));
    EXPECT_FALSE(ReadTextFile(file.fileName(), &error, bytes.size() - 1, "too big").has_value());
    EXPECT_EQ(error.toStdString(), "too big");
}

INSTANTIATE_TEST_SUITE_P(Bound, BoundTest, testing::ValuesIn(kBoundCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- A save of another window holds its file locked while it writes; Open waits for it.

enum class OtherSave { InPlace, Replacing, PastTheWait, KeepsReplacing };

struct LockCase {
    const char* name;
    OtherSave save;
};

void PrintTo(const LockCase& c, std::ostream* os) { *os << c.name; }

const LockCase kLockCases[] = {
    {"InPlace", OtherSave::InPlace},
    {"Replacing", OtherSave::Replacing},
    {"PastTheWait", OtherSave::PastTheWait},
    {"KeepsReplacing", OtherSave::KeepsReplacing},
};

class LockTest : public testing::TestWithParam<LockCase> {};

// The other save takes the file's exclusive lock before the read starts and, in turns of 300 ms,
// writes the new text in place in two halves, or puts a new file in its place, or holds the lock
// past the reader's wait, or keeps putting new locked files in its place past that wait; the read
// gives the whole new text, or fails naming the other writer.
TEST_P(LockTest, ReadWaitsForASaveHoldingTheFile) {
    TempFiles files;
    const QString path = files.Write("old text\r\n");
    const std::string newText = ":0100000000FF\r\n:00000001FF\r\n";
    const QByteArray name = QFile::encodeName(path);
    Descriptor held(open(name.constData(), O_RDWR | O_CLOEXEC));
    ASSERT_GE(held.Get(), 0);
    ASSERT_EQ(flock(held.Get(), LOCK_EX | LOCK_NB), 0);
    const OtherSave save = GetParam().save;
    std::thread other([&] {
        using namespace std::chrono_literals;
        const std::size_t half = newText.size() / 2;
        if (save == OtherSave::InPlace) {
            bool written = ftruncate(held.Get(), 0) == 0 &&
                           pwrite(held.Get(), newText.data(), half, 0) == ssize_t(half);
            std::this_thread::sleep_for(300ms);
            written = written && pwrite(held.Get(), newText.data() + half, newText.size() - half,
                                        off_t(half)) == ssize_t(newText.size() - half);
            EXPECT_TRUE(written);
        } else if (save == OtherSave::Replacing) {
            const QString replacement = files.Write(newText);
            std::this_thread::sleep_for(300ms);
            EXPECT_EQ(std::rename(QFile::encodeName(replacement).constData(), name.constData()), 0);
        } else if (save == OtherSave::PastTheWait) {
            std::this_thread::sleep_for(FileWriter::kLockWait + 500ms);
        } else {
            // Each new file is locked before it takes the name, so every file the reader gets a
            // lock on has already been replaced.
            const auto end = std::chrono::steady_clock::now() + FileWriter::kLockWait + 500ms;
            while (std::chrono::steady_clock::now() < end) {
                const QByteArray next = QFile::encodeName(files.Write(newText));
                const int fd = open(next.constData(), O_RDWR | O_CLOEXEC);
                const bool swapped = fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0 &&
                                     std::rename(next.constData(), name.constData()) == 0;
                EXPECT_TRUE(swapped);
                // Releases the lock of the file just replaced, and holds the new one's.
                held.Reset(fd);
                if (!swapped) break;
                std::this_thread::sleep_for(5ms);
            }
        }
        held.Reset(-1);
    });
    QString error;
    const std::optional<QString> text = ReadTextFile(path, &error);
    other.join();
    if (save == OtherSave::PastTheWait || save == OtherSave::KeepsReplacing) {
        EXPECT_FALSE(text.has_value());
        EXPECT_EQ(error, QStringLiteral("Файл %1 сейчас записывает другое окно или другая "
                                        "программа: откройте его позже")
                             .arg(path));
    } else {
        ASSERT_TRUE(text.has_value()) << error.toStdString();
        EXPECT_EQ(ToU16(*text), Reference(newText));
    }
}

INSTANTIATE_TEST_SUITE_P(Lock, LockTest, testing::ValuesIn(kLockCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct NoLockCase {
    const char* name;
    int flockError;  // what every flock of the reading thread fails with
    bool read;
};

void PrintTo(const NoLockCase& c, std::ostream* os) { *os << c.name; }

const NoLockCase kNoLockCases[] = {
    {"NoLockService", ENOLCK, true},
    {"LocksNotSupported", EOPNOTSUPP, true},
    {"OtherLockFailure", EIO, false},
};

class NoLockTest : public testing::TestWithParam<NoLockCase> {};

// A file system that cannot lock is read as before there were locks, as the file writer saves to
// it; any other failure to lock is a file that cannot be opened.
TEST_P(NoLockTest, ReadAsBeforeThereWereLocks) {
    TempFiles files;
    const std::string bytes = ":0100000000FF\r\n:00000001FF\r\n";
    const QString path = files.Write(bytes);
    QString error;
    std::optional<QString> text;
    ASSERT_TRUE(fixtures::RunWithFlockFailing(GetParam().flockError,
                                              [&] { text = ReadTextFile(path, &error); }));
    if (GetParam().read) {
        ASSERT_TRUE(text.has_value()) << error.toStdString();
        EXPECT_EQ(ToU16(*text), Reference(bytes));
    } else {
        EXPECT_FALSE(text.has_value());
        EXPECT_EQ(error, "Cannot open file " + QFileInfo(path).absoluteFilePath());
    }
}

INSTANTIATE_TEST_SUITE_P(FlockFails, NoLockTest, testing::ValuesIn(kNoLockCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace sarvik
