// sarvik-lsp: the language server, speaking the Language Server Protocol over standard input and
// output with the window's kept check behind every open document.

#include "descriptor_io.h"
#include "framing.h"
#include "heap.h"
#include "server.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#include <poll.h>
#include <unistd.h>

namespace {

// The longest message taken: a 64 MiB text, the most the window holds, with room for escapes.
constexpr std::size_t kMaxBody = 256u << 20;
// The largest message buffer kept between messages.
constexpr std::size_t kKeptBuffer = 1u << 20;
// The heap taken on huge pages at the start: what the lines of a 64 MiB image and their check
// take. Pages of it never touched cost no memory.
constexpr std::size_t kHugeHeap = 256u << 20;

class StandardOutput : public sarvik::lsp::Output {
public:
    void Send(std::string_view body) override {
        if (m_failed) return;
        const std::string framed = sarvik::lsp::Framed(body);
        m_failed = sarvik::WriteFully(STDOUT_FILENO, framed.data(), framed.size()) != 0;
    }
    // Whether a write failed: the client has gone.
    bool Failed() const { return m_failed; }

private:
    bool m_failed = false;
};

// Whether input is waiting to be read now.
bool InputWaiting() {
    pollfd in{STDIN_FILENO, POLLIN, 0};
    int ready;
    do ready = poll(&in, 1, 0);
    while (ready < 0 && errno == EINTR);
    return ready > 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1) {
        const std::string_view arg = argv[1];
        if (arg == "--version") {
            std::fputs("sarvik-lsp " SARVIK_VERSION "\n", stdout);
            return 0;
        }
        // Clients commonly start servers with --stdio; standard input and output are all it
        // speaks.
        if (arg != "--stdio") {
            std::fprintf(stderr, "sarvik-lsp: unknown option %s (usage: sarvik-lsp [--stdio])\n",
                         argv[1]);
            return 2;
        }
    }
    // A client that goes away is seen as a failed write, not a signal.
    std::signal(SIGPIPE, SIG_IGN);
    // Without huge pages the server works the same, only a big didOpen costs more.
    static_cast<void>(sarvik::lsp::ReserveHeapOnHugePages(kHugeHeap));
    StandardOutput output;
    sarvik::lsp::Server server(output);
    sarvik::lsp::FrameReader reader(kMaxBody);
    std::string body;
    std::string buffer(1 << 16, '\0');
    for (;;) {
        const sarvik::lsp::FrameStatus status = reader.Next(body);
        if (status == sarvik::lsp::FrameStatus::Message) {
            server.Receive(body);
            if (server.Exited()) break;
            // A big message's buffer is not kept for the next one: the document holds its text.
            if (body.capacity() > kKeptBuffer) std::string().swap(body);
            continue;
        }
        if (status != sarvik::lsp::FrameStatus::NeedMore) {
            server.ReceiveBroken(status);
            continue;
        }
        if (output.Failed()) break;
        // Changes that are already waiting are applied before anything is published.
        if (!InputWaiting()) server.Publish();
        ssize_t n;
        do n = read(STDIN_FILENO, buffer.data(), buffer.size());
        while (n < 0 && errno == EINTR);
        if (n <= 0) break;
        reader.Append(std::string_view(buffer.data(), std::size_t(n)));
    }
    return server.ExitStatus();
}
