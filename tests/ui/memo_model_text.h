#pragma once

// The texts that the editor's differential tests type and paste, and the plain form their models
// keep them in.

#include <QRandomGenerator>
#include <QString>
#include <QStringList>

#include <string>

namespace sarvik {

inline std::u16string U16(const QString& text) { return text.toStdU16String(); }

// Line breaks as the editor takes them in: CR LF, a lone CR and the line separator each '\n'.
inline std::u16string Plain(const QString& text) {
    QString plain = text;
    plain.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    plain.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    plain.replace(QChar::LineSeparator, QLatin1Char('\n'));
    return U16(plain);
}

// Hex digits, the colon, Cyrillic letters and a space: the characters of records and of what
// the user may type among them.
inline const QString kAlphabet = QStringLiteral("0123456789ABCDEF:жЯ ");

// One to most characters of kAlphabet, with every kind of line break the editor takes in.
inline QString RandomText(QRandomGenerator& random, int most) {
    static const QStringList breaks{QStringLiteral("\n"), QStringLiteral("\r\n"),
                                    QStringLiteral("\r"), QString(QChar::LineSeparator)};
    QString text;
    const int length = random.bounded(1, most + 1);
    for (int i = 0; i < length; ++i) {
        if (random.bounded(6) == 0)
            text += breaks[random.bounded(int(breaks.size()))];
        else
            text += kAlphabet[random.bounded(int(kAlphabet.size()))];
    }
    return text;
}

}  // namespace sarvik
