#include "framing.h"

#include <algorithm>
#include <cctype>
#include <cstdint>

#include <sys/mman.h>

namespace sarvik::lsp {

namespace {

constexpr std::string_view kHeaderEnd = "\r\n\r\n";

bool SameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

std::string_view Trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

constexpr std::uintptr_t kHuge = std::uintptr_t(2) << 20;

// What to reserve for a body of length bytes: the parser's padding past it, and for a big one as
// much more as makes its mapping, with the string's terminator and the C library's chunk header,
// whole huge pages: the kernel then lays it on a huge-page boundary, so no part of it is left on
// small pages. Elsewhere the rounding only costs untouched address space.
std::size_t BodyCapacity(std::size_t length) {
    constexpr std::size_t kOverhead = 1 + 8 + 16;
    const std::size_t padded = length + kParsePadding;
    if (padded < 2 * kHuge) return padded;
    return (padded + kOverhead + kHuge - 1) / kHuge * kHuge - kOverhead;
}

// Asks for huge pages under a big buffer about to be filled: each first touch of a page costs a
// fault, and a huge page takes one where small ones take 512. Only advice: where the kernel has
// none to give, the buffer works the same.
void AdviseHugePages(char* data, std::size_t size) {
    if (size < 2 * kHuge) return;
    // Rounded out to whole huge pages, as the advice changes how pages are backed, never what
    // they hold: the pages it reaches beyond the buffer are the chunk header's and the rounding's
    // of the same mapping (or, where the C library lays it otherwise, a neighbour's).
    const std::uintptr_t begin = reinterpret_cast<std::uintptr_t>(data) & ~(kHuge - 1);
    const std::uintptr_t end =
        (reinterpret_cast<std::uintptr_t>(data) + size + kHuge - 1) & ~(kHuge - 1);
    madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

}  // namespace

FrameReader::FrameReader(std::size_t maxBody) : m_maxBody(maxBody) {}

void FrameReader::Append(std::string_view bytes) {
    // Bytes of the body being read go straight into it, and those of a body being skipped are
    // dropped at once, when no input waits before them: a big text is copied once, not twice.
    if (m_pos == m_input.size() && m_state == State::Body) {
        const std::size_t n = std::min(m_length - m_body.size(), bytes.size());
        m_body.append(bytes.substr(0, n));
        bytes.remove_prefix(n);
    } else if (m_pos == m_input.size() && m_state == State::Skip) {
        const std::size_t n = std::min(m_length, bytes.size());
        m_length -= n;
        bytes.remove_prefix(n);
    }
    m_input.append(bytes);
}

FrameReader::Length FrameReader::ParseHeader(std::string_view block) {
    Length length;
    while (!block.empty()) {
        const std::size_t end = block.find("\r\n");
        const std::string_view line = block.substr(0, end);
        block.remove_prefix(end == std::string_view::npos ? block.size() : end + 2);
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos || !SameName(line.substr(0, colon), "Content-Length"))
            continue;
        const std::string_view value = Trimmed(line.substr(colon + 1));
        if (value.empty()) return {};
        unsigned long long v = 0;
        for (const char c : value) {
            if (c < '0' || c > '9') return {};
            v = v > kHuge ? kHuge + 1 : v * 10 + unsigned(c - '0');
        }
        // Two Content-Length headers that disagree leave the body's end unknown.
        if (length.readable && length.value != v) return {};
        length = {true, v};
    }
    return length;
}

void FrameReader::Compact() {
    if (m_pos == m_input.size()) {
        m_input.clear();
        // A burst of input leaves no lasting growth behind.
        if (m_input.capacity() > 4 * kMaxHeader) m_input.shrink_to_fit();
        m_pos = 0;
        m_scanned = 0;
    } else if (m_pos > 0 && m_pos >= m_input.size() / 2) {
        m_input.erase(0, m_pos);
        m_scanned -= std::min(m_scanned, m_pos);
        m_pos = 0;
    }
}

FrameStatus FrameReader::Next(std::string& body) {
    for (;;) {
        const std::size_t available = m_input.size() - m_pos;
        switch (m_state) {
            case State::Skip: {
                const std::size_t n = std::min(m_length, available);
                m_pos += n;
                m_length -= n;
                if (m_length > 0) {
                    Compact();
                    return FrameStatus::NeedMore;
                }
                m_state = State::Header;
                break;
            }
            case State::Header: {
                const std::size_t from = std::max(m_pos, m_scanned);
                const std::size_t end = m_input.find(kHeaderEnd, from);
                if (end == std::string::npos) {
                    // Keep the last bytes: they may be the start of the header's end.
                    m_scanned =
                        std::max(m_pos, m_input.size() - std::min<std::size_t>(m_input.size(), 3));
                    if (available > kMaxHeader) {
                        m_pos = m_scanned;
                        Compact();
                        return FrameStatus::BadHeader;
                    }
                    Compact();
                    return FrameStatus::NeedMore;
                }
                const std::string_view block = std::string_view(m_input).substr(m_pos, end - m_pos);
                const Length length = block.size() > kMaxHeader ? Length{} : ParseHeader(block);
                m_pos = end + kHeaderEnd.size();
                m_scanned = m_pos;
                if (!length.readable) return FrameStatus::BadHeader;
                if (length.value > m_maxBody) {
                    // Skipped as it comes; a length past any stream's (more than 18 digits)
                    // swallows the rest of the input, as the client asked.
                    m_length = std::size_t(std::min<unsigned long long>(length.value, kHuge));
                    m_state = State::Skip;
                    return FrameStatus::TooLarge;
                }
                m_length = std::size_t(length.value);
                m_body.clear();
                // Reserved whole: growing it copied a big text twice. A body that never comes
                // costs only address space, as untouched pages take no memory.
                m_body.reserve(BodyCapacity(m_length));
                AdviseHugePages(m_body.data(), m_body.capacity());
                m_state = State::Body;
                break;
            }
            case State::Body: {
                const std::size_t n = std::min(m_length - m_body.size(), available);
                m_body.append(m_input, m_pos, n);
                m_pos += n;
                if (m_body.size() < m_length) {
                    Compact();
                    return FrameStatus::NeedMore;
                }
                body.swap(m_body);
                m_body.clear();
                m_body.shrink_to_fit();
                m_state = State::Header;
                Compact();
                return FrameStatus::Message;
            }
        }
    }
}

std::string Framed(std::string_view body) {
    std::string out = "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
    out.append(body);
    return out;
}

}  // namespace sarvik::lsp
