#include "stream_reader.h"

#include "absolute_path.h"
#include "descriptor_io.h"
#include "nul_refusal.h"
#include "text_rules.h"
#include "user_locale.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sarvik {

namespace {

void SetError(std::string* error, std::string text) {
    if (error) *error = std::move(text);
}

}  // namespace

StreamReader::StreamReader(std::size_t pieceBytes, std::size_t lineLimit)
    : m_pieceBytes(pieceBytes ? pieceBytes : 1), m_lineLimit(lineLimit ? lineLimit : 1) {}

StreamReader::~StreamReader() {
    if (m_ownFd && m_fd >= 0) close(m_fd);
}

bool StreamReader::Open(const std::string& path, std::string* error) {
    m_name = path;
    m_standardInput = false;
    // Non-blocking only for the open itself, so that a FIFO without a writer cannot hold it up.
    m_fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (m_fd < 0) return Failed(errno, error);
    m_ownFd = true;
    const int flags = fcntl(m_fd, F_GETFL);
    if (flags < 0 || fcntl(m_fd, F_SETFL, flags & ~O_NONBLOCK) < 0) return Failed(errno, error);
    return Start(error);
}

bool StreamReader::OpenStandardInput(std::string* error) {
    m_name.assign(1, '-');
    m_standardInput = true;
    m_fd = STDIN_FILENO;
    return Start(error);
}

bool StreamReader::Start(std::string* error) {
    struct stat info {};
    if (fstat(m_fd, &info) != 0) return Failed(errno, error);
    if (S_ISDIR(info.st_mode)) return Failed(EISDIR, error);
    m_regular = S_ISREG(info.st_mode);
    // A bigger pipe lets the writer and this reader trade fewer, larger reads: each switch
    // between them cost more than the bytes it passed. The pipe works as before where it cannot.
    if (S_ISFIFO(info.st_mode)) fcntl(m_fd, F_SETPIPE_SZ, 1 << 20);
    if (m_regular && info.st_size >= 0) m_sizeHint = std::size_t(info.st_size);
    // A small file is read in smaller pieces, a sixteenth of it but 16 KiB at least: each page of
    // buffer first touched costs more than the reads it saves.
    constexpr std::size_t kSmallestPiece = std::size_t(16) << 10;
    if (m_regular && m_pieceBytes > kSmallestPiece)
        m_pieceBytes = std::clamp(m_sizeHint / 16, kSmallestPiece, m_pieceBytes);
    return true;
}

bool StreamReader::Failed(int errorNumber, std::string* error) {
    m_errorNumber = errorNumber;
    std::string text = m_name;
    SetError(error, std::move(text.append(": ").append(SystemReason(errorNumber))));
    m_atEnd = true;
    m_have = 0;
    return false;
}

bool StreamReader::NoNul(const char* bytes, std::size_t size, std::size_t offset,
                         std::string* error) {
    const void* nul = std::memchr(bytes, 0, size);
    if (!nul) return true;
    m_errorNumber = 0;
    const std::size_t at = offset + std::size_t(static_cast<const char*>(nul) - bytes);
    m_nul = m_regular ? PlaceNulInFile(at) : PlaceNulInStream(at);
    // The full name only for a refusal: it costs a look-up of the working folder.
    const std::string fullName = m_standardInput ? std::string() : AbsolutePath(m_name);
    SetError(error, NulRefusal(RussianNulWording(), m_standardInput ? nullptr : &fullName, m_nul));
    return false;
}

NulPlace StreamReader::PlaceNulInFile(std::size_t nul) const {
    // Only a refused file pays for counting its lines.
    NulLocator locator;
    std::unique_ptr<char[]> chunk(new char[std::size_t(1) << 16]);
    while (locator.Passed() < nul) {
        const off_t at = off_t(locator.Passed());
        const ssize_t got = ReadFully(m_fd, chunk.get(),
                                      std::min<std::size_t>(std::size_t(1) << 16, nul - at), &at);
        if (got <= 0) break;
        locator.Pass(std::string_view(chunk.get(), std::size_t(got)));
    }
    std::string head(2, '\0');
    const off_t start = 0;
    head.resize(std::size_t(std::max<ssize_t>(ReadFully(m_fd, head.data(), 2, &start), 0)));
    std::string sample(kNulSampleBytes, '\0');
    const off_t from = off_t(nul);
    sample.resize(
        std::size_t(std::max<ssize_t>(ReadFully(m_fd, sample.data(), sample.size(), &from), 0)));
    return locator.Place(head, sample, sample.size() < kNulSampleBytes);
}

NulPlace StreamReader::PlaceNulInStream(std::size_t nul) {
    // The bytes before the held ones have been counted by the caller, or passed as they were
    // dropped.
    if (m_linesEnded) m_locator.Resume(m_offset, m_linesBefore, m_lineStart, m_afterCr);
    m_locator.Pass(std::string_view(m_bytes.get(), nul - m_offset));
    const std::size_t held = m_offset + m_have - nul;
    std::string sample(m_bytes.get() + (nul - m_offset), std::min(held, kNulSampleBytes));
    bool atEnd = m_atEnd;
    if (!atEnd && sample.size() < kNulSampleBytes) {
        const std::size_t want = kNulSampleBytes - sample.size();
        sample.resize(kNulSampleBytes);
        const ssize_t got =
            ReadFully(m_fd, sample.data() + (kNulSampleBytes - want), want, nullptr);
        sample.resize(kNulSampleBytes - want + std::size_t(std::max<ssize_t>(got, 0)));
        atEnd = got < ssize_t(want);
    }
    return m_locator.Place(m_head, sample, atEnd);
}

