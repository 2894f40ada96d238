#include "text_decoder.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace sarvik {

namespace {

void SetError(std::string* error, std::string text) {
    if (error) *error = std::move(text);
}

// The offset just past the last line break among bytes, or 0 when they hold none.
std::size_t AfterLastBreak(const char* bytes, std::size_t size) {
    while (size > 0 && bytes[size - 1] != '\n' && bytes[size - 1] != '\r') --size;
    return size;
}

// Reads until size bytes are in or the end is met; returns the count, or -1 on an error.
ssize_t ReadFully(int fd, char* out, std::size_t size, const off_t* at) {
    std::size_t got = 0;
    while (got < size) {
        const ssize_t n = at ? pread(fd, out + got, size - got, *at + off_t(got))
                             : read(fd, out + got, size - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return -1;
        if (n == 0) break;
        got += std::size_t(n);
    }
    return ssize_t(got);
}

}  // namespace

const char16_t* Windows1251Table() {
    // Fixed rather than asked of QStringDecoder("windows-1251") at run time: opening the ICU
    // converter costs several milliseconds per start of sarvik-check. The unit tests check every
    // entry against that decoder; 0x98, unassigned, maps to U+0098 there as here.
    static constexpr std::array<char16_t, 64> kHigh = {
        0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,  // 80
        0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,  // 88
        0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90
        0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,  // 98
        0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,  // A0
        0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,  // A8
        0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,  // B0
        0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,  // B8
    };
    static constexpr std::array<char16_t, 256> kTable = [] {
        std::array<char16_t, 256> t{};
        for (int b = 0; b < 0x80; ++b) t[std::size_t(b)] = char16_t(b);
        for (int b = 0x80; b < 0xC0; ++b) t[std::size_t(b)] = kHigh[std::size_t(b - 0x80)];
        for (int b = 0xC0; b < 0x100; ++b) t[std::size_t(b)] = char16_t(0x0410 + (b - 0xC0));
        return t;
    }();
    return kTable.data();
}

std::size_t TextDecoder::Decode(const char* bytes, std::size_t size, char16_t* out) {
    const char16_t* const table = Windows1251Table();
    const auto* p = reinterpret_cast<const unsigned char*>(bytes);
    const auto* const end = p + size;
    char16_t* o = out;
    if (m_afterCr && p < end && *p == '\n') ++p;
    m_afterCr = false;
    while (p < end) {
#if defined(__SSE2__)
        // ASCII without CR widens sixteen bytes at a time; o never runs ahead of p, so the full
        // sixteen-unit store stays inside out even when only its first part is kept.
        const __m128i zero = _mm_setzero_si128();
        const __m128i cr = _mm_set1_epi8('\r');
        while (end - p >= 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            const int special = _mm_movemask_epi8(_mm_or_si128(v, _mm_cmpeq_epi8(v, cr)));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(o), _mm_unpacklo_epi8(v, zero));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 8), _mm_unpackhi_epi8(v, zero));
            if (special == 0) {
                p += 16;
                o += 16;
                continue;
            }
            const int plain = std::countr_zero(unsigned(special));
            p += plain;
            o += plain;
            break;
        }
        if (p == end) break;
#endif
        const unsigned char b = *p++;
        if (b == '\r') {
            *o++ = u'\n';
            if (p == end)
                m_afterCr = true;
            else if (*p == '\n')
                ++p;
        } else {
            *o++ = table[b];
        }
    }
    return std::size_t(o - out);
}

std::string NulRefusal(std::string_view subject, std::size_t offset) {
    return std::string(subject) + " содержит нулевой байт по смещению " + std::to_string(offset);
}

std::string AbsolutePath(std::string_view path) {
    std::string joined;
    if (!path.starts_with('/')) {
        std::vector<char> cwd(4096);
        while (!getcwd(cwd.data(), cwd.size()) && errno == ERANGE) cwd.resize(cwd.size() * 2);
        joined = cwd.data();
        joined += '/';
    }
    joined += path;
    std::vector<std::string_view> steps;
    std::string_view rest = joined;
    while (!rest.empty()) {
        const std::size_t slash = rest.find('/');
        const std::string_view step = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
        if (step.empty() || step == ".") continue;
        if (step == "..") {
            if (!steps.empty()) steps.pop_back();
            continue;
        }
        steps.push_back(step);
    }
    std::string out;
    for (std::string_view step : steps) out.append("/").append(step);
    return out.empty() ? "/" : out;
}

TextFileStream::TextFileStream(std::size_t pieceBytes)
    : m_pieceBytes(pieceBytes ? pieceBytes : 1) {}

TextFileStream::~TextFileStream() {
    if (m_ownFd && m_fd >= 0) close(m_fd);
}

bool TextFileStream::Open(const std::string& path, std::string* error) {
    m_fullPath = AbsolutePath(path);
    m_subject = "Файл " + m_fullPath;
    m_fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    m_ownFd = m_fd >= 0;
    struct stat info {};
    if (m_fd < 0 || fstat(m_fd, &info) != 0 || S_ISDIR(info.st_mode)) {
        SetError(error, "Cannot open file " + m_fullPath);
        return false;
    }
    return Start(error);
}

bool TextFileStream::OpenStandardInput(std::string* error) {
    m_fullPath = "standard input";
    m_subject = "Стандартный ввод";
    m_fd = STDIN_FILENO;
    struct stat info {};
    if (fstat(m_fd, &info) != 0 || S_ISDIR(info.st_mode)) {
        SetError(error, "Cannot open standard input");
        return false;
    }
    return Start(error);
}

