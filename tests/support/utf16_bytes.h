#pragma once

#include <QByteArray>
#include <QChar>
#include <QString>

namespace sarvik::fixtures {

// text as UTF-16 bytes, little- or big-endian, with or without its byte-order mark: what files
// from other editors hold, for the tests of the readers that refuse them.
inline QByteArray Utf16(const QString& text, bool bigEndian, bool mark) {
    QByteArray bytes;
    if (mark) bytes += bigEndian ? QByteArray("\xFE\xFF") : QByteArray("\xFF\xFE");
    for (const QChar c : text) {
        const char high = char(c.unicode() >> 8);
        const char low = char(c.unicode() & 0xFF);
        bytes += bigEndian ? QByteArray(1, high) + low : QByteArray(1, low) + high;
    }
    return bytes;
}

}  // namespace sarvik::fixtures
