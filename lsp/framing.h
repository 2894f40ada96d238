#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace sarvik::lsp {

// What FrameReader::Next found in the input taken so far.
enum class FrameStatus {
    Message,   // a whole message body
    NeedMore,  // nothing whole yet: more input is needed
    BadHeader,  // a header block without a readable Content-Length, or one too long; skipped
    TooLarge,   // a message longer than the bound; its body is being skipped unread
};

// Cuts the JSON-RPC stream into message bodies: header lines ended by CR LF, an empty line, then
// Content-Length bytes of body. Headers other than Content-Length are ignored, so a stream that
// lost its place finds it again at the next header block. Memory stays within the bound plus one
// header block and one read: a body past the bound is skipped as it comes, never kept.
class FrameReader {
public:
    // Takes bodies of at most maxBody bytes.
    explicit FrameReader(std::size_t maxBody);

    // Takes the next bytes of the stream.
    void Append(std::string_view bytes);

    // The next thing found; on Message, body holds the message (its old content replaced).
    FrameStatus Next(std::string& body);

    // How many bytes the reader holds: of input not yet cut, and of the body being read.
    std::size_t Held() const { return m_input.capacity() + m_body.capacity(); }

    // The longest header block taken: longer ones are skipped as BadHeader.
    static constexpr std::size_t kMaxHeader = 64 * 1024;

private:
    static constexpr unsigned long long kHuge = 999999999999999999ull;

    enum class State { Header, Body, Skip };

    // A header block's Content-Length: none when it has no readable one (or two that differ);
    // a value of more than 18 digits reads as the largest length.
    struct Length {
        bool readable = false;
        unsigned long long value = 0;
    };
    static Length ParseHeader(std::string_view block);
    void Compact();

    std::size_t m_maxBody;
    State m_state = State::Header;
    std::string m_input;
    std::size_t m_pos = 0;
    // Where the search for the header's end goes on, so a slow header is not searched again.
    std::size_t m_scanned = 0;
    std::string m_body;
    std::size_t m_length = 0;  // of the body being read or skipped
};

// How many bytes a message body must have to spare past its end when it is parsed: the parser's
// scans read aligned 16-byte blocks, which may reach up to 15 bytes past the body's terminator.
inline constexpr std::size_t kParsePadding = 16;

// body with its header, as it goes on the stream.
std::string Framed(std::string_view body);

}  // namespace sarvik::lsp