bool StreamReader::ReadMore(std::string* error) {
    // A small regular file gets a buffer of its own size (one more byte shows the end), so a run
    // touches no memory it does not need.
    std::size_t want = m_pieceBytes;
    // The bytes held over from the last piece start a line: while the room left after them is
    // half a piece or more, it takes what follows, so the buffer grows only for a long line.
    if (m_capacity > m_have && m_capacity - m_have >= want - want / 2)
        want = std::min(want, m_capacity - m_have);
    if (m_regular && m_offset + m_have <= m_sizeHint)
        want = std::min(want, m_sizeHint - (m_offset + m_have) + 1);
    if (m_capacity < m_have + want) {
        const std::size_t capacity = std::max(m_have + want, m_capacity + m_capacity / 2);
        std::unique_ptr<char[]> bigger(new char[capacity]);
        if (m_have) std::memcpy(bigger.get(), m_bytes.get(), m_have);
        m_bytes = std::move(bigger);
        m_capacity = capacity;
    }
    const ssize_t got = ReadFully(m_fd, m_bytes.get() + m_have, want, nullptr);
    if (got < 0) return Failed(errno, error);
    if (std::size_t(got) < want) m_atEnd = true;
    // Every byte is looked at for NUL as it comes in, so /dev/zero is refused at once.
    const std::size_t at = m_offset + m_have;
    if (at < 2)
        m_head.append(m_bytes.get() + m_have, std::min<std::size_t>(2 - at, std::size_t(got)));
    m_have += std::size_t(got);
    if (at + std::size_t(got) > m_checked) {
        const std::size_t from = std::max(m_checked, at);
        if (!NoNul(m_bytes.get() + (from - m_offset), at + std::size_t(got) - from, from, error)) {
            m_atEnd = true;
            m_have = 0;
            return false;
        }
        m_checked = at + std::size_t(got);
    }
    return true;
}

bool StreamReader::CheckRest(std::string* error) {
    if (m_atEnd) return true;
    // Read the rest once ahead of the checker without moving the file position.
    std::unique_ptr<char[]> scratch(new char[std::size_t(1) << 16]);
    for (;;) {
        const off_t at = off_t(m_checked);
        const ssize_t got = ReadFully(m_fd, scratch.get(), std::size_t(1) << 16, &at);
        if (got < 0) return Failed(errno, error);
        if (got == 0) return true;
        if (!NoNul(scratch.get(), std::size_t(got), m_checked, error)) return false;
        m_checked += std::size_t(got);
    }
}

void StreamReader::DropHandedOut() {
    if (m_handedOut == 0) return;
    if (!m_regular && !m_linesEnded) m_locator.Pass(std::string_view(m_bytes.get(), m_handedOut));
    std::memmove(m_bytes.get(), m_bytes.get() + m_handedOut, m_have - m_handedOut);
    m_have -= m_handedOut;
    m_offset += m_handedOut;
    m_handedOut = 0;
}

bool StreamReader::NextPiece(const char** data, std::size_t* cut, std::string* error) {
    SetError(error, std::string());
    DropHandedOut();
    // Every piece handed out ends at a line's end but a part of a long line: the caller's count
    // then holds for the bytes before m_offset.
    if (m_linesEnded && !m_regular && !m_inLongLine) {
        m_linesBefore = m_linesEnded();
        m_lineStart = m_offset;
    }
    for (;;) {
        // Find the next piece: bytes [0, cut) at data, starting at file offset m_offset. The
        // bytes held so far are what followed the last cut, which after a cut at the last break
        // hold no line break: then only the bytes read now need looking at, which keeps a long
        // line linear.
        const std::size_t held = m_heldWithoutBreak ? m_have : 0;
        m_heldWithoutBreak = true;
        if (!m_atEnd && !ReadMore(error)) return false;
        *data = m_bytes.get();
        if (m_have == 0) return false;
        m_piecePart = m_inLongLine;
        if (m_inLongLine) {
            // The rest of a long line: up to its break, or as much as is held.
            // The piece ends just past the break's first character: a CR's LF is skipped as
            // the start of the next piece is.
            const std::size_t end = text::NextLine(*data, m_have, held, text::kFileBreaks).end;
            if (end < m_have) {
                *cut = end + 1;
                m_inLongLine = false;
                m_heldWithoutBreak = false;
            } else if (m_have >= m_lineLimit || m_atEnd) {
                *cut = m_have;
            } else {
                continue;
            }
        } else if (m_atEnd) {
            *cut = m_have;
        } else {
            const std::size_t after =
                text::AfterLastFileBreak(std::string_view(*data + held, m_have - held));
            *cut = after == 0 ? 0 : held + after;
            if (*cut == 0 && m_have >= m_lineLimit) {
                // A line longer than the limit goes out in parts of its own.
                *cut = m_have;
                m_inLongLine = true;
                m_piecePart = true;
            }
            if (*cut == 0) continue;
        }
        m_handedOut = *cut;
        return true;
    }
}

bool StreamReader::NextBytes(std::string_view* text, std::string* error) {
    const char* data;
    std::size_t cut;
    while (NextPiece(&data, &cut, error)) {
        const std::string_view piece(data, cut);
        const bool skipLf = text::CompletesCrLf(m_afterCr, piece);
        m_afterCr = text::EndsInCr(piece);
        if (cut > (skipLf ? 1u : 0u)) {
            *text = piece.substr(skipLf ? 1 : 0);
            return true;
        }
    }
    return false;
}

}  // namespace sarvik
