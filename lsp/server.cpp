#include "server.h"

#include "requests.h"

#include <algorithm>
#include <cassert>
#include <functional>

#ifndef SARVIK_VERSION
#error "SARVIK_VERSION must name the program's version"
#endif

namespace sarvik::lsp {

namespace {

// The protocol's message types for window/logMessage.
constexpr int kLogWarning = 2;

// The most diagnostics one publish may be set to carry.
constexpr std::uint64_t kMostDiagnostics = 10'000'000;

std::optional<Position> PositionOf(const JsonValue* value) {
    const auto line = Unsigned(Member(value, "line"));
    const auto character = Unsigned(Member(value, "character"));
    if (!line || !character) return std::nullopt;
    return Position{std::size_t(*line), std::size_t(*character)};
}

}  // namespace

Server::Server(Output& output, std::size_t viewedText)
    : m_output(output), m_viewedText(viewedText) {}

std::shared_ptr<const std::string> Server::Keep(std::string_view text) {
    const auto inside = [text](const std::string& body) {
        return !std::less<>()(text.data(), body.data()) &&
               !std::less<>()(body.data() + body.size(), text.data() + text.size());
    };
    if (text.size() < m_viewedText) return nullptr;
    if (!m_kept && m_body && inside(*m_body)) {
        const char* const before = m_body->data();
        auto kept = std::make_shared<std::string>(std::move(*m_body));
        // The parsed message points into the body's characters, which a move of a string that
        // holds them on the heap leaves where they are.
        assert(kept->data() == before && "Server::Keep: the message moved");
        (void)before;
        m_kept = std::move(kept);
        m_body = nullptr;
    }
    return m_kept && inside(*m_kept) ? m_kept : nullptr;
}

const Document* Server::Find(std::string_view uri) const {
    const auto it = m_documents.find(uri);
    return it == m_documents.end() ? nullptr : it->second.get();
}

template <typename Write>
void Server::Respond(Id id, Write write) {
    rapidjson::StringBuffer buffer;
    JsonWriter w(buffer);
    w.StartObject();
    Put(w, "jsonrpc", "2.0");
    w.Key("id");
    id->Accept(w);
    w.Key("result");
    write(w);
    w.EndObject();
    m_output.Send(std::string_view(buffer.GetString(), buffer.GetSize()));
}

void Server::RespondError(Id id, int code, std::string_view message) {
    rapidjson::StringBuffer buffer;
    JsonWriter w(buffer);
    w.StartObject();
    Put(w, "jsonrpc", "2.0");
    w.Key("id");
    if (id)
        id->Accept(w);
    else
        w.Null();
    w.Key("error");
    w.StartObject();
    w.Key("code");
    w.Int(code);
    Put(w, "message", message);
    w.EndObject();
    w.EndObject();
    m_output.Send(std::string_view(buffer.GetString(), buffer.GetSize()));
}

void Server::LogMessage(int type, std::string_view message) {
    rapidjson::StringBuffer buffer;
    JsonWriter w(buffer);
    w.StartObject();
    Put(w, "jsonrpc", "2.0");
    Put(w, "method", "window/logMessage");
    w.Key("params");
    w.StartObject();
    w.Key("type");
    w.Int(type);
    Put(w, "message", message);
    w.EndObject();
    w.EndObject();
    m_output.Send(std::string_view(buffer.GetString(), buffer.GetSize()));
}

void Server::Receive(std::string& body) {
    // The parser's block reads stay inside the body's buffer. A reserved body is also on the heap,
    // not inside the string object, so the body's characters stay where they are when it moves.
    if (body.capacity() < body.size() + kParsePadding) body.reserve(body.size() + kParsePadding);
    m_body = &body;
    m_kept.reset();
    struct Done {
        Server& server;
        ~Done() {
            server.m_body = nullptr;
            server.m_kept.reset();
        }
    } done{*this};
    rapidjson::Document json;
    // Iterative, so that deep nesting cannot exhaust the stack.
    json.ParseInsitu<rapidjson::kParseIterativeFlag>(body.data());
    if (json.HasParseError()) {
        RespondError(nullptr, error::kParse, "Parse error");
        return;
    }
    const Id id = Member(&json, "id");
    const std::optional<std::string_view> method = String(Member(&json, "method"));
    if (!json.IsObject() || (id && !id->IsInt64() && !id->IsString()) || (!method && !id)) {
        RespondError(id && (id->IsInt64() || id->IsString()) ? id : nullptr, error::kInvalidRequest,
                     "Invalid Request");
        return;
    }
    // A response to a request of the server's: it sends none that need one.
    if (!method) return;
    const JsonValue* params = Member(&json, "params");
    if (id)
        Request(id, *method, params);
    else
        Notification(*method, params);
}

void Server::ReceiveBroken(FrameStatus status) {
    if (status == FrameStatus::TooLarge)
        RespondError(nullptr, error::kInvalidRequest, "Message too large");
    else if (status == FrameStatus::BadHeader)
        RespondError(nullptr, error::kParse, "Header without a valid Content-Length");
}

void Server::Request(Id id, std::string_view method, const JsonValue* params) {
    if (!m_initialized) {
        if (method == "initialize") {
            Initialize(id, params);
            return;
        }
        RespondError(id, error::kServerNotInitialized, "Server not initialized");
        return;
    }
    if (m_shutdown) {
        RespondError(id, error::kInvalidRequest, "Server is shut down");
        return;
    }
    if (method == "initialize") {
        RespondError(id, error::kInvalidRequest, "Server already initialized");
    } else if (method == "shutdown") {
        m_shutdown = true;
        Respond(id, [](JsonWriter& w) { w.Null(); });
    } else if (method == "textDocument/hover") {
        const Document* document = DocumentOf(params);
        const std::optional<Position> at = PositionOf(Member(params, "position"));
        if (!document || !at) return RespondError(id, error::kInvalidParams, "Invalid params");
        Respond(id, [&](JsonWriter& w) { PutHover(w, *document, *at, m_encoding); });
    } else if (method == "textDocument/codeAction") {
        std::string uri;
        const Document* document = DocumentOf(params, &uri);
        const JsonValue* range = Member(params, "range");
        const std::optional<Position> start = PositionOf(Member(range, "start"));
        const std::optional<Position> end = PositionOf(Member(range, "end"));
        if (!document || !start || !end)
            return RespondError(id, error::kInvalidParams, "Invalid params");
        Respond(id, [&](JsonWriter& w) {
            PutCodeActions(w, uri, *document, start->line, end->line, m_encoding);
        });
    } else if (method == "textDocument/semanticTokens/full" ||
               method == "textDocument/semanticTokens/range") {
        const Document* document = DocumentOf(params);
        if (!document) return RespondError(id, error::kInvalidParams, "Invalid params");
        std::size_t first = 0;
        std::size_t last = std::min(document->LineCount(), kMaxTokenLines);
        if (method.ends_with("range")) {
            const JsonValue* range = Member(params, "range");
            const std::optional<Position> start = PositionOf(Member(range, "start"));
            const std::optional<Position> end = PositionOf(Member(range, "end"));
            if (!start || !end) return RespondError(id, error::kInvalidParams, "Invalid params");
            first = std::min(start->line, document->LineCount());
            last = std::min(std::max(end->line, start->line) + 1, document->LineCount());
        }
        Respond(id,
                [&](JsonWriter& w) { PutSemanticTokens(w, *document, first, last, m_encoding); });
    } else if (method == "textDocument/documentSymbol") {
        const Document* document = DocumentOf(params);
        if (!document) return RespondError(id, error::kInvalidParams, "Invalid params");
        Respond(id, [&](JsonWriter& w) { PutDocumentSymbols(w, *document, m_encoding); });
    } else {
        RespondError(id, error::kMethodNotFound, "Method not found");
    }
}

void Server::Notification(std::string_view method, const JsonValue* params) {
    if (method == "exit") {
        m_exited = true;
        return;
    }
    // Before initialize every other notification is dropped, as after shutdown.
    if (!m_initialized || m_shutdown) return;
    if (method == "textDocument/didOpen")
        DidOpen(params);
    else if (method == "textDocument/didChange")
        DidChange(params);
    else if (method == "textDocument/didClose")
        DidClose(params);
    else if (method == "workspace/didChangeConfiguration") {
        ReadSettings(Member(params, "settings"));
        for (auto& [uri, document] : m_documents) document->dirty = true;
    }
}

void Server::Initialize(Id id, const JsonValue* params) {
    m_initialized = true;
    const JsonValue* encodings =
        Member(Member(Member(params, "capabilities"), "general"), "positionEncodings");
    if (encodings && encodings->IsArray())
        for (const JsonValue& e : encodings->GetArray())
            if (String(&e) == "utf-8") m_encoding = Encoding::Utf8;
    ReadSettings(Member(params, "initializationOptions"));
    Respond(id, [&](JsonWriter& w) {
        w.StartObject();
        w.Key("capabilities");
        w.StartObject();
        Put(w, "positionEncoding", m_encoding == Encoding::Utf8 ? "utf-8" : "utf-16");
        w.Key("textDocumentSync");
        w.StartObject();
        w.Key("openClose");
        w.Bool(true);
        // Incremental: each change names the range it replaces.
        w.Key("change");
        w.Int(2);
        w.EndObject();
        w.Key("hoverProvider");
        w.Bool(true);
        w.Key("codeActionProvider");
        w.StartObject();
        w.Key("codeActionKinds");
        w.StartArray();
        Put(w, "quickfix");
        w.EndArray();
        w.EndObject();
        w.Key("documentSymbolProvider");
        w.Bool(true);
        w.Key("semanticTokensProvider");
        w.StartObject();
        w.Key("legend");
        PutTokenLegend(w);
        w.Key("range");
        w.Bool(true);
        w.Key("full");
        w.Bool(true);
        w.EndObject();
        w.EndObject();
        w.Key("serverInfo");
        w.StartObject();
        Put(w, "name", "sarvik-lsp");
        Put(w, "version", SARVIK_VERSION);
        w.EndObject();
        w.EndObject();
    });
}

void Server::ReadSettings(const JsonValue* settings) {
    // Clients send a server's settings under its name, or as they are.
    if (const JsonValue* own = Member(settings, "sarvik"); own && own->IsObject()) settings = own;
    if (const auto strict = Boolean(Member(settings, "strict"))) m_settings.strict = *strict;
    if (const auto most = Unsigned(Member(settings, "maxDiagnostics")))
        m_settings.maxDiagnostics = std::size_t(std::min(*most, kMostDiagnostics));
}

Document* Server::DocumentOf(const JsonValue* params, std::string* uri) {
    const std::optional<std::string_view> name =
        String(Member(Member(params, "textDocument"), "uri"));
    if (!name) return nullptr;
    const auto it = m_documents.find(*name);
    if (it == m_documents.end()) return nullptr;
    if (uri) *uri = *name;
    return it->second.get();
}

void Server::DidOpen(const JsonValue* params) {
    const JsonValue* item = Member(params, "textDocument");
    const std::optional<std::string_view> uri = String(Member(item, "uri"));
    const std::optional<std::string_view> text = String(Member(item, "text"));
    if (!uri || !text)
        return LogMessage(kLogWarning, "didOpen без uri или текста: документ не открыт.");
    const std::int64_t version = Integer(Member(item, "version")).value_or(0);
    auto& slot = m_documents[std::string(*uri)];
    if (slot) {
        slot->Reset(*text, Keep(*text));
        slot->version = version;
    } else {
        slot = std::make_unique<Document>(*text, version, Keep(*text));
    }
}

void Server::DidChange(const JsonValue* params) {
    std::string uri;
    Document* document = DocumentOf(params, &uri);
    const JsonValue* changes = Member(params, "contentChanges");
    if (!document || !changes || !changes->IsArray())
        return LogMessage(kLogWarning, "didChange документа, который не открыт.");
    for (const JsonValue& change : changes->GetArray()) {
        const std::optional<std::string_view> text = String(Member(&change, "text"));
        if (!text) continue;
        const JsonValue* range = Member(&change, "range");
        if (!range) {
            document->Reset(*text, Keep(*text));
            continue;
        }
        const std::optional<Position> start = PositionOf(Member(range, "start"));
        const std::optional<Position> end = PositionOf(Member(range, "end"));
        if (!start || !end) {
            LogMessage(kLogWarning, "didChange с непонятным диапазоном пропущен: " + uri);
            continue;
        }
        if (!document->Replace(*start, *end, *text, m_encoding))
            LogMessage(kLogWarning,
                       "didChange за пределами документа применен к его концу: " + uri);
    }
    if (const auto version = Integer(Member(Member(params, "textDocument"), "version")))
        document->version = *version;
    document->dirty = true;
}

void Server::DidClose(const JsonValue* params) {
    std::string uri;
    if (!DocumentOf(params, &uri)) return;
    m_documents.erase(uri);
    m_output.Send(ClearBody(uri));
}

void Server::Publish() {
    for (auto& [uri, document] : m_documents) {
        if (!document->dirty) continue;
        m_output.Send(PublishBody(uri, *document, m_settings, m_encoding));
        document->dirty = false;
    }
}

}  // namespace sarvik::lsp
