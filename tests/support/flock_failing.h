#pragma once

#include <cerrno>
#include <cstddef>
#include <functional>
#include <thread>

#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>

namespace sarvik::fixtures {

// Runs body on a thread of its own on which every flock fails with errorNumber, as it does on a
// file system that cannot lock (NFS without its lock service, some FUSE file systems): a seccomp
// filter set on that thread only, so the rest of the test program locks as before. Returns false
// when the filter could not be set (body has not run).
inline bool RunWithFlockFailing(int errorNumber, const std::function<void()>& body) {
    bool filtered = false;
    std::thread thread([&] {
        sock_filter filter[] = {
            BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_flock, 0, 1),
            BPF_STMT(BPF_RET | BPF_K,
                     SECCOMP_RET_ERRNO | (unsigned(errorNumber) & SECCOMP_RET_DATA)),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        };
        sock_fprog program{static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter};
        // Both apply to the calling thread alone.
        filtered = prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
                   prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
        if (filtered) body();
    });
    thread.join();
    return filtered;
}

}  // namespace sarvik::fixtures
