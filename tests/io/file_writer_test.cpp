// The file writer both programs save through: what it keeps of the file it writes (owner, group,
// mode, other names, kind), what it refuses, what a failure leaves, and what a kill at any moment
// leaves.

#include "file_writer.h"

#include "flock_failing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace sarvik {
namespace {

// The users the io_test_users fixture makes: the owner of the files, and a saver who shares the
// owner's group.
constexpr const char* kOwner = "sarvik-test-owner";
constexpr const char* kSaver = "sarvik-test-saver";
constexpr const char* kSharedGroup = "sarvik-test-shared";

// A fresh folder that others may look into, removed with everything in it.
class TestFolder {
public:
    TestFolder() {
        const char* base = std::getenv("TMPDIR");
        m_path = std::string(base && *base ? base : "/tmp") + "/sarvik-writer-XXXXXX";
        if (!mkdtemp(m_path.data())) ADD_FAILURE() << "mkdtemp: " << std::strerror(errno);
        chmod(m_path.c_str(), 0755);
    }
    ~TestFolder() {
        // Folders the test made unwritable are opened up first, so that their files can go.
        nftw(
            m_path.c_str(),
            [](const char* path, const struct stat* info, int type, FTW*) {
                if (type == FTW_D) chmod(path, info->st_mode | S_IRWXU);
                return 0;
            },
            16, FTW_PHYS);
        nftw(
            m_path.c_str(),
            [](const char* path, const struct stat*, int, FTW*) { return remove(path); }, 16,
            FTW_DEPTH | FTW_PHYS);
    }
    TestFolder(const TestFolder&) = delete;
    TestFolder& operator=(const TestFolder&) = delete;

    std::string Path(const std::string& name) const { return m_path + "/" + name; }
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
};

std::string ReadAll(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return "<cannot open>";
    std::string bytes;
    char chunk[65536];
    for (ssize_t n; (n = read(fd, chunk, sizeof chunk)) > 0;) bytes.append(chunk, std::size_t(n));
    close(fd);
    return bytes;
}

void WriteAll(const std::string& path, const std::string& bytes, mode_t mode = 0644) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    ASSERT_GE(fd, 0) << path << ": " << std::strerror(errno);
    ASSERT_EQ(write(fd, bytes.data(), bytes.size()), ssize_t(bytes.size()));
    close(fd);
    ASSERT_EQ(chmod(path.c_str(), mode), 0);
}

std::vector<std::string> Entries(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* dir = opendir(folder.c_str())) {
        while (const dirent* entry = readdir(dir))
            if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
                names.emplace_back(entry->d_name);
        closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

struct stat Status(const std::string& path) {
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0) info.st_mode = 0;
    return info;
}

enum class Outcome { Saved, OpenFailed, WriteFailed };

// Saves bytes as path through the writer, in pieces of pieceBytes, pausing after each as a window
// encoding its text between writes does.
Outcome Save(const std::string& path, const std::string& bytes, std::size_t pieceBytes = 4096,
             std::chrono::microseconds pause = {},
             std::chrono::milliseconds lockWait = FileWriter::kLockWait) {
    FileWriter writer;
    writer.SetLockWait(lockWait);
    if (!writer.Open(path)) return Outcome::OpenFailed;
    for (std::size_t at = 0; at < bytes.size(); at += pieceBytes) {
        if (!writer.Write(std::string_view(bytes).substr(at, pieceBytes)))
            return Outcome::WriteFailed;
        if (pause.count() > 0) std::this_thread::sleep_for(pause);
    }
    return writer.Commit() ? Outcome::Saved : Outcome::WriteFailed;
}

std::string Text(char fill, std::size_t size) { return std::string(size, fill); }

TEST(FileWriter, NewFileGetsTheModeOfANewFileAndNothingBeside) {
    TestFolder folder;
    const mode_t mask = umask(027);
    const Outcome outcome = Save(folder.Path("new.hex"), "new text");
    umask(mask);
    EXPECT_EQ(outcome, Outcome::Saved);
    EXPECT_EQ(ReadAll(folder.Path("new.hex")), "new text");
    EXPECT_EQ(Status(folder.Path("new.hex")).st_mode & 07777, mode_t(0640));
    EXPECT_EQ(Entries(folder.Path()), std::vector<std::string>{"new.hex"});
}

TEST(FileWriter, OwnFileOfOneNameIsReplacedKeepingItsMode) {
    TestFolder folder;
    const std::string path = folder.Path("a.hex");
    WriteAll(path, Text('o', 100000), 0604);
    const struct stat before = Status(path);
    EXPECT_EQ(Save(path, Text('n', 5000)), Outcome::Saved);
    const struct stat after = Status(path);
    EXPECT_EQ(ReadAll(path), Text('n', 5000));
    EXPECT_NE(after.st_ino, before.st_ino);  // a new file took the name
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_gid, before.st_gid);
    EXPECT_EQ(Entries(folder.Path()), std::vector<std::string>{"a.hex"});
}

