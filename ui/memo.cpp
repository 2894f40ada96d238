// The editor's model: its lines, every change through one path, the undo history, the places.

#include "memo.h"

#include "free_memory.h"
#include "line_length.h"
#include "text_rules.h"

#include <QAccessible>
#include <QScrollBar>

#include <algorithm>
#include <cassert>
#include <string>

namespace sarvik {

// Counts the line breaks in text, with CR LF as one, so the text forms this count plus one lines.
qsizetype LineBreaks(std::u16string_view text) {
    return qsizetype(text::BreakCount(text, text::kEditorBreaks));
}

qsizetype TextSize(std::u16string_view text) {
    // Every break, CR LF or one character, is two characters of the saved file.
    qsizetype size = 0;
    std::size_t at = 0;
    for (text::LineEnd line;; at = line.next) {
        line = text::NextLine(text, at, text::kEditorBreaks);
        // Each line adds its own characters; each break after it adds 2, whatever its own length.
        // For "ab\ncd" this gives 2 + 2 + 2 = 6.
        size += qsizetype(line.end - at);
        // The loop ends at the line that reaches the end of the text, so a trailing break yields a
        // final empty line that adds nothing.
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

// text with each of the editor's line breaks (CR LF counting once) made one '\n'.
std::u16string WithListBreaks(std::u16string_view text) {
    std::u16string plain;
    // The result is never longer than text, because a CR LF shrinks to one '\n'.
    plain.reserve(text.size());
    std::size_t at = 0;
    for (text::LineEnd line;; at = line.next) {
        line = text::NextLine(text, at, text::kEditorBreaks);
        plain.append(text.substr(at, line.end - at));
        if (line.end == text.size()) return plain;
        // Only lines followed by another line get a '\n', so n breaks yield n + 1 lines here too.
        plain.push_back(text::kListBreak);
    }
}

// Appends the characters [begin, end) of line to out.
void AppendPart(const LineText& line, std::size_t begin, std::size_t end, std::u16string& out) {
    // begin and end count characters in both forms. A narrow line holds one byte per character, a
    // wide one UTF-16 units.
    if (!line.IsNarrow()) {
        out.append(line.Wide().substr(begin, end - begin));
        return;
    }
    const std::string_view bytes = line.Bytes().substr(begin, end - begin);
    const std::size_t at = out.size();
    out.resize(at + bytes.size());
    // Each byte is read as unsigned and becomes the UTF-16 unit of the same value, as Latin-1
    // maps.
    for (std::size_t i = 0; i < bytes.size(); ++i)
        out[at + i] = char16_t(static_cast<unsigned char>(bytes[i]));
}

// The lines of a text with '\n' breaks, the first one after head and the last one before tail.
class SplicedLines : public LineSource {
public:
    // Yields the lines head + first piece, the middle pieces and last piece + tail. A text with no
    // '\n' yields one line, head + text + tail.
    SplicedLines(std::u16string head, std::u16string_view text, std::u16string tail)
        : m_head(std::move(head)), m_text(text), m_tail(std::move(tail)) {}

    LineText Next() override {
        // find gives npos after the last '\n'; the min turns that into the end of the text.
        const std::size_t end = std::min(m_text.find(text::kListBreak, m_at), m_text.size());
        const std::u16string_view piece = m_text.substr(m_at, end - m_at);
        // m_at is at least 1 after any call, so first holds only on the first call.
        const bool first = m_at == 0 && !m_started;
        const bool last = end == m_text.size();
        m_started = true;
        m_at = end + 1;
        // Middle lines come straight from the text; only the first and last lines need the m_line
        // buffer to join head or tail.
        if (!first && !last) return piece;
        m_line.clear();
        if (first) m_line = m_head;
        m_line.append(piece);
        if (last) m_line.append(m_tail);
        return std::u16string_view(m_line);
    }

private:
    std::u16string m_head;
    std::u16string_view m_text;
    std::u16string m_tail;
    std::size_t m_at = 0;
    bool m_started = false;
    std::u16string m_line;
};

}  // namespace

// The place reached by inserting text ('\n' breaks) at from. From (3,5), "ab" gives (3,7);
// "ab\ncde" gives (4,3), because 6 − 2 − 1 = 3 characters follow the last break.
TextPlace Memo::PlaceAfter(TextPlace from, std::u16string_view text) {
    const std::size_t breaks = std::size_t(std::count(text.begin(), text.end(), text::kListBreak));
    if (breaks == 0) return {from.line, from.column + text.size()};
    return {from.line + breaks, text.size() - text.rfind(text::kListBreak) - 1};
}

Memo::~Memo() = default;

std::u16string Memo::LineList() const {
    std::u16string text;
    // One '\n' goes between each pair of lines, so Units + Count − 1 characters are needed.
    text.reserve(m_lines.Units() + m_lines.Count());
    LineStore::Reader lines(m_lines, 0);
    for (std::size_t k = 0; k < m_lines.Count(); ++k) {
        if (k > 0) text.push_back(text::kListBreak);
        lines.Next().AppendTo(text);
    }
    return text;
}

std::size_t Memo::LineCount() const {
    // A final empty line, left by a trailing break, is not counted: "a\n" stores two lines and
    // counts one, and an empty text counts zero.
    return m_lines.Count() - (LineLength(m_lines.Count() - 1) == 0 ? 1 : 0);
}

bool Memo::Holds(std::u16string_view text) const {
    // Each line boundary stands for one '\n', so texts of other lengths differ.
    if (text.size() != TextLength()) return false;
    std::size_t at = 0;
    LineStore::Reader lines(m_lines, 0);
    for (std::size_t k = 0; k < m_lines.Count(); ++k) {
        if (k > 0) {
            if (text[at] != text::kListBreak) return false;
            ++at;
        }
        const LineText line = lines.Next();
        // Each line must match the same number of characters at its offset. The break check above
        // comes before it, so a line boundary is never compared as text.
        if (!(line == text.substr(at, line.Size()))) return false;
        at += line.Size();
    }
    return at == text.size();
}

// Measures the text as saved: each line boundary is a CR LF of two characters, the same measure
// TextSize uses.
qsizetype Memo::Size() const { return qsizetype(m_lines.Units() + 2 * (m_lines.Count() - 1)); }

std::string Memo::Audit() const {
    // Each check runs only while no fault has been found, so the message names the first fault. An
    // empty string means everything agrees.
    std::string fault = m_lines.Audit();
    if (fault.empty() && m_lines.Count() == 0) fault = "the line store holds no line";
    if (fault.empty() && m_edits.Blocks() != m_lines.Count())
        fault = "the edit tracker counts " + std::to_string(m_edits.Blocks()) + " lines for " +
                std::to_string(m_lines.Count());
    if (fault.empty() && m_edits.Lines() != LineCount())
        fault = "the edit tracker counts the last line amiss";
    for (const TextPlace place : {m_caret, m_anchor})
        if (fault.empty() && !(Clamped(place) == place))
            fault = "the caret or the anchor stands outside the text";
    if (fault.empty() && m_undoneFrom > m_steps.size()) fault = "undone steps past the history";
    // A laid-out line may differ from its text while it carries input-method preedit text.
    for (const auto& [line, laidOut] : m_laidOut)
        if (fault.empty() &&
            (line >= m_lines.Count() || laidOut.layout->text() != LineString(line)) &&
            laidOut.layout->preeditAreaText().isEmpty())
            fault = "the layout of line " + std::to_string(line + 1) + " differs from its text";
    assert(fault.empty());
    return fault;
}

LineEdit Memo::TakeEdit() { return m_edits.Take(); }

TextPlace Memo::Clamped(TextPlace place) const {
    // Clamps the line to the last line and the column to that line's length: (99, 99) on "ab\ncd"
    // gives (1, 2).
    const std::size_t line = std::min(place.line, m_lines.Count() - 1);
    return {line, std::min(place.column, LineLength(line))};
}

TextPlace Memo::EndPlace() const {
    const std::size_t last = m_lines.Count() - 1;
    return {last, LineLength(last)};
}

// Offsets count one '\n' per line boundary, unlike Size, which counts two per boundary.
std::size_t Memo::TextLength() const { return m_lines.Units() + m_lines.Count() - 1; }

std::size_t Memo::OffsetOf(TextPlace place) const {
    place = Clamped(place);
    std::size_t offset = 0;
    LineStore::Reader lines(m_lines, 0);
    for (std::size_t done = 0; done < place.line;) {
        const LineSpan span = lines.NextSpan(place.line - done);
        // A span of lines adds its characters, from its start to its last end, plus one break for
        // each line in it.
        offset += span.ends[span.count - 1] - span.start + span.count;
        done += span.count;
    }
    return offset + place.column;
}

TextPlace Memo::PlaceOf(std::size_t offset) const {
    offset = std::min(offset, TextLength());
    LineStore::Reader lines(m_lines, 0);
    for (std::size_t line = 0;; ++line) {
        const std::size_t size = lines.Next().Size();
        // An offset at a break stays at the end of the line before it. On "ab\ncd", offset 2 gives
        // (0,2) and offset 3 gives (1,0). The last line takes whatever remains.
        if (offset <= size || line + 1 == m_lines.Count()) return {line, std::min(offset, size)};
        offset -= size + 1;
    }
}

QString Memo::LineString(std::size_t line) const {
    const LineText text = m_lines.Line(line);
    // A narrow line's bytes are its characters as Latin-1.
    if (text.IsNarrow()) return QString::fromLatin1(text.Bytes().data(), qsizetype(text.Size()));
    return QString::fromUtf16(text.Wide().data(), qsizetype(text.Size()));
}

// from must not come after to, and both must lie in the text. The result joins the first line's
// tail, the whole middle lines and the last line's head with '\n'.
std::u16string Memo::TextBetween(TextPlace from, TextPlace to) const {
    std::u16string text;
    if (from.line == to.line) {
        AppendPart(m_lines.Line(from.line), from.column, to.column, text);
        return text;
    }
    const LineText first = m_lines.Line(from.line);
    AppendPart(first, from.column, first.Size(), text);
    LineStore::Reader lines(m_lines, from.line + 1);
    for (std::size_t line = from.line + 1; line < to.line; ++line) {
        text.push_back(text::kListBreak);
        lines.Next().AppendTo(text);
    }
    text.push_back(text::kListBreak);
    AppendPart(m_lines.Line(to.line), 0, to.column, text);
    return text;
}

qsizetype Memo::SizeBetween(TextPlace from, TextPlace to) const {
    if (from.line == to.line) return qsizetype(to.column - from.column);
    // Measures as saved, two characters per break: from (0,1) to (2,1) over "ab", "cd", "ef" gives
    // 1 + 1 + 2 + 2·2 = 8, the size of "b\r\ncd\r\ne".
    std::size_t units = LineLength(from.line) - from.column + to.column;
    LineStore::Reader lines(m_lines, from.line + 1);
    for (std::size_t done = from.line + 1; done < to.line;) {
        const LineSpan span = lines.NextSpan(to.line - done);
        units += span.ends[span.count - 1] - span.start;
        done += span.count;
    }
    return qsizetype(units + 2 * (to.line - from.line));
}

QString Memo::Text() const { return QString::fromStdU16String(LineList()); }

QString Memo::SelectedText() const {
    return QString::fromStdU16String(TextBetween(SelectionStart(), SelectionEnd()));
}

bool Memo::Admits(TextPlace from, TextPlace to, std::u16string_view text) {
    from = Clamped(from);
    to = Clamped(to);
    if (to < from) std::swap(from, to);
    const qsizetype replacedBreaks = qsizetype(to.line - from.line);
    // Breaks after the change: the present ones, less those inside the replaced range, plus those
    // in text.
    const qsizetype breaks = qsizetype(m_lines.Count()) - 1 - replacedBreaks + LineBreaks(text);
    if (Size() - SizeBetween(from, to) + TextSize(text) > kMemoCapacity ||
        breaks > kMemoLineBreaks) {
        emit CapacityRefused();
        return false;
    }
    const qsizetype head = qsizetype(from.column);
    // The replacement joins the characters before from and after to, so its first and last lines
    // are checked with those lengths added.
    const qsizetype tail = qsizetype(LineLength(to.line) - to.column);
    if (const std::optional<qsizetype> line = FirstOverlongLine(text, head, tail)) {
        emit LongLineRefused(qsizetype(from.line) + *line);
        return false;
    }
    return true;
}

// Replaces from..to with text ('\n' breaks), with from ≤ to inside the text. It keeps no history
// and sends no signals. The line store, the edit tracker and the layouts learn of the same
// replacement of removed lines by added lines.
TextPlace Memo::Splice(TextPlace from, TextPlace to, std::u16string_view text) {
    std::u16string head, tail;
    AppendPart(m_lines.Line(from.line), 0, from.column, head);
    const LineText last = m_lines.Line(to.line);
    AppendPart(last, to.column, last.Size(), tail);
    const std::size_t removed = to.line - from.line + 1;
    const std::size_t added =
        1 + std::size_t(std::count(text.begin(), text.end(), text::kListBreak));
    SplicedLines lines(std::move(head), text, std::move(tail));
    m_lines.Replace(from.line, removed, added, lines);
    m_edits.Changed(from.line, removed, added, LineLength(m_lines.Count() - 1) == 0);
    KeepLayouts(from.line, removed, added);
    return PlaceAfter(from, text);
}

void Memo::Change(TextPlace from, TextPlace to, std::u16string_view text, EditKind kind) {
    const std::u16string removed = TextBetween(from, to);
    // A change that removes and inserts nothing leaves no step in the history.
    if (removed.empty() && text.empty()) return;
    // The toolkit's editors join a step only while the text stays modified since the last save.
    Step* before = m_modified && m_undoneFrom > 0 ? &m_steps[m_undoneFrom - 1] : nullptr;
    // A new change drops every undone step, so redo is no longer possible.
    m_steps.resize(m_undoneFrom);
    bool joined = false;
    if (before && kind == EditKind::Typing && before->typingJoins &&
        PlaceAfter(before->from, before->inserted) == from) {
        before->inserted.append(text);
        joined = true;
    } else if (before && kind == EditKind::Removing && before->removalJoins) {
        // A removal at the same place, as with Delete, appends to the removed text. One that ends
        // where the previous removal began, as with Backspace, prepends to it and moves the step's
        // start back.
        if (before->from == from) {
            before->removed.append(removed);
            joined = true;
        } else if (to == before->from) {
            before->removed.insert(0, removed);
            before->from = from;
            joined = true;
        }
    }
    if (!joined) {
        Step step{from, removed, std::u16string(text)};
        // A step ending in a line break starts a new step for the typing after it, as do closed
        // steps, removals and steps that insert nothing.
        step.typingJoins = kind != EditKind::Closed && kind != EditKind::Removing &&
                           !text.empty() && text.back() != text::kListBreak;
        step.removalJoins = kind == EditKind::Removing;
        m_steps.push_back(std::move(step));
    }
    m_undoneFrom = m_steps.size();
    // The offset is taken before the splice, while from still means the old text.
    const std::size_t offset = QAccessible::isActive() ? OffsetOf(from) : 0;
    const std::size_t linesBefore = m_lines.Count();
    const TextPlace after = Splice(from, to, text);
    m_preedit.clear();
    if (QAccessible::isActive()) {
        const QString gone = QString::fromStdU16String(removed);
        const QString put = QString::fromStdU16String(std::u16string(text));
        // Both texts are never empty here, because of the early return above, so the last branch
        // always has something to insert.
        if (!gone.isEmpty() && !put.isEmpty()) {
            QAccessibleTextUpdateEvent update(this, int(offset), gone, put);
            QAccessible::updateAccessibility(&update);
        } else if (!gone.isEmpty()) {
            QAccessibleTextRemoveEvent remove(this, int(offset), gone);
            QAccessible::updateAccessibility(&remove);
        } else {
            QAccessibleTextInsertEvent insert(this, int(offset), put);
            QAccessible::updateAccessibility(&insert);
        }
    }
    KeepModified(true);
    UpdateScrollBars();
    UpdateChangedLines(from.line, after.line, m_lines.Count() != linesBefore);
    SetCursor(after, after);
    EnsureCaretVisible();
    emit textChanged();
}

void Memo::StepHistory(bool back) {
    // Undo takes the step before m_undoneFrom and redo the one at it. Undo puts the step's removed
    // text back in place of its inserted text; redo does the reverse.
    if (back ? !IsUndoAvailable() : !IsRedoAvailable()) return;
    const Step& step = m_steps[back ? m_undoneFrom - 1 : m_undoneFrom];
    const std::u16string& gone = back ? step.inserted : step.removed;
    const std::u16string& put = back ? step.removed : step.inserted;
    const TextPlace to = PlaceAfter(step.from, gone);
    const std::size_t offset = QAccessible::isActive() ? OffsetOf(step.from) : 0;
    const std::size_t linesBefore = m_lines.Count();
    const TextPlace after = Splice(step.from, to, put);
    // The history position moves only after the splice has been made from the step.
    m_undoneFrom += back ? -1 : 1;
    m_preedit.clear();
    if (QAccessible::isActive()) {
        QAccessibleTextUpdateEvent update(this, int(offset), QString::fromStdU16String(gone),
                                          QString::fromStdU16String(put));
        QAccessible::updateAccessibility(&update);
    }
    KeepModified(true);
    UpdateScrollBars();
    UpdateChangedLines(step.from.line, after.line, m_lines.Count() != linesBefore);
    SetCursor(after, after);
    EnsureCaretVisible();
    emit textChanged();
}

void Memo::undo() { StepHistory(true); }

void Memo::redo() { StepHistory(false); }

bool Memo::ReplaceChecked(TextPlace a, TextPlace b, const QString& text, EditKind kind) {
    a = Clamped(a);
    b = Clamped(b);
    if (b < a) std::swap(a, b);
    // Admits measures the text with its own breaks, as it will be saved; only the admitted text is
    // turned into '\n' form.
    const std::u16string_view units = Utf16View(text);
    if (!Admits(a, b, units)) return false;
    Change(a, b, WithListBreaks(units), kind);
    return true;
}

bool Memo::ReplaceSelection(const QString& text, EditKind kind) {
    // Replacing a selection is recorded as Other, so it never joins the previous step.
    return ReplaceChecked(m_anchor, m_caret, text, HasSelection() ? EditKind::Other : kind);
}

bool Memo::InsertText(const QString& text) { return ReplaceSelection(text, EditKind::Other); }

void Memo::ReplaceRange(TextPlace from, TextPlace to, const QString& text) {
    from = Clamped(from);
    to = Clamped(to);
    if (to < from) std::swap(from, to);
    Change(from, to, WithListBreaks(Utf16View(text)), EditKind::Other);
}

void Memo::LoadText(const QString& text) {
    const std::u16string_view units = Utf16View(text);
    // The lines are read straight from the text, split at the editor's breaks.
    class Lines : public LineSource {
    public:
        explicit Lines(std::u16string_view text) : m_text(text) {}
        LineText Next() override {
            const text::LineEnd end = text::NextLine(m_text, m_at, text::kEditorBreaks);
            const std::u16string_view line =
                m_text.substr(std::min(m_at, m_text.size()), end.end - std::min(m_at, end.end));
            m_at = end.next;
            return line;
        }

    private:
        std::u16string_view m_text;
        std::size_t m_at = 0;
    } lines(units);
    // Reload reads exactly breaks + 1 lines, one Next call each.
    Reload(std::size_t(LineBreaks(units)) + 1, lines, nullptr);
}

void Memo::Reload(std::size_t count, LineSource& lines, std::shared_ptr<const std::string> kept) {
    const std::size_t oldCount = m_lines.Count();
    DropLayouts();
    m_lines.Reset(count, lines, std::move(kept));
    // The edit tracker learns that every old line was replaced by count new ones.
    m_edits.Changed(0, oldCount, count, LineLength(count - 1) == 0);
    m_steps.clear();
    // The history's memory is released before ReturnFreeMemory runs.
    m_steps.shrink_to_fit();
    m_undoneFrom = 0;
    m_preedit.clear();
    m_xOffset = 0;
    KeepModified(false);
    horizontalScrollBar()->setValue(0);
    verticalScrollBar()->setValue(0);
    UpdateScrollBars();
    viewport()->update();
    SetCursor({}, {});
    if (QAccessible::isActive()) {
        // A text update is read through its own class, so it is one even with no texts to give.
        QAccessibleTextUpdateEvent reset(this, 0, QString(), QString());
        QAccessible::updateAccessibility(&reset);
    }
    ReturnFreeMemory();
    emit textChanged();
}

void Memo::Empty() {
    {
        // The signals from loading are held back while the text is emptied.
        const QSignalBlocker quiet(this);
        LoadText(QString());
    }
    ClearModified();
}

void Memo::ClearModified() { SetModified(false); }

void Memo::SetModified(bool modified) { KeepModified(modified); }

void Memo::KeepModified(bool modified) {
    // modificationChanged is sent only when the state actually changes.
    if (m_modified == modified) return;
    m_modified = modified;
    emit modificationChanged(modified);
}

void Memo::GoTo(TextPlace place, bool centre) {
    place = Clamped(place);
    SetCursor(place, place);
    EnsureCaretVisible(centre);
}

void Memo::SelectRange(TextPlace from, TextPlace to) {
    SetCursor(Clamped(from), Clamped(to));
    EnsureCaretVisible();
}

void Memo::selectAll() { SetCursor({}, EndPlace()); }

void Memo::SetCursor(TextPlace anchor, TextPlace caret, bool keepColumnX) {
    const TextPlace oldCaret = m_caret, oldAnchor = m_anchor;
    const bool hadSelection = HasSelection();
    m_caret = caret;
    m_anchor = anchor;
    if (!keepColumnX) m_columnX.reset();
    RestartBlink();
    // A selection that was or is shown and has moved needs the whole viewport repainted. Otherwise
    // only the lines of the old and new caret are repainted.
    const bool selectionMoved =
        (hadSelection || HasSelection()) && !(oldCaret == m_caret && oldAnchor == m_anchor);
    if (selectionMoved) {
        viewport()->update();
    } else if (!(oldCaret == m_caret)) {
        UpdateLines(oldCaret.line, oldCaret.line);
        UpdateLines(m_caret.line, m_caret.line);
    }
    if (!(oldCaret == m_caret) || selectionMoved) NotifyAccessibleCursor();
    if (!(oldCaret == m_caret)) emit cursorPositionChanged();
    if (selectionMoved) emit selectionChanged();
}

void Memo::NotifyAccessibleCursor() {
    if (!QAccessible::isActive()) return;
    // Offsets count one character per line break, as in OffsetOf. A selection is reported as an
    // ordered range, with the caret given apart.
    const int caret = int(OffsetOf(m_caret));
    if (HasSelection()) {
        const int anchor = int(OffsetOf(m_anchor));
        QAccessibleTextSelectionEvent selected(this, std::min(caret, anchor),
                                               std::max(caret, anchor));
        selected.setCursorPosition(caret);
        QAccessible::updateAccessibility(&selected);
    } else {
        QAccessibleTextCursorEvent moved(this, caret);
        QAccessible::updateAccessibility(&moved);
    }
}

}  // namespace sarvik
