#include "text_file_reader.h"

#include "descriptor_io.h"
#include "file_lock.h"
#include "file_writer.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <chrono>
#include <cstdint>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sarvik {

namespace {

bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Asks that the untouched buffer at data be backed by huge pages where it spans whole ones: a big
// file's buffer otherwise takes a page fault per 4 KiB, which cost most of a 16 MiB image's read.
// The advice may be refused (no transparent huge pages); the buffer works the same either way.
void AdviseHugePages(char* data, std::size_t size) {
    constexpr std::uintptr_t kHuge = std::uintptr_t(2) << 20;
    const std::uintptr_t begin =
        (reinterpret_cast<std::uintptr_t>(data) + kHuge - 1) & ~(kHuge - 1);
    const std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(data) + size) & ~(kHuge - 1);
    if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

// The bytes of the regular file open at fd, or nothing when it holds more than maxBytes (*tooLarge
// then set) or a read fails; the buffer grows only as the file turns out longer than its size
// said.
std::optional<std::string> ReadBounded(int fd, qint64 size, qint64 maxBytes, bool* tooLarge) {
    const std::size_t first = std::size_t(std::min(size, maxBytes) + 1);
    std::string bytes;
    bytes.reserve(first);
    AdviseHugePages(bytes.data(), first);
    bytes.resize(first);
    std::size_t used = 0;
    while (true) {
        if (used == bytes.size()) {
            if (qint64(used) > maxBytes) break;
            bytes.resize(std::size_t(std::min(qint64(used) * 2, maxBytes + 1)));
        }
        const std::size_t want = bytes.size() - used;
        const ssize_t got = ReadFully(fd, bytes.data() + used, want);
        if (got < 0) return std::nullopt;
        used += std::size_t(got);
        if (std::size_t(got) < want) break;
    }
    *tooLarge = qint64(used) > maxBytes;
    if (*tooLarge) return std::nullopt;
    bytes.resize(used);
    return bytes;
}

}  // namespace

std::optional<std::string> ReadFileBytes(const QString& path, QString* error, qint64 maxBytes,
                                         const QString& tooLargeError) {
    const QString fullPath = QFileInfo(path).absoluteFilePath();
    const auto fail = [error](const QString& text) {
        if (error) *error = text;
        return std::nullopt;
    };
    // Opened without blocking, so a FIFO with no writer cannot hang the open, and read only when
    // the opened file is a regular one: a device or a pipe has no size to bound the read by and
    // may never end.
    // The file is read under a shared lock, so that a save writing it in place is waited for
    // rather than half read; when the save waited for put a new file in its place, that one is
    // read. The whole wait, over every file put in its place, is as long as a save waits for
    // another save, so saves replacing the file again and again cannot hold the window up longer.
    const QByteArray name = QFile::encodeName(path);
    const QString busy = QStringLiteral(
                             "Файл %1 сейчас записывает другое окно или другая "
                             "программа: откройте его позже")
                             .arg(fullPath);
    const auto deadline = std::chrono::steady_clock::now() + FileWriter::kLockWait;
    Descriptor fd;
    struct stat status {};
    while (true) {
        fd.Reset(::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
        if (fd.Get() < 0 || ::fstat(fd.Get(), &status) != 0 || !S_ISREG(status.st_mode))
            return fail(QStringLiteral("Cannot open file ") + fullPath);
        // A save that writes the file in place holds it exclusively until its bytes are whole;
        // a file system without locks is read as before there were locks.
        const LockWait lock = WaitForLock(fd.Get(), LOCK_SH, deadline);
        if (lock == LockWait::TimedOut) return fail(busy);
        if (lock == LockWait::Failed) return fail(QStringLiteral("Cannot open file ") + fullPath);
        struct stat named {};
        if (::stat(name.constData(), &named) != 0 || SameFile(named, status)) break;
        // The file locked is no longer the one named: its text is not what the name holds now.
        if (std::chrono::steady_clock::now() >= deadline) return fail(busy);
    }
    // Looked at again once locked: the save waited for may have changed its size.
    if (::fstat(fd.Get(), &status) != 0)
        return fail(QStringLiteral("Cannot open file ") + fullPath);
    // Past any size memory could hold, and small enough that the bound plus one cannot overflow.
    maxBytes = std::clamp<qint64>(maxBytes, 0, qint64(1) << 62);
    if (status.st_size > maxBytes) return fail(tooLargeError);
    bool tooLarge = false;
    std::optional<std::string> bytes = ReadBounded(fd.Get(), status.st_size, maxBytes, &tooLarge);
    if (tooLarge) return fail(tooLargeError);
    if (!bytes) return fail(QStringLiteral("Cannot read file ") + fullPath);
    if (const std::size_t nul = bytes->find('\0'); nul != std::string::npos) {
        const std::string name = fullPath.toStdString();
        const NulPlace place = PlaceNul(*bytes, nul);
        return fail(QString::fromStdString(NulRefusal(RussianNulWording(), &name, place)));
    }
    return bytes;
}

std::optional<QString> ReadTextFile(const QString& path, QString* error, qint64 maxBytes,
                                    const QString& tooLargeError) {
    const std::optional<std::string> bytes = ReadFileBytes(path, error, maxBytes, tooLargeError);
    if (!bytes) return std::nullopt;
    QString text(qsizetype(bytes->size()), Qt::Uninitialized);
    TextDecoder decoder;
    const std::size_t units =
        decoder.Decode(bytes->data(), bytes->size(), reinterpret_cast<char16_t*>(text.data()));
    text.truncate(qsizetype(units));
    return text;
}

}  // namespace sarvik
