// Writes a line of a record's colon and COUNT zero digits, then TAIL, to standard output, in big
// blocks: the pipe of a line past 4 GiB for sarvik-check, in a fraction of what a shell pipe takes.
//   sarvik_long_line_writer COUNT [TAIL]

#include <cerrno>
#include <cstdlib>
#include <string>
#include <string_view>

#include <unistd.h>

namespace {

bool WriteAll(std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = write(STDOUT_FILENO, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes.remove_prefix(std::size_t(n));
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    unsigned long long left = std::strtoull(argv[1], nullptr, 10);
    const std::string block(std::size_t(1) << 20, '0');
    if (!WriteAll(":")) return 1;
    while (left > 0) {
        const std::size_t n = left < block.size() ? std::size_t(left) : block.size();
        if (!WriteAll(std::string_view(block).substr(0, n))) return 1;
        left -= n;
    }
    return argc > 2 && !WriteAll(argv[2]) ? 1 : 0;
}
