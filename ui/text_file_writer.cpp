#include "text_file_writer.h"

#include "text_file_reader.h"

#include <QFileInfo>
#include <QSaveFile>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdint>

#include <unistd.h>

namespace sarvik {

namespace {

// The Windows-1251 byte of each UTF-16 unit, 0 where there is none; built as the exact inverse of
// the reader's table so that every file the reader takes is written back byte for byte.
const std::array<std::uint8_t, 65536>& EncodingTable() {
    static const std::array<std::uint8_t, 65536> table = [] {
        std::array<std::uint8_t, 65536> t{};
        const char16_t* const decoded = Windows1251Table();
        for (int b = 1; b < 256; ++b) t[decoded[b]] = std::uint8_t(b);
        return t;
    }();
    return table;
}

QString UnwritableCharacterError(std::u16string_view text, std::size_t at) {
    std::size_t lineStart = 0;
    qint64 line = 1;
    for (std::size_t i = 0; i < at; ++i) {
        if (text[i] == u'\n') {
            ++line;
            lineStart = i + 1;
        }
    }
    char32_t code = text[at];
    if (QChar::isHighSurrogate(text[at]) && at + 1 < text.size() &&
        QChar::isLowSurrogate(text[at + 1]))
        code = QChar::surrogateToUcs4(text[at], text[at + 1]);
    const QString hex = QString::number(qint64(code), 16).toUpper().rightJustified(4, u'0');
    return QStringLiteral(
               "Символ U+%1 в строке %2, позиции %3 нельзя записать в кодировке "
               "Windows-1251")
        .arg(hex)
        .arg(line)
        .arg(qint64(at - lineStart + 1));
}

// Ignores SIGXFSZ while it lives: past the file size limit a write then fails, as on a full disk,
// instead of the signal ending the program with the unsaved text.
class FileSizeSignalIgnored {
public:
    FileSizeSignalIgnored() {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        sigaction(SIGXFSZ, &ignore, &m_old);
    }
    ~FileSizeSignalIgnored() { sigaction(SIGXFSZ, &m_old, nullptr); }
    FileSizeSignalIgnored(const FileSizeSignalIgnored&) = delete;
    FileSizeSignalIgnored& operator=(const FileSizeSignalIgnored&) = delete;

private:
    struct sigaction m_old {};
};

// False when the data written to fd could not be stored; a descriptor that cannot be synced at
// all (a pipe, some special files) has nothing left to lose.
bool SyncedToDisk(int fd) {
    if (::fsync(fd) == 0) return true;
    return errno == EINVAL || errno == EROFS || errno == ENOTSUP;
}

}  // namespace

std::optional<QByteArray> EncodeText(std::u16string_view text, QString* error) {
    const std::array<std::uint8_t, 65536>& table = EncodingTable();
    qsizetype breaks = 0;
    for (const char16_t c : text) breaks += c == u'\n';
    QByteArray bytes(qsizetype(text.size()) + breaks, Qt::Uninitialized);
    char* out = bytes.data();
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (c == u'\n') {
            *out++ = '\r';
            *out++ = '\n';
            continue;
        }
        const std::uint8_t byte = table[c];
        if (byte == 0) {
            if (error) *error = UnwritableCharacterError(text, i);
            return std::nullopt;
        }
        *out++ = char(byte);
    }
    return bytes;
}

bool WriteTextFile(const QString& path, std::u16string_view text, QString* error) {
    const std::optional<QByteArray> bytes = EncodeText(text, error);
    if (!bytes) return false;
    QSaveFile file(path);
    // Unbuffered, every byte reaches the system in the write call that reports it: through Qt's
    // buffer a late flush failure (a full disk, the file size limit) is lost and commit() would
    // rename the cut-short file over the old one.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        if (error)
            *error = QStringLiteral("Cannot create file ") + QFileInfo(path).absoluteFilePath();
        return false;
    }
    // commit() ignores a failed sync, and some filesystems (quotas, network) report the lack of
    // room only there. Left uncommitted, the temporary file is removed and the old file stays.
    const FileSizeSignalIgnored noSignal;
    const bool written = file.write(*bytes) == bytes->size() && SyncedToDisk(file.handle());
    if (!written || !file.commit()) {
        if (error) *error = QStringLiteral("Stream write error");
        return false;
    }
    return true;
}

}  // namespace sarvik