TEST(FileWriter, HardLinkedFileIsWrittenInPlaceForEveryName) {
    TestFolder folder;
    const std::string path = folder.Path("a.hex");
    WriteAll(path, Text('o', 70000), 0640);
    ASSERT_EQ(link(path.c_str(), folder.Path("b.hex").c_str()), 0);
    const struct stat before = Status(path);
    for (const std::size_t size : {std::size_t(200000), std::size_t(10)}) {
        EXPECT_EQ(Save(path, Text('n', size)), Outcome::Saved);
        EXPECT_EQ(ReadAll(folder.Path("b.hex")), Text('n', size));
        const struct stat after = Status(path);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_nlink, nlink_t(2));
        EXPECT_EQ(after.st_mode, before.st_mode);
        EXPECT_EQ(Entries(folder.Path()), (std::vector<std::string>{"a.hex", "b.hex"}));
    }
}

TEST(FileWriter, SymbolicLinkStaysALinkAndItsTargetIsWritten) {
    TestFolder folder;
    WriteAll(folder.Path("target.hex"), "old");
    ASSERT_EQ(symlink("target.hex", folder.Path("link.hex").c_str()), 0);
    EXPECT_EQ(Save(folder.Path("link.hex"), "new"), Outcome::Saved);
    EXPECT_TRUE(S_ISLNK(Status(folder.Path("link.hex")).st_mode));
    EXPECT_EQ(ReadAll(folder.Path("target.hex")), "new");
    EXPECT_EQ(Entries(folder.Path()), (std::vector<std::string>{"link.hex", "target.hex"}));
}

struct RefusedCase {
    const char* name;
    std::function<void(const std::string& path)> make;
    int errorNumber;
};

void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }

class FileWriterRefuses : public testing::TestWithParam<RefusedCase> {};

TEST_P(FileWriterRefuses, TargetThatIsNoRegularFileAndKeepsIt) {
    TestFolder folder;
    const std::string path = folder.Path("x.hex");
    GetParam().make(path);
    const struct stat before = Status(path);
    FileWriter writer;
    EXPECT_FALSE(writer.Open(path));
    EXPECT_TRUE(writer.OpenFailed());
    EXPECT_EQ(writer.ErrorNumber(), GetParam().errorNumber);
    const struct stat after = Status(path);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(Entries(folder.Path()), std::vector<std::string>{"x.hex"});
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, FileWriterRefuses,
    testing::Values(
        RefusedCase{"FIFO", [](const std::string& p) { ASSERT_EQ(mkfifo(p.c_str(), 0644), 0); },
                    EINVAL},
        RefusedCase{"folder", [](const std::string& p) { ASSERT_EQ(mkdir(p.c_str(), 0755), 0); },
                    EISDIR},
        RefusedCase{"link to a device",
                    [](const std::string& p) { ASSERT_EQ(symlink("/dev/null", p.c_str()), 0); },
                    EINVAL}),
    [](const testing::TestParamInfo<RefusedCase>& info) {
        std::string name = info.param.name;
        std::replace(name.begin(), name.end(), ' ', '_');
        return name;
    });

TEST(FileWriter, MissingFolderFailsOpeningAndMakesNothing) {
    TestFolder folder;
    FileWriter writer;
    EXPECT_FALSE(writer.Open(folder.Path("gone/a.hex")));
    EXPECT_TRUE(writer.OpenFailed());
    EXPECT_EQ(writer.ErrorNumber(), ENOENT);
    EXPECT_EQ(Entries(folder.Path()), std::vector<std::string>{});
}

enum class Mode { Replaced, InPlace };
enum class Fault { FileSizeLimit, Abandoned, NotCommitted };

struct FaultCase {
    Mode mode;
    Fault fault;
};

void PrintTo(const FaultCase& c, std::ostream* os) {
    *os << (c.mode == Mode::Replaced ? "replaced, " : "in place, ")
        << (c.fault == Fault::FileSizeLimit ? "file size limit"
            : c.fault == Fault::Abandoned   ? "abandoned"
                                            : "destroyed uncommitted");
}

class FileWriterFault : public testing::TestWithParam<FaultCase> {};

// Past the file size limit a write fails instead of SIGXFSZ ending the process; the old file, a
// hard-linked one written in place included, is then as it was, and nothing is left beside it.
TEST_P(FileWriterFault, LeavesTheOldFileAsItWas) {
    TestFolder folder;
    const std::string path = folder.Path("a.hex");
    const std::string old = Text('o', 3000);
    WriteAll(path, old);
    if (GetParam().mode == Mode::InPlace) {
        ASSERT_EQ(link(path.c_str(), folder.Path("b.hex").c_str()), 0);
    }
    const std::vector<std::string> entries = Entries(folder.Path());
    const std::string text = Text('n', 200000);
    {
        rlimit saved{};
        getrlimit(RLIMIT_FSIZE, &saved);
        std::optional<rlimit> limited;
        if (GetParam().fault == Fault::FileSizeLimit) {
            rlimit limit = saved;
            limit.rlim_cur = 65536;
            ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
            limited = saved;
        }
        FileWriter writer;
        ASSERT_TRUE(writer.Open(path));
        bool written = true;
        for (std::size_t at = 0; at < text.size() && written; at += 8192)
            written = writer.Write(std::string_view(text).substr(at, 8192));
        if (limited) setrlimit(RLIMIT_FSIZE, &*limited);
        if (GetParam().fault == Fault::FileSizeLimit) {
            EXPECT_FALSE(written);
            EXPECT_FALSE(writer.OpenFailed());
            EXPECT_EQ(writer.ErrorNumber(), EFBIG);
            EXPECT_FALSE(writer.Commit());
        }
        if (GetParam().fault == Fault::Abandoned) writer.Abandon();
    }
    EXPECT_EQ(ReadAll(path), old);
    EXPECT_EQ(Entries(folder.Path()), entries);
}

