#pragma once

#include <cstddef>

#include <sys/types.h>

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

}  // namespace sarvik
