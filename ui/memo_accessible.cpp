#include "memo_accessible.h"

#include "memo.h"

#include <QAccessible>
#include <QAccessibleWidget>

#include <algorithm>
#include <optional>

namespace sarvik {

namespace {

// The editor as assistive tools read it. Qt's own interface for a plain-text editor places every
// character on the first line, as its blocks' layouts all start at the top of the document; here
// each character's rectangle is the editor's own caret rectangle at that character.
class MemoAccessible : public QAccessibleWidget,
                       public QAccessibleTextInterface,
                       public QAccessibleEditableTextInterface {
public:
    explicit MemoAccessible(Memo* memo) : QAccessibleWidget(memo, QAccessible::EditableText) {}

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
        if (type == QAccessible::EditableTextInterface)
            return static_cast<QAccessibleEditableTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        // The editor is never read-only: every entry is held to its limits instead.
        s.editable = true;
        s.multiLine = true;
        s.selectableText = true;
        return s;
    }

    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Value) return memo()->Text();
        return QAccessibleWidget::text(kind);
    }

    // Text
    void selection(int index, int* start, int* end) const override {
        *start = *end = 0;
        if (index != 0 || !memo()->HasSelection()) return;
        const int anchor = Offset(memo()->AnchorPlace());
        const int caret = Offset(memo()->CaretPlace());
        *start = std::min(anchor, caret);
        *end = std::max(anchor, caret);
    }
    int selectionCount() const override { return memo()->HasSelection() ? 1 : 0; }
    void addSelection(int start, int end) override { setSelection(0, start, end); }
    void removeSelection(int index) override {
        if (index == 0) memo()->GoTo(memo()->CaretPlace(), false);
    }
    void setSelection(int index, int start, int end) override {
        if (index == 0) memo()->SelectRange(At(start), At(end));
    }
    int cursorPosition() const override { return Offset(memo()->CaretPlace()); }
    void setCursorPosition(int position) override { memo()->GoTo(At(position), false); }
    QString text(int start, int end) const override {
        const TextPlace from = At(std::min(start, end));
        const TextPlace to = At(std::max(start, end));
        // Only the lines asked for are read: a reader asks line by line of a text of millions.
        QString text;
        for (std::size_t line = from.line; line <= to.line; ++line) {
            if (line > from.line) text += QLatin1Char('\n');
            const QString whole = memo()->LineString(line);
            const qsizetype begin = line == from.line ? qsizetype(from.column) : 0;
            const qsizetype stop = line == to.line ? qsizetype(to.column) : whole.size();
            text += QStringView(whole).mid(begin, stop - begin);
        }
        return text;
    }
    int characterCount() const override { return int(memo()->TextLength()); }
    QRect characterRect(int offset) const override {
        if (offset < 0 || offset >= characterCount()) return QRect();
        const TextPlace here = At(offset);
        QRect rect = memo()->PlaceRect(here);
        const QString line = memo()->LineString(here.line);
        // A character's width reaches to the caret after it, on the same line; a surrogate pair
        // is one character.
        if (here.column < std::size_t(line.size())) {
            const bool pair = line[qsizetype(here.column)].isHighSurrogate() &&
                              here.column + 1 < std::size_t(line.size()) &&
                              line[qsizetype(here.column) + 1].isLowSurrogate();
            const TextPlace next{here.line, here.column + (pair ? 2 : 1)};
            rect.setRight(std::max(rect.left(), memo()->PlaceRect(next).left() - 1));
        } else {
            rect.setWidth(memo()->fontMetrics().averageCharWidth());
        }
        return QRect(memo()->viewport()->mapToGlobal(rect.topLeft()), rect.size());
    }
    int offsetAtPoint(const QPoint& point) const override {
        const std::optional<TextPlace> place =
            memo()->PlaceAt(memo()->viewport()->mapFromGlobal(point));
        return place ? Offset(*place) : -1;
    }
    void scrollToSubstring(int start, int end) override {
        memo()->GoTo(At(end), false);
        memo()->GoTo(At(start), false);
    }
    QString attributes(int offset, int* start, int* end) const override {
        *start = *end = offset;
        return QString();
    }

    // Editable text
    void deleteText(int start, int end) override { replaceText(start, end, QString()); }
    void insertText(int offset, const QString& text) override { replaceText(offset, offset, text); }
    // Held to the editor's limits like every other entry: a refused edit leaves the text as it
    // was and shows the refusal.
    void replaceText(int start, int end, const QString& text) override {
        const QString plain = WithPlainLineBreaks(text);
        if (!memo()->Admits(At(start), At(end), Utf16View(plain))) return;
        memo()->ReplaceRange(At(std::min(start, end)), At(std::max(start, end)), plain);
    }

private:
    Memo* memo() const { return static_cast<Memo*>(widget()); }
    TextPlace At(int offset) const { return memo()->PlaceOf(std::size_t(std::max(offset, 0))); }
    int Offset(TextPlace place) const { return int(memo()->OffsetOf(place)); }
};

QAccessibleInterface* MemoAccessibleFactory(const QString& className, QObject* object) {
    if (!object->isWidgetType()) return nullptr;
    if (className == QLatin1String(Memo::staticMetaObject.className()))
        return new MemoAccessible(static_cast<Memo*>(object));
    return nullptr;
}

}  // namespace

void InstallMemoAccessible() {
    static const bool installed = [] {
        QAccessible::installFactory(MemoAccessibleFactory);
        return true;
    }();
    (void)installed;
}

}  // namespace sarvik
