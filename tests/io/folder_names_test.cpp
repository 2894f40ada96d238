// Unit tests of the UTF-8 rule for file names and the count of names a folder holds outside it.

#include "folder_names.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace sarvik {
namespace {

// Each case gives a label, the raw bytes and whether IsUtf8 must accept them. The folder test
// below also turns every non-empty case into a file name.
struct Utf8Case {
    const char* name;
    std::string bytes;
    bool utf8;
};

// Lets gtest print the case's label instead of dumping the struct's bytes.
void PrintTo(const Utf8Case& c, std::ostream* os) { *os << c.name; }

const Utf8Case kUtf8Cases[] = {
    {"Empty", "", true},
    {"Ascii", "image.hex", true},
    {"Cyrillic", "\xD0\xBF\xD1\x80\xD0\xB8.hex", true},
    {"ThreeAndFourBytes", "\xE2\x82\xAC\xF0\x9F\x98\x80", true},
    {"LeastOfTwoBytes", "\xC2\x80", true},
    {"LeastOfThreeBytes", "\xE0\xA0\x80", true},
    {"LeastOfFourBytes", "\xF0\x90\x80\x80", true},
    {"BelowSurrogates", "\xED\x9F\xBF", true},
    {"AboveSurrogates", "\xEE\x80\x80", true},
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
    {"LastSurrogate", "\xED\xBF\xBF", false},
    {"PastLargest", "\xF4\x90\x80\x80", false},
    {"LeadF5", "\xF5\x80\x80\x80", false},
    {"ByteFF", "\xFF.hex", false},
};

class Utf8Test : public testing::TestWithParam<Utf8Case> {};

TEST_P(Utf8Test, FollowsTheStrictRule) { EXPECT_EQ(IsUtf8(GetParam().bytes), GetParam().utf8); }

// The lambda names each generated test after the case's label, so labels must be unique valid
// identifiers.
INSTANTIATE_TEST_SUITE_P(Names, Utf8Test, testing::ValuesIn(kUtf8Cases),
                         [](const auto& info) { return std::string(info.param.name); });

// Names made in the file system's own bytes, removed again however the test ends: Qt cannot
// remove what it cannot list.
class NamedEntries {
public:
    explicit NamedEntries(std::string folder) : m_folder(std::move(folder)) {}
    // Removes only the names this object created, so entries it did not make are left alone;
    // unlink and rmdir failures are ignored.
    ~NamedEntries() {
        for (const std::string& name : m_files) unlink((m_folder + "/" + name).c_str());
        for (const std::string& name : m_folders) rmdir((m_folder + "/" + name).c_str());
    }
    bool AddFile(const std::string& name) {
        // O_EXCL fails on a name that already exists, so two cases with equal bytes surface as a
        // failed AddFile rather than one entry counted twice.
        const int fd = open((m_folder + "/" + name).c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        if (fd < 0) return false;
        close(fd);
        // Recorded only after creation succeeds, so the destructor never touches a name it did not
        // make.
        m_files.push_back(name);
        return true;
    }
    bool AddFolder(const std::string& name) {
        if (mkdir((m_folder + "/" + name).c_str(), 0700) != 0) return false;
        m_folders.push_back(name);
        return true;
    }
    std::size_t Count() const { return m_files.size() + m_folders.size(); }

private:
    std::string m_folder;
    std::vector<std::string> m_files;
    std::vector<std::string> m_folders;
};

// Files and folders named by every case above: the names counted are exactly those Qt does not
// list, and a missing folder counts none.
TEST(NamesNotInUtf8, CountsWhatQtLeavesUnlisted) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // encodeName gives Qt's path in the file system's bytes, so the POSIX calls reach the same
    // folder.
    const std::string folder = QFile::encodeName(dir.path()).toStdString();
    NamedEntries entries(folder);
    std::size_t outside = 0;
    for (const Utf8Case& c : kUtf8Cases) {
        if (c.bytes.empty()) continue;
        ASSERT_TRUE(entries.AddFile(c.bytes + ".hex")) << c.name;
        // A bool adds 0 or 1: the table's 13 rejected cases give 13 here.
        outside += !c.utf8;
    }
    // A failing folder name, so folders count as well as files; outside becomes 14.
    ASSERT_TRUE(entries.AddFolder("\xE9t\xE9"));
    ++outside;
    EXPECT_EQ(NamesNotInUtf8(folder), outside);
    const QStringList listed =
        QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    // With 22 files and 1 folder, Count is 23, and 23 - 14 = 9 names are listed, one per accepted
    // non-empty case.
    EXPECT_EQ(std::size_t(listed.size()), entries.Count() - outside);
    // A folder that cannot be read counts zero.
    EXPECT_EQ(NamesNotInUtf8(folder + "/missing"), 0u);
}

}  // namespace
}  // namespace sarvik
