#include "memo.h"

#include "line_length.h"

#include <QKeyEvent>
#include <QMimeData>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>

namespace sarvik {

namespace {

constexpr char16_t kParagraphSeparator = 0x2029;

void AppendAsLines(const QString& raw, std::u16string& out, std::size_t at) {
    std::u16string piece(reinterpret_cast<const char16_t*>(raw.constData()), raw.size());
    for (char16_t& c : piece)
        if (c == kParagraphSeparator) c = u'\n';
    out.insert(at, piece);
}

}  // namespace

qsizetype TextSize(std::u16string_view text) {
    qsizetype size = qsizetype(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        const bool crBeforeLf = c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n';
        size += (c == u'\n' || c == kParagraphSeparator || c == u'\r') && !crBeforeLf;
    }
    return size;
}

QString WithPlainLineBreaks(QString text) {
    text.replace(QChar::LineSeparator, QLatin1Char('\n'));
    return text;
}

Memo::Memo(QWidget* parent) : QPlainTextEdit(parent) {
    connect(document(), &QTextDocument::contentsChange, this, &Memo::DocumentChanged);
    connect(document(), &QTextDocument::modificationChanged, this, &Memo::KeepModified);
    ReloadText();
}

void Memo::ReloadText() {
    m_text.clear();
    AppendAsLines(document()->toRawText(), m_text, 0);
}

void Memo::LoadText(const QString& text) {
    const std::u16string_view loaded(reinterpret_cast<const char16_t*>(text.utf16()),
                                     std::size_t(text.size()));
    const bool plain = std::none_of(loaded.begin(), loaded.end(), [](char16_t c) {
        return c == u'\r' || c == kParagraphSeparator || c == QChar::LineSeparator;
    });
    if (!plain) {
        document()->setPlainText(WithPlainLineBreaks(text));
        return;
    }
    // The mirror is filled straight from text rather than copied back out of the document, which
    // saves two copies of a big file; the document is set directly to skip re-formatting it whole.
    m_text.assign(loaded);
    m_loading = true;
    document()->setPlainText(text);
    m_loading = false;
    moveCursor(QTextCursor::Start);
}

void Memo::Empty() {
    {
        const QSignalBlocker quiet(this);
        clear();
    }
    ClearModified();
}

void Memo::ClearModified() {
    m_clearingModified = true;
    document()->setModified(false);
    m_clearingModified = false;
}

void Memo::KeepModified(bool modified) {
    // The document calls itself unmodified again when undo or redo returns to the state it was
    // cleared in; for the editor that is a change like any other. A reset that drops the undo
    // history (a new whole text) is not such a return.
    const QTextDocument* text = document();
    const bool stepped = text->isUndoAvailable() || text->isRedoAvailable();
    if (!modified && !m_clearingModified && stepped) document()->setModified(true);
}

void Memo::DocumentChanged(int position, int removed, int added) {
    if (m_loading) return;
    // The document reports the replaced range; copying only the added characters keeps a
    // keystroke cheap on large texts. Ranges that do not fit (whole-document resets report the
    // implicit final separator too) are resynchronised from the document.
    const std::size_t newLength = std::size_t(document()->characterCount() - 1);
    const bool fits = position >= 0 && removed >= 0 && added >= 0 &&
                      std::size_t(position) + std::size_t(removed) <= m_text.size() &&
                      m_text.size() - std::size_t(removed) + std::size_t(added) == newLength;
    if (!fits) {
        ReloadText();
        return;
    }
    m_text.erase(std::size_t(position), std::size_t(removed));
    if (added == 0) return;
    QTextCursor cursor(document());
    cursor.setPosition(position);
    cursor.setPosition(position + added, QTextCursor::KeepAnchor);
    AppendAsLines(cursor.selectedText(), m_text, std::size_t(position));
}

void Memo::keyPressEvent(QKeyEvent* event) {
    // Shift+Return would insert a line separator, which shows as a break but is no line break.
    const bool isReturn = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (isReturn && (event->modifiers() & Qt::ShiftModifier)) {
        QKeyEvent plain(event->type(), event->key(), event->modifiers() & ~Qt::ShiftModifier,
                        event->text(), event->isAutoRepeat(), ushort(event->count()));
        QPlainTextEdit::keyPressEvent(&plain);
        event->setAccepted(plain.isAccepted());
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void Memo::insertFromMimeData(const QMimeData* source) {
    if (!source->hasText()) return;
    const QString pasted = WithPlainLineBreaks(source->text());
    const QTextCursor cursor = textCursor();
    const std::u16string_view replaced = std::u16string_view(m_text).substr(
        std::size_t(cursor.selectionStart()),
        std::size_t(cursor.selectionEnd() - cursor.selectionStart()));
    const std::u16string_view added(reinterpret_cast<const char16_t*>(pasted.utf16()),
                                    std::size_t(pasted.size()));
    if (TextSize(m_text) - TextSize(replaced) + TextSize(added) > kMemoCapacity) {
        emit PasteRefused();
        return;
    }
    const QTextBlock first = document()->findBlock(cursor.selectionStart());
    const QTextBlock last = document()->findBlock(cursor.selectionEnd());
    const qsizetype head = cursor.selectionStart() - first.position();
    const qsizetype tail = last.position() + last.length() - 1 - cursor.selectionEnd();
    if (const std::optional<qsizetype> line = FirstOverlongLine(added, head, tail)) {
        emit LongLineRefused(first.blockNumber() + *line);
        return;
    }
    textCursor().insertText(pasted);
    ensureCursorVisible();
}

void Memo::inputMethodEvent(QInputMethodEvent* event) {
    if (event->commitString().contains(QChar::LineSeparator)) {
        QInputMethodEvent plain(event->preeditString(), event->attributes());
        plain.setCommitString(WithPlainLineBreaks(event->commitString()), event->replacementStart(),
                              event->replacementLength());
        QPlainTextEdit::inputMethodEvent(&plain);
        return;
    }
    QPlainTextEdit::inputMethodEvent(event);
}

}  // namespace sarvik
