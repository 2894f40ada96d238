#include "memo.h"

#include "line_length.h"
#include "text_rules.h"

#include <QKeyEvent>
#include <QMimeData>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>

namespace sarvik {

namespace {

std::u16string_view View(const QString& text) {
    return {reinterpret_cast<const char16_t*>(text.utf16()), std::size_t(text.size())};
}

}  // namespace

qsizetype TextSize(std::u16string_view text) {
    qsizetype size = qsizetype(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        const bool crBeforeLf = c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n';
        size += text::IsEditorBreak(c) && !crBeforeLf;
    }
    return size;
}

QString WithPlainLineBreaks(QString text) {
    text.replace(QChar::LineSeparator, QLatin1Char('\n'));
    return text;
}

Memo::Memo(QWidget* parent) : QPlainTextEdit(parent) {
    m_edits.Start(std::size_t(document()->blockCount()), LastBlockEmpty());
    connect(document(), &QTextDocument::contentsChange, this, &Memo::DocumentChanged);
    connect(document(), &QTextDocument::modificationChanged, this, &Memo::KeepModified);
}

bool Memo::LastBlockEmpty() const { return document()->lastBlock().length() <= 1; }

std::u16string Memo::LineList() const {
    std::u16string text;
    text.reserve(std::size_t(document()->characterCount()));
    for (QTextBlock block = document()->firstBlock(); block.isValid(); block = block.next()) {
        if (block != document()->firstBlock()) text.push_back(u'\n');
        text.append(View(block.text()));
    }
    return text;
}

std::size_t Memo::LineCount() const {
    return std::size_t(document()->blockCount()) - (LastBlockEmpty() ? 1 : 0);
}

bool Memo::Holds(std::u16string_view text) const {
    // Each block separator stands for one '\n', so texts of other lengths differ.
    if (text.size() != std::size_t(document()->characterCount() - 1)) return false;
    std::size_t at = 0;
    for (QTextBlock block = document()->firstBlock(); block.isValid(); block = block.next()) {
        if (block != document()->firstBlock()) {
            if (text[at] != u'\n') return false;
            ++at;
        }
        const QString line = block.text();
        if (text.substr(at, std::size_t(line.size())) != View(line)) return false;
        at += std::size_t(line.size());
    }
    return at == text.size();
}

qsizetype Memo::Size() const {
    // Each block separator is one character of the document and two of the saved file.
    return qsizetype(document()->characterCount() - 1) + document()->blockCount() - 1;
}

LineEdit Memo::TakeEdit() { return m_edits.Take(); }

void Memo::LoadText(const QString& text) {
    // The document is set directly to skip re-formatting it whole.
    document()->setPlainText(WithPlainLineBreaks(text));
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

void Memo::DocumentChanged(int position, [[maybe_unused]] int removed, int added) {
    // The document reports the range of the new text that replaced the old one; the blocks it
    // spans, against the change in block count, tell how many old lines it replaced.
    const QTextDocument* doc = document();
    const std::size_t blocks = std::size_t(doc->blockCount());
    const int last = std::clamp(position + added, 0, doc->characterCount() - 1);
    const std::size_t first = std::size_t(std::max(doc->findBlock(position).blockNumber(), 0));
    const std::size_t newBlocks =
        std::size_t(std::max(doc->findBlock(last).blockNumber(), int(first))) - first + 1;
    const std::size_t before = m_edits.Blocks();
    if (before + newBlocks < blocks || first + newBlocks > blocks) {
        m_edits.Changed(0, before, blocks, LastBlockEmpty());
        return;
    }
    m_edits.Changed(first, before + newBlocks - blocks, newBlocks, LastBlockEmpty());
}

MemoLines::MemoLines(const Memo& memo, std::size_t first)
    : m_block(memo.document()->findBlockByNumber(int(first))) {}

std::u16string_view MemoLines::Next() {
    m_line = m_block.text();
    m_block = m_block.next();
    return View(m_line);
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
    const QString replaced = cursor.selectedText();
    const std::u16string_view added = View(pasted);
    if (Size() - TextSize(View(replaced)) + TextSize(added) > kMemoCapacity) {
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
