// The language server's costs, each beside its reference in the same run, interleaved:
// - didOpen of the 16 MiB image (about 47 MB of text) until its publish, in sarvik-lsp's CPU
//   time, against sarvik-check's CPU time on the same file (target: within 2x);
// - a one-character didChange in the middle of the image (about 1 M lines) until its publish is
//   written, against writing that bounded publish alone (target: within 1 ms + the publish);
// - sarvik-lsp's resident memory after the didOpen's publish, beside sarvik-check's peak and the
//   text's size.
// The didOpen is also set beside a process that only takes the same session into one buffer, the
// least any server keeping the text must do, so that what the server spends beyond keeping it
// shows apart from the cost of fresh memory.
// Each result is checked before anything is timed.

#include "diagnostics.h"
#include "framing.h"
#include "hex_text.h"
#include "server.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

double Quantile(std::vector<double> v, double q) {
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, std::size_t(q * double(v.size() - 1) + 0.5))];
}

void Report(const char* what, const std::vector<double>& ours, const char* reference,
            const std::vector<double>& theirs, double factor, double slack) {
    const double om = Quantile(ours, 0.5), op = Quantile(ours, 0.9);
    const double tm = Quantile(theirs, 0.5), tp = Quantile(theirs, 0.9);
    const bool met = om <= factor * tm + slack && op <= factor * tp + slack;
    std::printf("  %-30s sarvik-lsp median %8.3f ms p90 %8.3f | %s median %8.3f ms p90 %8.3f | "
                "ratio median %5.2f p90 %5.2f | within %gx + %g ms: %s\n",
                what, om, op, reference, tm, tp, om / tm, op / tp, factor, slack,
                met ? "yes" : "NO");
    std::fflush(stdout);
}

struct Run {
    double cpuMs;
    long peakKiB;
    int status;
};

// Runs argv through sarvik_run_timed, a small process of its own, so that the peak memory counted
// is the command's and not this program's; standard input from input (or /dev/null).
Run Spawn(const std::vector<const char*>& argv, const char* input) {
    int out[2];
    if (pipe(out) != 0) std::exit(2);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, input ? input : "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::vector<char*> args{const_cast<char*>(SARVIK_RUN_TIMED_PATH)};
    for (const char* a : argv) args.push_back(const_cast<char*>(a));
    args.push_back(nullptr);
    pid_t pid;
    if (posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ) != 0) {
        std::perror(args[0]);
        std::exit(2);
    }
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    char text[128] = {};
    const ssize_t n = read(out[0], text, sizeof text - 1);
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    long long us = 0;
    long kib = 0;
    if (n <= 0 || std::sscanf(text, "%lld %ld", &us, &kib) != 2) {
        std::fprintf(stderr, "%s gave no time\n", argv[0]);
        std::exit(1);
    }
    return {double(us) / 1000.0, kib, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

std::string Quote(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        if (c == '\n')
            out += "\\n";
        else
            out += c;
    }
    return out + "\"";
}

class Capture : public sarvik::lsp::Output {
public:
    void Send(std::string_view body) override {
        ++count;
        last.assign(body);
    }
    std::size_t count = 0;
    std::string last;
};


const char* const kUri = "file:///tmp/image.hex";

// The resident memory of a sarvik-lsp process once it has published the diagnostics of the
// session's didOpen (the bytes before the shutdown), read from /proc before it is shut down.
long ServerResidentKiB(const std::string& opening, const std::string& closing) {
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) std::exit(2);
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        close(in[0]), close(in[1]), close(out[0]), close(out[1]);
        execl(SARVIK_LSP_PATH, SARVIK_LSP_PATH, static_cast<char*>(nullptr));
        _exit(127);
    }
    close(in[0]);
    close(out[1]);
    for (std::size_t at = 0; at < opening.size();) {
        const ssize_t n = write(in[1], opening.data() + at, opening.size() - at);
        if (n <= 0) std::exit(2);
        at += std::size_t(n);
    }
    std::string said;
    char chunk[65536];
    while (said.find("publishDiagnostics") == std::string::npos) {
        const ssize_t n = read(out[0], chunk, sizeof chunk);
        if (n <= 0) std::exit(2);
        said.append(chunk, std::size_t(n));
    }
    long kib = 0;
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0) kib = std::atol(line.c_str() + 6);
    if (write(in[1], closing.data(), closing.size()) < 0) std::exit(2);
    close(in[1]);
    while (read(out[0], chunk, sizeof chunk) > 0) {
    }
    close(out[0]);
    waitpid(pid, nullptr, 0);
    return kib;
}

