// The editor's text, places, flags and view as everything outside it reads and drives them.

#include "memo.h"

#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>

namespace sarvik {

QString Memo::Text() const {
    const std::u16string text = LineList();
    return QString(reinterpret_cast<const QChar*>(text.data()), qsizetype(text.size()));
}

// One '\n' sits between each two lines, so lines "ab" and "c" give 3 units plus 2 - 1 = 1 break,
// which is 4 for "ab\nc".
std::size_t Memo::TextLength() const { return m_lines.Units() + m_lines.Count() - 1; }

TextPlace Memo::EndPlace() const {
    const std::size_t last = m_lines.Count() - 1;
    return {last, m_lines.Line(last).Size()};
}

std::size_t Memo::OffsetOf(TextPlace place) const {
    return std::size_t(CursorAt(place).position());
}

// The offset is first clamped to TextLength(), then the block holding it supplies the line and the
// column as the distance from its start. In "ab\nc", offset 3 lies in block 1, which starts at 3,
// giving column 0.
TextPlace Memo::PlaceOf(std::size_t offset) const {
    const int position = int(std::min(offset, TextLength()));
    const QTextBlock block = document()->findBlock(position);
    return {std::size_t(block.blockNumber()), std::size_t(position - block.position())};
}

// A narrow line holds one byte per character, read as Latin-1 so each byte becomes the UTF-16 unit
// of the same value. A wide line is copied as it stands.
QString Memo::LineString(std::size_t line) const {
    const LineText text = m_lines.Line(line);
    if (text.IsNarrow()) return QString::fromLatin1(text.Bytes().data(), qsizetype(text.Size()));
    return QString::fromUtf16(text.Wide().data(), qsizetype(text.Size()));
}

bool Memo::HasSelection() const { return textCursor().hasSelection(); }

// The cursor's selected text puts U+2029 between paragraphs, and those are turned into '\n' here.
QString Memo::SelectedText() const {
    return textCursor().selectedText().replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
}

// Unicode line separators become real breaks before Admits, so the check counts exactly the lines
// that get inserted. A refused text leaves the editor unchanged.
bool Memo::InsertText(const QString& text) {
    const QString plain = WithPlainLineBreaks(text);
    if (!AdmitsRange(textCursor(), Utf16View(plain))) return false;
    textCursor().insertText(plain);
    ensureCursorVisible();
    return true;
}

bool Memo::IsModified() const { return document()->isModified(); }

void Memo::SetModified(bool modified) {
    if (modified)
        document()->setModified(true);
    else
        ClearModified();
}

bool Memo::IsUndoAvailable() const { return document()->isUndoAvailable(); }

bool Memo::IsRedoAvailable() const { return document()->isRedoAvailable(); }

QRect Memo::PlaceRect(TextPlace place) const { return cursorRect(CursorAt(place)); }

std::size_t Memo::FirstLineInView() const { return std::size_t(firstVisibleBlock().blockNumber()); }

// Each next block's geometry is shifted by the content offset into viewport coordinates before its
// top is compared with the viewport's bottom.
std::size_t Memo::LastLineInView() const {
    const qreal bottom = viewport()->height();
    const QPointF offset = contentOffset();
    QTextBlock block = firstVisibleBlock();
    // A line is in view while its top lies above the viewport's bottom.
    for (QTextBlock next = block.next();
         next.isValid() && blockBoundingGeometry(next).translated(offset).top() < bottom;
         next = next.next())
        block = next;
    return std::size_t(block.blockNumber());
}

// Returns empty for a line beyond the text or a block with no layout yet.
QList<QTextLayout::FormatRange> Memo::PaintedFormats(std::size_t line) const {
    const QTextBlock block = document()->findBlockByNumber(int(line));
    if (!block.isValid() || !block.layout()) return {};
    return block.layout()->formats();
}

QMenu* Memo::CreateContextMenu() { return createStandardContextMenu(); }

}  // namespace sarvik
