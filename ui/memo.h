#pragma once

#include "formatted_glyphs.h"
#include "incremental_checker.h"
#include "line_formats.h"
#include "line_store.h"

#include <QAbstractScrollArea>
#include <QBasicTimer>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QTextLayout>

#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QMenu;
class QMimeData;

namespace sarvik {

// The most text the editor takes, measured as the file it saves to (each line break as CR LF),
// so that whatever it holds can be saved and opened again.
inline constexpr qsizetype kMemoCapacity = qsizetype(64) << 20;

// The most line breaks the editor takes. Each line costs the line store and the kept check some
// bytes whatever its length, so beside kMemoCapacity this bounds the window's memory.
inline constexpr qsizetype kMemoLineBreaks = qsizetype(1) << 21;

// text's UTF-16 units as the core takes them, valid while text lives unchanged.
inline std::u16string_view Utf16View(const QString& text) {
    return {reinterpret_cast<const char16_t*>(text.utf16()), std::size_t(text.size())};
}

// The line breaks in text, counted as TextSize counts them.
qsizetype LineBreaks(std::u16string_view text);

// The size text takes as the editor's capacity measures it: one per character and two per line
// break, a break being one of text::IsEditorBreak (CR LF counting once).
qsizetype TextSize(std::u16string_view text);

// A place in the editor's text: a 0-based line and a UTF-16 column on it.
struct TextPlace {
    std::size_t line = 0;
    std::size_t column = 0;

    bool operator==(const TextPlace&) const = default;
    auto operator<=>(const TextPlace&) const = default;
};

// A file's text as Open puts it into the editor, split into lines straight from the file's bytes
// (Windows-1251 with no NUL; CR LF, a lone CR and a lone LF each end a line): the lines' bytes
// stay in the file's own buffer, its breaks taken out, and only a line with a byte above ASCII is
// decoded, as the editor takes it.
class FileText {
public:
    explicit FileText(std::string bytes);

    // The text's TextSize.
    qsizetype Size() const { return m_size; }
    // The text's line breaks.
    qsizetype Breaks() const { return qsizetype(m_ends.size()) - 1; }
    // The 1-based number of the first line longer than kMaxLineLength, if any.
    std::optional<qsizetype> FirstOverlongLine() const { return m_overlong; }

private:
    friend class Memo;
    // The lines' bytes one after another; line k ends at m_ends[k].
    std::shared_ptr<std::string> m_bytes;
    std::vector<std::size_t> m_ends;
    qsizetype m_size = 0;
    std::optional<qsizetype> m_overlong;
};

// The editor: a plain-text view of its own over a LineStore, which alone holds the text. It lays
// out and paints only the lines in view, and notes which lines each change replaced, so that a
// check reads only those lines.
class Memo : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit Memo(QWidget* parent = nullptr);
    ~Memo() override;

    // The editor's lines separated by '\n' (a final '\n' ends the last line).
    std::u16string LineList() const;

    // The text's lines, the last one empty after a final line break; the lines it gives stay
    // valid until the text changes.
    const LineStore& Lines() const { return m_lines; }

    // How many lines the editor holds: its line store's, less an empty last one.
    std::size_t LineCount() const;

    // Whether LineList() equals text, found without copying the lines.
    bool Holds(std::u16string_view text) const;

    // The editor text's TextSize, found without reading the text.
    qsizetype Size() const;

    // Whether the kept state agrees with itself: the line store within its bounds, the edit
    // tracker counting its lines, caret and anchor inside the text, the undo steps in order.
    // Empty when so, else what disagrees; for tests, and asserts in Debug builds.
    std::string Audit() const;

    // The lines replaced since the last call (or since the editor was made), as one range.
    LineEdit TakeEdit();

    // Replaces the whole text by text as one change: the change notification is raised once, the
    // undo history is dropped and the caret goes to the start.
    void LoadText(const QString& text);

    // Whether the editor holds exactly text's lines.
    bool Holds(const FileText& text) const;

    // As LoadText, with the lines of text, whose buffer the editor keeps while it views lines
    // there.
    void Load(FileText text);

