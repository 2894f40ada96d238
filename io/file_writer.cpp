#include "file_writer.h"

#include "descriptor_io.h"
#include "file_lock.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace sarvik {

namespace {

// What a copy's name adds to the file's name, and the attribute that names the file it was made
// for where its file system keeps attributes.
constexpr std::string_view kCopyInfix = ".sarvik-old-";
constexpr const char* kCopyOriginal = "user.sarvik-original";

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The file path names: a symbolic link's target, else path itself.
std::string Resolved(const std::string& path) {
    struct stat info {};
    char resolved[PATH_MAX];
    if (lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode) &&
        realpath(path.c_str(), resolved))
        return resolved;
    return path;
}

// The folders a copy of the old bytes of a file in folder may go to, in order, each once: its own,
// then $TMPDIR, then /tmp.
std::vector<std::string> CopyFolders(const std::string& folder) {
    const char* temporary = std::getenv("TMPDIR");
    std::vector<std::string> folders = {folder};
    for (const std::string& next :
         {std::string(temporary && *temporary ? temporary : "/tmp"), std::string("/tmp")})
        if (std::find(folders.begin(), folders.end(), next) == folders.end())
            folders.push_back(next);
    return folders;
}

// The mount point of the file system folder is on, or an empty text.
std::string DiskOf(const std::string& folder) {
    char resolved[PATH_MAX];
    struct stat info {};
    if (!realpath(folder.c_str(), resolved) || stat(resolved, &info) != 0) return {};
    std::string at = resolved;
    while (at != "/") {
        const std::string parent = FolderOf(at);
        struct stat above {};
        if (stat(parent.c_str(), &above) != 0 || above.st_dev != info.st_dev) break;
        at = parent;
    }
    return at;
}

bool InGroup(gid_t group) {
    if (getegid() == group) return true;
    const int count = getgroups(0, nullptr);
    if (count <= 0) return false;
    std::vector<gid_t> groups(std::size_t(count), 0);
    const int got = getgroups(count, groups.data());
    for (int i = 0; i < got; ++i)
        if (groups[std::size_t(i)] == group) return true;
    return false;
}

bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_ino == b.st_ino && a.st_dev == b.st_dev;
}

// Whether fd's bytes are stored; a file system with nothing to sync counts as stored.
bool Synced(int fd) {
    if (fsync(fd) == 0) return true;
    return errno == EINVAL || errno == EROFS || errno == ENOTSUP;
}

// Stores the folder's entries, so that a name just made or removed survives a crash; a folder that
// cannot be opened or synced is left as it is.
void SyncFolder(const std::string& folder) {
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd);
    close(fd);
}

