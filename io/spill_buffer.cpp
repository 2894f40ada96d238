#include "spill_buffer.h"

#include "descriptor_io.h"
#include "user_locale.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <fcntl.h>
#include <unistd.h>

namespace sarvik {

SpillBuffer::SpillBuffer(std::size_t memoryLimit) : m_memoryLimit(memoryLimit) {}

SpillBuffer::~SpillBuffer() {
    if (m_fd >= 0) close(m_fd);
}

bool SpillBuffer::OpenFile(std::string* error) {
    const char* const tmpdir = std::getenv("TMPDIR");
    int reason = 0;
    for (const char* dir : {tmpdir, "/tmp"}) {
        if (!dir || !*dir) continue;
        m_folder = dir;
        // O_TMPFILE makes a file with no name at all; where the file system cannot, a named one
        // is removed at once.
        m_fd = open(dir, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
        if (m_fd < 0) {
            std::string name = m_folder + "/sarvik-check-XXXXXX";
            m_fd = mkostemp(name.data(), O_CLOEXEC);
            if (m_fd >= 0) unlink(name.c_str());
        }
        if (m_fd >= 0) return true;
        reason = errno;
    }
    if (error) *error = SystemReason(reason);
    return false;
}

bool SpillBuffer::WriteToFile(std::string_view bytes, std::string* error) {
    if (m_fd < 0 && !OpenFile(error)) return false;
    const off_t at = off_t(m_spilled);
    if (const int failure = WriteFully(m_fd, bytes.data(), bytes.size(), &at)) {
        if (error) *error = SystemReason(failure);
        return false;
    }
    m_spilled += bytes.size();
    return true;
}

bool SpillBuffer::Settle(std::string* error) {
    if (m_memory.size() < m_memoryLimit) return true;
    if (!WriteToFile(m_memory, error)) return false;
    m_memory.clear();
    return true;
}

bool SpillBuffer::Append(std::string_view bytes, std::string* error) {
    // A piece of a page or more costs less written at once than copied first.
    constexpr std::size_t kDirectBytes = 4096;
    if (bytes.size() < kDirectBytes || m_memory.size() + bytes.size() < m_memoryLimit) {
        m_memory.append(bytes);
        return Settle(error);
    }
    if (!m_memory.empty()) {
        if (!WriteToFile(m_memory, error)) return false;
        m_memory.clear();
    }
    return WriteToFile(bytes, error);
}

bool SpillBuffer::Drain(const std::function<bool(std::string_view)>& write, std::string* error) {
    if (error) error->clear();
    if (m_spilled > 0) {
        constexpr std::size_t kChunk = std::size_t(1) << 16;
        std::unique_ptr<char[]> chunk(new char[kChunk]);
        for (std::size_t at = 0; at < m_spilled;) {
            const std::size_t want = std::min(kChunk, m_spilled - at);
            const off_t from = off_t(at);
            const ssize_t n = ReadFully(m_fd, chunk.get(), want, &from);
            if (n < 0 || std::size_t(n) < want) {
                if (error) *error = SystemReason(n < 0 ? errno : EIO);
                Discard();
                return false;
            }
            if (!write(std::string_view(chunk.get(), std::size_t(n)))) {
                Discard();
                return false;
            }
            at += std::size_t(n);
        }
    }
    const bool written = m_memory.empty() || write(m_memory);
    Discard();
    return written;
}

void SpillBuffer::Discard() {
    m_memory.clear();
    if (m_spilled > 0 && ftruncate(m_fd, 0) != 0) {
        // The bytes are dropped either way; a file that cannot shrink is simply closed.
        close(m_fd);
        m_fd = -1;
    }
    m_spilled = 0;
}

}  // namespace sarvik
