#pragma once

#include <csignal>
#include <string>
#include <string_view>

#include <sys/stat.h>
#include <sys/types.h>

namespace sarvik {

// Writes a whole file so that a failure leaves the old file as it was and a crash at any moment
// leaves either its old bytes or its new ones, while the file keeps its owner, group, mode, other
// names and kind. A new file, or one of a single name whose owner and group a new file can carry,
// is replaced: the bytes go to a temporary file in its folder (unnamed where the file system has
// O_TMPFILE), which is synced and then renamed over it. Any other regular file, and one whose
// folder cannot be written, is written in place: a copy of its old bytes is first made and synced
// beside it (in $TMPDIR, else /tmp, when its folder cannot be written) as
// "<name>.sarvik-old-XXXXXX", and removed only once the new bytes are synced. A symbolic link is
// followed and its target written; any target but a regular file is refused. SIGXFSZ is ignored
// while a file is open, so that past the file size limit a write fails as on a full disk. Standard
// library and POSIX only.
class FileWriter {
public:
    FileWriter() = default;
    // Abandons a file left open.
    ~FileWriter();
    FileWriter(const FileWriter&) = delete;
    FileWriter& operator=(const FileWriter&) = delete;

    // Starts writing the file at path, once per writer; false when it cannot be created or is no
    // regular file.
    bool Open(const std::string& path);

    // Appends bytes to what was written; false once any write failed, and nothing more is written.
    bool Write(std::string_view bytes);

    // Makes the written bytes the file's, synced; on failure the old file stays as it was.
    bool Commit();

    // Drops what was written, leaving the old file as it was.
    void Abandon();

    // After a failure: whether it was the opening (the file could not be created or is no regular
    // file) rather than a later write, sync or replacement.
    bool OpenFailed() const { return m_openFailed; }

    // After a failure: the system's error number.
    int ErrorNumber() const { return m_errorNumber; }

private:
    bool OpenReplacement();
    bool OpenInPlace(const struct stat& info);
    bool MakeOldCopy();
    bool RestoreOldCopy();
    bool CommitReplacement();
    bool LinkIntoPlace();
    bool FailOpen(int errorNumber);
    bool FailWrite(int errorNumber);
    void Close();

    std::string m_target;     // the file written, a link's target
    std::string m_folder;     // the target's folder
    int m_fd = -1;            // the temporary file, or the target itself in place
    std::string m_temporary;  // the temporary file's name; empty for an unnamed one
    bool m_inPlace = false;
    bool m_existed = false;
    mode_t m_mode = 0;
    uid_t m_owner = 0;
    gid_t m_group = 0;
    std::string m_oldCopy;  // in place: the copy of the old bytes, until the new ones are synced
    off_t m_oldSize = 0;
    off_t m_written = 0;
    bool m_openFailed = false;
    int m_errorNumber = 0;
    bool m_signalIgnored = false;
    struct sigaction m_oldSignal {};
};

}  // namespace sarvik