    // Empties the editor without a change notification, clearing its modified flag, and gives
    // the memory of the text back.
    void Empty();

    // Clears the modified flag; undo and redo set it again like any other change.
    void ClearModified();

    // Whether text may replace the text from from to to: the editor would stay within
    // kMemoCapacity and kMemoLineBreaks and every line within kMaxLineLength. If not, raises the
    // refusal and returns false. Every way text enters the editor but Open asks this first.
    bool Admits(TextPlace from, TextPlace to, std::u16string_view text);

    // Where the caret stands (with a selection, its moving end).
    TextPlace CaretPlace() const { return m_caret; }
    // Where the selection's fixed end stands; the caret's place when nothing is selected.
    TextPlace AnchorPlace() const { return m_anchor; }
    // Moves the caret to place, clamped to the text, dropping any selection, and scrolls it into
    // view: its line in the middle of the view when centre, else only as far as needed.
    void GoTo(TextPlace place, bool centre = true);
    // Selects from from to to (both clamped to the text), the caret at to, and scrolls to it.
    void SelectRange(TextPlace from, TextPlace to);
    // The place of the character under viewportPoint (its column the line's length right of the
    // line's end), or nothing outside the view or below the last line.
    std::optional<TextPlace> PlaceAt(QPoint viewportPoint) const;
    // The caret's rectangle in viewport coordinates.
    QRect CaretRect() const { return PlaceRect(m_caret); }
    // Replaces the text from from to to (both clamped to the text) by text, '\n' breaking its
    // lines, as one undoable change with one change notification; the caret ends after it.
    void ReplaceRange(TextPlace from, TextPlace to, const QString& text);

    // Paints each line in view with formats's formats over its own, or with none when formats is
    // null; formats must outlive the editor or be replaced first.
    void SetLineFormats(const LineFormats* formats);
    // Asks for the formats of the lines in view again and repaints those whose formats changed,
    // as after the formats changed.
    void RefreshFormats();

    // The whole text, lines joined by '\n'.
    QString Text() const;
    // UTF-16 units of Text(), found without building it.
    std::size_t TextLength() const;
    // The place after the last character.
    TextPlace EndPlace() const;
    // The offset of place (clamped to the text) in Text(), and back (offset clamped to
    // TextLength()).
    std::size_t OffsetOf(TextPlace place) const;
    TextPlace PlaceOf(std::size_t offset) const;
    // The text of line (0-based, below Lines().Count()) as a QString.
    QString LineString(std::size_t line) const;
    bool HasSelection() const { return m_caret != m_anchor; }
    // The selected text, '\n' between lines.
    QString SelectedText() const;
    // Replaces the selection (or inserts at the caret) by text as typing would: through Admits,
    // one undoable change, caret after it. Whether it was admitted.
    bool InsertText(const QString& text);
    bool IsModified() const { return m_modified; }
    // Sets the modified flag, telling modificationChanged when it changes.
    void SetModified(bool modified);
    bool IsUndoAvailable() const { return m_undoneFrom > 0; }
    bool IsRedoAvailable() const { return m_undoneFrom < m_steps.size(); }
    // The caret rectangle that the caret would have at place, viewport coordinates.
    QRect PlaceRect(TextPlace place) const;
    // The first and last line (0-based) with any part inside the viewport.
    std::size_t FirstLineInView() const;
    std::size_t LastLineInView() const;
    // The formats the view laid out line with when it last painted it (empty if it holds none).
    QList<QTextLayout::FormatRange> PaintedFormats(std::size_t line) const;
    // How many lines the view holds laid out now: those in view and a few pages around.
    std::size_t LaidOutLines() const { return m_laidOut.size(); }
    // The editor's context menu (undo, redo, cut, copy, paste, delete, select all with the
    // toolkit's translated texts); the caller owns it.
    QMenu* CreateContextMenu();

public slots:
    void undo();
    void redo();
    void cut();
    void copy();
    void paste();
    void selectAll();

signals:
    // A change was refused because the text would pass kMemoCapacity or kMemoLineBreaks; the text
    // is as it was.
    void CapacityRefused();
    // A change was refused because it would make line (1-based) longer than kMaxLineLength; the
    // text is as it was.
    void LongLineRefused(qsizetype line);
    // The change notification: once for every change of the text.
    void textChanged();
    void cursorPositionChanged();
    void selectionChanged();
    void modificationChanged(bool modified);

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void changeEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // How an edit may join the undo step before it, as the toolkit's editors join them.
    enum class EditKind {
        // Characters typed at the caret with nothing selected: joins a step it continues.
        Typing,
        // One character (no line break) removed by Delete or BackSpace: joins a removal beside.
        Removing,
        // Anything else: a step of its own, though typing right after it may join it.
        Other,
        // A step of its own that nothing joins.
        Closed,
    };
    // One undoable change: from on, removed became inserted (both with '\n' breaks).
    struct Step {
        TextPlace from;
        std::u16string removed;
        std::u16string inserted;
        bool typingJoins = false;
        bool removalJoins = false;
    };
    // A line laid out for painting and hit tests, with the formats it was given.
    struct LaidOutLine {
        // Without formats where glyphs paints them, else holding them.
        std::unique_ptr<QTextLayout> layout;
        // The formats the line is painted in.
        QList<QTextLayout::FormatRange> formats;
        // The layout's glyphs in formats, when they can be painted so.
        std::optional<FormattedGlyphs> glyphs;
        std::size_t fingerprint = 0;
        // Whether the formats are those m_formats gave for the fingerprint; not after they
        // changed, nor for a line laid out for a hit test only.
        bool formatsKnown = false;
    };

