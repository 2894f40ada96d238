// The editor's input: keys, the mouse, the clipboard, drag and drop, input methods, its menu.

#include "memo.h"

#include "text_rules.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDrag>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPointer>
#include <QScrollBar>
#include <QStyleHints>
#include <QTextBoundaryFinder>
#include <QTextLine>

#include <algorithm>

namespace sarvik {

namespace {

// Whether the editor takes the key's text as typed text, as Qt's own text controls decide it.
bool TypesText(const QKeyEvent* event) {
    const QString text = event->text();
    // Keys such as arrows or bare modifiers carry no text and so never type.
    if (text.isEmpty()) return false;
    const QChar c = text.front();
    // A format character, such as a zero-width joiner, types whatever modifiers are held.
    if (c.category() == QChar::Other_Format) return true;
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    // Ctrl or Ctrl+Shift marks a shortcut, not text. Ctrl with Alt is another set of modifiers and
    // may still type.
    if (modifiers == Qt::ControlModifier || modifiers == (Qt::ShiftModifier | Qt::ControlModifier))
        return false;
    // A character outside the basic plane arrives as a surrogate pair, and its first unit alone is
    // not printable, so the pair is checked as a whole.
    return c.isPrint() || c.category() == QChar::Other_PrivateUse || c == u'\t' ||
           (c.isHighSurrogate() && text.size() > 1 && text[1].isLowSurrogate());
}

// The standard keys the editor handles itself, so that no shortcut of the window takes them.
constexpr QKeySequence::StandardKey kEditorKeys[] = {
    QKeySequence::Undo,
    QKeySequence::Redo,
    QKeySequence::Cut,
    QKeySequence::Copy,
    QKeySequence::Paste,
    QKeySequence::SelectAll,
    QKeySequence::Delete,
    QKeySequence::Backspace,
    QKeySequence::DeleteEndOfWord,
    QKeySequence::DeleteStartOfWord,
    QKeySequence::DeleteEndOfLine,
    QKeySequence::InsertParagraphSeparator,
    QKeySequence::InsertLineSeparator,
    QKeySequence::MoveToNextChar,
    QKeySequence::MoveToPreviousChar,
    QKeySequence::MoveToNextWord,
    QKeySequence::MoveToPreviousWord,
    QKeySequence::MoveToNextLine,
    QKeySequence::MoveToPreviousLine,
    QKeySequence::MoveToNextPage,
    QKeySequence::MoveToPreviousPage,
    QKeySequence::MoveToStartOfLine,
    QKeySequence::MoveToEndOfLine,
    QKeySequence::MoveToStartOfBlock,
    QKeySequence::MoveToEndOfBlock,
    QKeySequence::MoveToStartOfDocument,
    QKeySequence::MoveToEndOfDocument,
    QKeySequence::SelectNextChar,
    QKeySequence::SelectPreviousChar,
    QKeySequence::SelectNextWord,
    QKeySequence::SelectPreviousWord,
    QKeySequence::SelectNextLine,
    QKeySequence::SelectPreviousLine,
    QKeySequence::SelectNextPage,
    QKeySequence::SelectPreviousPage,
    QKeySequence::SelectStartOfLine,
    QKeySequence::SelectEndOfLine,
    QKeySequence::SelectStartOfBlock,
    QKeySequence::SelectEndOfBlock,
    QKeySequence::SelectStartOfDocument,
    QKeySequence::SelectEndOfDocument,
};

// Ctrl+Y is tested by hand because keyPressEvent takes it for redo beside the platform's own redo
// sequence, which may not list it.
bool IsEditorKey(const QKeyEvent* event) {
    if (event->key() == Qt::Key_Y && event->modifiers() == Qt::ControlModifier) return true;
    for (const QKeySequence::StandardKey key : kEditorKeys)
        if (event->matches(key)) return true;
    // Typed text counts too, so a window shortcut on a plain key cannot take a letter being typed.
    return TypesText(event);
}

QClipboard* Clipboard() { return QGuiApplication::clipboard(); }

}  // namespace

// Qt sends ShortcutOverride before it looks for a matching shortcut. Accepting it here makes the
// key arrive as an ordinary key press in keyPressEvent instead of firing the window's shortcut.
bool Memo::event(QEvent* event) {
    if (event->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (IsEditorKey(key)) {
            event->accept();
            return true;
        }
    }
    return QAbstractScrollArea::event(event);
}

TextPlace Memo::NextWord(TextPlace place) const {
    if (place.column >= LineLength(place.line))
        return place.line + 1 < m_lines.Count() ? TextPlace{place.line + 1, 0} : place;
    QTextLayout* layout = LayoutOf(place.line);
    return {place.line,
            std::size_t(layout->nextCursorPosition(int(place.column), QTextLayout::SkipWords))};
}

// SkipCharacters steps over a whole grapheme, so a letter with its combining marks, or a surrogate
// pair, is one step.
std::size_t Memo::NextCharacter(TextPlace place) const {
    return std::size_t(
        LayoutOf(place.line)->nextCursorPosition(int(place.column), QTextLayout::SkipCharacters));
}

// At a line's start the step goes to the end of the line before, and at the text's start the place
// stays. Otherwise the layout's previous word stop is taken.
TextPlace Memo::PreviousWord(TextPlace place) const {
    if (place.column == 0)
        return place.line > 0 ? TextPlace{place.line - 1, LineLength(place.line - 1)} : place;
    QTextLayout* layout = LayoutOf(place.line);
    return {place.line,
            std::size_t(layout->previousCursorPosition(int(place.column), QTextLayout::SkipWords))};
}

TextPlace Memo::Moved(TextPlace place, int lines) const {
    const qreal x = m_columnX ? *m_columnX : XOf(place);
    std::size_t line = place.line;
    if (lines < 0)
        line = line > std::size_t(-lines) ? line - std::size_t(-lines) : 0;
    else
        line = std::min(line + std::size_t(lines), m_lines.Count() - 1);
    return {line, ColumnAtX(line, x)};
}

// Each table entry pairs a move with its selecting form. The matching entry is found first, then
// the target is worked out from the caret. SetCursor then either keeps m_anchor, when selecting,
// or collapses the selection onto the target. Returns false when the key is no move, so
// keyPressEvent tries it as an edit.
bool Memo::MoveKey(QKeyEvent* event) {
    struct Move {
        QKeySequence::StandardKey key;
        QKeySequence::StandardKey select;
    };
    static constexpr Move kMoves[] = {
        {QKeySequence::MoveToNextChar, QKeySequence::SelectNextChar},
        {QKeySequence::MoveToPreviousChar, QKeySequence::SelectPreviousChar},
        {QKeySequence::MoveToNextWord, QKeySequence::SelectNextWord},
        {QKeySequence::MoveToPreviousWord, QKeySequence::SelectPreviousWord},
        {QKeySequence::MoveToNextLine, QKeySequence::SelectNextLine},
        {QKeySequence::MoveToPreviousLine, QKeySequence::SelectPreviousLine},
        {QKeySequence::MoveToNextPage, QKeySequence::SelectNextPage},
        {QKeySequence::MoveToPreviousPage, QKeySequence::SelectPreviousPage},
        {QKeySequence::MoveToStartOfLine, QKeySequence::SelectStartOfLine},
        {QKeySequence::MoveToEndOfLine, QKeySequence::SelectEndOfLine},
        {QKeySequence::MoveToStartOfBlock, QKeySequence::SelectStartOfBlock},
        {QKeySequence::MoveToEndOfBlock, QKeySequence::SelectEndOfBlock},
        {QKeySequence::MoveToStartOfDocument, QKeySequence::SelectStartOfDocument},
        {QKeySequence::MoveToEndOfDocument, QKeySequence::SelectEndOfDocument},
    };
    const Move* move = nullptr;
    bool select = false;
    // The entries are tested in order and the first match wins, in either of its forms.
    for (const Move& candidate : kMoves) {
        if (event->matches(candidate.key)) {
            move = &candidate;
            break;
        }
        if (event->matches(candidate.select)) {
            move = &candidate;
            select = true;
            break;
        }
    }
    if (!move) return false;
    TextPlace to = m_caret;
    bool vertical = false;
    QScrollBar* bar = verticalScrollBar();
    switch (move->key) {
        case QKeySequence::MoveToNextChar:
            // A plain Right with a selection only collapses it to its end, without a further step.
            // At a line's end the caret wraps to the next line's start, and at the text's end it
            // stays.
            if (HasSelection() && !select)
                to = SelectionEnd();
            else if (to.column < LineLength(to.line))
                to.column = NextCharacter(to);
            else if (to.line + 1 < m_lines.Count())
                to = {to.line + 1, 0};
            break;
        case QKeySequence::MoveToPreviousChar:
            // A plain Left with a selection only collapses it to its start. At a line's start the
            // caret goes to the end of the line before, and at the text's start it stays.
            if (HasSelection() && !select)
                to = SelectionStart();
            else if (to.column > 0)
                to.column = std::size_t(LayoutOf(to.line)->previousCursorPosition(
                    int(to.column), QTextLayout::SkipCharacters));
            else if (to.line > 0)
                to = {to.line - 1, LineLength(to.line - 1)};
            break;
        case QKeySequence::MoveToNextWord:
            to = NextWord(to);
            break;
        case QKeySequence::MoveToPreviousWord:
            to = PreviousWord(to);
            break;
        case QKeySequence::MoveToNextLine:
        case QKeySequence::MoveToPreviousLine: {
            const int step = move->key == QKeySequence::MoveToNextLine ? 1 : -1;
            // The caret's x is taken only when none is remembered. While one is remembered, it is
            // the column the move aims at.
            if (!m_columnX) m_columnX = XOf(m_caret);
            // On the first or the last line the caret stays where it is, as in the toolkit, but
            // for Shift, which selects on to the text's start or end.
            if ((step > 0 && to.line + 1 == m_lines.Count()) || (step < 0 && to.line == 0)) {
                // A plain Up or Down here consumes the key but returns before SetCursor, so
                // neither the caret nor the selection changes.
                if (!select) return true;
                to = step > 0 ? EndPlace() : TextPlace{};
                break;
            }
            to = Moved(to, step);
            vertical = true;
            break;
        }
        case QKeySequence::MoveToNextPage:
        case QKeySequence::MoveToPreviousPage: {
            // The view moves by a page and the caret by as many lines, keeping its place in view.
            const int page = std::max(1, int(FullLinesInView()) - 1);
            const int step = move->key == QKeySequence::MoveToNextPage ? page : -page;
            if (!m_columnX) m_columnX = XOf(m_caret);
            to = Moved(to, step);
            // The scroll bar counts lines and clamps the value to its range, so near either end
            // the view stops while Moved clamps the caret to the text.
            bar->setValue(bar->value() + step);
            vertical = true;
            break;
        }
        // Each line is laid out as a single unwrapped line, so its block and its line share a
        // start. The same holds for the end below.
        case QKeySequence::MoveToStartOfLine:
        case QKeySequence::MoveToStartOfBlock:
            to.column = 0;
            break;
        case QKeySequence::MoveToEndOfLine:
        case QKeySequence::MoveToEndOfBlock:
            to.column = LineLength(to.line);
            break;
        case QKeySequence::MoveToStartOfDocument:
            to = {};
            break;
        case QKeySequence::MoveToEndOfDocument:
            to = EndPlace();
            break;
        default:
            break;
    }
    // Selecting keeps the anchor where it was. A plain move puts the anchor and the caret together
    // at the target.
    SetCursor(select ? m_anchor : to, to, vertical);
    EnsureCaretVisible();
    // A Shift selection is published to the primary selection where the platform has one.
    if (select) SetPrimarySelection();
    return true;
}

// Removals work out the far end of a stretch in other and remove from there to the caret at the
// end. Return and typed text replace the selection at once. Returns false for keys that are
// neither, so keyPressEvent ignores them.
bool Memo::EditKey(QKeyEvent* event) {
    const bool selected = HasSelection();
    // Backspace counts alone or with Shift, whether or not the platform's Backspace sequence lists
    // Shift+Backspace.
    const bool backspace =
        event->key() == Qt::Key_Backspace && !(event->modifiers() & ~Qt::ShiftModifier);
    // The removals, as the toolkit's editors make them: a selection goes whole, else the key's
    // stretch.
    std::optional<TextPlace> other;
    if (backspace || event->matches(QKeySequence::Backspace)) {
        if (!selected) {
            const TextPlace from = m_caret.column > 0 ? TextPlace{m_caret.line, m_caret.column - 1}
                                   : m_caret.line > 0
                                       ? TextPlace{m_caret.line - 1, LineLength(m_caret.line - 1)}
                                       : m_caret;
            // A surrogate pair goes whole.
            TextPlace start = from;
            // The unit just before the caret is tested as the low half and the one before it as
            // the high half. Any other unit goes alone, so unlike Delete a letter's marks go one
            // by one.
            if (from.line == m_caret.line && from.column > 0 &&
                QChar::isLowSurrogate(m_lines.Line(from.line)[from.column]) &&
                QChar::isHighSurrogate(m_lines.Line(from.line)[from.column - 1]))
                --start.column;
            // A removal within one line is EditKind::Removing; one that joins two lines is
            // EditKind::Closed.
            ReplaceChecked(start, m_caret, QString(),
                           start.line == m_caret.line ? EditKind::Removing : EditKind::Closed);
            return true;
        }
        // With a selection the stretch runs from anchor to caret and is removed at the end.
        other = m_anchor;
    } else if (event->matches(QKeySequence::Delete)) {
        if (!selected) {
            TextPlace to = m_caret;
            // Delete takes a whole character, a letter with its marks, as the toolkit does.
            if (to.column < LineLength(to.line)) {
                to.column = NextCharacter(to);
            } else if (to.line + 1 < m_lines.Count()) {
                // At a line's end Delete takes the break and joins the next line. At the text's
                // end, to equals the caret.
                to = {to.line + 1, 0};
            }
            ReplaceChecked(m_caret, to, QString(),
                           to.line == m_caret.line ? EditKind::Removing : EditKind::Closed);
            return true;
        }
        other = m_anchor;
    } else if (event->matches(QKeySequence::DeleteEndOfWord)) {
        // Without a selection the stretch runs to the next word stop, which at a line's end is the
        // next line's start.
        other = selected ? m_anchor : NextWord(m_caret);
    } else if (event->matches(QKeySequence::DeleteStartOfWord)) {
        other = selected ? m_anchor : PreviousWord(m_caret);
    } else if (event->matches(QKeySequence::DeleteEndOfLine)) {
        // At a line's end the break goes, joining the next line; elsewhere the rest of the line
        // goes. A selection takes the place of either.
        other = m_caret.column == LineLength(m_caret.line) && m_caret.line + 1 < m_lines.Count()
                    ? TextPlace{m_caret.line + 1, 0}
                    : TextPlace{m_caret.line, LineLength(m_caret.line)};
        if (selected) other = m_anchor;
    } else if (event->matches(QKeySequence::InsertParagraphSeparator) ||
               event->matches(QKeySequence::InsertLineSeparator) ||
               event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Every Return, Shift+Return too, makes a real line break.
        ReplaceSelection(QStringLiteral("\n"), EditKind::Closed);
        return true;
    } else if (TypesText(event)) {
        ReplaceSelection(event->text(), EditKind::Typing);
        return true;
    } else {
        return false;
    }
    // The stretch may lie before or after the caret. An empty one, such as Ctrl+Delete at the
    // text's end, makes no change.
    if (!(*other == m_caret)) ReplaceChecked(*other, m_caret, QString(), EditKind::Closed);
    return true;
}

// The event is accepted up front and ignored only when no branch takes it, so keys the editor does
// not use go on to the parent. Named commands are matched before moves and edits. Ctrl+Y comes
// first so it redoes even where the platform's redo sequence differs.
void Memo::keyPressEvent(QKeyEvent* event) {
    event->accept();
    // Ctrl+Y redoes as on other desktops, beside the platform's own redo key.
    if (event->key() == Qt::Key_Y && event->modifiers() == Qt::ControlModifier) {
        redo();
    } else if (event->matches(QKeySequence::Undo)) {
        undo();
    } else if (event->matches(QKeySequence::Redo)) {
        redo();
    } else if (event->matches(QKeySequence::Cut)) {
        cut();
    } else if (event->matches(QKeySequence::Copy)) {
        copy();
    } else if (event->matches(QKeySequence::Paste)) {
        paste();
    } else if (event->matches(QKeySequence::SelectAll)) {
        selectAll();
        // Select All also publishes the selection as the primary one where the platform has one.
        SetPrimarySelection();
    } else if (!MoveKey(event) && !EditKey(event)) {
        event->ignore();
    }
}

// The new QMimeData goes to the clipboard or the drag that receives it, which takes ownership.
QMimeData* Memo::SelectionMimeData() const {
    auto* data = new QMimeData;
    data->setText(SelectedText());
    return data;
}

void Memo::copy() {
    // Without a selection the clipboard keeps what it had.
    if (HasSelection()) Clipboard()->setMimeData(SelectionMimeData());
}

void Memo::cut() {
    if (!HasSelection()) return;
    const QString text = SelectedText();
    // The text is read before the removal takes it away. The clipboard is set only once the
    // removal has gone through, so a refused edit leaves it as it was.
    if (!ReplaceSelection(QString(), EditKind::Closed)) return;
    Clipboard()->setText(text);
}

void Memo::paste() { InsertFromMimeData(Clipboard()->mimeData()); }

// A null source, such as an empty clipboard, or one with no text is ignored.
void Memo::InsertFromMimeData(const QMimeData* source) {
    if (!source || !source->hasText()) return;
    ReplaceSelection(source->text(), EditKind::Other);
}

void Memo::SetPrimarySelection() {
    // Nothing is published where the platform has no primary selection or nothing is selected.
    if (!Clipboard()->supportsSelection() || !HasSelection()) return;
    Clipboard()->setMimeData(SelectionMimeData(), QClipboard::Selection);
}

// The word boundaries of the line bracket the click: the boundary at or before it starts the word,
// and the next one ends it. A result of -1 from either search means none, so the line's start or
// end is used. The result is also stored as the unit anchors that a drag in word mode extends
// from.
void Memo::SelectWordAt(TextPlace place) {
    const QString line = LineString(place.line);
    QTextBoundaryFinder words(QTextBoundaryFinder::Word, line);
    // A column past the line's end is taken as the end.
    words.setPosition(int(std::min<std::size_t>(place.column, std::size_t(line.size()))));
    qsizetype start = words.isAtBoundary() ? words.position() : words.toPreviousBoundary();
    if (start < 0) start = 0;
    words.setPosition(int(start));
    qsizetype end = words.toNextBoundary();
    if (end < 0) end = line.size();
    // A click right after a word's end, on its boundary, takes the word before it.
    if (start == qsizetype(place.column) && start > 0 &&
        (start == line.size() || line[start].isSpace()) && !line[start - 1].isSpace()) {
        end = start;
        words.setPosition(int(start));
        start = std::max<qsizetype>(0, words.toPreviousBoundary());
    }
    m_unitAnchorStart = {place.line, std::size_t(start)};
    m_unitAnchorEnd = {place.line, std::size_t(end)};
    SetCursor(m_unitAnchorStart, m_unitAnchorEnd);
}

// The line's selection includes its break, ending at the next line's start. On the last line it
// ends at the line's end.
void Memo::SelectLineAt(TextPlace place) {
    m_unitAnchorStart = {place.line, 0};
    m_unitAnchorEnd = place.line + 1 < m_lines.Count()
                          ? TextPlace{place.line + 1, 0}
                          : TextPlace{place.line, LineLength(place.line)};
    SetCursor(m_unitAnchorStart, m_unitAnchorEnd);
}

void Memo::mousePressEvent(QMouseEvent* event) {
    const QPoint point = event->position().toPoint();
    const TextPlace place = CaretPlaceAt(point);
    // The middle button pastes the primary selection at the click, where the platform has one,
    // moving the caret there first. The press is accepted even when there is nothing to paste.
    if (event->button() == Qt::MiddleButton) {
        if (Clipboard()->supportsSelection()) {
            const QMimeData* selection = Clipboard()->mimeData(QClipboard::Selection);
            if (selection && selection->hasText()) {
                SetCursor(place, place);
                InsertFromMimeData(selection);
            }
        }
        event->accept();
        return;
    }
    // Other buttons, such as the right one, are ignored so the event goes on.
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    event->accept();
    // A press within the double-click interval after a double click, close to where it was, is a
    // third click and selects the whole line.
    if (m_tripleClick.isActive() &&
        (point - m_tripleClickPoint).manhattanLength() < QApplication::startDragDistance()) {
        m_tripleClick.stop();
        m_unit = Unit::Line;
        m_selecting = true;
        SelectLineAt(place);
        return;
    }
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    // A plain press inside the selection may begin a drag, so the selection is kept and only the
    // start point is noted; mouseMoveEvent or mouseReleaseEvent decides. The selection's end is
    // excluded, so a press exactly there places the caret.
    if (!shift && HasSelection() && SelectionStart() <= place && place < SelectionEnd()) {
        m_dragStart = point;
        return;
    }
    m_unit = Unit::Character;
    m_selecting = true;
    // Shift extends the selection from the existing anchor. A plain press collapses it to the
    // click.
    SetCursor(shift ? m_anchor : place, place);
    EnsureCaretVisible();
}

void Memo::mouseMoveEvent(QMouseEvent* event) {
    const QPoint point = event->position().toPoint();
    if (!(event->buttons() & Qt::LeftButton)) return;
    // A drag waits until the pointer has moved the platform's drag distance from the press.
    if (m_dragStart) {
        if ((point - *m_dragStart).manhattanLength() < QApplication::startDragDistance()) return;
        m_dragStart.reset();
        auto* drag = new QDrag(this);
        drag->setMimeData(SelectionMimeData());
        const TextPlace from = SelectionStart(), to = SelectionEnd();
        const QPointer<Memo> self(this);
        // exec runs until the drop ends and may handle other events meanwhile, so the QPointer
        // tells whether the editor still exists afterwards.
        const Qt::DropAction action = drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::MoveAction);
        // A move to another widget takes the text away from here.
        if (self && action == Qt::MoveAction && drag->target() != viewport() &&
            drag->target() != this && SelectionStart() == from && SelectionEnd() == to)
            ReplaceChecked(from, to, QString(), EditKind::Closed);
        return;
    }
    if (!m_selecting) return;
    const TextPlace place = CaretPlaceAt(point);
    // In character mode the anchor stays where the press put it.
    if (m_unit == Unit::Character) {
        SetCursor(m_anchor, place);
    } else {
        const TextPlace start = m_unitAnchorStart, end = m_unitAnchorEnd;
        // In word or line mode the first unit stays whole. Dragging before it anchors at the
        // unit's end, and dragging after it anchors at its start. The moving end follows the
        // pointer by characters; only in line mode does it snap to a line's start or to the next
        // line's start. After a double click on columns 4 to 7, dragging to column 1 selects from
        // 7 back to 1.
        if (place < start) {
            TextPlace edge = place;
            if (m_unit == Unit::Line) edge.column = 0;
            SetCursor(end, edge);
        } else {
            // A pointer inside the unit leaves the selection as the unit itself.
            TextPlace edge = std::max(place, end);
            if (m_unit == Unit::Line && end < place)
                edge = place.line + 1 < m_lines.Count()
                           ? TextPlace{place.line + 1, 0}
                           : TextPlace{place.line, LineLength(place.line)};
            SetCursor(start, edge);
        }
    }
    EnsureCaretVisible();
}

