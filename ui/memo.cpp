#include "memo.h"

#include "editor_layout.h"
#include "line_length.h"
#include "text_rules.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMimeData>
#include <QPaintEvent>
#include <QResizeEvent>
#include <QScopeGuard>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <cassert>
#include <climits>
#include <string>

namespace sarvik {

qsizetype LineBreaks(std::u16string_view text) {
    return qsizetype(text::BreakCount(text, text::kEditorBreaks));
}

qsizetype TextSize(std::u16string_view text) {
    // Every break, CR LF or one character, is two characters of the saved file.
    qsizetype size = 0;
    std::size_t at = 0;
    for (text::LineEnd line;; at = line.next) {
        line = text::NextLine(text, at, text::kEditorBreaks);
        size += qsizetype(line.end - at);
        if (line.end == text.size()) return size;
        size += 2;
    }
}

QString WithPlainLineBreaks(QString text) {
    // A paragraph separator, not '\n': after a CR, '\n' would join it into one CR LF break.
    text.replace(QChar::LineSeparator, QChar::ParagraphSeparator);
    return text;
}

namespace {

// Reads a document's blocks in order from a given block on.
class DocumentBlocks : public LineSource {
public:
    DocumentBlocks(const QTextDocument& document, std::size_t first)
        : m_block(document.findBlockByNumber(int(first))) {}

    LineText Next() override {
        m_line = m_block.text();
        m_block = m_block.next();
        return Utf16View(m_line);
    }

private:
    QTextBlock m_block;
    QString m_line;
};

// Reads the lines of a text as the document splits it into blocks.
class TextBlocks : public LineSource {
public:
    explicit TextBlocks(std::u16string_view text) : m_text(text) {}

    LineText Next() override {
        if (m_at >= m_text.size()) return {};
        const text::LineEnd end = text::NextLine(m_text, m_at, text::kDocumentBreaks);
        const std::u16string_view line = m_text.substr(m_at, end.end - m_at);
        m_at = end.next;
        return line;
    }

private:
    std::u16string_view m_text;
    std::size_t m_at = 0;
};

}  // namespace

Memo::Memo(QWidget* parent) : QPlainTextEdit(parent) {
    // A record is one line however long, and Tab is no character of one, so it leaves the editor.
    setLineWrapMode(NoWrap);
    setTabChangesFocus(true);
    auto* text = new QTextDocument(this);
    text->setDocumentLayout(new EditorLayout(text));
    text->setDefaultFont(font());
    setDocument(text);
    text->documentLayout()->setPaintDevice(viewport());
    m_edits.Start(std::size_t(document()->blockCount()), LastBlockEmpty());
    DocumentBlocks blocks(*document(), 0);
    m_lines.Reset(std::size_t(document()->blockCount()), blocks);
    connect(document(), &QTextDocument::contentsChange, this, &Memo::DocumentChanged);
    connect(document(), &QTextDocument::modificationChanged, this, &Memo::KeepModified);
}

bool Memo::LastBlockEmpty() const { return document()->lastBlock().length() <= 1; }

std::u16string Memo::LineList() const {
    std::u16string text;
    text.reserve(m_lines.Units() + m_lines.Count());
    LineStore::Reader lines(m_lines, 0);
    for (std::size_t k = 0; k < m_lines.Count(); ++k) {
        if (k > 0) text.push_back(text::kListBreak);
        lines.Next().AppendTo(text);
    }
    return text;
}

std::size_t Memo::LineCount() const {
    return std::size_t(document()->blockCount()) - (LastBlockEmpty() ? 1 : 0);
}

bool Memo::Holds(std::u16string_view text) const {
    // Each block separator stands for one '\n', so texts of other lengths differ.
    if (text.size() != m_lines.Units() + m_lines.Count() - 1) return false;
    std::size_t at = 0;
    LineStore::Reader lines(m_lines, 0);
    for (std::size_t k = 0; k < m_lines.Count(); ++k) {
        if (k > 0) {
            if (text[at] != text::kListBreak) return false;
            ++at;
        }
        const LineText line = lines.Next();
        if (!(line == text.substr(at, line.Size()))) return false;
        at += line.Size();
    }
    return at == text.size();
}

qsizetype Memo::Size() const {
    // Each block separator is one character of the document and two of the saved file.
    return qsizetype(document()->characterCount() - 1) + document()->blockCount() - 1;
}

std::string Memo::Audit() const {
    std::string fault = m_lines.Audit();
    const QTextDocument* doc = document();
    const std::size_t blocks = std::size_t(doc->blockCount());
    if (fault.empty() && m_lines.Count() != blocks)
        fault = "the line store holds " + std::to_string(m_lines.Count()) + " lines for " +
                std::to_string(blocks) + " blocks";
    if (fault.empty() && m_edits.Blocks() != blocks)
        fault = "the edit tracker counts " + std::to_string(m_edits.Blocks()) + " blocks";
    if (fault.empty() && m_edits.Lines() != LineCount())
        fault = "the edit tracker counts lines amiss";
    std::size_t line = 0;
    for (QTextBlock block = doc->firstBlock(); fault.empty() && block.isValid();
         block = block.next(), ++line) {
        const QString text = block.text();
        if (!(m_lines.Line(line) == Utf16View(text)))
            fault = "line " + std::to_string(line + 1) + " differs from its block";
    }
    assert(fault.empty());
    return fault;
}

LineEdit Memo::TakeEdit() { return m_edits.Take(); }

void Memo::LoadText(const QString& text) {
    const QString plain = WithPlainLineBreaks(text);
    // A hidden editor holds back its resize until it is shown, and the toolkit's layout then
    // makes every line a layout of its own (about 540 bytes a line): it is sized now, while the
    // text is still the old one.
    for (QWidget* widget : {static_cast<QWidget*>(this), viewport()}) {
        if (!widget->testAttribute(Qt::WA_PendingResizeEvent)) continue;
        QResizeEvent resized(widget->size(), QSize());
        QCoreApplication::sendEvent(widget, &resized);
        widget->setAttribute(Qt::WA_PendingResizeEvent, false);
    }
    m_loading = Utf16View(plain);
    const auto loaded = qScopeGuard([this] { m_loading.reset(); });
    // The document is set directly to skip re-formatting it whole.
    document()->setPlainText(plain);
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
    // Any change may move the formats of the lines it touches.
    NewFormatsStamp();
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
        KeepLines(0, before, blocks);
        KeepFormattedBlocks(0, before, blocks);
        return;
    }
    m_edits.Changed(first, before + newBlocks - blocks, newBlocks, LastBlockEmpty());
    KeepLines(first, before + newBlocks - blocks, newBlocks);
    KeepFormattedBlocks(first, before + newBlocks - blocks, newBlocks);
}

