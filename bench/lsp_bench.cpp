// The language server's costs, each beside its reference in the same run, interleaved:
// - didOpen of the 16 MiB image (about 47 MB of text), sent through a pipe as a client sends it,
//   until its publish is read, in sarvik-lsp's CPU time, against sarvik-check's CPU time on the
//   same file (target: within 2x); with a second argument, another build of sarvik-lsp beside it;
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
    std::printf(
        "  %-30s sarvik-lsp median %8.3f ms p90 %8.3f | %s median %8.3f ms p90 %8.3f | "
        "ratio median %5.2f p90 %5.2f | within %gx + %g ms: %s\n",
        what, om, op, reference, tm, tp, om / tm, op / tp, factor, slack, met ? "yes" : "NO");
    std::fflush(stdout);
}

struct Run {
    double cpuMs;
    long peakKiB;
    long faults;
    int status;
};

// Reads sarvik_run_timed's figures from text; exits when there are none.
Run Figures(const char* what, const std::string& text, int status) {
    long long us = 0;
    long kib = 0, faults = 0;
    const std::size_t line = text.rfind('\n', text.size() > 1 ? text.size() - 2 : 0);
    const char* last = text.c_str() + (line == std::string::npos ? 0 : line + 1);
    if (std::sscanf(last, "%lld %ld %ld", &us, &kib, &faults) != 3) {
        std::fprintf(stderr, "%s gave no time: %s\n", what, text.c_str());
        std::exit(1);
    }
    return {double(us) / 1000.0, kib, faults, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

// Starts argv under sarvik_run_timed (with its options before argv) with actions, which it then
// destroys; exits when the program cannot be started.
pid_t SpawnTimed(const std::vector<const char*>& options, const std::vector<const char*>& argv,
                 posix_spawn_file_actions_t* actions) {
    std::vector<char*> args{const_cast<char*>(SARVIK_RUN_TIMED_PATH)};
    for (const char* a : options) args.push_back(const_cast<char*>(a));
    for (const char* a : argv) args.push_back(const_cast<char*>(a));
    args.push_back(nullptr);
    pid_t pid;
    if (posix_spawn(&pid, args[0], actions, nullptr, args.data(), environ) != 0) {
        std::perror(args[0]);
        std::exit(2);
    }
    posix_spawn_file_actions_destroy(actions);
    return pid;
}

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
    const pid_t pid = SpawnTimed({}, argv, &actions);
    close(out[1]);
    std::string text;
    char chunk[256];
    for (ssize_t n; (n = read(out[0], chunk, sizeof chunk)) > 0;)
        text.append(chunk, std::size_t(n));
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return Figures(argv[0], text, status);
}

void WriteAll(int fd, std::string_view bytes) {
    for (std::size_t at = 0; at < bytes.size();) {
        const ssize_t n = write(fd, bytes.data() + at, bytes.size() - at);
        if (n <= 0) std::exit(2);
        at += std::size_t(n);
    }
}

// Talks with argv through pipes, as a client does, the command timed by sarvik_run_timed: writes
// opening, reads its output until awaited appears in it (when awaited is not empty), then writes
// closing and reads the rest. Exits when awaited never comes.
Run Converse(const std::vector<const char*>& argv, std::string_view opening,
             std::string_view awaited, std::string_view closing) {
    int in[2], out[2], err[2];
    if (pipe(in) != 0 || pipe(out) != 0 || pipe(err) != 0) std::exit(2);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    for (const int fd : {in[0], in[1], out[0], out[1], err[0], err[1]})
        posix_spawn_file_actions_addclose(&actions, fd);
    const pid_t pid = SpawnTimed({"--keep-output"}, argv, &actions);
    close(in[0]), close(out[1]), close(err[1]);
    WriteAll(in[1], opening);
    std::string said;
    char chunk[65536];
    while (!awaited.empty() && said.find(awaited) == std::string::npos) {
        const ssize_t n = read(out[0], chunk, sizeof chunk);
        if (n <= 0) {
            std::fprintf(stderr, "%s never wrote %.*s\n", argv[0], int(awaited.size()),
                         awaited.data());
            std::exit(1);
        }
        said.append(chunk, std::size_t(n));
    }
    WriteAll(in[1], closing);
    close(in[1]);
    while (read(out[0], chunk, sizeof chunk) > 0) {
    }
    close(out[0]);
    std::string figures;
    for (ssize_t n; (n = read(err[0], chunk, sizeof chunk)) > 0;)
        figures.append(chunk, std::size_t(n));
    close(err[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return Figures(argv[0], figures, status);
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
           std::string(kUri) + R"(","languageId":"hex","version":1,"text":)" + Quote(text) + "}}}";
}

std::string Initialize() { return R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{}})"; }

