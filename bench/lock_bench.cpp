// The cost of the lock a save holds on its file: saving the 16 MiB image through FileWriter (which
// locks the file, checks that the locked file is still the one named, writes a synced temporary
// file and renames it over) beside a bare replacement of the same bytes (a synced temporary file
// renamed over, nothing locked, checked or carried), interleaved; and the lock's own steps alone
// (open, flock, the second stat, close), timed many times over. Prints medians, p90 and the ratio
// after checking that both give back the image's bytes.
//
//     sarvik_bench_lock [MiB] [rounds] [folder]    # default: 16 15, a folder in the working one

#include "file_writer.h"
#include "hex_text.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

double Quantile(std::vector<double> values, double q) {
    std::sort(values.begin(), values.end());
    return values[std::size_t(q * double(values.size() - 1) + 0.5)];
}

double MillisSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The save through the project's writer; false on any failure.
bool WriterSave(const std::string& path, const std::string& bytes) {
    sarvik::FileWriter writer;
    return writer.Open(path) && writer.Write(bytes) && writer.Commit();
}

// The same bytes put in place the plainest safe way: a synced temporary file renamed over.
bool BareSave(const std::string& path, const std::string& bytes) {
    const std::string temporary = path + ".bare";
    const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) break;
        done += std::size_t(n);
    }
    const bool written = done == bytes.size() && fsync(fd) == 0;
    return close(fd) == 0 && written && rename(temporary.c_str(), path.c_str()) == 0;
}

// The steps the lock adds to a save: the file opened and locked, and looked at again once locked.
bool LockSteps(const std::string& path) {
    const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat opened {}, named {};
    const bool locked = fstat(fd, &opened) == 0 && flock(fd, LOCK_EX | LOCK_NB) == 0 &&
                        stat(path.c_str(), &named) == 0 && named.st_ino == opened.st_ino;
    close(fd);
    return locked;
}

}  // namespace

int main(int argc, char** argv) {
    const std::size_t mib = argc > 1 ? std::size_t(std::atoi(argv[1])) : 16;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 15;
    const std::string folder = argc > 3 ? argv[3] : "sarvik-lock-bench";
    mkdir(folder.c_str(), 0755);
    const std::string image = sarvik::fixtures::MakeHexImage(mib << 20, "\r\n");
    const std::string locked = folder + "/writer.hex";
    const std::string bare = folder + "/bare.hex";
    if (!WriterSave(locked, image) || !BareSave(bare, image) || ReadFile(locked) != image ||
        ReadFile(bare) != image || !LockSteps(locked)) {
        std::fprintf(stderr, "a save did not give back the image's bytes in %s\n", folder.c_str());
        return 1;
    }
    std::printf("%zu MiB image: %zu bytes, in %s\n", mib, image.size(), folder.c_str());

    constexpr int kLockRepeats = 2000;
    std::vector<double> writer, plain, lock;
    bool ok = true;
    for (int r = 0; r < rounds; ++r) {
        const auto timeWriter = [&] {
            const auto start = Clock::now();
            ok = WriterSave(locked, image) && ok;
            writer.push_back(MillisSince(start));
        };
        const auto timeBare = [&] {
            const auto start = Clock::now();
            ok = BareSave(bare, image) && ok;
            plain.push_back(MillisSince(start));
        };
        // Alternate who goes first, so neither always meets the other's dirty pages.
        if (r % 2 == 0) {
            timeWriter();
            timeBare();
        } else {
            timeBare();
            timeWriter();
        }
        const auto start = Clock::now();
        for (int i = 0; i < kLockRepeats; ++i) ok = LockSteps(locked) && ok;
        lock.push_back(MillisSince(start) / kLockRepeats);
    }
    if (!ok || ReadFile(locked) != image || ReadFile(bare) != image) {
        std::fprintf(stderr, "a later save gave other bytes\n");
        return 1;
    }
    const double wm = Quantile(writer, 0.5), bm = Quantile(plain, 0.5);
    const double wp = Quantile(writer, 0.9), bp = Quantile(plain, 0.9);
    const double lm = Quantile(lock, 0.5), lp = Quantile(lock, 0.9);
    std::printf("FileWriter (locked): median %8.2f ms p90 %8.2f | bare replacement: median %8.2f ms "
                "p90 %8.2f | ratio median %5.3f p90 %5.3f\n",
                wm, wp, bm, bp, wm / bm, wp / bp);
    std::printf("the lock's steps alone: median %7.4f ms p90 %7.4f per save, %.3f%% of the locked "
                "save's median\n",
                lm, lp, 100 * lm / wm);
    unlink(locked.c_str());
    unlink(bare.c_str());
    rmdir(folder.c_str());
    return 0;
}