    // The one path of every change: replaces [from, to) (ordered, inside the text) by text
    // ('\n' breaks only), keeps lines, edits, undo steps, the modified flag and the layouts, puts
    // the caret after it and tells of the change.
    void Change(TextPlace from, TextPlace to, std::u16string_view text, EditKind kind);
    // Replaces [from, to) by text in the line store and everything that follows its lines,
    // without the undo history or the caret; the place after the inserted text.
    TextPlace Splice(TextPlace from, TextPlace to, std::u16string_view text);
    // Admits and makes the change of selection (or the caret) to text with any break kinds;
    // whether it was admitted.
    bool ReplaceSelection(const QString& text, EditKind kind);
    // Replaces a range given by its two ends in any order, through Admits; whether admitted.
    bool ReplaceChecked(TextPlace a, TextPlace b, const QString& text, EditKind kind);
    // Replaces the whole text by count lines read from lines (viewing kept where they lie in it)
    // as one change, dropping the undo history and putting the caret at the start.
    void Reload(std::size_t count, LineSource& lines, std::shared_ptr<const std::string> kept);
    // Moves the caret and anchor, telling of what changed and repainting what shows them.
    void SetCursor(TextPlace anchor, TextPlace caret, bool keepColumnX = false);
    // Steps through the undo history; undo when back.
    void StepHistory(bool back);
    void KeepModified(bool modified);

    // The place after text (with '\n' breaks) put at from.
    static TextPlace PlaceAfter(TextPlace from, std::u16string_view text);
    TextPlace Clamped(TextPlace place) const;
    std::size_t LineLength(std::size_t line) const { return m_lines.Line(line).Size(); }
    // The text between two ordered places, '\n' between lines.
    std::u16string TextBetween(TextPlace from, TextPlace to) const;
    // The size (as TextSize counts it) of the text between two ordered places.
    qsizetype SizeBetween(TextPlace from, TextPlace to) const;
    TextPlace SelectionStart() const { return std::min(m_caret, m_anchor); }
    TextPlace SelectionEnd() const { return std::max(m_caret, m_anchor); }

