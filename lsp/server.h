#pragma once

#include "diagnostics.h"
#include "document.h"
#include "framing.h"
#include "json.h"
#include "text_units.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

namespace sarvik::lsp {

// Where the server's messages go, one whole body at a time.
class Output {
public:
    virtual ~Output() = default;
    // Sends one message body.
    virtual void Send(std::string_view body) = 0;
};

// The language server's state and its answers, apart from the stream: the caller hands it each
// message body and asks it to publish once no more input is waiting, so that a burst of changes
// costs one publish per document.
class Server {
public:
    // The shortest text a document keeps in its message rather than copying: below it a copy
    // costs less than holding the message.
    static constexpr std::size_t kViewedText = 1u << 20;

    // A server writing to output whose documents view their texts of viewedText bytes or more in
    // the messages that bring them.
    explicit Server(Output& output, std::size_t viewedText = kViewedText);

    // Handles one message body, parsed in place, so it is changed; a document may take the body
    // over to view its text there, leaving body empty.
    void Receive(std::string& body);

    // Answers a message the stream could not frame.
    void ReceiveBroken(FrameStatus status);

    // Publishes the diagnostics of every document changed since its last publish.
    void Publish();

    // Whether the client asked the server to exit.
    bool Exited() const { return m_exited; }

    // The exit status: 0 after a shutdown request, 1 otherwise.
    int ExitStatus() const { return m_shutdown ? 0 : 1; }

    // The document open at uri, or null.
    const Document* Find(std::string_view uri) const;

    const Settings& CurrentSettings() const { return m_settings; }
    Encoding PositionEncoding() const { return m_encoding; }

private:
    using Id = const JsonValue*;

    void Request(Id id, std::string_view method, const JsonValue* params);
    void Notification(std::string_view method, const JsonValue* params);
    void Initialize(Id id, const JsonValue* params);
    void ReadSettings(const JsonValue* settings);
    void DidOpen(const JsonValue* params);
    void DidChange(const JsonValue* params);
    void DidClose(const JsonValue* params);
    // The document that params' textDocument.uri names, or null.
    Document* DocumentOf(const JsonValue* params, std::string* uri = nullptr);
    // The message being handled, taken over once, when text lies in it and is long enough to be
    // viewed there; else null.
    std::shared_ptr<const std::string> Keep(std::string_view text);

    // Sends a response whose result write puts.
    template <typename Write>
    void Respond(Id id, Write write);
    void RespondError(Id id, int code, std::string_view message);
    void LogMessage(int type, std::string_view message);

    Output& m_output;
    std::size_t m_viewedText;
    // The body being handled, and once a document took it over, the body held for it.
    std::string* m_body = nullptr;
    std::shared_ptr<const std::string> m_kept;
    bool m_initialized = false;
    bool m_shutdown = false;
    bool m_exited = false;
    Encoding m_encoding = Encoding::Utf16;
    Settings m_settings;
    std::map<std::string, std::unique_ptr<Document>, std::less<>> m_documents;
};

// JSON-RPC's and the protocol's error codes.
namespace error {
inline constexpr int kParse = -32700;
inline constexpr int kInvalidRequest = -32600;
inline constexpr int kMethodNotFound = -32601;
inline constexpr int kInvalidParams = -32602;
inline constexpr int kServerNotInitialized = -32002;
}  // namespace error

}  // namespace sarvik::lsp