void Memo::KeepFormattedBlocks(std::size_t first, std::size_t oldBlocks, std::size_t newBlocks) {
    // Of the replaced blocks only the first keeps a layout (an edit inside it, a split, a join),
    // though which of their layouts is not known, so its formats are looked at again; the blocks
    // after the change move by its count.
    for (FormattedBlock& kept : m_formatted) {
        if (kept.number >= first + oldBlocks) {
            kept.number = kept.number - oldBlocks + newBlocks;
        } else if (kept.number >= first) {
            kept.number = first;
            kept.known = false;
        }
    }
    const auto byNumber = [](const FormattedBlock& a, const FormattedBlock& b) {
        return a.number < b.number;
    };
    const auto sameNumber = [](const FormattedBlock& a, const FormattedBlock& b) {
        return a.number == b.number;
    };
    std::stable_sort(m_formatted.begin(), m_formatted.end(), byNumber);
    m_formatted.erase(std::unique(m_formatted.begin(), m_formatted.end(), sameNumber),
                      m_formatted.end());
}

void Memo::KeepLines(std::size_t first, std::size_t oldBlocks, std::size_t newBlocks) {
    const QTextDocument* doc = document();
    const std::size_t blocks = std::size_t(doc->blockCount());
    if (m_loading && first == 0 && newBlocks == blocks && doc->characterCount() > 1) {
        // The loaded text split as the document splits it gives its blocks; should the two ever
        // count otherwise, the blocks are read back after all.
        TextBlocks lines(*m_loading);
        m_lines.Reset(blocks, lines);
        const std::size_t lastLength = std::size_t(doc->lastBlock().length() - 1);
        if (m_lines.Units() == std::size_t(doc->characterCount()) - blocks &&
            m_lines.Line(blocks - 1).Size() == lastLength)
            return;
        oldBlocks = m_lines.Count();
    }
    DocumentBlocks lines(*doc, first);
    m_lines.Replace(first, oldBlocks, newBlocks, lines);
}