INSTANTIATE_TEST_SUITE_P(Faults, FileWriterFault,
                         testing::Values(FaultCase{Mode::Replaced, Fault::FileSizeLimit},
                                         FaultCase{Mode::Replaced, Fault::Abandoned},
                                         FaultCase{Mode::Replaced, Fault::NotCommitted},
                                         FaultCase{Mode::InPlace, Fault::FileSizeLimit},
                                         FaultCase{Mode::InPlace, Fault::Abandoned},
                                         FaultCase{Mode::InPlace, Fault::NotCommitted}),
                         [](const testing::TestParamInfo<FaultCase>& info) {
                             std::string name = testing::PrintToString(info.param);
                             std::replace_if(
                                 name.begin(), name.end(), [](char c) { return !std::isalnum(c); },
                                 '_');
                             return name;
                         });

// Runs save in a child process as the named user, with the user's groups; the child's exit
// status is the Outcome, or 100 when the user could not be taken on.
int AsUser(const char* name, const std::function<Outcome()>& save) {
    const passwd* user = getpwnam(name);
    if (!user) return 100;
    const uid_t uid = user->pw_uid;
    const gid_t gid = user->pw_gid;
    const pid_t child = fork();
    if (child == 0) {
        if (initgroups(name, gid) != 0 || setgid(gid) != 0 || setuid(uid) != 0) _exit(100);
        _exit(int(save()));
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 101;
}

// Tests that save as other users: they need root and the users the io_test_users fixture makes.
class FileWriterUsers : public testing::Test {
protected:
    void SetUp() override {
        if (geteuid() != 0) GTEST_SKIP() << "saving as other users needs root";
        const passwd* owner = getpwnam(kOwner);
        if (owner) m_ownerUid = owner->pw_uid;
        const group* shared = getgrnam(kSharedGroup);
        if (!owner || !shared || !getpwnam(kSaver))
            GTEST_SKIP() << "the users " << kOwner << " and " << kSaver << " and the group "
                         << kSharedGroup << " are made by the CTest fixture io_test_users";
        m_sharedGid = shared->gr_gid;
    }

    // A file of the owner's in the shared group, with mode.
    void MakeOwnersFile(const std::string& path, const std::string& bytes, mode_t mode) {
        WriteAll(path, bytes, mode);
        ASSERT_EQ(chown(path.c_str(), m_ownerUid, m_sharedGid), 0);
        ASSERT_EQ(chmod(path.c_str(), mode), 0);
    }

    uid_t m_ownerUid = 0;
    gid_t m_sharedGid = 0;
};

struct OwnerCase {
    const char* name;
    mode_t folderMode;
    mode_t fileMode;
};

void PrintTo(const OwnerCase& c, std::ostream* os) { *os << c.name; }

class FileWriterOtherOwner : public FileWriterUsers,
                             public testing::WithParamInterface<OwnerCase> {};

// A new file would be the saver's, with the saver's group, so another user's file is written in
// place and keeps its owner, group and mode; so is one in a sticky folder, over which the saver
// could not even rename.
TEST_P(FileWriterOtherOwner, FileKeepsOwnerGroupAndMode) {
    TestFolder folder;
    const std::string dir = folder.Path("shared");
    ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
    ASSERT_EQ(chmod(dir.c_str(), GetParam().folderMode), 0);
    const std::string path = dir + "/a.hex";
    MakeOwnersFile(path, Text('o', 50000), GetParam().fileMode);
    const struct stat before = Status(path);
    EXPECT_EQ(AsUser(kSaver, [&] { return Save(path, Text('n', 80000)); }), int(Outcome::Saved));
    const struct stat after = Status(path);
    EXPECT_EQ(ReadAll(path), Text('n', 80000));
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_uid, m_ownerUid);
    EXPECT_EQ(after.st_gid, m_sharedGid);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(Entries(dir), std::vector<std::string>{"a.hex"});
}

INSTANTIATE_TEST_SUITE_P(
    Folders, FileWriterOtherOwner,
    testing::Values(OwnerCase{"group_writable_file_in_an_open_folder", 0777, 0664},
                    OwnerCase{"world_writable_file_in_a_sticky_folder", 01777, 0666}),
    [](const testing::TestParamInfo<OwnerCase>& info) { return std::string(info.param.name); });

// Root can give a new file any owner, so another user's file is still replaced whole.
TEST_F(FileWriterUsers, RootReplacesAnotherUsersFileKeepingOwnerGroupAndMode) {
    TestFolder folder;
    const std::string path = folder.Path("a.hex");
    MakeOwnersFile(path, "old", 04640);
    const struct stat before = Status(path);
    EXPECT_EQ(Save(path, "new"), Outcome::Saved);
    const struct stat after = Status(path);
    EXPECT_EQ(ReadAll(path), "new");
    EXPECT_NE(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_uid, m_ownerUid);
    EXPECT_EQ(after.st_gid, m_sharedGid);
    EXPECT_EQ(after.st_mode, before.st_mode);
}