mode_t NewFileMode() {
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

// Copies size bytes of from to to, both from offset 0; 0 or the system's error number, with
// *readFailed telling whether reading failed rather than writing.
int CopyBytes(int from, int to, off_t size, bool* readFailed) {
    constexpr std::size_t kChunk = std::size_t(1) << 20;
    const std::unique_ptr<char[]> chunk(new char[kChunk]);
    *readFailed = false;
    for (off_t at = 0; at < size;) {
        const std::size_t want = std::size_t(std::min<off_t>(off_t(kChunk), size - at));
        const ssize_t got = ReadFully(from, chunk.get(), want, &at);
        *readFailed = got < 0 || std::size_t(got) < want;
        if (got < 0) return errno;
        if (std::size_t(got) < want) return EIO;  // the file shrank under us
        if (const int failure = WriteFully(to, chunk.get(), want, &at)) return failure;
        at += off_t(want);
    }
    return 0;
}

// The names of fd's extended attributes, or false with errno set; a file system without them has
// none.
bool AttributeNames(int fd, std::vector<std::string>* names) {
    names->clear();
    std::string list;
    while (true) {
        const ssize_t size = flistxattr(fd, nullptr, 0);
        if (size < 0) return errno == ENOTSUP;
        list.resize(std::size_t(size));
        const ssize_t got = flistxattr(fd, list.data(), list.size());
        if (got >= 0) {
            list.resize(std::size_t(got));
            break;
        }
        if (errno != ERANGE) return false;  // the list grew meanwhile: read it again
    }
    for (std::size_t at = 0; at < list.size();) {
        const std::size_t end = list.find('\0', at);
        names->push_back(list.substr(at, end - at));
        at = end == std::string::npos ? list.size() : end + 1;
    }
    return true;
}

// The value of fd's attribute name, or false with errno set.
bool AttributeValue(int fd, const std::string& name, std::string* value) {
    while (true) {
        const ssize_t size = fgetxattr(fd, name.c_str(), nullptr, 0);
        if (size < 0) return false;
        value->resize(std::size_t(size));
        const ssize_t got = fgetxattr(fd, name.c_str(), value->data(), value->size());
        if (got >= 0) {
            value->resize(std::size_t(got));
            return true;
        }
        if (errno != ERANGE) return false;
    }
}

// Links the unnamed file fd (through /proc) under a fresh name made from pattern, which ends in
// "XXXXXX"; 0 with *name set, or the error number. A name cannot be linked over an existing one,
// so each name is first reserved by making it and removed just before the link: a crash between
// the two leaves an empty file of that name.
int LinkUnderFreshName(int fd, const std::string& pattern, std::string* name) {
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string fresh = pattern;
        const int reserved = mkostemp(fresh.data(), O_CLOEXEC);
        if (reserved < 0) return errno;
        close(reserved);
        unlink(fresh.c_str());
        if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, fresh.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            *name = fresh;
            return 0;
        }
        if (errno != EEXIST) return errno;
    }
    return EEXIST;
}

}  // namespace

FileWriter::~FileWriter() {
    if (m_fd >= 0 || m_targetFd >= 0) Abandon();
}

bool FileWriter::Open(const std::string& path) {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    m_signalIgnored = sigaction(SIGXFSZ, &ignore, &m_oldSignal) == 0;

    m_target = path;
    struct stat info {};
    if (lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
        char resolved[PATH_MAX];
        if (!realpath(path.c_str(), resolved)) return FailOpen(errno);
        m_target = resolved;
    }
    m_folder = FolderOf(m_target);
    const auto deadline = std::chrono::steady_clock::now() + m_lockWait;
    // A save that held the lock may have put a new file in the old one's place meanwhile; that
    // one is locked in turn.
    for (int attempt = 0;; ++attempt) {
        if (stat(m_target.c_str(), &info) != 0) {
            if (errno != ENOENT) return FailOpen(errno);
            m_mode = NewFileMode();
            return OpenReplacement() || FailOpen(errno);
        }
        if (!S_ISREG(info.st_mode)) return FailOpen(S_ISDIR(info.st_mode) ? EISDIR : EINVAL);
        Step step = OpenTarget(info);
        if (step == Step::Done) step = LockTarget(info, deadline);
        if (step == Step::Failed) return false;
        struct stat now {};
        if (step == Step::Done && stat(m_target.c_str(), &now) == 0 && SameFile(now, info)) break;
        if (attempt == 1000) return FailOpen(EWOULDBLOCK, Failure::Locked);
        if (m_targetFd >= 0) close(m_targetFd);
        m_targetFd = -1;
    }
    // Read again once locked: a save waited for changed its size, and may have its mode.
    if (fstat(m_targetFd, &info) != 0) return FailOpen(errno);
    m_existed = true;
    m_mode = info.st_mode & 07777;
    m_owner = info.st_uid;
    m_group = info.st_gid;
    m_oldSize = info.st_size;
    // A new file can be given the old owner only by root, and the old group by root or by an
    // owner who belongs to it; a file of several names keeps them all only when written in place.
    const bool carried = info.st_nlink == 1 &&
                         (geteuid() == 0 || (info.st_uid == geteuid() && InGroup(info.st_gid)));
    if (carried) {
        if (OpenReplacement()) {
            if (CarryAttributes()) return true;
            DropReplacement();
        } else if (errno != EACCES && errno != EPERM) {
            return FailOpen(errno);
        }
    }
    return OpenInPlace();
}

