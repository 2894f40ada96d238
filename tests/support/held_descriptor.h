#pragma once

#include <unistd.h>

namespace sarvik::fixtures {

// Owns a file descriptor and closes it when it goes, so a test that stops at a failed assertion
// does not leave it open (and its file locked) for the tests after it.
class HeldDescriptor {
public:
    explicit HeldDescriptor(int fd) : m_fd(fd) {}
    ~HeldDescriptor() { Reset(-1); }
    HeldDescriptor(const HeldDescriptor&) = delete;
    HeldDescriptor& operator=(const HeldDescriptor&) = delete;

    // The descriptor held, or -1 when none is.
    int Get() const { return m_fd; }

    // Closes the descriptor held, if any, and holds fd instead.
    void Reset(int fd) {
        if (m_fd >= 0) ::close(m_fd);
        m_fd = fd;
    }

private:
    int m_fd;
};

}  // namespace sarvik::fixtures