// The output of a shell command, or "<failed>" when it fails.
std::string Output(const std::string& command) {
    std::string out;
    if (FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r")) {
        char chunk[4096];
        for (std::size_t n; (n = fread(chunk, 1, sizeof chunk, pipe)) > 0;) out.append(chunk, n);
        if (pclose(pipe) != 0) return "<failed>";
    }
    return out;
}

// What setfacl and setfattr give a file and a save must keep: its ACL, its attributes, its mode.
std::string Attributes(const std::string& path) {
    return Output("getfacl -cnp '" + path + "'") +
           Output("getfattr -d -e hex -m '^(user|security|trusted)\\.' --absolute-names '" + path +
                  "' | tail -n +2") +
           std::to_string(Status(path).st_mode);
}

enum class Saver { Root, Owner };

struct AttributeCase {
    const char* name;
    Saver saver;
    bool hardLinked;
    const char* extra;  // a further setfattr, that only root may set
    bool replaced;
};

void PrintTo(const AttributeCase& c, std::ostream* os) { *os << c.name; }

class FileWriterAttributes : public FileWriterUsers,
                             public testing::WithParamInterface<AttributeCase> {
protected:
    void SetUp() override {
        if (Output("command -v setfacl && command -v setfattr && command -v getfacl && "
                   "command -v getfattr") == "<failed>")
            GTEST_SKIP() << "setfacl and setfattr (packages acl and attr) are needed";
        FileWriterUsers::SetUp();
    }
};

