#include "line_length.h"

#include "text_rules.h"

namespace sarvik {

std::optional<qsizetype> FirstOverlongLine(std::u16string_view text, qsizetype headLength,
                                           qsizetype tailLength) {
    qsizetype line = 1;
    qsizetype head = headLength;
    for (std::size_t at = 0;; ++line, head = 0) {
        const text::LineEnd end = text::NextLine(text, at, text::kEditorBreaks);
        const qsizetype length = head + qsizetype(end.end - at);
        if (end.end == text.size()) {
            if (length + tailLength > kMaxLineLength) return line;
            return std::nullopt;
        }
        if (length > kMaxLineLength) return line;
        at = end.next;
    }
}

QString OverlongLineError(qsizetype line) {
    return QStringLiteral("Строка %1 длиннее %2 символов: такую строку редактор не принимает")
        .arg(line)
        .arg(kMaxLineLength);
}

}  // namespace sarvik
