#pragma once

#include <QByteArray>
#include <QString>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

namespace sarvik {

// Caps the size of every file this process writes, so a write fails part-way as on a full disk;
// root is not stopped by permission bits, but is by this limit. SIGXFSZ keeps its default action,
// which ends the process, so a writer that does not guard against it fails its test.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &m_old);
        rlimit limit = m_old;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &m_old); }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit m_old{};
};

// Moves the process into a mount namespace of its own, so that filesystems it mounts are seen by
// no other process and vanish with it; returns why it cannot, or an empty text. Only the calling
// thread moves, so this must run before Qt starts any thread.
inline QString EnterOwnMountNamespace() {
    if (geteuid() != 0) return QStringLiteral("mounting a small filesystem needs root");
    if (unshare(CLONE_NEWNS) != 0)
        return QStringLiteral("no mount namespace of its own: ") +
               QString::fromLocal8Bit(strerror(errno));
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return QStringLiteral("mounts not private: ") + QString::fromLocal8Bit(strerror(errno));
    return {};
}

// A small tmpfs mounted over a folder for as long as it lives; FillLeaving() fills it up.
class SmallFilesystem {
public:
    explicit SmallFilesystem(const QString& folder) : m_folder(folder.toLocal8Bit()) {
        if (mount("tmpfs", m_folder.constData(), "tmpfs", MS_NOSUID | MS_NODEV, "size=4m") != 0)
            m_error =
                QStringLiteral("cannot mount a tmpfs: ") + QString::fromLocal8Bit(strerror(errno));
    }
    ~SmallFilesystem() {
        if (m_fillerFd >= 0) close(m_fillerFd);
        if (m_error.isEmpty()) umount2(m_folder.constData(), MNT_DETACH);
    }
    SmallFilesystem(const SmallFilesystem&) = delete;
    SmallFilesystem& operator=(const SmallFilesystem&) = delete;

    // Why the filesystem could not be mounted, or an empty text.
    QString Error() const { return m_error; }

    // Writes the file filler until the filesystem is full, then gives back freeBytes (a multiple
    // of the page size); false when the filesystem did not fill up.
    bool FillLeaving(qint64 freeBytes) {
        m_fillerFd = open((m_folder + "/filler").constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        if (m_fillerFd < 0) return false;
        const QByteArray page(4096, 'f');
        qint64 size = 0;
        while (true) {
            const ssize_t written = write(m_fillerFd, page.constData(), size_t(page.size()));
            if (written <= 0) break;
            size += written;
        }
        if (errno != ENOSPC || size < freeBytes) return false;
        return ftruncate(m_fillerFd, size - freeBytes) == 0;
    }

    // Deletes the filler, so the filesystem has room again.
    void Empty() {
        if (m_fillerFd >= 0) close(m_fillerFd);
        m_fillerFd = -1;
        unlink((m_folder + "/filler").constData());
    }

private:
    QByteArray m_folder;
    QString m_error;
    int m_fillerFd = -1;
};

// Watches a FIFO while a test reads it: unless let go within a few seconds, it opens the FIFO for
// writing and writes a record into it, so a reader that blocks on the FIFO gets that text and fails
// its test instead of hanging it.
class FifoWatchdog {
public:
    explicit FifoWatchdog(const QString& fifo) : m_fifo(fifo.toLocal8Bit()) {
        m_thread = std::thread([this] {
            std::unique_lock lock(m_mutex);
            if (m_done.wait_for(lock, std::chrono::seconds(5), [this] { return m_released; }))
                return;
            const int fd = open(m_fifo.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd < 0) return;
            const QByteArray record = ":00000001FF\r\n";
            [[maybe_unused]] const ssize_t written =
                write(fd, record.constData(), size_t(record.size()));
            close(fd);
        });
    }
    ~FifoWatchdog() {
        {
            const std::lock_guard lock(m_mutex);
            m_released = true;
        }
        m_done.notify_all();
        m_thread.join();
    }
    FifoWatchdog(const FifoWatchdog&) = delete;
    FifoWatchdog& operator=(const FifoWatchdog&) = delete;

private:
    QByteArray m_fifo;
    std::mutex m_mutex;
    std::condition_variable m_done;
    bool m_released = false;
    std::thread m_thread;
};

}  // namespace sarvik
