#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

namespace sarvik {

// How a wait for a file's lock ended.
enum class LockWait : std::uint8_t {
    Held,      // the lock is held
    NoLocks,   // the file system cannot lock: the file is used as before there were locks
    TimedOut,  // another process held the lock until the deadline
    Moved,     // the file waited for is no longer the one to lock, as stillTheFile said
    Failed,    // the lock failed otherwise, errno telling why
};

// Takes a lock of kind (LOCK_SH or LOCK_EX) on the file open at fd, trying without blocking
// again every 10 ms until deadline while another process holds it, and after each of those
// steps asking stillTheFile, when given, whether the file is still the one to lock. A file
// system that cannot lock answers ENOLCK or EOPNOTSUPP: that is NoLocks, any other error Failed.
// Standard library and POSIX only.
LockWait WaitForLock(int fd, int kind, std::chrono::steady_clock::time_point deadline,
                     const std::function<bool()>& stillTheFile = nullptr);

}  // namespace sarvik
