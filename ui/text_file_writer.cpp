#include "text_file_writer.h"

#include "file_writer.h"
#include "windows1251.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <type_traits>

namespace sarvik {

namespace {

// Big enough that the system calls cost little beside the encoding, small enough to stay cached.
constexpr std::size_t kPieceBytes = std::size_t(1) << 18;

// Puts the Windows-1251 bytes of the n characters at units into out, by table; true when one has
// none (0 in table).
template <typename Unit>
bool Encode(const Unit* units, std::size_t n, const std::uint8_t* table, char* out) {
    bool missing = false;
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint8_t byte = table[static_cast<std::make_unsigned_t<Unit>>(units[i])];
        out[i] = char(byte);
        missing |= byte == 0;
    }
    return missing;
}

QString UnwritableCharacterError(LineText line, std::size_t at, std::size_t number) {
    char32_t code = line[at];
    if (QChar::isHighSurrogate(code) && at + 1 < line.Size() && QChar::isLowSurrogate(line[at + 1]))
        code = QChar::surrogateToUcs4(line[at], line[at + 1]);
    const QString hex = QString::number(qint64(code), 16).toUpper().rightJustified(4, u'0');
    return QStringLiteral(
               "Символ U+%1 в строке %2, позиции %3 нельзя записать в кодировке "
               "Windows-1251")
        .arg(hex)
        .arg(qint64(number) + 1)
        .arg(qint64(at) + 1);
}

// Why a folder could not take the copy of the old bytes, in a few words.
QString CopyFailureReason(const FileWriter::CopyFailure& failure) {
    const QString disk = QString::fromStdString(failure.disk);
    switch (failure.errorNumber) {
        case ENOSPC:
            return disk.isEmpty() ? QStringLiteral("нет места на диске")
                                  : QStringLiteral("нет места на диске %1").arg(disk);
        case EDQUOT:
            return QStringLiteral("исчерпана дисковая квота");
        case EACCES:
        case EPERM:
            return QStringLiteral("нет прав на запись");
        case EROFS:
            return QStringLiteral("диск только для чтения");
        case ENOENT:
        case ENOTDIR:
            return QStringLiteral("такой папки нет");
        case EFBIG:
            return QStringLiteral("превышен предельный размер файла");
        default:
            return QString::fromLocal8Bit(std::strerror(failure.errorNumber));
    }
}

// The error-box text, without its full stop, for a writer that failed to open path.
QString OpenFailure(const FileWriter& file, const QString& path) {
    const QString fullPath = QFileInfo(path).absoluteFilePath();
    switch (file.FailureKind()) {
        case FileWriter::Failure::Locked:
            return QStringLiteral(
                       "Файл %1 сейчас записывает другое окно или другая программа: сохраните его "
                       "позже")
                .arg(fullPath);
        case FileWriter::Failure::OldCopy: {
            QStringList folders;
            for (const FileWriter::CopyFailure& failure : file.CopyFailures())
                folders << QStringLiteral("папка %1: %2")
                               .arg(QFile::decodeName(failure.folder.c_str()),
                                    CopyFailureReason(failure));
            return QStringLiteral(
                       "Прежний текст файла %1 некуда скопировать перед записью, файл не изменён: "
                       "%2")
                .arg(fullPath, folders.join(QStringLiteral("; ")));
        }
        default:
            return QStringLiteral("Cannot create file ") + fullPath;
    }
}

}  // namespace

bool WriteTextFile(const QString& path, const LineStore& lines, QString* error) {
    const auto fail = [error](const QString& text) {
        if (error) *error = text;
        return false;
    };
    const QString writeError = QStringLiteral("Stream write error");
    FileWriter file;
    if (!file.Open(QFile::encodeName(path).toStdString())) return fail(OpenFailure(file, path));
    const std::uint8_t* const table = Windows1251Bytes();
    const std::unique_ptr<char[]> piece(new char[kPieceBytes]);
    std::size_t used = 0;
    const auto flush = [&] {
        const bool written = file.Write(std::string_view(piece.get(), used));
        used = 0;
        return written;
    };
    LineStore::Reader reader(lines, 0);
    for (std::size_t number = 0; number < lines.Count(); ++number) {
        if (number > 0) {
            if (used + 2 > kPieceBytes && !flush()) return fail(writeError);
            piece[used++] = '\r';
            piece[used++] = '\n';
        }
        const LineText line = reader.Next();
        for (std::size_t at = 0, size = line.Size(); at < size;) {
            const std::size_t n = std::min(kPieceBytes - used, size - at);
            char* const out = piece.get() + used;
            const bool missing = line.IsNarrow() ? Encode(line.Bytes().data() + at, n, table, out)
                                                 : Encode(line.Wide().data() + at, n, table, out);
            if (missing) {
                const std::size_t i = std::size_t(std::find(out, out + n, '\0') - out);
                return fail(UnwritableCharacterError(line, at + i, number));
            }
            used += n;
            at += n;
            if (used == kPieceBytes && !flush()) return fail(writeError);
        }
    }
    if (!flush() || !file.Commit()) return fail(writeError);
    return true;
}

}  // namespace sarvik
