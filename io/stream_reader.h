#pragma once

#include "nul_refusal.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace sarvik {

// A file's text handed out in pieces of whole lines, left as Windows-1251 bytes, for checking
// files of any size, pipes and devices in bounded memory: a line longer than the line limit is
// handed out in parts. Standard library and POSIX only, so that sarvik-check starts without
// loading Qt. Error texts are UTF-8, without full stop.
class StreamReader {
public:
    // Pieces are cut after the last line break within pieceBytes bytes of input (or after the
    // first break beyond, for a longer line); small pieces stay in the cache between reading and
    // checking. A regular file of less than 16 pieces is read in pieces of a sixteenth of it, but
    // of 16 KiB at least. A line longer than lineLimit bytes is handed out in parts of at least lineLimit
    // bytes (the last part excepted).
    explicit StreamReader(std::size_t pieceBytes = std::size_t(128) << 10,
                          std::size_t lineLimit = std::size_t(1) << 20);
    ~StreamReader();
    StreamReader(const StreamReader&) = delete;
    StreamReader& operator=(const StreamReader&) = delete;

    // Opens the file at path for reading without waiting for a FIFO's writer; on failure returns
    // false and sets *error to the path as given, ": " and the system's reason (strerror in the
    // user's locale). A folder is refused; a FIFO without a writer reads as empty.
    bool Open(const std::string& path, std::string* error);

    // Takes standard input as Open takes a file; its name in errors is "-".
    bool OpenStandardInput(std::string* error);

    // Lets the caller, which counts the lines of the pieces as it checks them, place a NUL byte
    // in an input that is not a regular file, so that the reader need not pass over every byte
    // to count them itself: linesEnded() is asked only when every piece handed out so far ends
    // at a line's end, and must then tell how many lines they hold. Call before NextBytes.
    void CountLinesBy(std::function<std::uint64_t()> linesEnded) {
        m_linesEnded = std::move(linesEnded);
    }

    // Hands out the next piece of Windows-1251 bytes, for a checker that reads them itself: whole
    // lines, each ended by CR LF, a lone CR or a lone LF except perhaps the last line, an LF
    // completing a CR that ended the previous piece left out; or, when PieceIsLinePart() says so,
    // a part of one line longer than the line limit, which ends with its line break only if it is
    // the line's last part. The text stays valid until the next call. Returns false at the end of
    // the text, with *error empty, or when the bytes read so far hold a NUL byte or cannot be
    // read, with *error the refusal (naming the file, the line and character of the first NUL and
    // what it suggests) or the name and the reason; the caller then discards whatever it made of
    // the text.
    bool NextBytes(std::string_view* text, std::string* error);

    // Whether the last piece NextBytes handed out is a part of a line longer than the line limit.
    bool PieceIsLinePart() const { return m_piecePart; }

    // Whether CheckRest can look ahead: only a regular file can be read ahead of the pieces.
    bool CanLookAhead() const { return m_regular; }

    // Makes sure the rest of a regular file holds no NUL byte, so that what the caller made of the
    // text so far can be kept before the end; otherwise returns false and sets *error as NextBytes
    // does. Must only be called when CanLookAhead().
    bool CheckRest(std::string* error);

    // The system's error number behind the last failure, or 0 when it was a NUL byte.
    int ErrorNumber() const { return m_errorNumber; }

    // Where the NUL byte behind the last failure is.
    const NulPlace& Nul() const { return m_nul; }

private:
    bool Start(std::string* error);
    bool ReadMore(std::string* error);
    bool Failed(int errorNumber, std::string* error);
    bool NoNul(const char* bytes, std::size_t size, std::size_t offset, std::string* error);
    NulPlace PlaceNulInFile(std::size_t nul) const;
    NulPlace PlaceNulInStream(std::size_t nul);
    bool NextPiece(const char** data, std::size_t* cut, std::string* error);
    void DropHandedOut();

    std::size_t m_pieceBytes;
    std::size_t m_lineLimit;
    std::string m_name;  // the file as named on the command line
    bool m_standardInput = false;
    int m_fd = -1;
    bool m_ownFd = false;
    bool m_regular = false;
    std::size_t m_sizeHint = 0;       // a regular file's size when opened
    std::unique_ptr<char[]> m_bytes;  // bytes read from the file and not yet dropped
    std::size_t m_capacity = 0;       // how many bytes m_bytes can hold
    std::size_t m_have = 0;           // how many of m_bytes are held
    std::size_t m_offset = 0;         // file offset of the first byte not yet dropped
    std::size_t m_checked = 0;        // bytes before this offset are known to hold no NUL
    std::size_t m_handedOut = 0;      // bytes from m_offset on handed out by the last call,
                                      // kept until the next one so NextBytes needs no copy
    bool m_afterCr = false;           // the last piece NextBytes handed out ended with CR
    bool m_inLongLine = false;        // the last piece was a part of a long line, not its end
    bool m_piecePart = false;         // the last piece is a part of a long line
    bool m_heldWithoutBreak = true;   // the bytes held after the last cut hold no line break
    bool m_atEnd = false;
    int m_errorNumber = 0;
    // A regular file is read again to place a NUL; another input's lines are followed as its
    // bytes are dropped, its first bytes kept.
    NulLocator m_locator;
    // With the caller's count: where the line that holds the byte at m_offset starts, and how
    // many lines come before it.
    std::function<std::uint64_t()> m_linesEnded;
    std::uint64_t m_linesBefore = 0;
    std::size_t m_lineStart = 0;
    std::string m_head;
    NulPlace m_nul;
};

}  // namespace sarvik
