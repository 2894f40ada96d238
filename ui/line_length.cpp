#include "line_length.h"

#include "text_rules.h"

namespace sarvik {

std::optional<qsizetype> FirstOverlongLine(std::u16string_view text, qsizetype headLength,
                                           qsizetype tailLength) {
    qsizetype line = 1;
    qsizetype length = headLength;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (!text::IsEditorBreak(c)) {
            ++length;
            continue;
        }
        if (length > kMaxLineLength) return line;
        if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
        ++line;
        length = 0;
    }
    if (length + tailLength > kMaxLineLength) return line;
    return std::nullopt;
}

QString OverlongLineError(qsizetype line) {
    return QStringLiteral("Строка %1 длиннее %2 символов: такую строку редактор не принимает")
        .arg(line)
        .arg(kMaxLineLength);
}

}  // namespace sarvik
