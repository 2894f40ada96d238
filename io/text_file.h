#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

namespace sarvik {

// Reads the whole file at path as Windows-1251 text with every CR LF, lone CR and lone LF turned
// into '\n'; a file that cannot be opened or read, or that holds a NUL byte, gives nothing and
// sets *error (when error is not null) to the error-box text without its full stop.
std::optional<QString> ReadTextFile(const QString& path, QString* error);

// The character each Windows-1251 byte value decodes to; one-to-one over the 255 non-NUL values.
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

// A file's text handed out in pieces of whole lines, each decoded into one reused buffer, for
// checking big files without holding their whole decoded text.
class TextFileStream {
public:
    // Pieces are cut after the last line break within about pieceBytes bytes of input.
    explicit TextFileStream(std::size_t pieceBytes = std::size_t(1) << 20);

    // Maps or reads the file at path, refusing a file that holds a NUL byte; on failure returns
    // false and sets *error to the error-box text without its full stop.
    bool Open(const QString& path, QString* error);

    // Reads standard input to its end, refusing it when it holds a NUL byte, as Open does.
    bool OpenStandardInput(QString* error);

    // Decodes the next piece into *text (valid until the next call): whole lines, each ended by
    // '\n' except perhaps the last line of the file; returns false once the text is used up.
    bool Next(std::u16string_view* text);

private:
    std::size_t m_pieceBytes;
    QFile m_file;
    QByteArray m_whole;
    const char* m_data = nullptr;
    std::size_t m_size = 0;
    std::size_t m_pos = 0;
    TextDecoder m_decoder;
    std::vector<char16_t> m_buffer;
};

}  // namespace sarvik
