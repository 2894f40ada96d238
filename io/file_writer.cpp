#include "file_writer.h"

#include "descriptor_io.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sarvik {

namespace {

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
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

// Copies size bytes of from to to, both from offset 0; 0 or the system's error number.
int CopyBytes(int from, int to, off_t size) {
    constexpr std::size_t kChunk = std::size_t(1) << 20;
    const std::unique_ptr<char[]> chunk(new char[kChunk]);
    for (off_t at = 0; at < size;) {
        const std::size_t want = std::size_t(std::min<off_t>(off_t(kChunk), size - at));
        const ssize_t got = ReadFully(from, chunk.get(), want, &at);
        if (got < 0) return errno;
        if (std::size_t(got) < want) return EIO;  // the file shrank under us
        if (const int failure = WriteFully(to, chunk.get(), want, &at)) return failure;
        at += off_t(want);
    }
    return 0;
}

}  // namespace

FileWriter::~FileWriter() {
    if (m_fd >= 0) Abandon();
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
    if (stat(m_target.c_str(), &info) != 0) {
        if (errno != ENOENT) return FailOpen(errno);
        m_mode = NewFileMode();
        return OpenReplacement() || FailOpen(errno);
    }
    if (!S_ISREG(info.st_mode)) return FailOpen(S_ISDIR(info.st_mode) ? EISDIR : EINVAL);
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
        if (OpenReplacement()) return true;
        if (errno != EACCES && errno != EPERM) return FailOpen(errno);
    }
    return OpenInPlace(info);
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

bool FileWriter::OpenInPlace(const struct stat& info) {
    m_fd = open(m_target.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (m_fd < 0) return FailOpen(errno);
    struct stat opened {};
    if (fstat(m_fd, &opened) != 0) return FailOpen(errno);
    // Another file put in its place since it was looked at is not written either.
    if (!S_ISREG(opened.st_mode) || opened.st_ino != info.st_ino || opened.st_dev != info.st_dev)
        return FailOpen(EINVAL);
    m_oldSize = opened.st_size;
    m_inPlace = true;
    return MakeOldCopy();
}

bool FileWriter::MakeOldCopy() {
    const char* temporaryFolder = std::getenv("TMPDIR");
    const std::string folders[] = {
        m_folder, temporaryFolder && *temporaryFolder ? temporaryFolder : "/tmp", "/tmp"};
    int copy = -1;
    for (const std::string& folder : folders) {
        m_oldCopy = folder + "/" + NameOf(m_target) + ".sarvik-old-XXXXXX";
        copy = mkostemp(m_oldCopy.data(), O_CLOEXEC);
        if (copy >= 0) break;
    }
    if (copy < 0) {
        m_oldCopy.clear();
        return FailOpen(errno);
    }
    int failure = CopyBytes(m_fd, copy, m_oldSize);
    if (failure == 0 && !Synced(copy)) failure = errno;
    close(copy);
    if (failure != 0) {
        unlink(m_oldCopy.c_str());
        m_oldCopy.clear();
        return FailWrite(failure);
    }
    SyncFolder(FolderOf(m_oldCopy));
    return true;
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
    }
    // After fchown, which clears the set-user-ID and set-group-ID bits.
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
    // A name cannot be linked over an existing one, so the file gets a name of its own first and
    // is renamed over the old file; a crash between the two leaves that name behind.
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = m_target + ".XXXXXX";
        const int reserved = mkostemp(name.data(), O_CLOEXEC);
        if (reserved < 0) return FailWrite(errno);
        close(reserved);
        unlink(name.c_str());
        if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) != 0) {
            if (errno == EEXIST) continue;
            return FailWrite(errno);
        }
        if (rename(name.c_str(), m_target.c_str()) != 0) {
            const int failure = errno;
            unlink(name.c_str());
            return FailWrite(failure);
        }
        return true;
    }
    return FailWrite(EEXIST);
}

void FileWriter::Abandon() {
    if (m_fd >= 0 && m_inPlace && !m_oldCopy.empty() && RestoreOldCopy()) {
        unlink(m_oldCopy.c_str());
        m_oldCopy.clear();
    }
    if (!m_temporary.empty()) unlink(m_temporary.c_str());
    m_temporary.clear();
    Close();
}

bool FileWriter::RestoreOldCopy() {
    if (m_written == 0) return true;
    const int copy = open(m_oldCopy.c_str(), O_RDONLY | O_CLOEXEC);
    if (copy < 0) return false;
    const bool restored =
        CopyBytes(copy, m_fd, m_oldSize) == 0 && ftruncate(m_fd, m_oldSize) == 0 && Synced(m_fd);
    close(copy);
    return restored;
}

bool FileWriter::FailOpen(int errorNumber) {
    m_openFailed = true;
    m_errorNumber = errorNumber;
    Abandon();
    return false;
}

bool FileWriter::FailWrite(int errorNumber) {
    m_errorNumber = errorNumber;
    Abandon();
    return false;
}

void FileWriter::Close() {
    if (m_fd >= 0) close(m_fd);
    m_fd = -1;
    if (m_signalIgnored) sigaction(SIGXFSZ, &m_oldSignal, nullptr);
    m_signalIgnored = false;
}

}  // namespace sarvik
