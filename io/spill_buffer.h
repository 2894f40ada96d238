#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace sarvik {

// Bytes held back in bounded memory: past the memory limit they move to an unnamed temporary
// file (gone with the process, whatever way it ends) in $TMPDIR, else /tmp, so that any amount
// can be held in a few MiB. Standard library and POSIX only.
class SpillBuffer {
public:
    explicit SpillBuffer(std::size_t memoryLimit = std::size_t(1) << 20);
    ~SpillBuffer();
    SpillBuffer(const SpillBuffer&) = delete;
    SpillBuffer& operator=(const SpillBuffer&) = delete;

    // The bytes held in memory, which the caller appends to; Settle keeps them bounded.
    std::string& Memory() { return m_memory; }

    // Moves the bytes in memory to the temporary file once they reach the memory limit; on a
    // failure returns false and sets *error to the system's reason.
    bool Settle(std::string* error);

    // Holds bytes after those held, as appending them to Memory() and settling would, but past
    // the memory limit writes a large piece to the temporary file straight from bytes, without
    // copying it through memory; on a failure returns false and sets *error to the system's
    // reason.
    bool Append(std::string_view bytes, std::string* error);

    // Whether any bytes are held, in memory or in the file.
    bool Empty() const { return m_memory.empty() && m_spilled == 0; }

    // Hands every held byte, in order, to write in pieces and then holds nothing; stops at the
    // first piece write refuses. Returns false when reading the file back fails (setting *error
    // to the system's reason) or write refused a piece (leaving *error empty).
    bool Drain(const std::function<bool(std::string_view)>& write, std::string* error);

    // Drops every held byte.
    void Discard();

    // The folder of the temporary file, or of the last one tried; empty before any.
    const std::string& Folder() const { return m_folder; }

private:
    bool OpenFile(std::string* error);
    bool WriteToFile(std::string_view bytes, std::string* error);

    std::size_t m_memoryLimit;
    std::string m_memory;
    int m_fd = -1;
    std::size_t m_spilled = 0;  // bytes in the file
    std::string m_folder;
};

}  // namespace sarvik