void Memo::mouseReleaseEvent(QMouseEvent* event) {
    if (m_dragStart && event->button() == Qt::LeftButton) {
        // A click inside the selection that started no drag puts the caret there.
        const TextPlace place = CaretPlaceAt(event->position().toPoint());
        m_dragStart.reset();
        SetCursor(place, place);
    }
    // A finished mouse selection is published as the primary selection.
    if (m_selecting && event->button() == Qt::LeftButton) {
        m_selecting = false;
        SetPrimarySelection();
    }
    event->accept();
}

// Only the left button selects a word. Other buttons act as another press, so a middle double
// click pastes again.
void Memo::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        mousePressEvent(event);
        return;
    }
    event->accept();
    // The first press of the double click may have noted a drag start inside the selection. It is
    // dropped so that the word becomes the selection.
    m_dragStart.reset();
    const QPoint point = event->position().toPoint();
    m_unit = Unit::Word;
    m_selecting = true;
    SelectWordAt(CaretPlaceAt(point));
    m_tripleClickPoint = point;
    // The timer opens the window in which a third press selects the line; timerEvent stops it when
    // the interval ends.
    m_tripleClick.start(QApplication::doubleClickInterval(), this);
}

// Only text is taken; the drop caret shows where it would land.
void Memo::dragEnterEvent(QDragEnterEvent* event) {
    if (!event->mimeData()->hasText()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    m_dropCaret = CaretPlaceAt(event->position().toPoint());
    viewport()->update();
}

void Memo::dragMoveEvent(QDragMoveEvent* event) {
    if (!event->mimeData()->hasText()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    const TextPlace place = CaretPlaceAt(event->position().toPoint());
    // The viewport is repainted only when the drop place changes.
    if (!m_dropCaret || !(*m_dropCaret == place)) {
        m_dropCaret = place;
        viewport()->update();
    }
}

void Memo::dragLeaveEvent(QDragLeaveEvent*) {
    m_dropCaret.reset();
    viewport()->update();
}

void Memo::dropEvent(QDropEvent* event) {
    // The drop caret goes first, whatever the data.
    m_dropCaret.reset();
    viewport()->update();
    if (!event->mimeData()->hasText()) {
        event->ignore();
        return;
    }
    const TextPlace place = CaretPlaceAt(event->position().toPoint());
    // A drag from this editor moves its text only when the action is a move. A copy, or a drag
    // from elsewhere, inserts.
    const bool own = event->source() == this;
    const bool moving = own && event->dropAction() == Qt::MoveAction;
    const TextPlace start = SelectionStart(), end = SelectionEnd();
    // Both ends count, so dropping at the selection's own start or end does nothing.
    if (own && start <= place && place <= end) {
        // Dropped onto itself or beside itself: nothing moves.
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    // A copy or a drop from elsewhere inserts at the drop place. The caret is set there first, so
    // nothing is replaced.
    if (!moving) {
        SetCursor(place, place);
        InsertFromMimeData(event->mimeData());
        return;
    }
    // A move within the editor is one change of the stretch from the selection to the drop.
    const QString moved = SelectedText();
    // In "abcXYZ" with XYZ selected, a drop at column 1 replaces columns 1 to 6 with XYZ then bc,
    // giving "aXYZbc". In "XYZabc" with XYZ selected, a drop at column 5 replaces columns 0 to 5
    // with ab then XYZ, giving "abXYZc".
    const TextPlace from = std::min(start, place), to = std::max(end, place);
    const std::u16string between =
        place < start ? TextBetween(place, start) : TextBetween(end, place);
    const QString rest = QString::fromStdU16String(between);
    const QString text = place < start ? moved + rest : rest + moved;
    // A refused change leaves the text as it was.
    if (!Admits(from, to, Utf16View(text))) return;
    Change(from, to, Utf16View(text), EditKind::Closed);
    // The moved text stays selected where it went.
    const TextPlace movedFrom = place < start ? from : PlaceAfter(from, between);
    SelectRange(movedFrom, PlaceAfter(movedFrom, Utf16View(moved)));
    // Reporting a copy keeps the dragging side from removing the text a second time.
    event->setDropAction(Qt::CopyAction);
}

void Memo::contextMenuEvent(QContextMenuEvent* event) {
    QMenu* menu = CreateContextMenu();
    // The menu deletes itself when closed, since popup does not wait for it.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

QMenu* Memo::CreateContextMenu() {
    auto* menu = new QMenu(this);
    // Labels are translated in Qt's own text-control context, so the toolkit's translations of
    // these standard entries apply.
    const auto tr = [](const char* text) {
        return QCoreApplication::translate("QWidgetTextControl", text);
    };
    // Key texts show unless the application attribute or the style hints turn them off. QMenu
    // shows the text after a tab as the shortcut column.
    const bool shortcuts =
        !QCoreApplication::testAttribute(Qt::AA_DontShowShortcutsInContextMenus) &&
        QGuiApplication::styleHints()->showShortcutsInContextMenus();
    const auto withKey = [&](const QString& text, QKeySequence::StandardKey key) {
        return shortcuts ? text + u'\t' + QKeySequence(key).toString(QKeySequence::NativeText)
                         : text;
    };
    QAction* action = menu->addAction(withKey(tr("&Undo"), QKeySequence::Undo), this, &Memo::undo);
    action->setEnabled(IsUndoAvailable());
    action->setObjectName(QStringLiteral("edit-undo"));
    action = menu->addAction(withKey(tr("&Redo"), QKeySequence::Redo), this, &Memo::redo);
    action->setEnabled(IsRedoAvailable());
    action->setObjectName(QStringLiteral("edit-redo"));
    menu->addSeparator();
    action = menu->addAction(withKey(tr("Cu&t"), QKeySequence::Cut), this, &Memo::cut);
    action->setEnabled(HasSelection());
    action->setObjectName(QStringLiteral("edit-cut"));
    action = menu->addAction(withKey(tr("&Copy"), QKeySequence::Copy), this, &Memo::copy);
    action->setEnabled(HasSelection());
    action->setObjectName(QStringLiteral("edit-copy"));
    action = menu->addAction(withKey(tr("&Paste"), QKeySequence::Paste), this, &Memo::paste);
    const QMimeData* clipboard = Clipboard()->mimeData();
    // Paste is enabled only when the clipboard holds text.
    action->setEnabled(clipboard && clipboard->hasText());
    action->setObjectName(QStringLiteral("edit-paste"));
    // Delete shows no key text.
    action = menu->addAction(tr("Delete"), this,
                             [this] { ReplaceSelection(QString(), EditKind::Closed); });
    action->setEnabled(HasSelection());
    action->setObjectName(QStringLiteral("edit-delete"));
    menu->addSeparator();
    action =
        menu->addAction(withKey(tr("Select All"), QKeySequence::SelectAll), this, &Memo::selectAll);
    // Select All is off on an empty text, whose end is its start.
    action->setEnabled(!(EndPlace() == TextPlace{}));
    action->setObjectName(QStringLiteral("select-all"));
    return menu;
}

// Committed text goes into the text first; the new composition is only stored, and paintEvent
// draws it at the caret.
void Memo::inputMethodEvent(QInputMethodEvent* event) {
    const QString committed = event->commitString();
    if (!committed.isEmpty() || event->replacementLength() > 0) {
        // The committed text replaces the stretch the event names, else the selection.
        TextPlace from = m_anchor, to = m_caret;
        // The replacement stretch is relative to the caret's column and stays on the caret's line.
        // With the caret at column 5, start -2 and length 2 replace columns 3 to 5. A start before
        // the line's beginning is taken as 0. Otherwise the selection, from anchor to caret, is
        // replaced.
        if (event->replacementLength() > 0 || event->replacementStart() != 0) {
            const qsizetype start = qsizetype(m_caret.column) + event->replacementStart();
            const std::size_t begin = std::size_t(std::max<qsizetype>(0, start));
            from = Clamped({m_caret.line, begin});
            to = Clamped({m_caret.line, begin + std::size_t(event->replacementLength())});
        }
        m_preedit.clear();
        ReplaceChecked(from, to, committed, EditKind::Other);
    }
    m_preedit = event->preeditString();
    // The composition's cursor defaults to its end. Format starts are shifted by the caret's
    // column because paintEvent places the composition there.
    m_preeditCursor = int(m_preedit.size());
    m_preeditFormats.clear();
    for (const QInputMethodEvent::Attribute& attribute : event->attributes()) {
        if (attribute.type == QInputMethodEvent::Cursor) {
            m_preeditCursor = attribute.start;
        } else if (attribute.type == QInputMethodEvent::TextFormat) {
            const QTextCharFormat format = attribute.value.value<QTextFormat>().toCharFormat();
            if (format.isValid())
                m_preeditFormats.push_back(
                    {int(m_caret.column) + attribute.start, attribute.length, format});
        }
    }
    // Only the caret's line is repainted for the composition.
    UpdateLines(m_caret.line, m_caret.line);
    event->accept();
}

// Positions and surrounding text are given within the caret's line. An anchor on another line is
// reported as the caret, so the anchor and cursor positions never span lines. Only
// ImAbsolutePosition counts from the text's start, and a null maximum length sets no limit.
QVariant Memo::inputMethodQuery(Qt::InputMethodQuery query) const {
    switch (query) {
        case Qt::ImEnabled:
            return true;
        case Qt::ImCursorRectangle:
            return CaretRect();
        case Qt::ImFont:
            return font();
        case Qt::ImCursorPosition:
            return int(m_caret.column);
        case Qt::ImAnchorPosition:
            return m_anchor.line == m_caret.line ? int(m_anchor.column) : int(m_caret.column);
        case Qt::ImSurroundingText:
            return LineString(m_caret.line);
        case Qt::ImCurrentSelection:
            return SelectedText();
        case Qt::ImMaximumTextLength:
            return QVariant();
        case Qt::ImHints:
            return int(Qt::ImhMultiLine | Qt::ImhNoPredictiveText);
        case Qt::ImAbsolutePosition:
            return int(OffsetOf(m_caret));
        case Qt::ImTextBeforeCursor:
            return LineString(m_caret.line).left(qsizetype(m_caret.column));
        case Qt::ImTextAfterCursor:
            return LineString(m_caret.line).mid(qsizetype(m_caret.column));
        default:
            return QAbstractScrollArea::inputMethodQuery(query);
    }
}

}  // namespace sarvik
