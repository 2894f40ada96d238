#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace sarvik {

// The character each Windows-1251 byte value decodes to, as QStringDecoder("windows-1251") gives
// it; one-to-one over all 256 values.
const char16_t* Windows1251Table();

// Decodes Windows-1251 bytes piece by piece into UTF-16 text whose only line break is '\n', so
// that a CR ending one piece and an LF starting the next make one break.
class TextDecoder {
public:
    // Decodes size bytes into out, which must hold at least size units, and returns the number of
    // units written; the bytes hold no NUL.
    std::size_t Decode(const char* bytes, std::size_t size, char16_t* out);

private:
    bool m_afterCr = false;
};

// The refusal of a text holding a NUL byte, without its full stop: subject names the file
// ("Файл /full/path"), offset is that of the first NUL byte, counted from 0.
std::string NulRefusal(std::string_view subject, std::size_t offset);

// The absolute form of path (UTF-8), with "." and ".." steps and doubled slashes removed.
std::string AbsolutePath(std::string_view path);

// A file's text handed out in pieces of whole lines, each decoded into one reused buffer or left
// as bytes, for checking big files without holding their whole text. Standard library and POSIX
// only, so that sarvik-check starts without loading Qt. Error texts are UTF-8, without full stop.
class TextFileStream {
public:
    // Pieces are cut after the last line break within pieceBytes bytes of input (or after the first
    // break beyond, for a longer line); small pieces stay in the cache between decoding and
    // checking.
    explicit TextFileStream(std::size_t pieceBytes = std::size_t(128) << 10);
    ~TextFileStream();
    TextFileStream(const TextFileStream&) = delete;
    TextFileStream& operator=(const TextFileStream&) = delete;

    // Opens the file at path for reading; on failure returns false and sets *error to
    // "Cannot open file " and the absolute path.
    bool Open(const std::string& path, std::string* error);

    // Takes standard input as Open takes a file (read whole when it cannot seek).
    bool OpenStandardInput(std::string* error);

    // Hands out the next piece of Windows-1251 bytes, for a checker that reads them itself: whole
    // lines, each ended by CR LF, a lone CR or a lone LF except perhaps the last line, an LF
    // completing a CR that ended the previous piece left out; the text stays valid until the next
    // call. Returns false at the end of the text, with *error empty, or when the piece holds a NUL
    // byte or cannot be read, with *error the refusal (naming the file and the byte offset of the
    // first NUL); the caller then discards whatever it made of the text.
    bool NextBytes(std::string_view* text, std::string* error);

    // Makes sure the rest of the text holds no NUL byte, so that what the caller made of the text
    // so far can be kept before the end; otherwise returns false and sets *error as NextBytes does.
    bool CheckRest(std::string* error);

private:
    bool Start(std::string* error);
    bool ReadMore(std::string* error);
    bool ReadFailed(std::string* error);
    bool NoNul(const char* bytes, std::size_t size, std::size_t offset, std::string* error);
    bool NextPiece(const char** data, std::size_t* cut, std::string* error);
    void DropHandedOut();

    std::size_t m_pieceBytes;
    std::string m_fullPath;
    std::string m_subject;  // how the NUL refusal names the file
    int m_fd = -1;
    bool m_ownFd = false;
    bool m_inMemory = false;  // a device that cannot seek, read whole into m_whole
    std::string m_whole;
    std::vector<char> m_bytes;    // bytes read from the file and not yet dropped
    std::size_t m_have = 0;       // how many of m_bytes are held
    std::size_t m_offset = 0;     // file offset of the first byte not yet dropped
    std::size_t m_checked = 0;    // bytes before this offset are known to hold no NUL
    std::size_t m_handedOut = 0;  // bytes from m_offset on handed out by the last call, kept
                                  // until the next one so that NextBytes needs no copy
    bool m_afterCr = false;       // the last piece NextBytes handed out ended with CR
    bool m_atEnd = false;
};

}  // namespace sarvik
