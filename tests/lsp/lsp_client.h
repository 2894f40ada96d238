#pragma once

// The language server run as a program, its standard input and output on pipes, and the JSON of
// what it says, compared by value.

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <chrono>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace sarvik::testing {

// body framed as the protocol sends it.
inline std::string Frame(std::string_view body) {
    return "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + std::string(body);
}

// The JSON text in one canonical form, or the text itself with a mark when it is no JSON.
inline std::string Canonical(std::string_view text) {
    rapidjson::Document d;
    d.Parse(text.data(), text.size());
    if (d.HasParseError()) return "not JSON: " + std::string(text);
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> w(buffer);
    d.Accept(w);
    return buffer.GetString();
}

class ServerProcess {
public:
    ServerProcess() {
        int in[2], out[2];
        if (pipe(in) != 0 || pipe(out) != 0) return;
        m_pid = fork();
        if (m_pid == 0) {
            dup2(in[0], STDIN_FILENO);
            dup2(out[1], STDOUT_FILENO);
            close(in[0]), close(in[1]), close(out[0]), close(out[1]);
            execl(SARVIK_LSP, SARVIK_LSP, static_cast<char*>(nullptr));
            _exit(127);
        }
        close(in[0]);
        close(out[1]);
        m_in = in[1];
        m_out = out[0];
        signal(SIGPIPE, SIG_IGN);
    }
    ~ServerProcess() {
        CloseInput();
        if (m_out >= 0) close(m_out);
        if (m_pid > 0 && !m_reaped) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
    }

    // Writes bytes to the server's input in one write.
    bool Write(std::string_view bytes) {
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = write(m_in, bytes.data() + done, bytes.size() - done);
            if (n <= 0) return false;
            done += std::size_t(n);
        }
        return true;
    }

    void CloseInput() {
        if (m_in >= 0) close(m_in);
        m_in = -1;
    }

    // The next message body the server sends, or empty when none comes within timeoutMs.
    std::string Read(int timeoutMs = 5000) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            const std::size_t end = m_buffer.find("\r\n\r\n");
            if (end != std::string::npos) {
                const std::size_t at = m_buffer.find("Content-Length: ");
                const std::size_t length = std::stoul(m_buffer.substr(at + 16, end - at - 16));
                if (m_buffer.size() >= end + 4 + length) {
                    std::string body = m_buffer.substr(end + 4, length);
                    m_buffer.erase(0, end + 4 + length);
                    return body;
                }
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return {};
            pollfd p{m_out, POLLIN, 0};
            if (poll(&p, 1, int(left.count())) <= 0) return {};
            char chunk[65536];
            const ssize_t n = read(m_out, chunk, sizeof chunk);
            if (n <= 0) return {};
            m_buffer.append(chunk, std::size_t(n));
        }
    }

    // Whether the server wrote nothing more before it ended or timeoutMs passed.
    bool Silent(int timeoutMs = 100) {
        if (!m_buffer.empty()) return false;
        pollfd p{m_out, POLLIN, 0};
        if (poll(&p, 1, timeoutMs) <= 0) return true;
        char c;
        return read(m_out, &c, 1) == 0;
    }

    // The exit status, waiting up to timeoutMs for it; -1 when it did not end by then.
    int ExitStatus(int timeoutMs = 5000) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (std::chrono::steady_clock::now() < deadline) {
            int status = 0;
            if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_reaped = true;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            usleep(2000);
        }
        return -1;
    }

private:
    pid_t m_pid = -1;
    int m_in = -1;
    int m_out = -1;
    bool m_reaped = false;
    std::string m_buffer;
};

}  // namespace sarvik::testing
