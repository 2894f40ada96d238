#include "message.h"

#include <string_view>

namespace sarvik {

namespace {

void AppendDecimal(std::uint64_t v, std::u16string& out) {
    char16_t digits[20];
    int n = 0;
    do {
        digits[n++] = char16_t(u'0' + v % 10);
        v /= 10;
    } while (v != 0);
    while (n > 0) out.push_back(digits[--n]);
}

void AppendHex(std::uint32_t v, int width, std::u16string& out) {
    static constexpr char16_t kDigits[] = u"0123456789ABCDEF";
    char16_t digits[8];
    int n = 0;
    do {
        digits[n++] = kDigits[v & 0xF];
        v >>= 4;
    } while (v != 0);
    for (int i = n; i < width; ++i) out.push_back(u'0');
    while (n > 0) out.push_back(digits[--n]);
}

void AppendCharacter(char32_t c, std::u16string& out) {
    if (c <= 0xFFFF) {
        out.push_back(char16_t(c));
    } else {
        c -= 0x10000;
        out.push_back(char16_t(0xD800 + (c >> 10)));
        out.push_back(char16_t(0xDC00 + (c & 0x3FF)));
    }
}

}  // namespace

Severity SeverityOf(MessageKind kind) {
    switch (kind) {
        case MessageKind::EmptyLine:
        case MessageKind::AfterEndOfFile:
        case MessageKind::UnknownType:
            return Severity::Warning;
        case MessageKind::EndOfFile:
        case MessageKind::SegmentAddress:
        case MessageKind::StartSegmentAddress:
        case MessageKind::LinearAddress:
        case MessageKind::StartLinearAddress:
            return Severity::Info;
        default:
            return Severity::Error;
    }
}

void AppendMessageText(const Message& m, std::u16string& out) {
    // The texts spell "Cтрока"/"cтроке" with a Latin C in three messages; keep them so.
    auto text = [&out](std::u16string_view s) { out.append(s); };
    auto number = [&out](std::uint64_t v) { AppendDecimal(v, out); };
    auto hex = [&out](std::uint64_t v, int width) { AppendHex(std::uint32_t(v), width, out); };
    switch (m.kind) {
        case MessageKind::EmptyLine:
            text(u"Внимание! Строка "), number(m.line), text(u" ПУСТАЯ.");
            break;
        case MessageKind::AfterEndOfFile:
            text(u"Внимание! Строка "), number(m.line), text(u" после признака конца файла.");
            break;
        case MessageKind::NoColon:
            text(u"ОШИБКА! Строка "), number(m.line), text(u": без начального двоеточия.");
            break;
        case MessageKind::NotHexDigit:
            text(u"ОШИБКА! Строка "), number(m.line), text(u", символ "), number(m.position);
            text(u": \""), AppendCharacter(m.character, out);
            text(u"\" - не шестнадцатиричная цифра.");
            break;
        case MessageKind::BadByteCount:
            text(u"ОШИБКА! Строка "), number(m.line), text(u": неверный формат счетчика байтов.");
            break;
        case MessageKind::ExtraChars:
            text(u"ОШИБКА! Строка "), number(m.line), text(u": лишние "), number(m.value);
            text(u" симв.");
            break;
        case MessageKind::MissingChars:
            text(u"ОШИБКА! В строке "), number(m.line), text(u": не хватает "), number(m.value);
            text(u" симв.");
            break;
        case MessageKind::EndOfFile:
            text(u"Информация. Строка "), number(m.line), text(u" - признак конца файла.");
            break;
        case MessageKind::SegmentAddress:
            text(u"Информация. Строка "), number(m.line), text(u" задает сегмент памяти ");
            hex(m.value, 4), text(u".");
            break;
        case MessageKind::StartSegmentAddress:
            text(u"Информация. Строка "), number(m.line), text(u" задает адрес старта ");
            hex(m.value, 4), text(u":"), hex(m.value2, 4);
            break;
        case MessageKind::LinearAddress:
            text(u"Информация. Строка "), number(m.line), text(u" задает смещение адреса ");
            hex(m.value, 4), text(u".");
            break;
        case MessageKind::StartLinearAddress:
            text(u"Информация. Cтрока "), number(m.line), text(u" задает адрес старта ");
            hex(m.value, 8);
            break;
        case MessageKind::UnknownType:
            text(u"Внимание! В cтроке "), number(m.line), text(u" неизвестный код назначения (");
            hex(m.value, 2), text(u").");
            break;
        case MessageKind::ChecksumMismatch:
            text(u"ОШИБКА! Cтрока "), number(m.line), text(u": не совпадает контрольная сумма (");
            hex(m.value, 2), text(u").");
            break;
    }
}

std::u16string MessageText(const Message& message) {
    std::u16string out;
    AppendMessageText(message, out);
    return out;
}

void AppendUtf8(std::u16string_view text, std::string& out) {
    // Sized for three bytes a unit (a pair's four bytes come from two units) and cut back after,
    // so that the loop writes through a pointer: a report of millions of messages is mostly this.
    const std::size_t start = out.size();
    out.resize(start + 3 * text.size());
    char* p = out.data() + start;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (c < 0x80) {
            *p++ = char(c);
            continue;
        }
        if (c >= 0xD800 && c <= 0xDFFF) {
            const bool pair = c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
                              text[i + 1] <= 0xDFFF;
            if (pair) {
                c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
            } else {
                c = 0xFFFD;
            }
        }
        if (c < 0x800) {
            *p++ = char(0xC0 | (c >> 6));
            *p++ = char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            *p++ = char(0xE0 | (c >> 12));
            *p++ = char(0x80 | ((c >> 6) & 0x3F));
            *p++ = char(0x80 | (c & 0x3F));
        } else {
            *p++ = char(0xF0 | (c >> 18));
            *p++ = char(0x80 | ((c >> 12) & 0x3F));
            *p++ = char(0x80 | ((c >> 6) & 0x3F));
            *p++ = char(0x80 | (c & 0x3F));
        }
    }
    out.resize(std::size_t(p - out.data()));
}

std::string MessageTextUtf8(const Message& message) {
    std::string out;
    AppendUtf8(MessageText(message), out);
    return out;
}

}  // namespace sarvik
