#pragma once

// The language server driven in the process: messages in as JSON texts, what it sends collected,
// beside a plain model of the client's text that takes the same changes. Shared by the server's
// tests and the fuzz target of its input.

#include "diagnostics.h"
#include "server.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace sarvik::testing {

// text as a JSON string.
inline std::string Quote(std::string_view text) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> w(buffer);
    w.String(text.data(), rapidjson::SizeType(text.size()));
    return buffer.GetString();
}

class CollectingOutput : public lsp::Output {
public:
    void Send(std::string_view body) override { sent.emplace_back(body); }
    std::vector<std::string> sent;
};

// A server initialized with the given initialization options and position encodings, its
// documents viewing their texts of viewedText bytes or more in their messages.
class Session {
public:
    explicit Session(const std::string& options = "{}", const std::string& encodings = "[]",
                     std::size_t viewedText = lsp::Server::kViewedText)
        : m_server(m_output, viewedText) {
        Send(R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"capabilities":)"
             R"({"general":{"positionEncodings":)" +
             encodings + R"(}},"initializationOptions":)" + options + "}}");
        Send(R"({"jsonrpc":"2.0","method":"initialized","params":{}})");
        m_output.sent.clear();
    }

    // Hands the server one message.
    void Send(std::string body) { m_server.Receive(body); }

    // What the server sent since the last call.
    std::vector<std::string> Take() {
        std::vector<std::string> out;
        out.swap(m_output.sent);
        return out;
    }

    // Publishes and returns the only publish sent (log messages aside): that of the one changed
    // document.
    std::string Published() {
        m_server.Publish();
        std::vector<std::string> publishes;
        for (std::string& body : Take())
            if (body.find("\"window/logMessage\"") == std::string::npos)
                publishes.push_back(std::move(body));
        return publishes.size() == 1 ? publishes[0]
                                     : "sent " + std::to_string(publishes.size()) + " publishes";
    }

    // The result of request method with params, or the whole answer when it is no result.
    std::string Ask(const std::string& method, const std::string& params) {
        Send(R"({"jsonrpc":"2.0","id":77,"method":")" + method + R"(","params":)" + params + "}");
        std::vector<std::string> sent = Take();
        if (sent.size() != 1) return "sent " + std::to_string(sent.size()) + " messages";
        rapidjson::Document d;
        d.Parse(sent[0].c_str());
        if (!d.IsObject() || !d.HasMember("result")) return sent[0];
        rapidjson::StringBuffer buffer;
        rapidjson::Writer<rapidjson::StringBuffer> w(buffer);
        d["result"].Accept(w);
        return buffer.GetString();
    }

    void Open(const std::string& text, const std::string& uri = "file:///a.hex") {
        Send(R"({"jsonrpc":"2.0","method":"textDocument/didOpen","params":{"textDocument":)"
             R"({"uri":")" +
             uri + R"(","languageId":"hex","version":1,"text":)" + Quote(text) + "}}}");
    }

    void Change(int version, std::size_t l0, std::size_t c0, std::size_t l1, std::size_t c1,
                const std::string& text) {
        Send(R"({"jsonrpc":"2.0","method":"textDocument/didChange","params":{"textDocument":)"
             R"({"uri":"file:///a.hex","version":)" +
             std::to_string(version) + R"(},"contentChanges":[{"range":{"start":{"line":)" +
             std::to_string(l0) + R"(,"character":)" + std::to_string(c0) + R"(},"end":{"line":)" +
             std::to_string(l1) + R"(,"character":)" + std::to_string(c1) + R"(}},"text":)" +
             Quote(text) + "}]}}");
    }

    lsp::Server& Server() { return m_server; }

private:
    CollectingOutput m_output;
    lsp::Server m_server;
};

// The client's text: UTF-16, its lines split at LF, CR LF and a lone CR, changed by the protocol's
// ranges as a client applies them.
class ClientText {
public:
    explicit ClientText(std::u16string text = {}) : m_text(std::move(text)) {}

    const std::u16string& Text() const { return m_text; }

    // The offsets where each line starts.
    std::vector<std::size_t> LineStarts() const {
        std::vector<std::size_t> starts{0};
        for (std::size_t i = 0; i < m_text.size(); ++i) {
            if (m_text[i] == u'\r' && i + 1 < m_text.size() && m_text[i + 1] == u'\n') ++i;
            if (m_text[i] == u'\n' || m_text[i] == u'\r') starts.push_back(i + 1);
        }
        return starts;
    }

    // The offset of (line, character): a character past the line's end stands at its end, a
    // line past the last at the text's end.
    std::size_t Offset(std::size_t line, std::size_t character) const {
        const std::vector<std::size_t> starts = LineStarts();
        if (line >= starts.size()) return m_text.size();
        std::size_t end = line + 1 < starts.size() ? starts[line + 1] : m_text.size();
        while (end > starts[line] && (m_text[end - 1] == u'\n' || m_text[end - 1] == u'\r')) --end;
        return std::min(starts[line] + character, end);
    }

    void Replace(std::size_t l0, std::size_t c0, std::size_t l1, std::size_t c1,
                 std::u16string_view text) {
        std::size_t a = Offset(l0, c0), b = Offset(l1, c1);
        if (b < a) std::swap(a, b);
        m_text.replace(a, b - a, text);
    }

private:
    std::u16string m_text;
};

}  // namespace sarvik::testing