    // Layout.
    int LineHeight() const { return m_lineHeight; }
    // How many lines fit whole in the viewport (at least one).
    std::size_t FullLinesInView() const;
    std::size_t FirstLine() const;
    // The top of line in viewport coordinates (it may lie outside the viewport).
    qreal LineTop(std::size_t line) const;
    // The line's layout, laid out now without formats if the view holds none for it.
    QTextLayout* LayoutOf(std::size_t line) const;
    // The line laid out with the formats m_formats has for it now, for painting.
    LaidOutLine& PaintLayoutOf(std::size_t line);
    std::unique_ptr<QTextLayout> NewLayout(std::size_t line,
                                           const QList<QTextLayout::FormatRange>& formats) const;
    QList<QTextLayout::FormatRange> FormatsOf(std::size_t line, const QString& text) const;
    // The layouts after the lines [first, first + removed) became [first, first + added).
    void KeepLayouts(std::size_t first, std::size_t removed, std::size_t added);
    // Lets the layouts far from the view go, so their memory stays that of a few pages.
    void ReleaseFarLayouts();
    void DropLayouts();
    qreal XOf(TextPlace place) const;
    // The column on line nearest to x (content coordinates, before the sideways scroll).
    std::size_t ColumnAtX(std::size_t line, qreal x) const;
    // The place a mouse at viewportPoint puts the caret at, clamped to the text.
    TextPlace CaretPlaceAt(QPoint viewportPoint) const;
    void UpdateScrollBars();
    // How far the text scrolls sideways: far enough to show the widest laid-out line whole with
    // the caret after it. The lines in view are always laid out, and no line outside the text.
    int SidewaysRange() const;
    // Scrolls so the caret is in view: its line centred when centre, else as little as needed.
    void EnsureCaretVisible(bool centre = false);
    void UpdateLines(std::size_t first, std::size_t last);
    // Repaints what a change of the lines from first to last showed: those lines, or when the
    // change moved the lines after it, every line from first on.
    void UpdateChangedLines(std::size_t first, std::size_t last, bool linesMoved);
    void RestartBlink();
    // Lines in view whose formats' fingerprints changed since they were painted are painted again.
    void RefreshLinesInView();

    // Input.
    bool MoveKey(QKeyEvent* event);
    bool EditKey(QKeyEvent* event);
    TextPlace NextWord(TextPlace place) const;
    TextPlace PreviousWord(TextPlace place) const;
    // The column after the whole character (a letter with its marks, a surrogate pair) at place,
    // which must be before its line's end.
    std::size_t NextCharacter(TextPlace place) const;
    TextPlace Moved(TextPlace place, int lines) const;
    QMimeData* SelectionMimeData() const;
    void InsertFromMimeData(const QMimeData* source);
    void SetPrimarySelection();
    void SelectWordAt(TextPlace place);
    void SelectLineAt(TextPlace place);
    void NotifyAccessibleCursor();

    LineStore m_lines;
    LineEditTracker m_edits;
    TextPlace m_caret;
    TextPlace m_anchor;
    // The x the caret keeps on moves up and down, content coordinates; none after other moves.
    std::optional<qreal> m_columnX;
    bool m_modified = false;
    // The undo history; the steps from m_undoneFrom on are undone, ready to be redone.
    std::vector<Step> m_steps;
    std::size_t m_undoneFrom = 0;

    const LineFormats* m_formats = nullptr;
    GlyphFonts m_glyphFonts;
    bool m_refreshing = false;
    mutable std::map<std::size_t, LaidOutLine> m_laidOut;
    int m_lineHeight = 1;
    int m_xOffset = 0;

    QBasicTimer m_blink;
    bool m_caretShown = true;

    // The mouse: where a press was, whether a selection drag goes on and of what unit, and
    // whether a press inside the selection may start a drag of its text.
    enum class Unit { Character, Word, Line };
    bool m_selecting = false;
    Unit m_unit = Unit::Character;
    TextPlace m_unitAnchorStart;
    TextPlace m_unitAnchorEnd;
    std::optional<QPoint> m_dragStart;
    QBasicTimer m_tripleClick;
    QPoint m_tripleClickPoint;
    std::optional<TextPlace> m_dropCaret;

    // The input method's text being composed at the caret, and its formats.
    QString m_preedit;
    int m_preeditCursor = 0;
    QList<QTextLayout::FormatRange> m_preeditFormats;
};

// The text with every character that the editor would take as a break inside a line (the
// Unicode line separator) turned into a real line break of its own, so editor and checker count
// alike.
QString WithPlainLineBreaks(QString text);

}  // namespace sarvik