// Reads size bytes of standard input, the session through a pipe as the server gets it, into one
// buffer of that size, neither zeroed nor grown and on huge pages where the kernel has them: the
// least a server must do that keeps the text it was sent. The bench runs itself so for its floor.
int HoldInput(std::size_t size) {
    if (size == 0) return 2;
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
    if (argc > 2 && std::string(argv[1]) == "--hold-input")
        return HoldInput(std::size_t(std::atoll(argv[2])));
    // [ROUNDS [BEFORE]]: BEFORE, another build of sarvik-lsp, is timed in the same rounds.
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
    const char* const before = argc > 2 ? argv[2] : nullptr;
    const std::string dir = "/tmp/sarvik_bench_lsp";
    const std::string text = sarvik::fixtures::MakeHexImage(16u << 20, "\n");
    const std::string file = dir + "-image.hex";
    std::ofstream(file, std::ios::binary) << text;
    const std::string opening =
        sarvik::lsp::Framed(Initialize()) + sarvik::lsp::Framed(DidOpen(text));
    const std::string closing =
        sarvik::lsp::Framed(R"({"jsonrpc":"2.0","id":2,"method":"shutdown"})") +
        sarvik::lsp::Framed(R"({"jsonrpc":"2.0","method":"exit"})");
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
    const std::string sessionSize = std::to_string(opening.size() + closing.size());
    std::vector<double> lspCpu, checkCpu, holdCpu, lspFaults, checkFaults, holdFaults, beforeCpu,
        beforeFaults;
    long lspPeak = 0, checkPeak = 0;
    for (int round = 0; round < rounds; ++round) {
        auto lsp = [&] {
            const Run r = Converse({SARVIK_LSP_PATH}, opening, "publishDiagnostics", closing);
            if (r.status != 0) std::fprintf(stderr, "sarvik-lsp exited with %d\n", r.status);
            lspCpu.push_back(r.cpuMs);
            lspFaults.push_back(double(r.faults));
            lspPeak = std::max(lspPeak, r.peakKiB);
        };
        auto check = [&] {
            const Run r = Spawn({SARVIK_CHECK_PATH, file.c_str()}, nullptr);
            checkCpu.push_back(r.cpuMs);
            checkFaults.push_back(double(r.faults));
            checkPeak = std::max(checkPeak, r.peakKiB);
        };
        auto hold = [&] {
            const Run r =
                Converse({self, "--hold-input", sessionSize.c_str()}, opening, "", closing);
            // A floor that did not take the whole session would flatter nothing but itself.
            if (r.status != 0) {
                std::fprintf(stderr, "holding the session exited with %d\n", r.status);
                std::exit(1);
            }
            holdCpu.push_back(r.cpuMs);
            holdFaults.push_back(double(r.faults));
        };
        auto earlier = [&] {
            if (!before) return;
            const Run r = Converse({before}, opening, "publishDiagnostics", closing);
            beforeCpu.push_back(r.cpuMs);
            beforeFaults.push_back(double(r.faults));
        };
        if (round % 2 == 0)
            lsp(), check(), hold(), earlier();
        else
            earlier(), hold(), check(), lsp();
    }
    std::printf(
        "didOpen through a pipe until its publish is read, then shutdown and exit (the "
        "whole session's CPU time):\n");
    Report("didOpen 16 MiB", lspCpu, "sarvik-check", checkCpu, 2, 0);
    Report("didOpen 16 MiB", lspCpu, "session held", holdCpu, 2, 0);
    std::printf("  taking the session into one buffer alone costs %.2fx sarvik-check (median)\n",
                Quantile(holdCpu, 0.5) / Quantile(checkCpu, 0.5));
    std::printf("  page faults (median): sarvik-lsp %.0f, sarvik-check %.0f, session held %.0f\n",
                Quantile(lspFaults, 0.5), Quantile(checkFaults, 0.5), Quantile(holdFaults, 0.5));
    if (before) {
        Report("didOpen 16 MiB", lspCpu, "before", beforeCpu, 1, 0);
        std::printf("  before: %s, page faults (median) %.0f\n", before,
                    Quantile(beforeFaults, 0.5));
    }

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
    std::printf(
        "%zu lines; sarvik-lsp resident after its didOpen's publish %.1f MiB (its peak %.1f MiB), "
        "sarvik-check's peak %.1f MiB, the text %.1f MiB\n",
        document.LineCount(), residentAfterOpen / 1024.0, lspPeak / 1024.0, checkPeak / 1024.0,
        text.size() / 1048576.0);
    auto change = [&](int version, std::size_t end, const char* inserted) {
        return R"({"jsonrpc":"2.0","method":"textDocument/didChange","params":{"textDocument":{"uri":")" +
               std::string(kUri) + R"(","version":)" + std::to_string(version) +
               R"(},"contentChanges":[{"range":{"start":{"line":)" + std::to_string(middle) +
               R"(,"character":20},"end":{"line":)" + std::to_string(middle) + R"(,"character":)" +
               std::to_string(end) + R"(}},"text":")" + inserted + "\"}]}}";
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
            edit.push_back(
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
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
            publish.push_back(
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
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
    return 0;
}
