// libFuzzer target: the language server's input. The first byte chooses how the rest is read:
// as a raw stream of bytes (headers, bodies, anything) cut into pieces, or as a series of
// messages built from the bytes (didOpen, didChange with ranges anywhere, the requests, settings)
// framed and fed through the same reader; half the time the documents view every text in its
// message rather than copy it. After every message each open document must pass its
// audit, and once changed its kept check must publish exactly what a fresh check of its text
// publishes; the reader must never hold a message past its bound.

#include "diagnostics.h"
#include "document.h"
#include "framing.h"
#include "server.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using namespace sarvik::lsp;

class Discard : public Output {
public:
    void Send(std::string_view) override {}
};

constexpr std::size_t kMaxBody = 1 << 16;

void Fail(const char* what, const std::string& detail) {
    std::fprintf(stderr, "%s: %s\n", what, detail.c_str());
    std::abort();
}

// Compares the open document's kept check with a fresh one over its text, once it changed.
void Compare(const Server& server) {
    const Document* document = server.Find("file:///f.hex");
    if (!document || !document->dirty) return;
    if (const std::string broken = document->Audit(); !broken.empty()) Fail("audit", broken);
    const Document fresh(document->Text(), document->version);
    const Encoding e = server.PositionEncoding();
    if (PublishBody("u", *document, server.CurrentSettings(), e) !=
        PublishBody("u", fresh, server.CurrentSettings(), e))
        Fail("kept and fresh publishes differ", document->Text());
}

std::string Quoted(std::string_view bytes) {
    std::string out = "\"";
    for (const unsigned char c : bytes) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
        } else if (c < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", c);
            out += escape;
        } else {
            out += char(c);
        }
    }
    return out + "\"";
}

// Pieces of text that changes insert: records of every type, faults, every line break and
// characters outside ASCII.
const char* const kPieces[] = {":10010000214601360121470136007EFE09D2190140",
                               ":020100000000FD",
                               ":00000001FF",
                               ":020000040800F2",
                               ":020000021000EC",
                               ":04FFFE00AABBCCDDF1",
                               ":0400000312345678E5",
                               ":0100",
                               ":",
                               "\n",
                               "\r\n",
                               "\r",
                               "x",
                               " ",
                               "F",
                               "\xD0\x96",
                               "\xF0\x9F\x98\x80"};

// The messages the bytes choose, each a JSON body.
std::vector<std::string> Messages(const std::uint8_t* data, std::size_t size) {
    std::size_t at = 0;
    auto byte = [&] { return at < size ? data[at++] : 0; };
    // A text of pieces, or now and then of the input's own bytes.
    auto chunk = [&] {
        const unsigned choice = byte();
        if (choice % 8 == 0) {
            const std::size_t n = std::min<std::size_t>(choice / 8, size - std::min(at, size));
            const std::string_view s(reinterpret_cast<const char*>(data) + at, n);
            at += n;
            return Quoted(s);
        }
        std::string text;
        for (unsigned k = 0; k < choice % 6; ++k)
            text += kPieces[byte() % (sizeof kPieces / sizeof *kPieces)];
        return Quoted(text);
    };
    // Line starts often: a break typed there may join a lone CR before it.
    auto position = [&] {
        const unsigned line = byte() % 24, character = byte();
        return R"({"line":)" + std::to_string(line) + R"(,"character":)" +
               std::to_string(character % 4 == 0 ? 0 : character % 64) + "}";
    };
    const std::string doc = R"("textDocument":{"uri":"file:///f.hex","version":)";
    std::vector<std::string> out;
    out.push_back(
        std::string(R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":)") +
        (byte() % 2 ? R"({"capabilities":{"general":{"positionEncodings":["utf-8"]}}})" : "{}") +
        "}");
    out.push_back(R"({"jsonrpc":"2.0","method":"textDocument/didOpen","params":{)" + doc +
                  R"(1,"text":)" + chunk() + "}}}");
    for (int id = 1; at < size; ++id) {
        switch (byte() % 8) {
            case 0:
                out.push_back(R"({"jsonrpc":"2.0","id":)" + std::to_string(id) +
                              R"(,"method":"textDocument/hover","params":{)" + doc +
                              R"(1},"position":)" + position() + "}}");
                break;
            case 1:
                out.push_back(R"({"jsonrpc":"2.0","id":)" + std::to_string(id) +
                              R"(,"method":"textDocument/codeAction","params":{)" + doc +
                              R"(1},"range":{"start":)" + position() + R"(,"end":)" + position() +
                              R"(},"context":{"diagnostics":[]}}})");
                break;
            case 2:
                out.push_back(R"({"jsonrpc":"2.0","id":)" + std::to_string(id) + R"(,"method":")" +
                              (byte() % 2 ? "textDocument/semanticTokens/full"
                                          : "textDocument/documentSymbol") +
                              R"(","params":{)" + doc + "1}}}");
                break;
            case 3:
                out.push_back(R"({"jsonrpc":"2.0","method":"workspace/didChangeConfiguration",)"
                              R"("params":{"settings":{"strict":)" +
                              std::string(byte() % 2 ? "true" : "false") + R"(,"maxDiagnostics":)" +
                              std::to_string(byte() % 6) + "}}}");
                break;
            case 4:
                out.push_back(R"({"jsonrpc":"2.0","method":"textDocument/didChange","params":{)" +
                              doc + std::to_string(id) + R"(},"contentChanges":[{"text":)" +
                              chunk() + "}]}}");
                break;
            default:
                out.push_back(R"({"jsonrpc":"2.0","method":"textDocument/didChange","params":{)" +
                              doc + std::to_string(id) +
                              R"(},"contentChanges":[{"range":{"start":)" + position() +
                              R"(,"end":)" + position() + R"(},"text":)" + chunk() + "}]}}");
                break;
        }
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    std::string stream;
    if (data[0] % 2 == 0) {
        stream.assign(reinterpret_cast<const char*>(data) + 1, size - 1);
    } else {
        for (const std::string& body : Messages(data + 1, size - 1)) stream += Framed(body);
    }
    Discard output;
    // Every other input's documents view their texts in their messages, however short.
    Server server(output, data[0] % 4 < 2 ? 0 : Server::kViewedText);
    FrameReader reader(kMaxBody);
    const std::size_t piece = 1 + data[0] % 61;
    std::string body;
    for (std::size_t at = 0; at < stream.size() && !server.Exited(); at += piece) {
        reader.Append(std::string_view(stream).substr(at, piece));
        for (FrameStatus s; (s = reader.Next(body)) != FrameStatus::NeedMore;) {
            if (s == FrameStatus::Message) {
                server.Receive(body);
                Compare(server);
                server.Publish();
            } else {
                server.ReceiveBroken(s);
            }
        }
        if (reader.Held() > 4 * kMaxBody + 4 * FrameReader::kMaxHeader)
            Fail("the reader holds too much", std::to_string(reader.Held()));
    }
    return 0;
}
