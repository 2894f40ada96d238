#include "text_file.h"

#include <QFile>
#include <QFileInfo>

namespace sarvik {

std::optional<QString> ReadTextFile(const QString& path, QString* error) {
    const QString fullPath = QFileInfo(path).absoluteFilePath();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error) *error = QStringLiteral("Cannot open file ") + fullPath;
        return std::nullopt;
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        if (error) *error = QStringLiteral("Cannot read file ") + fullPath;
        return std::nullopt;
    }
    if (const qsizetype nul = bytes.indexOf('\0'); nul >= 0) {
        if (error)
            *error = QString::fromStdString(
                NulRefusal((QStringLiteral("Файл ") + fullPath).toStdString(), std::size_t(nul)));
        return std::nullopt;
    }
    QString text(bytes.size(), Qt::Uninitialized);
    TextDecoder decoder;
    const std::size_t units = decoder.Decode(bytes.constData(), std::size_t(bytes.size()),
                                             reinterpret_cast<char16_t*>(text.data()));
    text.truncate(qsizetype(units));
    return text;
}

}  // namespace sarvik
