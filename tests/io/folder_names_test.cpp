// Unit tests of the UTF-8 rule for file names and the count of names a folder holds outside it.

#include "folder_names.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ostream>
#include <string>

namespace sarvik {
namespace {

struct Utf8Case {
    const char* name;
    std::string bytes;
    bool utf8;
};

void PrintTo(const Utf8Case& c, std::ostream* os) { *os << c.name; }

const Utf8Case kUtf8Cases[] = {
    {"Empty", "", true},
    {"Ascii", "image.hex", true},
    {"Cyrillic", "\xD0\xBF\xD1\x80\xD0\xB8.hex", true},
    {"ThreeAndFourBytes", "\xE2\x82\xAC\xF0\x9F\x98\x80", true},
    {"Largest", "\xF4\x8F\xBF\xBF", true},
    {"Koi8r", "\xF0\xD2\xC9.hex", false},
    {"Windows1251", "\xEF\xF0\xE8.hex", false},
    {"StrayContinuation", "a\x80", false},
    {"CutAtTheEnd", "\xD0", false},
    {"CutBeforeAscii", "\xE2\x82x", false},
    {"OverlongTwoBytes", "\xC1\xBF", false},
    {"OverlongThreeBytes", "\xE0\x9F\xBF", false},
    {"OverlongFourBytes", "\xF0\x8F\xBF\xBF", false},
    {"Surrogate", "\xED\xA0\x80", false},
    {"PastLargest", "\xF4\x90\x80\x80", false},
    {"LeadF5", "\xF5\x80\x80\x80", false},
    {"ByteFF", "\xFF.hex", false},
};

class Utf8Test : public testing::TestWithParam<Utf8Case> {};

TEST_P(Utf8Test, FollowsTheStrictRule) { EXPECT_EQ(IsUtf8(GetParam().bytes), GetParam().utf8); }

INSTANTIATE_TEST_SUITE_P(Names, Utf8Test, testing::ValuesIn(kUtf8Cases),
                         [](const auto& info) { return std::string(info.param.name); });

// Counts the names outside UTF-8, files and folders alike, and nothing for a missing folder.
TEST(NamesNotInUtf8, CountsEveryEntryOutsideUtf8) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string folder = QFile::encodeName(dir.path()).toStdString();
    const char* const files[] = {"ok.hex", "\xD0\xBF.hex", "\xFF.hex", "\xF0\xD2\xC9.hex"};
    for (const char* name : files) {
        const int fd = open((folder + "/" + name).c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        ASSERT_GE(fd, 0) << name;
        close(fd);
    }
    const std::string subfolder = folder + "/\xE9t\xE9";
    ASSERT_EQ(mkdir(subfolder.c_str(), 0700), 0);
    EXPECT_EQ(NamesNotInUtf8(folder), 3u);
    EXPECT_EQ(NamesNotInUtf8(folder + "/missing"), 0u);
    // Qt cannot remove what it cannot list.
    for (const char* name : files) EXPECT_EQ(unlink((folder + "/" + name).c_str()), 0) << name;
    EXPECT_EQ(rmdir(subfolder.c_str()), 0);
}

}  // namespace
}  // namespace sarvik