// A file with an ACL entry for another user and extended attributes keeps them, with the ACL's mask
// as its group bits (a new file would show them as the group's): carried to the new file where
// the saver can set them, else the file is written in place.
TEST_P(FileWriterAttributes, AclAndAttributesAreKept) {
    TestFolder folder;
    const std::string dir = folder.Path("open");
    ASSERT_EQ(mkdir(dir.c_str(), 0777), 0);
    ASSERT_EQ(chmod(dir.c_str(), 0777), 0);
    const std::string path = dir + "/a.hex";
    const passwd* saver = getpwnam(kSaver);
    WriteAll(path, "old", 0640);
    if (GetParam().saver == Saver::Owner) {
        ASSERT_EQ(chown(path.c_str(), saver->pw_uid, saver->pw_gid), 0);
    }
    if (GetParam().hardLinked) {
        ASSERT_EQ(link(path.c_str(), (dir + "/b.hex").c_str()), 0);
    }
    const std::string quoted = "'" + path + "'";
    if (Output("setfacl -m u:4242:rw " + quoted + " && setfattr -n user.origin -v probe " +
               quoted) == "<failed>")
        GTEST_SKIP() << "the test folder's file system takes no ACL or user attributes";
    if (GetParam().extra &&
        Output(std::string("setfattr ") + GetParam().extra + " " + quoted) == "<failed>")
        GTEST_SKIP() << "the test folder's file system takes no " << GetParam().extra;
    const std::string before = Attributes(path);
    ASSERT_NE(before.find("user:4242:rw-"), std::string::npos) << before;
    ASSERT_NE(before.find("group::r--"), std::string::npos) << before;
    ASSERT_NE(before.find("user.origin"), std::string::npos) << before;
    const ino_t inode = Status(path).st_ino;
    const auto save = [&] { return Save(path, "new"); };
    EXPECT_EQ(GetParam().saver == Saver::Root ? int(save()) : AsUser(kSaver, save),
              int(Outcome::Saved));
    EXPECT_EQ(ReadAll(path), "new");
    EXPECT_EQ(Status(path).st_ino != inode, GetParam().replaced);
    EXPECT_EQ(Attributes(path), before);
    EXPECT_EQ(Entries(dir).size(), GetParam().hardLinked ? 2u : 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Savers, FileWriterAttributes,
    testing::Values(AttributeCase{"replaced_by_root", Saver::Root, false, nullptr, true},
                    AttributeCase{"replaced_by_its_owner", Saver::Owner, false, nullptr, true},
                    AttributeCase{"hard_linked_in_place", Saver::Owner, true, nullptr, false},
                    AttributeCase{"in_place_where_the_owner_cannot_set_one", Saver::Owner, false,
                                  "-n security.sarvik-test -v root-only", false}),
    [](const testing::TestParamInfo<AttributeCase>& info) { return std::string(info.param.name); });

// A folder's default ACL is not given to a saved file that had none: that would widen who may
// write it.
TEST(FileWriter, FoldersDefaultAclIsNotGivenToTheNewFile) {
    if (Output("command -v setfacl && command -v getfacl") == "<failed>")
        GTEST_SKIP() << "setfacl (package acl) is needed";
    TestFolder folder;
    const std::string path = folder.Path("a.hex");
    WriteAll(path, "old", 0640);
    if (Output("setfacl -d -m u:4242:rwx '" + folder.Path() + "'") == "<failed>")
        GTEST_SKIP() << "the test folder's file system takes no ACL";
    const std::string before = Attributes(path);
    EXPECT_EQ(Save(path, "new"), Outcome::Saved);
    EXPECT_EQ(ReadAll(path), "new");
    EXPECT_EQ(Attributes(path), before);
    EXPECT_EQ(Output("getfacl -cnp '" + path + "'").find("4242"), std::string::npos);
}

// Replacing an existing file needs only the file: one in a folder the saver cannot write is
// written in place, its old copy kept in $TMPDIR meanwhile; a file it cannot write is refused.
TEST(FileWriter, FileInAFolderThatCannotBeWrittenIsWrittenInPlace) {
    TestFolder folder;
    const std::string dir = folder.Path("locked");
    const std::string spare = folder.Path("spare");
    ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
    ASSERT_EQ(mkdir(spare.c_str(), 0777), 0);
    ASSERT_EQ(chmod(spare.c_str(), 0777), 0);
    const std::string path = dir + "/a.hex";
    const std::string readOnly = dir + "/b.hex";
    WriteAll(path, Text('o', 30000), 0666);
    WriteAll(readOnly, "old", 0444);
    const struct stat before = Status(path);
    const auto save = [&] {
        setenv("TMPDIR", spare.c_str(), 1);
        const Outcome refused = Save(readOnly, "new");
        return refused == Outcome::OpenFailed ? Save(path, Text('n', 40000)) : Outcome::Saved;
    };
    Outcome outcome;
    if (geteuid() == 0) {
        const passwd* saver = getpwnam(kSaver);
        if (!saver)
            GTEST_SKIP() << "root writes any folder; as root this needs the user " << kSaver
                         << " of the CTest fixture io_test_users";
        // The saver's own files, so that only the folder stands in the way of replacing them.
        for (const std::string& file : {path, readOnly})
            ASSERT_EQ(chown(file.c_str(), saver->pw_uid, saver->pw_gid), 0);
        outcome = Outcome(AsUser(kSaver, save));
    } else {
        ASSERT_EQ(chmod(dir.c_str(), 0555), 0);
        outcome = save();
    }
    EXPECT_EQ(outcome, Outcome::Saved);
    EXPECT_EQ(ReadAll(path), Text('n', 40000));
    EXPECT_EQ(ReadAll(readOnly), "old");
    EXPECT_EQ(Status(path).st_ino, before.st_ino);
    EXPECT_EQ(Entries(dir), (std::vector<std::string>{"a.hex", "b.hex"}));
    EXPECT_EQ(Entries(spare), std::vector<std::string>{});
}

struct ProtectionCase {
    const char* name;
    mode_t mode;
    bool hardLinked;
    bool saved;  // by root; a user other than the owner never may
};

void PrintTo(const ProtectionCase& c, std::ostream* os) { *os << c.name; }

class FileWriterProtection : public testing::TestWithParam<ProtectionCase> {};

// A file the user may not write is refused whatever its folder allows, though a new file could
// replace it there: for a user, one without write permission for them; for root, who may write any
// file, one without any write permission bit.
TEST_P(FileWriterProtection, WriteProtectedFileIsRefused) {
    TestFolder folder;
    const std::string dir = folder.Path("open");
    ASSERT_EQ(mkdir(dir.c_str(), 0777), 0);
    ASSERT_EQ(chmod(dir.c_str(), 0777), 0);
    const std::string path = dir + "/a.hex";
    WriteAll(path, "old", GetParam().mode);
    if (GetParam().hardLinked) {
        ASSERT_EQ(link(path.c_str(), (dir + "/b.hex").c_str()), 0);
    }
    const struct stat before = Status(path);
    const auto check = [&](int outcome, bool saved) {
        EXPECT_EQ(outcome, int(saved ? Outcome::Saved : Outcome::OpenFailed));
        EXPECT_EQ(ReadAll(path), saved ? "new" : "old");
        if (!saved) {
            EXPECT_EQ(Status(path).st_ino, before.st_ino);
            EXPECT_EQ(Status(path).st_mode, before.st_mode);
        }
        EXPECT_EQ(Entries(dir).size(), GetParam().hardLinked ? 2u : 1u);
    };
    const auto save = [&] {
        FileWriter writer;
        if (writer.Open(path))
            return writer.Write("new") && writer.Commit() ? Outcome::Saved : Outcome::WriteFailed;
        return writer.FailureKind() == FileWriter::Failure::Create && writer.ErrorNumber() == EACCES
                   ? Outcome::OpenFailed
                   : Outcome::WriteFailed;
    };
    if (geteuid() != 0) {
        check(int(save()), (GetParam().mode & 0200) != 0);
        return;
    }
    const passwd* saver = getpwnam(kSaver);
    if (saver && (GetParam().mode & 0200) == 0) {
        // The saver's own file: only its mode stands in the way.
        ASSERT_EQ(chown(path.c_str(), saver->pw_uid, saver->pw_gid), 0);
        ASSERT_EQ(chmod(path.c_str(), GetParam().mode), 0);
        check(AsUser(kSaver, save), false);
        ASSERT_EQ(chown(path.c_str(), 0, 0), 0);
        ASSERT_EQ(chmod(path.c_str(), GetParam().mode), 0);
    }
    check(int(save()), GetParam().saved);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, FileWriterProtection,
    testing::Values(ProtectionCase{"read_only_for_all", 0444, false, false},
                    ProtectionCase{"read_only_for_the_owner", 0400, false, false},
                    ProtectionCase{"read_only_and_hard_linked", 0444, true, false},
                    ProtectionCase{"writable_by_its_group_only", 0464, false, true}),
    [](const testing::TestParamInfo<ProtectionCase>& info) {
        return std::string(info.param.name);
    });

// A pattern of size bytes that differs from every other fill's at every 4096th byte.
std::string Marked(char fill, std::size_t size) {
    std::string bytes(size, fill);
    for (std::size_t i = 0; i < bytes.size(); i += 4096) bytes[i] = char(fill + 1 + i / 4096 % 7);
    return bytes;
}

// Starts a child process that waits for the pipe go to be closed, then saves text as path and
// exits with the Outcome.
pid_t SaveWhenReleased(const int go[2], const std::string& path, const std::string& text) {
    const pid_t child = fork();
    if (child == 0) {
        close(go[1]);
        char byte;
        [[maybe_unused]] const ssize_t got = read(go[0], &byte, 1);
        // Waiting as long as a loaded machine may need: these saves are about mixing, not the
        // bound of the wait.
        _exit(
            int(Save(path, text, 16384, std::chrono::microseconds(500), std::chrono::seconds(60))));
    }
    return child;
}

int ExitStatus(pid_t child) {
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Two saves of one hard-linked file started at the same moment both write in place: the lock makes
// one wait for the other, so both succeed and the file is one whole text.
TEST(FileWriterLock, TwoProcessesSavingAtOnceLeaveOneWholeText) {
    TestFolder folder;
    const std::string path = folder.Path("a.hex");
    const std::string first = Marked('a', 1 << 20), second = Marked('n', 1 << 20);
    WriteAll(path, Marked('o', 4096));
    ASSERT_EQ(link(path.c_str(), folder.Path("b.hex").c_str()), 0);
    for (int round = 0; round < 4; ++round) {
        int go[2];
        ASSERT_EQ(pipe(go), 0);
        const pid_t one = SaveWhenReleased(go, path, first);
        const pid_t other = SaveWhenReleased(go, path, second);
        close(go[0]);
        close(go[1]);
        EXPECT_EQ(ExitStatus(one), int(Outcome::Saved)) << "round " << round;
        EXPECT_EQ(ExitStatus(other), int(Outcome::Saved)) << "round " << round;
        const std::string now = ReadAll(path);
        EXPECT_TRUE(now == first || now == second) << "round " << round << ": a mix";
        EXPECT_EQ(Entries(folder.Path()), (std::vector<std::string>{"a.hex", "b.hex"}));
    }
}

struct LockCase {
    const char* name;
    bool hardLinked;  // written in place, else replaced
};

void PrintTo(const LockCase& c, std::ostream* os) { *os << c.name; }

class FileWriterHeldLock : public testing::TestWithParam<LockCase> {};

// A save meeting another's lock waits for it: it fails once the wait is over, touching nothing,
// and saves when the lock goes within the wait.
TEST_P(FileWriterHeldLock, WaitsABoundedTime) {
    TestFolder folder;
    const std::string path = folder.Path("a.hex");
    WriteAll(path, "old");
    if (GetParam().hardLinked) {
        ASSERT_EQ(link(path.c_str(), folder.Path("b.hex").c_str()), 0);
    }
    const std::vector<std::string> entries = Entries(folder.Path());
    const struct stat before = Status(path);
    const int held = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(flock(held, LOCK_EX), 0);
    {
        FileWriter writer;
        writer.SetLockWait(std::chrono::milliseconds(200));
        const auto begun = std::chrono::steady_clock::now();
        EXPECT_FALSE(writer.Open(path));
        EXPECT_GE(std::chrono::steady_clock::now() - begun, std::chrono::milliseconds(200));
        EXPECT_EQ(writer.FailureKind(), FileWriter::Failure::Locked);
        EXPECT_TRUE(writer.OpenFailed());
    }
    EXPECT_EQ(ReadAll(path), "old");
    EXPECT_EQ(Status(path).st_ino, before.st_ino);
    EXPECT_EQ(Entries(folder.Path()), entries);

    std::thread release([held] {
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        close(held);
    });
    EXPECT_EQ(Save(path, "new"), Outcome::Saved);
    release.join();
    EXPECT_EQ(ReadAll(path), "new");
    EXPECT_EQ(Entries(folder.Path()), entries);
}

INSTANTIATE_TEST_SUITE_P(Paths, FileWriterHeldLock,
                         testing::Values(LockCase{"in_place", true}, LockCase{"replaced", false}),
                         [](const testing::TestParamInfo<LockCase>& info) {
                             return std::string(info.param.name);
                         });

struct NoLockCase {
    const char* name;
    int flockError;   // what every flock of the saving thread fails with
    bool hardLinked;  // saved in place, else by a replacement
    bool saved;
};

void PrintTo(const NoLockCase& c, std::ostream* os) { *os << c.name; }

const NoLockCase kNoLockCases[] = {
    {"NoLockServiceInPlace", ENOLCK, true, true},
    {"NoLockServiceReplaced", ENOLCK, false, true},
    {"LocksNotSupported", EOPNOTSUPP, false, true},
    {"OtherLockFailure", EIO, false, false},
};

class FileWriterNoLocks : public testing::TestWithParam<NoLockCase> {};

// A file system that cannot lock is saved to as before there were locks, either way a save goes;
// any other failure to lock fails the save, touching nothing.
TEST_P(FileWriterNoLocks, SavesAsBeforeThereWereLocks) {
    const NoLockCase& c = GetParam();
    TestFolder folder;
    const std::string path = folder.Path("a.hex");
    WriteAll(path, "old");
    if (c.hardLinked) {
        ASSERT_EQ(link(path.c_str(), folder.Path("b.hex").c_str()), 0);
    }
    const std::vector<std::string> entries = Entries(folder.Path());
    FileWriter writer;
    bool opened = false, committed = false;
    ASSERT_TRUE(fixtures::RunWithFlockFailing(c.flockError, [&] {
        opened = writer.Open(path);
        committed = opened && writer.Write("new") && writer.Commit();
    }));
    EXPECT_EQ(committed, c.saved);
    EXPECT_EQ(ReadAll(path), c.saved ? "new" : "old");
    EXPECT_EQ(Entries(folder.Path()), entries);
    if (!c.saved) {
        EXPECT_FALSE(opened);
        EXPECT_EQ(writer.FailureKind(), FileWriter::Failure::Create);
        EXPECT_EQ(writer.ErrorNumber(), c.flockError);
    }
}

INSTANTIATE_TEST_SUITE_P(FlockFails, FileWriterNoLocks, testing::ValuesIn(kNoLockCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A save that waited while another replaced the file writes the new file, not the old one it
// first found: both texts are saved in turn, none lost into a file no name leads to.
TEST(FileWriterLock, SaveWaitingOnAReplacedFileWritesTheNewOne) {
    TestFolder folder;
    const std::string path = folder.Path("a.hex");
    WriteAll(path, "old");
    int go[2];
    ASSERT_EQ(pipe(go), 0);
    const pid_t child = SaveWhenReleased(go, path, "second");
    close(go[0]);
    FileWriter first;
    ASSERT_TRUE(first.Open(path));
    ASSERT_TRUE(first.Write("first"));
    close(go[1]);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_TRUE(first.Commit());
    EXPECT_EQ(ExitStatus(child), int(Outcome::Saved));
    EXPECT_EQ(ReadAll(path), "second");
    EXPECT_EQ(Entries(folder.Path()), std::vector<std::string>{"a.hex"});
}

// The copy of the old bytes is an interrupted save's only once no writer holds it: a save still
// writing is not reported, one that died part-way is, with the old bytes in its copy.
TEST(FileWriterCrash, CopyOfADeadSaveIsFoundAndALiveOnesIsNot) {
    TestFolder folder;
    const std::string path = folder.Path("a.hex");
    WriteAll(path, Text('o', 100000));
    ASSERT_EQ(link(path.c_str(), folder.Path("b.hex").c_str()), 0);
    {
        FileWriter writer;
        ASSERT_TRUE(writer.Open(path));
        ASSERT_TRUE(writer.Write(Text('n', 50000)));
        EXPECT_EQ(Entries(folder.Path()).size(), std::size_t(3));  // the copy beside
        EXPECT_EQ(InterruptedSaveCopies(path), std::vector<std::string>{});
        EXPECT_EQ(InterruptedSaveCopies(folder.Path("b.hex")), std::vector<std::string>{});
    }
    EXPECT_EQ(InterruptedSaveCopies(path), std::vector<std::string>{});
    const pid_t child = fork();
    if (child == 0) {
        FileWriter writer;
        if (writer.Open(path) && writer.Write(Text('n', 50000))) _exit(0);  // as if killed
        _exit(1);
    }
    ASSERT_EQ(ExitStatus(child), 0);
    const std::vector<std::string> copies = InterruptedSaveCopies(path);
    ASSERT_EQ(copies.size(), std::size_t(1));
    EXPECT_TRUE(copies[0].starts_with(path + ".sarvik-old-")) << copies[0];
    EXPECT_EQ(ReadAll(copies[0]), Text('o', 100000));
    EXPECT_EQ(InterruptedSaveCopies(folder.Path("b.hex")), std::vector<std::string>{});
}

// Two saves of one hard-linked file at once, one of them killed at any moment: the other still
// saves its whole text after it, or before it; in the latter case the file may be cut, and then a
// complete copy beside it holds the text the other saved. The lock dies with the killed one.
TEST(FileWriterCrash, KillOneOfTwoSavesAtOnceLeavesTheOthersText) {
    TestFolder folder;
    const std::string path = folder.Path("a.hex");
    const std::string texts[] = {Marked('a', 1 << 20), Marked('n', 1 << 20)};
    const auto prepare = [&] {
        for (const std::string& name : Entries(folder.Path())) remove(folder.Path(name).c_str());
        WriteAll(path, Marked('o', 300000));
        ASSERT_EQ(link(path.c_str(), folder.Path("b.hex").c_str()), 0);
    };
    prepare();
    const auto begun = std::chrono::steady_clock::now();
    ASSERT_EQ(Save(path, texts[0], 16384, std::chrono::microseconds(500)), Outcome::Saved);
    const auto whole = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::steady_clock::now() - begun);

    std::mt19937 random(29);
    int beforeKill = 0, afterKill = 0, cut = 0;
    for (int round = 0; round < 12; ++round) {
        prepare();
        int go[2];
        ASSERT_EQ(pipe(go), 0);
        const pid_t savers[] = {SaveWhenReleased(go, path, texts[0]),
                                SaveWhenReleased(go, path, texts[1])};
        close(go[0]);
        close(go[1]);
        const int killed = int(random() % 2);
        std::this_thread::sleep_for(whole * std::uniform_real_distribution<double>(0, 2.2)(random));
        kill(savers[killed], SIGKILL);
        const bool killedSaved = ExitStatus(savers[killed]) == int(Outcome::Saved);
        ASSERT_EQ(ExitStatus(savers[1 - killed]), int(Outcome::Saved)) << "round " << round;
        const std::string& survivor = texts[1 - killed];
        std::vector<std::string> copies;
        for (const std::string& name : Entries(folder.Path()))
            if (name.starts_with("a.hex.sarvik-old-")) copies.push_back(name);
        // On a loaded machine the kill may come after both saves ended: one whole text is left.
        if (killedSaved) {
            EXPECT_TRUE(ReadAll(path) == texts[0] || ReadAll(path) == texts[1])
                << "round " << round;
            EXPECT_EQ(copies, std::vector<std::string>{}) << "round " << round;
            ++beforeKill;
            continue;
        }
        const std::string left = ReadAll(path);
        if (left == survivor) {
            ++(copies.empty() ? beforeKill : afterKill);
        } else if (left == texts[killed] && copies.empty()) {
            // The killed save went last and its Commit ran to the end, removing its copy, but the
            // kill landed before the process could exit: a whole save, only its status is lost.
            ++beforeKill;
        } else {
            ASSERT_EQ(copies.size(), std::size_t(1)) << "round " << round << ": a mix, no copy";
            EXPECT_EQ(ReadAll(folder.Path(copies[0])), survivor) << "round " << round;
            ++cut;
        }
        EXPECT_EQ(Save(path, "after"), Outcome::Saved) << "round " << round;
    }
    std::printf(
        "two saves, one killed: %d left the other's text alone, %d beside an interrupted "
        "copy, %d cut with the other's text in the copy\n",
        beforeKill, afterKill, cut);
}

// A kill at any moment of an in-place save leaves the file old or new, or else a complete copy
// of the old bytes beside it: never only a mix.
TEST(FileWriterCrash, KillAtRandomMomentsOfAnInPlaceSaveLeavesOldOrNew) {
    TestFolder folder;
    const std::string path = folder.Path("a.hex");
    std::string old(6 << 20, 'o');
    std::string text(9 << 20, 'n');
    for (std::size_t i = 0; i < old.size(); i += 4096) old[i] = char('A' + i / 4096 % 26);
    for (std::size_t i = 0; i < text.size(); i += 4096) text[i] = char('a' + i / 4096 % 26);
    const auto start = [&] {
        const pid_t child = fork();
        if (child == 0) _exit(int(Save(path, text, 65536)));
        return child;
    };
    const auto prepare = [&] {
        remove(path.c_str());
        remove(folder.Path("b.hex").c_str());
        for (const std::string& name : Entries(folder.Path())) remove(folder.Path(name).c_str());
        WriteAll(path, old);
        ASSERT_EQ(link(path.c_str(), folder.Path("b.hex").c_str()), 0);
    };

    // One whole save first, to know how long one takes.
    prepare();
    const auto begun = std::chrono::steady_clock::now();
    int status = 0;
    waitpid(start(), &status, 0);
    const auto whole = std::chrono::steady_clock::now() - begun;
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == int(Outcome::Saved));
    ASSERT_EQ(ReadAll(path), text);

    std::mt19937 random(20);
    int olds = 0, news = 0, recovered = 0;
    for (int round = 0; round < 30; ++round) {
        prepare();
        const auto delay = std::chrono::duration_cast<std::chrono::microseconds>(whole) *
                           std::uniform_real_distribution<double>(0, 1.1)(random);
        const pid_t child = start();
        std::this_thread::sleep_for(delay);
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        const std::string now = ReadAll(path);
        if (now == old) {
            ++olds;
            continue;
        }
        if (now == text) {
            ++news;
            continue;
        }
        // A mix: the old bytes must be in a complete copy beside the file.
        std::vector<std::string> copies;
        for (const std::string& name : Entries(folder.Path()))
            if (name.starts_with("a.hex.sarvik-old-")) copies.push_back(name);
        ASSERT_EQ(copies.size(), std::size_t(1)) << "round " << round << ": a mix with no copy";
        EXPECT_EQ(ReadAll(folder.Path(copies[0])), old) << "round " << round;
        ++recovered;
    }
    std::printf("kills: %d left the old file, %d the new one, %d a mix with the old copy\n", olds,
                news, recovered);
}

}  // namespace
}  // namespace sarvik