namespace {

// Whether the editor takes the key's text as typed text, as Qt's own text controls decide it.
bool TypesText(const QKeyEvent* event) {
    const QString text = event->text();
    if (text.isEmpty()) return false;
    const QChar c = text.front();
    if (c.category() == QChar::Other_Format) return true;
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    if (modifiers == Qt::ControlModifier || modifiers == (Qt::ShiftModifier | Qt::ControlModifier))
        return false;
    return c.isPrint() || c.category() == QChar::Other_PrivateUse || c == u'\t' ||
           (c.isHighSurrogate() && text.size() > 1 && text[1].isLowSurrogate());
}

}  // namespace

bool Memo::Admits(TextPlace from, TextPlace to, std::u16string_view text) {
    std::size_t start = OffsetOf(from);
    std::size_t end = OffsetOf(to);
    if (end < start) std::swap(start, end);
    from = PlaceOf(start);
    to = PlaceOf(end);
    // Each line break in the range is one unit of the offsets and two of the size.
    const qsizetype replacedBreaks = qsizetype(to.line - from.line);
    const qsizetype replacedSize = qsizetype(end - start) + replacedBreaks;
    const qsizetype breaks = qsizetype(m_lines.Count()) - 1 - replacedBreaks + LineBreaks(text);
    if (Size() - replacedSize + TextSize(text) > kMemoCapacity || breaks > kMemoLineBreaks) {
        emit CapacityRefused();
        return false;
    }
    const qsizetype head = qsizetype(from.column);
    const qsizetype tail = qsizetype(m_lines.Line(to.line).Size() - to.column);
    if (const std::optional<qsizetype> line = FirstOverlongLine(text, head, tail)) {
        emit LongLineRefused(qsizetype(from.line) + *line);
        return false;
    }
    return true;
}

bool Memo::AdmitsRange(const QTextCursor& range, std::u16string_view text) {
    return Admits(PlaceOf(std::size_t(range.anchor())), PlaceOf(std::size_t(range.position())),
                  text);
}

std::optional<std::pair<QTextCursor, QString>> Memo::KeyEdit(const QKeyEvent* event) const {
    QTextCursor range = textCursor();
    const bool selected = range.hasSelection();
    const bool backspace =
        event->key() == Qt::Key_Backspace && !(event->modifiers() & ~Qt::ShiftModifier);
    // The removals, as the editor makes them: a selection goes whole, else the key's stretch.
    if (backspace || event->matches(QKeySequence::Backspace)) {
        if (!selected) range.movePosition(QTextCursor::PreviousCharacter, QTextCursor::KeepAnchor);
    } else if (event->matches(QKeySequence::Delete)) {
        if (!selected) range.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor);
    } else if (event->matches(QKeySequence::DeleteEndOfWord)) {
        if (!selected) range.movePosition(QTextCursor::NextWord, QTextCursor::KeepAnchor);
    } else if (event->matches(QKeySequence::DeleteStartOfWord)) {
        if (!selected) range.movePosition(QTextCursor::PreviousWord, QTextCursor::KeepAnchor);
    } else if (event->matches(QKeySequence::DeleteEndOfLine)) {
        const QTextBlock block = range.block();
        range.movePosition(range.position() == block.position() + block.length() - 2
                               ? QTextCursor::Right
                               : QTextCursor::EndOfBlock,
                           QTextCursor::KeepAnchor);
    } else if (event->matches(QKeySequence::Cut)) {
        if (!selected) return std::nullopt;
    } else if (event->matches(QKeySequence::InsertParagraphSeparator) ||
               event->matches(QKeySequence::InsertLineSeparator)) {
        return std::pair{range, QStringLiteral("\n")};
    } else if (TypesText(event)) {
        return std::pair{range, event->text()};
    } else {
        return std::nullopt;
    }
    return std::pair{range, QString()};
}

