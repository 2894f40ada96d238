#pragma once

#include <chrono>
#include <csignal>
#include <string>
#include <string_view>
#include <vector>

#include <sys/stat.h>
#include <sys/types.h>

namespace sarvik {

// Writes a whole file so that a failure leaves the old file as it was and a crash at any moment
// leaves either its old bytes or its new ones, while the file keeps its owner, group, mode,
// extended attributes (its ACL among them), other names and kind. A new file, or one of a single
// name whose owner, group and attributes a new file can carry, is replaced: the bytes go to a
// temporary file in its folder (unnamed where the file system has O_TMPFILE), which is synced and
// then renamed over it. Any other regular file, and one whose folder cannot be written, is written
// in place: a complete copy of its old bytes is first made and synced beside it (in $TMPDIR, else
// /tmp, when its folder cannot take it) as "<name>.sarvik-old-XXXXXX", and removed only once the
// new bytes are synced; the copy has that name only once it is complete.
//
// From Open to Commit or Abandon the writer holds an exclusive lock (flock) on the file and on the
// copy, so a second save of the same file waits for the first, for a bounded time, and two saves
// never mix; a copy that no writer holds locked is one an interrupted save left. A file the user
// may not write is refused: for root, who may write any file, one without any write permission
// bit. A symbolic link is followed and its target written; any target but a regular file is
// refused. SIGXFSZ is ignored while a file is open, so that past the file size limit a write fails
// as on a full disk. Standard library and POSIX only.
class FileWriter {
public:
    // What a failed writer met.
    enum class Failure {
        None,
        Create,   // the file cannot be created or written, or is no regular file
        Locked,   // another save held the file for longer than the wait
        OldCopy,  // no folder could take the copy of the old bytes (CopyFailures() says why)
        Write,    // a write, the sync or the replacement failed
    };

    // A folder that could not take the copy of the old bytes, and why.
    struct CopyFailure {
        std::string folder;
        std::string disk;  // the mount point of the folder's file system; empty when unknown
        int errorNumber = 0;
    };

    // How long Open waits for another save of the same file to end.
    static constexpr std::chrono::milliseconds kLockWait{2000};

    FileWriter() = default;
    // Abandons a file left open.
    ~FileWriter();
    FileWriter(const FileWriter&) = delete;
    FileWriter& operator=(const FileWriter&) = delete;

    // Sets how long Open waits for another save's lock (kLockWait unless set); before Open.
    void SetLockWait(std::chrono::milliseconds wait) { m_lockWait = wait; }

    // Starts writing the file at path, once per writer; false when it cannot be created, written
    // or locked, is no regular file, or its old bytes cannot be copied.
    bool Open(const std::string& path);

    // Appends bytes to what was written; false once any write failed, and nothing more is written.
    bool Write(std::string_view bytes);

    // Makes the written bytes the file's, synced; on failure the old file stays as it was.
    bool Commit();

    // Drops what was written, leaving the old file as it was.
    void Abandon();

    // After a failure: what failed.
    Failure FailureKind() const { return m_failure; }

    // After a failure: whether it was Open's rather than a later write, sync or replacement.
    bool OpenFailed() const { return m_failure != Failure::None && m_failure != Failure::Write; }

    // After a failure: the system's error number.
    int ErrorNumber() const { return m_errorNumber; }

    // After an OldCopy failure: each folder tried for the copy, in order, with its error.
    const std::vector<CopyFailure>& CopyFailures() const { return m_copyFailures; }

private:
    // How opening or locking the file went: done, failed, or another file took its name.
    enum class Step { Done, Moved, Failed };
    Step OpenTarget(const struct stat& info);
    Step LockTarget(const struct stat& info, std::chrono::steady_clock::time_point deadline);
    bool OpenReplacement();
    void DropReplacement();
    bool CarryAttributes();
    bool OpenInPlace();
    bool MakeOldCopy();
    int CopyInto(const std::string& folder, bool* readFailed);
    bool RestoreOldCopy();
    bool CommitReplacement();
    bool LinkIntoPlace();
    bool FailOpen(int errorNumber, Failure failure = Failure::Create);
    bool FailWrite(int errorNumber);
    void Close();

    std::string m_target;     // the file written, a link's target
    std::string m_folder;     // the target's folder
    int m_targetFd = -1;      // the old file, locked
    int m_fd = -1;            // the temporary file, or the target itself in place
    std::string m_temporary;  // the temporary file's name; empty for an unnamed one
    bool m_inPlace = false;
    bool m_existed = false;
    mode_t m_mode = 0;
    uid_t m_owner = 0;
    gid_t m_group = 0;
    int m_copyFd = -1;      // in place: the copy of the old bytes, locked
    std::string m_oldCopy;  // its name, until the new bytes are synced
    off_t m_oldSize = 0;
    off_t m_written = 0;
    bool m_truncated = false;
    Failure m_failure = Failure::None;
    int m_errorNumber = 0;
    std::vector<CopyFailure> m_copyFailures;
    std::chrono::milliseconds m_lockWait = kLockWait;
    bool m_signalIgnored = false;
    struct sigaction m_oldSignal {};
};

// The copies of the old bytes of the file at path (a link's target) that interrupted saves left
// and no save is still writing, by full name: those beside it, and the ones in $TMPDIR and /tmp
// that are the user's and were not made for a file of the same name elsewhere. Empty copies,
// which hold nothing to lose, are left out.
std::vector<std::string> InterruptedSaveCopies(const std::string& path);

}  // namespace sarvik