bool TextFileStream::Start(std::string* error) {
    // Only a regular file can be looked ahead in by CheckRest; anything else is read whole.
    struct stat info {};
    m_inMemory = fstat(m_fd, &info) != 0 || !S_ISREG(info.st_mode);
    if (!m_inMemory) return true;
    std::vector<char> chunk(std::size_t(1) << 16);
    for (;;) {
        const ssize_t n = ReadFully(m_fd, chunk.data(), chunk.size(), nullptr);
        if (n < 0) return ReadFailed(error);
        if (n == 0) return true;
        m_whole.append(chunk.data(), std::size_t(n));
    }
}

bool TextFileStream::ReadFailed(std::string* error) {
    SetError(error, "Cannot read file " + m_fullPath);
    m_atEnd = true;
    m_have = 0;
    return false;
}

bool TextFileStream::NoNul(const char* bytes, std::size_t size, std::size_t offset,
                           std::string* error) {
    const void* nul = std::memchr(bytes, 0, size);
    if (!nul) return true;
    SetError(error,
             NulRefusal(m_subject, offset + std::size_t(static_cast<const char*>(nul) - bytes)));
    return false;
}

bool TextFileStream::ReadMore(std::string* error) {
    if (m_bytes.size() < m_have + m_pieceBytes) m_bytes.resize(m_have + m_pieceBytes);
    const ssize_t got = ReadFully(m_fd, m_bytes.data() + m_have, m_pieceBytes, nullptr);
    if (got < 0) return ReadFailed(error);
    if (std::size_t(got) < m_pieceBytes) m_atEnd = true;
    m_have += std::size_t(got);
    return true;
}

bool TextFileStream::CheckRest(std::string* error) {
    if (m_inMemory) {
        const std::size_t from = std::max(m_checked, m_offset);
        if (from < m_whole.size() &&
            !NoNul(m_whole.data() + from, m_whole.size() - from, from, error))
            return false;
        m_checked = std::max(m_checked, m_whole.size());
        return true;
    }
    const std::size_t held = m_offset + m_have;
    if (m_checked < held &&
        !NoNul(m_bytes.data() + (m_checked - m_offset), held - m_checked, m_checked, error))
        return false;
    m_checked = std::max(m_checked, held);
    if (m_atEnd) return true;
    // Read the rest once ahead of the checker without moving the file position.
    std::vector<char> scratch(std::max<std::size_t>(m_pieceBytes, std::size_t(1) << 16));
    for (;;) {
        const off_t at = off_t(m_checked);
        const ssize_t got = ReadFully(m_fd, scratch.data(), scratch.size(), &at);
        if (got < 0) return ReadFailed(error);
        if (got == 0) return true;
        if (!NoNul(scratch.data(), std::size_t(got), m_checked, error)) return false;
        m_checked += std::size_t(got);
    }
}

void TextFileStream::DropHandedOut() {
    if (m_handedOut == 0) return;
    if (!m_inMemory) {
        std::memmove(m_bytes.data(), m_bytes.data() + m_handedOut, m_have - m_handedOut);
        m_have -= m_handedOut;
    }
    m_offset += m_handedOut;
    m_handedOut = 0;
}

bool TextFileStream::NextPiece(const char** data, std::size_t* cut, std::string* error) {
    SetError(error, std::string());
    DropHandedOut();
    for (;;) {
        // Find the next piece of whole lines: bytes [0, cut) at data, starting at file offset
        // m_offset; a line longer than a piece is taken whole.
        if (m_inMemory) {
            *data = m_whole.data() + m_offset;
            const std::size_t rest = m_whole.size() - m_offset;
            if (rest == 0) return false;
            *cut = rest;
            if (rest > m_pieceBytes) {
                *cut = AfterLastBreak(*data, m_pieceBytes);
                if (*cut == 0) {
                    const char* p = *data + m_pieceBytes;
                    const char* const stop = *data + rest;
                    while (p < stop && *p != '\n' && *p != '\r') ++p;
                    *cut = std::size_t(p - *data) + (p < stop ? 1 : 0);
                }
            }
        } else {
            // The bytes held so far are what followed the last cut, so they hold no line break:
            // only the bytes read now need looking at, which keeps a long line linear.
            const std::size_t held = m_have;
            if (!m_atEnd && !ReadMore(error)) return false;
            *data = m_bytes.data();
            if (m_have == 0) return false;
            if (m_atEnd) {
                *cut = m_have;
            } else {
                const std::size_t after = AfterLastBreak(*data + held, m_have - held);
                *cut = after == 0 ? 0 : held + after;
            }
            if (*cut == 0) continue;
        }
        // Checking the piece just before handing it out reads the bytes from memory only once.
        if (m_offset + *cut > m_checked) {
            const std::size_t from = std::max(m_checked, m_offset);
            if (!NoNul(*data + (from - m_offset), m_offset + *cut - from, from, error)) {
                m_atEnd = true;
                m_have = 0;
                m_whole.clear();
                m_offset = 0;
                return false;
            }
            m_checked = m_offset + *cut;
        }
        m_handedOut = *cut;
        return true;
    }
}

bool TextFileStream::NextBytes(std::string_view* text, std::string* error) {
    const char* data;
    std::size_t cut;
    while (NextPiece(&data, &cut, error)) {
        const bool skipLf = m_afterCr && data[0] == '\n';
        m_afterCr = data[cut - 1] == '\r';
        if (cut > (skipLf ? 1u : 0u)) {
            *text = std::string_view(data, cut).substr(skipLf ? 1 : 0);
            return true;
        }
    }
    return false;
}

}  // namespace sarvik