void Memo::keyPressEvent(QKeyEvent* event) {
    // Ctrl+Y redoes as on other desktops, beside the platform's own redo key.
    if (event->key() == Qt::Key_Y && event->modifiers() == Qt::ControlModifier) {
        redo();
        event->accept();
        return;
    }
    if (const auto edit = KeyEdit(event);
        edit && !AdmitsRange(edit->first, Utf16View(edit->second))) {
        event->accept();
        return;
    }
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
    if (!AdmitsRange(textCursor(), Utf16View(pasted))) return;
    textCursor().insertText(pasted);
    ensureCursorVisible();
}

void Memo::inputMethodEvent(QInputMethodEvent* event) {
    const QString committed = WithPlainLineBreaks(event->commitString());
    if (!committed.isEmpty() || event->replacementLength() > 0) {
        // The committed text replaces the stretch the event names, else the selection.
        QTextCursor range = textCursor();
        if (event->replacementLength() > 0) {
            range.setPosition(range.position() + event->replacementStart());
            range.setPosition(range.position() + event->replacementLength(),
                              QTextCursor::KeepAnchor);
        }
        if (!AdmitsRange(range, Utf16View(committed))) {
            event->accept();
            return;
        }
    }
    if (committed != event->commitString()) {
        QInputMethodEvent plain(event->preeditString(), event->attributes());
        plain.setCommitString(committed, event->replacementStart(), event->replacementLength());
        QPlainTextEdit::inputMethodEvent(&plain);
        return;
    }
    QPlainTextEdit::inputMethodEvent(event);
}

QTextCursor Memo::CursorAt(TextPlace place) const {
    const QTextDocument* doc = document();
    const QTextBlock block =
        doc->findBlockByNumber(int(std::min<std::size_t>(place.line, doc->blockCount() - 1)));
    QTextCursor cursor(block);
    const std::size_t length = std::size_t(block.length() - 1);
    cursor.setPosition(block.position() + int(std::min(place.column, length)));
    return cursor;
}

TextPlace Memo::CaretPlace() const {
    const QTextCursor cursor = textCursor();
    return {std::size_t(cursor.blockNumber()), std::size_t(cursor.positionInBlock())};
}

TextPlace Memo::AnchorPlace() const {
    const int anchor = textCursor().anchor();
    const QTextBlock block = document()->findBlock(anchor);
    return {std::size_t(block.blockNumber()), std::size_t(anchor - block.position())};
}

void Memo::GoTo(TextPlace place, bool centre) {
    setTextCursor(CursorAt(place));
    if (centre)
        centerCursor();
    else
        ensureCursorVisible();
}

void Memo::SelectRange(TextPlace from, TextPlace to) {
    QTextCursor cursor = CursorAt(from);
    cursor.setPosition(CursorAt(to).position(), QTextCursor::KeepAnchor);
    setTextCursor(cursor);
    ensureCursorVisible();
}

std::optional<TextPlace> Memo::PlaceAt(QPoint viewportPoint) const {
    if (!viewport()->rect().contains(viewportPoint)) return std::nullopt;
    // The last block's geometry reaches on over the document's margin.
    if (viewportPoint.y() > cursorRect(QTextCursor(document()->lastBlock())).bottom())
        return std::nullopt;
    // The nearest caret position may lie after the character under the point.
    QTextCursor cursor = cursorForPosition(viewportPoint);
    if (!cursor.atBlockStart() && cursorRect(cursor).left() > viewportPoint.x())
        cursor.movePosition(QTextCursor::PreviousCharacter);
    return TextPlace{std::size_t(cursor.blockNumber()), std::size_t(cursor.positionInBlock())};
}

QRect Memo::CaretRect() const { return cursorRect(); }

void Memo::SetLineFormats(const LineFormats* formats) {
    m_formats = formats;
    // The blocks keep the other formats until they are looked at again.
    for (FormattedBlock& kept : m_formatted) kept.known = false;
    NewFormatsStamp();
    viewport()->update();
}

void Memo::RefreshFormats() {
    NewFormatsStamp();
    // Only the lines whose formats changed are painted again, not the whole view; they are
    // looked at once the change that asked is over, however many changes asked.
    if (m_refreshing) return;
    m_refreshing = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_refreshing = false;
            if (isVisible()) FormatLinesInView(std::nullopt);
        },
        Qt::QueuedConnection);
}