FileWriter::Step FileWriter::OpenTarget(const struct stat& info) {
    const auto fail = [this](int errorNumber) {
        FailOpen(errorNumber);
        return Step::Failed;
    };
    // Root may write any file: one that nobody may write is write-protected for root too.
    if (geteuid() == 0 && (info.st_mode & 0222) == 0) return fail(EACCES);
    // Opened for writing, so that the system's own check (mode, ACL, a read-only mount) refuses
    // a file the user may not write, whichever way it is then saved; for reading too where the
    // user may, as writing it in place needs.
    m_targetFd = open(m_target.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (m_targetFd < 0 && errno == EACCES)
        m_targetFd = open(m_target.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (m_targetFd < 0) return fail(errno);
    struct stat opened {};
    if (fstat(m_targetFd, &opened) != 0) return fail(errno);
    // Anything but a regular file put in its place since it was looked at is not written either;
    // a new file another save put there is looked at afresh.
    if (!S_ISREG(opened.st_mode)) return fail(EINVAL);
    return SameFile(opened, info) ? Step::Done : Step::Moved;
}

FileWriter::Step FileWriter::LockTarget(const struct stat& info,
                                        std::chrono::steady_clock::time_point deadline) {
    // The save waited for may replace the file: the new one is then the file to lock.
    const auto stillTheFile = [&] {
        struct stat now {};
        return stat(m_target.c_str(), &now) == 0 && SameFile(now, info);
    };
    switch (WaitForLock(m_targetFd, LOCK_EX, deadline, stillTheFile)) {
        case LockWait::Held:
        case LockWait::NoLocks:  // saved to as before there were locks
            return Step::Done;
        case LockWait::Moved:
            return Step::Moved;
        case LockWait::TimedOut:
            FailOpen(EWOULDBLOCK, Failure::Locked);
            return Step::Failed;
        case LockWait::Failed:
            break;
    }
    FailOpen(errno);
    return Step::Failed;
}

bool FileWriter::OpenReplacement() {
    // The unnamed file is linked in through /proc, so without /proc it could not be kept.
    if (access("/proc/self/fd", X_OK) == 0) {
        m_fd = open(m_folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
        if (m_fd >= 0) return true;
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return false;
    }
    m_temporary = m_target + ".XXXXXX";
    m_fd = mkostemp(m_temporary.data(), O_CLOEXEC);
    if (m_fd < 0) m_temporary.clear();
    return m_fd >= 0;
}

void FileWriter::DropReplacement() {
    if (!m_temporary.empty()) unlink(m_temporary.c_str());
    m_temporary.clear();
    close(m_fd);
    m_fd = -1;
}

bool FileWriter::CarryAttributes() {
    // The new file may have attributes of its own, such as an ACL its folder's default gave it:
    // it keeps only the old file's.
    std::vector<std::string> old, made;
    if (!AttributeNames(m_targetFd, &old) || !AttributeNames(m_fd, &made)) return false;
    for (const std::string& name : made)
        if (std::find(old.begin(), old.end(), name) == old.end() &&
            fremovexattr(m_fd, name.c_str()) != 0)
            return false;
    std::string value, current;
    for (const std::string& name : old) {
        if (!AttributeValue(m_targetFd, name, &value)) return false;
        if (AttributeValue(m_fd, name, &current) && current == value) continue;
        if (fsetxattr(m_fd, name.c_str(), value.data(), value.size(), 0) != 0) return false;
    }
    return true;
}

bool FileWriter::OpenInPlace() {
    if ((fcntl(m_targetFd, F_GETFL) & O_ACCMODE) != O_RDWR) return FailOpen(EACCES);
    m_fd = m_targetFd;
    m_inPlace = true;
    return MakeOldCopy();
}

bool FileWriter::MakeOldCopy() {
    for (const std::string& folder : CopyFolders(m_folder)) {
        bool readFailed = false;
        const int failure = CopyInto(folder, &readFailed);
        if (failure == 0) return true;
        if (readFailed) return FailOpen(failure);
        m_copyFailures.push_back({folder, DiskOf(folder), failure});
    }
    return FailOpen(m_copyFailures.back().errorNumber, Failure::OldCopy);
}

int FileWriter::CopyInto(const std::string& folder, bool* readFailed) {
    *readFailed = false;
    const std::string name = folder + "/" + NameOf(m_target) + std::string(kCopyInfix);
    // Unnamed until complete, so that a copy found by its name holds all the old bytes; where
    // the file system cannot, it is made under a name of its own and renamed once complete.
    std::string partial;
    int copy = -1;
    if (access("/proc/self/fd", X_OK) == 0) {
        copy = open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
        if (copy < 0 && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return errno;
    }
    if (copy < 0) {
        partial = folder + "/" + NameOf(m_target) + ".sarvik-part-XXXXXX";
        copy = mkostemp(partial.data(), O_CLOEXEC);
        if (copy < 0) return errno;
    }
    flock(copy, LOCK_EX | LOCK_NB);  // a file just made: nobody else holds it
    fsetxattr(copy, kCopyOriginal, m_target.data(), m_target.size(), 0);
    int failure = CopyBytes(m_fd, copy, m_oldSize, readFailed);
    if (failure == 0 && !Synced(copy)) failure = errno;
    std::string named;
    if (failure == 0 && partial.empty())
        failure = LinkUnderFreshName(copy, name + "XXXXXX", &named);
    if (failure == 0 && !partial.empty()) {
        named = name + "XXXXXX";
        const int reserved = mkostemp(named.data(), O_CLOEXEC);
        if (reserved < 0)
            failure = errno;
        else
            close(reserved);
        if (failure == 0 && rename(partial.c_str(), named.c_str()) != 0) {
            failure = errno;
            unlink(named.c_str());
        }
    }
    if (failure != 0) {
        if (!partial.empty()) unlink(partial.c_str());
        close(copy);
        return failure;
    }
    SyncFolder(folder);
    m_copyFd = copy;
    m_oldCopy = named;
    return 0;
}

bool FileWriter::Write(std::string_view bytes) {
    if (m_fd < 0 || m_errorNumber != 0) return false;
    const off_t at = m_written;
    if (const int failure = WriteFully(m_fd, bytes.data(), bytes.size(), m_inPlace ? &at : nullptr))
        return FailWrite(failure);
    m_written += off_t(bytes.size());
    return true;
}

bool FileWriter::Commit() {
    if (m_fd < 0 || m_errorNumber != 0) {
        Abandon();
        return false;
    }
    if (m_inPlace) {
        m_truncated = true;
        if (ftruncate(m_fd, m_written) != 0) return FailWrite(errno);
        if (!Synced(m_fd)) return FailWrite(errno);
        unlink(m_oldCopy.c_str());
        m_oldCopy.clear();
        Close();
        return true;
    }
    if (!CommitReplacement()) return false;
    Close();
    SyncFolder(m_folder);
    return true;
}

bool FileWriter::CommitReplacement() {
    if (m_existed) {
        struct stat made {};
        if (fstat(m_fd, &made) != 0) return FailWrite(errno);
        if ((made.st_uid != m_owner || made.st_gid != m_group) &&
            fchown(m_fd, geteuid() == 0 ? m_owner : uid_t(-1), m_group) != 0)
            return FailWrite(errno);
        // Again, since a change of owner drops some (file capabilities).
        if (!CarryAttributes()) return FailWrite(errno);
    }
    // Last: fchown clears the set-user-ID and set-group-ID bits, and the mode's group bits are an
    // ACL's mask, as they were the old file's.
    if (fchmod(m_fd, m_mode) != 0) return FailWrite(errno);
    if (!Synced(m_fd)) return FailWrite(errno);
    if (m_temporary.empty()) return LinkIntoPlace();
    if (rename(m_temporary.c_str(), m_target.c_str()) != 0) return FailWrite(errno);
    m_temporary.clear();
    return true;
}

bool FileWriter::LinkIntoPlace() {
    const std::string self = "/proc/self/fd/" + std::to_string(m_fd);
    if (!m_existed &&
        linkat(AT_FDCWD, self.c_str(), AT_FDCWD, m_target.c_str(), AT_SYMLINK_FOLLOW) == 0)
        return true;
    if (!m_existed && errno != EEXIST) return FailWrite(errno);
    // The file gets a name of its own first and is renamed over the old file; a crash between the
    // two leaves that name behind.
    std::string name;
    if (const int failure = LinkUnderFreshName(m_fd, m_target + ".XXXXXX", &name))
        return FailWrite(failure);
    if (rename(name.c_str(), m_target.c_str()) != 0) {
        const int failure = errno;
        unlink(name.c_str());
        return FailWrite(failure);
    }
    return true;
}

void FileWriter::Abandon() {
    if (m_inPlace && m_copyFd >= 0 && RestoreOldCopy()) {
        unlink(m_oldCopy.c_str());
        m_oldCopy.clear();
    }
    if (!m_temporary.empty()) unlink(m_temporary.c_str());
    m_temporary.clear();
    Close();
}

bool FileWriter::RestoreOldCopy() {
    if (m_written == 0 && !m_truncated) return true;
    bool readFailed = false;
    return CopyBytes(m_copyFd, m_fd, m_oldSize, &readFailed) == 0 &&
           ftruncate(m_fd, m_oldSize) == 0 && Synced(m_fd);
}

bool FileWriter::FailOpen(int errorNumber, Failure failure) {
    m_failure = failure;
    m_errorNumber = errorNumber;
    Abandon();
    return false;
}

bool FileWriter::FailWrite(int errorNumber) {
    m_failure = Failure::Write;
    m_errorNumber = errorNumber;
    Abandon();
    return false;
}

void FileWriter::Close() {
    // The locks go with the descriptors, the copy's after the file's bytes are whole again.
    if (m_fd >= 0 && m_fd != m_targetFd) close(m_fd);
    m_fd = -1;
    if (m_targetFd >= 0) close(m_targetFd);
    m_targetFd = -1;
    if (m_copyFd >= 0) close(m_copyFd);
    m_copyFd = -1;
    if (m_signalIgnored) sigaction(SIGXFSZ, &m_oldSignal, nullptr);
    m_signalIgnored = false;
}

std::vector<std::string> InterruptedSaveCopies(const std::string& path) {
    const std::string target = Resolved(path);
    const std::string folder = FolderOf(target);
    const std::string prefix = NameOf(target) + std::string(kCopyInfix);
    std::vector<std::string> copies;
    for (const std::string& place : CopyFolders(folder)) {
        DIR* dir = opendir(place.c_str());
        if (!dir) continue;
        // Beside the file the name says whose copy it is; elsewhere only the user's own copies,
        // and those not made for a file of the same name in another folder.
        const bool beside = place == folder;
        while (const dirent* entry = readdir(dir)) {
            const std::string_view name = entry->d_name;
            if (!name.starts_with(prefix) || name.size() != prefix.size() + 6) continue;
            const std::string copy = place + "/" + std::string(name);
            struct stat info {};
            if (lstat(copy.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size == 0)
                continue;
            if (!beside && info.st_uid != geteuid()) continue;
            const int fd = open(copy.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
            if (fd >= 0) {
                std::string original;
                const bool other =
                    AttributeValue(fd, kCopyOriginal, &original) && original != target;
                // A save that is still writing holds its copy locked.
                const bool writing = flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
                close(fd);
                if (other || writing) continue;
            } else if (!beside) {
                continue;
            }
            copies.push_back(copy);
        }
        closedir(dir);
    }
    std::sort(copies.begin(), copies.end());
    return copies;
}

}  // namespace sarvik
