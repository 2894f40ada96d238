// The wait for a file's lock that the window's reader and the file writer share: what each way a
// lock can go ends in, and that it waits no longer than its deadline.

#include "file_lock.h"

#include "descriptor_io.h"
#include "flock_failing.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ostream>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace sarvik {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// What another descriptor of the file does while the wait runs.
enum class Other { Nothing, HoldsShared, HoldsExclusive, ReleasesSoon };

struct LockCase {
    const char* name;
    int kind;  // LOCK_SH or LOCK_EX
    Other other;
    int flockError;  // every flock of the waiting thread fails so; 0: none does
    bool fileGoes;   // stillTheFile says no from its first question
    LockWait want;
    int wantErrno;          // for Failed
    bool waitsTheDeadline;  // returns only once the deadline has passed
};

void PrintTo(const LockCase& c, std::ostream* os) { *os << c.name; }

const LockCase kLockCases[] = {
    {"FreeFileShared", LOCK_SH, Other::Nothing, 0, false, LockWait::Held, 0, false},
    {"FreeFileExclusive", LOCK_EX, Other::Nothing, 0, false, LockWait::Held, 0, false},
    {"SharedBesideShared", LOCK_SH, Other::HoldsShared, 0, false, LockWait::Held, 0, false},
    {"ExclusiveWaitsForShared", LOCK_EX, Other::HoldsShared, 0, false, LockWait::TimedOut, 0, true},
    {"SharedWaitsForExclusive", LOCK_SH, Other::HoldsExclusive, 0, false, LockWait::TimedOut, 0,
     true},
    {"HeldOnceReleased", LOCK_EX, Other::ReleasesSoon, 0, false, LockWait::Held, 0, false},
    {"ReplacedWhileWaiting", LOCK_EX, Other::HoldsExclusive, 0, true, LockWait::Moved, 0, false},
    {"ReplacedButFreeIsHeld", LOCK_EX, Other::Nothing, 0, true, LockWait::Held, 0, false},
    {"NoLockServiceShared", LOCK_SH, Other::HoldsExclusive, ENOLCK, false, LockWait::NoLocks, 0,
     false},
    {"NoLockServiceExclusive", LOCK_EX, Other::Nothing, ENOLCK, false, LockWait::NoLocks, 0, false},
    {"LocksNotSupported", LOCK_EX, Other::Nothing, EOPNOTSUPP, false, LockWait::NoLocks, 0, false},
    {"OtherFailure", LOCK_SH, Other::Nothing, EIO, false, LockWait::Failed, EIO, false},
};

class LockWaitTest : public testing::TestWithParam<LockCase> {};

TEST_P(LockWaitTest, EndsAsTheLockGoes) {
    const LockCase& c = GetParam();
    char path[] = "/tmp/sarvik-lock-XXXXXX";
    Descriptor made(mkstemp(path));
    ASSERT_GE(made.Get(), 0);
    unlink(path);
    // flock locks belong to the open file description: another one stands for another process.
    Descriptor other(open(("/proc/self/fd/" + std::to_string(made.Get())).c_str(), O_RDONLY));
    Descriptor waiting(open(("/proc/self/fd/" + std::to_string(made.Get())).c_str(), O_RDONLY));
    ASSERT_GE(other.Get(), 0);
    ASSERT_GE(waiting.Get(), 0);
    if (c.other == Other::HoldsShared) {
        ASSERT_EQ(flock(other.Get(), LOCK_SH | LOCK_NB), 0);
    }
    if (c.other == Other::HoldsExclusive || c.other == Other::ReleasesSoon) {
        ASSERT_EQ(flock(other.Get(), LOCK_EX | LOCK_NB), 0);
    }
    std::thread releaser;
    if (c.other == Other::ReleasesSoon)
        releaser = std::thread([&] {
            std::this_thread::sleep_for(60ms);
            flock(other.Get(), LOCK_UN);
        });
    const auto wait = 300ms;
    int asked = 0;
    const auto stillTheFile = [&] {
        ++asked;
        return !c.fileGoes;
    };
    LockWait got = LockWait::Failed;
    int error = 0;
    const auto begun = Clock::now();
    const auto run = [&] {
        got = WaitForLock(waiting.Get(), c.kind, begun + wait, stillTheFile);
        error = errno;
    };
    if (c.flockError != 0) {
        ASSERT_TRUE(fixtures::RunWithFlockFailing(c.flockError, run));
    } else {
        run();
    }
    const auto took = Clock::now() - begun;
    if (releaser.joinable()) releaser.join();
    EXPECT_EQ(int(got), int(c.want));
    if (c.want == LockWait::Failed) {
        EXPECT_EQ(error, c.wantErrno);
    }
    if (c.waitsTheDeadline) {
        EXPECT_GE(took, wait);
        // Each step asks whether the file is still the one waited for.
        EXPECT_GE(asked, 2);
    } else {
        EXPECT_LT(took, wait);
    }
    // The lock it says it holds is held: another description cannot take it exclusively.
    if (got == LockWait::Held) {
        flock(other.Get(), LOCK_UN);
        EXPECT_NE(flock(other.Get(), LOCK_EX | LOCK_NB), 0);
        EXPECT_EQ(errno, EWOULDBLOCK);
    }
}

INSTANTIATE_TEST_SUITE_P(FileLock, LockWaitTest, testing::ValuesIn(kLockCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A descriptor that is not open is no file system without locks.
TEST(FileLock, ClosedDescriptorFails) {
    errno = 0;
    EXPECT_EQ(int(WaitForLock(-1, LOCK_SH, Clock::now() + 100ms)), int(LockWait::Failed));
    EXPECT_EQ(errno, EBADF);
}

}  // namespace
}  // namespace sarvik
