#include "file_lock.h"

#include <cerrno>
#include <thread>

#include <sys/file.h>

namespace sarvik {

LockWait WaitForLock(int fd, int kind, std::chrono::steady_clock::time_point deadline,
                     const std::function<bool()>& stillTheFile) {
    while (flock(fd, kind | LOCK_NB) != 0) {
        if (errno == EINTR) continue;
        if (errno == ENOLCK || errno == EOPNOTSUPP) return LockWait::NoLocks;
        if (errno != EWOULDBLOCK) return LockWait::Failed;
        if (std::chrono::steady_clock::now() >= deadline) return LockWait::TimedOut;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (stillTheFile && !stillTheFile()) return LockWait::Moved;
    }
    return LockWait::Held;
}

}  // namespace sarvik