std::string DidOpen(const std::string& text) {
    return R"({"jsonrpc":"2.0","method":"textDocument/didOpen","params":{"textDocument":{"uri":")" +
           std::string(kUri) + R"(","languageId":"hex","version":1,"text":)" + Quote(text) +
           "}}}";
}

std::string Initialize() { return R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{}})"; }

// Reads standard input, a file of the session, into one buffer of its size, neither zeroed nor
// grown and on huge pages where the kernel has them, and touches every page of it: the least a
// server must do that keeps the text it was sent. The bench runs itself so for its floor.
int HoldInput() {
    struct stat facts {};
    if (fstat(0, &facts) != 0 || facts.st_size <= 0) return 2;
    const std::size_t size = std::size_t(facts.st_size);
    constexpr std::size_t kHugePage = std::size_t(2) << 20;
    const std::size_t rounded = (size + kHugePage - 1) / kHugePage * kHugePage;
    const std::unique_ptr<char, decltype(&std::free)> held(
        static_cast<char*>(std::aligned_alloc(kHugePage, rounded)), &std::free);
    if (!held) return 2;
    madvise(held.get(), rounded, MADV_HUGEPAGE);
    std::size_t got = 0;
    while (got < size) {
        const ssize_t n = read(0, held.get() + got, size - got);
        if (n <= 0) return 2;
        got += std::size_t(n);
    }
    unsigned sum = 0;
    for (std::size_t i = 0; i < size; i += 4096) sum += static_cast<unsigned char>(held.get()[i]);
    std::printf("%zu %u\n", size, sum);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::string(argv[1]) == "--hold-input") return HoldInput();
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 9;
    const std::string dir = "/tmp/sarvik_bench_lsp";
    const std::string text = sarvik::fixtures::MakeHexImage(16u << 20, "\n");
    const std::string file = dir + "-image.hex", session = dir + "-session";
    std::ofstream(file, std::ios::binary) << text;
    const std::string opening = sarvik::lsp::Framed(Initialize()) + sarvik::lsp::Framed(DidOpen(text));
    const std::string closing =
        sarvik::lsp::Framed(R"({"jsonrpc":"2.0","id":2,"method":"shutdown"})") +
        sarvik::lsp::Framed(R"({"jsonrpc":"2.0","method":"exit"})");
    std::ofstream(session, std::ios::binary) << opening << closing;
    std::printf("16 MiB image: %zu bytes of text; %d rounds\n", text.size(), rounds);

    // The check's result first: the image checks clean but for its notices.
    {
        Capture out;
        sarvik::lsp::Server server(out);
        std::string body = Initialize();
        server.Receive(body);
        body = DidOpen(text);
        server.Receive(body);
        server.Publish();
        if (out.last.find("\"severity\":1") != std::string::npos ||
            out.last.find("признак конца файла") == std::string::npos) {
            std::fprintf(stderr, "the image's publish is wrong: %.300s\n", out.last.c_str());
            return 1;
        }
    }
    // This program itself, wherever it was started from, takes the session for the floor.
    char self[4096] = {};
    if (readlink("/proc/self/exe", self, sizeof self - 1) <= 0) {
        std::perror("/proc/self/exe");
        return 2;
    }
    std::vector<double> lspCpu, checkCpu, holdCpu;
    long lspPeak = 0, checkPeak = 0;
    for (int round = 0; round < rounds; ++round) {
        auto lsp = [&] {
            const Run r = Spawn({SARVIK_LSP_PATH}, session.c_str());
            if (r.status != 0) std::fprintf(stderr, "sarvik-lsp exited with %d\n", r.status);
            lspCpu.push_back(r.cpuMs);
            lspPeak = std::max(lspPeak, r.peakKiB);
        };
        auto check = [&] {
            const Run r = Spawn({SARVIK_CHECK_PATH, file.c_str()}, nullptr);
            checkCpu.push_back(r.cpuMs);
            checkPeak = std::max(checkPeak, r.peakKiB);
        };
        auto hold = [&] {
            const Run r = Spawn({self, "--hold-input"}, session.c_str());
            // A floor that did not take the whole session would flatter nothing but itself.
            if (r.status != 0) {
                std::fprintf(stderr, "holding the session exited with %d\n", r.status);
                std::exit(1);
            }
            holdCpu.push_back(r.cpuMs);
        };
        if (round % 2 == 0)
            lsp(), check(), hold();
        else
            hold(), check(), lsp();
    }
    std::printf("didOpen until its publish (the whole session's CPU time):\n");
    Report("didOpen 16 MiB", lspCpu, "sarvik-check", checkCpu, 2, 0);
    Report("didOpen 16 MiB", lspCpu, "session held", holdCpu, 2, 0);
    std::printf("  taking the session into one buffer alone costs %.2fx sarvik-check (median)\n",
                Quantile(holdCpu, 0.5) / Quantile(checkCpu, 0.5));

    // A character typed in the middle and taken back, each until its publish is written.
    const long residentAfterOpen = ServerResidentKiB(opening, closing);
    Capture out;
    sarvik::lsp::Server server(out);
    std::string body = Initialize();
    server.Receive(body);
    body = DidOpen(text);
    server.Receive(body);
    std::string().swap(body);
    server.Publish();
    const sarvik::lsp::Document& document = *server.Find(kUri);
    const std::size_t middle = document.LineCount() / 2;
    std::printf("%zu lines; sarvik-lsp resident after its didOpen's publish %.1f MiB (its peak %.1f MiB), "
                "sarvik-check's peak %.1f MiB, the text %.1f MiB\n",
                document.LineCount(), residentAfterOpen / 1024.0, lspPeak / 1024.0,
                checkPeak / 1024.0, text.size() / 1048576.0);
    auto change = [&](int version, std::size_t end, const char* inserted) {
        return R"({"jsonrpc":"2.0","method":"textDocument/didChange","params":{"textDocument":{"uri":")" +
               std::string(kUri) + R"(","version":)" + std::to_string(version) +
               R"(},"contentChanges":[{"range":{"start":{"line":)" + std::to_string(middle) +
               R"(,"character":20},"end":{"line":)" + std::to_string(middle) +
               R"(,"character":)" + std::to_string(end) + R"(}},"text":")" + inserted + "\"}]}}";
    };
    std::vector<double> edit, publish;
    int version = 1;
    for (int round = 0; round < 20 * rounds; ++round) {
        const bool typing = round % 2 == 0;
        const std::string message = change(++version, typing ? 20 : 21, typing ? "x" : "");
        auto timeEdit = [&] {
            std::string m = message;
            const auto start = std::chrono::steady_clock::now();
            server.Receive(m);
            server.Publish();
            edit.push_back(std::chrono::duration<double, std::milli>(
                               std::chrono::steady_clock::now() - start)
                               .count());
            const bool faulty = out.last.find("not-hex-digit") != std::string::npos;
            if (faulty != typing) {
                std::fprintf(stderr, "the publish after the edit is wrong\n");
                std::exit(1);
            }
        };
        auto timePublish = [&] {
            const auto start = std::chrono::steady_clock::now();
            const std::string p = sarvik::lsp::PublishBody(kUri, document, server.CurrentSettings(),
                                                           server.PositionEncoding());
            publish.push_back(std::chrono::duration<double, std::milli>(
                                  std::chrono::steady_clock::now() - start)
                                  .count());
            if (p.size() < 100) std::exit(1);
        };
        if (round % 4 < 2)
            timeEdit(), timePublish();
        else
            timePublish(), timeEdit();
    }
    std::printf("one character typed and taken back mid-document until its publish (%zu bytes):\n",
                out.last.size());
    Report("didChange + publish", edit, "publish alone", publish, 1, 1);
    unlink(file.c_str());
    unlink(session.c_str());
    return 0;
}
