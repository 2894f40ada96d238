#pragma once

#include <cstddef>

#include <sys/types.h>
#include <unistd.h>

namespace sarvik {

// Reading and writing a descriptor whole, going on where a signal interrupted a call, so that no
// caller meets a short count it did not ask for. Standard library and POSIX only.

// Reads until size bytes are in out or the end of the file is met, from the offset *at (leaving the
// file position alone) when at is not null, else from the file position; returns the count read,
// which is short only at the end, or -1 with errno set.
ssize_t ReadFully(int fd, char* out, std::size_t size, const off_t* at = nullptr);

// Writes all size bytes, at the offset *at when at is not null, else at the file position; returns
// 0, or the system's error number of the failed write (EIO for one that stored nothing).
int WriteFully(int fd, const char* data, std::size_t size, const off_t* at = nullptr);

// Owns a file descriptor and closes it when it goes or is given another, so that no early return
// (or failed test assertion) leaves it open, and a lock on it held.
class Descriptor {
public:
    Descriptor() = default;
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor() { Reset(-1); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    // The descriptor held, or -1 when none is.
    int Get() const { return m_fd; }

    // Closes the descriptor held, if any, and holds fd instead.
    void Reset(int fd) {
        if (m_fd >= 0) ::close(m_fd);
        m_fd = fd;
    }

private:
    int m_fd = -1;
};

}  // namespace sarvik