// Wraps to 0 past INT_MAX without overflowing: a block's state is an int, and -1, the state of a
// block never given formats, must stay no stamp.
void Memo::NewFormatsStamp() {
    m_formatsStamp = m_formatsStamp == INT_MAX ? 0 : m_formatsStamp + 1;
}

void Memo::paintEvent(QPaintEvent* event) {
    FormatLinesInView(event->rect());
    QPlainTextEdit::paintEvent(event);
}

void Memo::FormatLinesInView(std::optional<QRect> painting) {
    auto* layout = qobject_cast<EditorLayout*>(document()->documentLayout());
    if (!layout) return;
    const qreal bottom = viewport()->height();
    const QPointF offset = contentOffset();
    const QTextBlock top = firstVisibleBlock();
    QTextBlock block = top;
    for (; block.isValid(); block = block.next()) {
        // Each block keeps the stamp of the formats it was given, so a page already shown since
        // the last change is neither asked for its formats nor laid out again.
        if (block.userState() != m_formatsStamp) {
            // While an input method composes in the block, its text shows the input method's
            // own formats; the block's are set again once that ends.
            if (!block.layout()->preeditAreaText().isEmpty()) {
                block.setUserState(-1);
                std::erase_if(m_formatted, [&](const FormattedBlock& kept) {
                    return kept.number == std::size_t(block.blockNumber());
                });
            } else {
                const std::size_t number = std::size_t(block.blockNumber());
                const auto at = std::lower_bound(
                    m_formatted.begin(), m_formatted.end(), number,
                    [](const FormattedBlock& kept, std::size_t n) { return kept.number < n; });
                const bool kept = at != m_formatted.end() && at->number == number;
                const std::size_t fingerprint =
                    m_formats ? m_formats->Fingerprint(number, block.text()) : 0;
                const QList<QTextLayout::FormatRange> ranges =
                    kept && at->known && at->fingerprint == fingerprint ? block.layout()->formats()
                                                                        : FormatsOf(block);
                if (ranges.isEmpty() && kept)
                    m_formatted.erase(at);
                else if (kept)
                    *at = {number, fingerprint, true};
                else if (!ranges.isEmpty())
                    m_formatted.insert(at, {number, fingerprint, true});
                // Laying a block out again costs more than its formats: only changed ones are.
                if (ranges != block.layout()->formats()) {
                    // Each format is shaped on its own, and the toolkit shapes a line again on
                    // every paint unless its glyphs are kept: they are, while it is near the view.
                    block.layout()->setCacheEnabled(!ranges.isEmpty());
                    layout->SetFormats(block, ranges);
                    const QRect shown =
                        blockBoundingGeometry(block).translated(offset).toAlignedRect().intersected(
                            viewport()->rect());
                    if (!painting || !painting->contains(shown)) viewport()->update(shown);
                }
                block.setUserState(m_formatsStamp);
            }
        }
        if (blockBoundingGeometry(block).translated(offset).top() > bottom) break;
    }
    // The blocks far from the view give back their formats and glyphs, so the memory they take
    // stays that of a few pages however far the text is scrolled.
    const std::size_t first = std::size_t(top.blockNumber());
    const std::size_t last = block.isValid() ? std::size_t(block.blockNumber()) : LineCount();
    const std::size_t margin = std::max<std::size_t>(2 * (last - first), 64);
    std::erase_if(m_formatted, [&](const FormattedBlock& kept) {
        if (kept.number + margin >= first && kept.number <= last + margin) return false;
        QTextBlock far = document()->findBlockByNumber(int(kept.number));
        if (far.isValid() && !far.layout()->formats().isEmpty()) {
            far.layout()->setCacheEnabled(false);
            layout->SetFormats(far, {});
            far.setUserState(-1);
        }
        return true;
    });
}

QList<QTextLayout::FormatRange> Memo::FormatsOf(const QTextBlock& block) const {
    QList<QTextLayout::FormatRange> ranges;
    if (!m_formats) return ranges;
    const QString text = block.text();
    for (QTextLayout::FormatRange range :
         m_formats->Formats(std::size_t(block.blockNumber()), text)) {
        const int start = std::clamp(range.start, 0, int(text.size()));
        const int end = std::clamp(range.start + range.length, start, int(text.size()));
        if (start == end) continue;
        range.start = start;
        range.length = end - start;
        ranges.push_back(range);
    }
    return ranges;
}

}  // namespace sarvik
