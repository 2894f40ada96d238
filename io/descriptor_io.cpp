#include "descriptor_io.h"

#include <cerrno>

#include <unistd.h>

namespace sarvik {

ssize_t ReadFully(int fd, char* out, std::size_t size, const off_t* at) {
    std::size_t got = 0;
    while (got < size) {
        const ssize_t n = at ? pread(fd, out + got, size - got, *at + off_t(got))
                             : read(fd, out + got, size - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return -1;
        if (n == 0) break;
        got += std::size_t(n);
    }
    return ssize_t(got);
}

int WriteFully(int fd, const char* data, std::size_t size, const off_t* at) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = at ? pwrite(fd, data + done, size - done, *at + off_t(done))
                             : write(fd, data + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        if (n == 0) return EIO;
        done += std::size_t(n);
    }
    return 0;
}

}  // namespace sarvik
