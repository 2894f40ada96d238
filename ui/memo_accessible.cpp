#include "memo_accessible.h"

#include "memo.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>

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
        s.editable = !memo()->isReadOnly();
        s.readOnly = memo()->isReadOnly();
        s.multiLine = true;
        s.selectableText = true;
        return s;
    }

    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Value) return memo()->toPlainText();
        return QAccessibleWidget::text(kind);
    }

    // Text
    void selection(int index, int* start, int* end) const override {
        const QTextCursor cursor = memo()->textCursor();
        *start = *end = 0;
        if (index != 0 || !cursor.hasSelection()) return;
        *start = cursor.selectionStart();
        *end = cursor.selectionEnd();
    }
    int selectionCount() const override { return memo()->textCursor().hasSelection() ? 1 : 0; }
    void addSelection(int start, int end) override { setSelection(0, start, end); }
    void removeSelection(int index) override {
        if (index != 0) return;
        QTextCursor cursor = memo()->textCursor();
        cursor.clearSelection();
        memo()->setTextCursor(cursor);
    }
    void setSelection(int index, int start, int end) override {
        if (index != 0) return;
        QTextCursor cursor = At(start);
        cursor.setPosition(Clamped(end), QTextCursor::KeepAnchor);
        memo()->setTextCursor(cursor);
    }
    int cursorPosition() const override { return memo()->textCursor().position(); }
    void setCursorPosition(int position) override { memo()->setTextCursor(At(position)); }
    QString text(int start, int end) const override {
        QTextCursor cursor = At(start);
        cursor.setPosition(Clamped(end), QTextCursor::KeepAnchor);
        return cursor.selectedText().replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    }
    int characterCount() const override { return memo()->document()->characterCount() - 1; }
    QRect characterRect(int offset) const override {
        if (offset < 0 || offset >= characterCount()) return QRect();
        const QTextCursor here = At(offset);
        QRect rect = memo()->cursorRect(here);
        QTextCursor next = here;
        // A character's width reaches to the caret after it, on the same line.
        if (!here.atBlockEnd() && next.movePosition(QTextCursor::NextCharacter))
            rect.setRight(std::max(rect.left(), memo()->cursorRect(next).left() - 1));
        else
            rect.setWidth(memo()->fontMetrics().averageCharWidth());
        return QRect(memo()->viewport()->mapToGlobal(rect.topLeft()), rect.size());
    }
    int offsetAtPoint(const QPoint& point) const override {
        const QPoint inViewport = memo()->viewport()->mapFromGlobal(point);
        if (!memo()->viewport()->rect().contains(inViewport)) return -1;
        // The nearest caret position may be the one after the character under the point.
        QTextCursor cursor = memo()->cursorForPosition(inViewport);
        if (!cursor.atBlockStart() && memo()->cursorRect(cursor).left() > inViewport.x())
            cursor.movePosition(QTextCursor::PreviousCharacter);
        return cursor.position();
    }
    void scrollToSubstring(int start, int end) override {
        QTextCursor cursor = At(end);
        memo()->setTextCursor(cursor);
        memo()->ensureCursorVisible();
        cursor.setPosition(Clamped(start));
        memo()->setTextCursor(cursor);
        memo()->ensureCursorVisible();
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
        QTextCursor cursor = At(start);
        cursor.setPosition(Clamped(end), QTextCursor::KeepAnchor);
        const QString plain = WithPlainLineBreaks(text);
        if (!memo()->Admits(cursor, Utf16View(plain))) return;
        cursor.insertText(plain);
    }

private:
    Memo* memo() const { return static_cast<Memo*>(widget()); }
    int Clamped(int position) const { return std::clamp(position, 0, characterCount()); }
    QTextCursor At(int position) const {
        QTextCursor cursor(memo()->document());
        cursor.setPosition(Clamped(position));
        return cursor;
    }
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
