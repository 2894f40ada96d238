#pragma once

#include "incremental_checker.h"
#include "line_formats.h"
#include "line_store.h"

#include <QList>
#include <QPlainTextEdit>
#include <QPoint>
#include <QRect>
#include <QTextBlock>
#include <QTextLayout>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace sarvik {

// The most text the editor takes, measured as the file it saves to (each line break as CR LF),
// so that whatever it holds can be saved and opened again.
inline constexpr qsizetype kMemoCapacity = qsizetype(64) << 20;

// The most line breaks the editor takes. Each line costs the document and the kept check a few
// hundred bytes whatever its length, so beside kMemoCapacity this bounds the window's memory.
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
};

// The editor: a plain-text editor that keeps its lines beside its document and notes which lines
// each change replaced, so a check reads only those lines, and reads them without the document.
class Memo : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit Memo(QWidget* parent = nullptr);

    // The editor's lines separated by '\n' (a final '\n' ends the last line).
    std::u16string LineList() const;

    // The document's blocks, each one a line and the last one empty after a final line break,
    // kept equal to the document after every change; the lines it gives stay valid until the
    // text changes.
    const LineStore& Lines() const { return m_lines; }

    // How many lines the editor holds: its blocks, less an empty last one.
    std::size_t LineCount() const;

    // Whether LineList() equals text, found without copying the lines.
    bool Holds(std::u16string_view text) const;

    // The editor text's TextSize, found without reading the text.
    qsizetype Size() const;

    // Whether the kept lines agree with the text shown: one line per block, each the block's
    // text, the edit tracker counting the blocks, the line store within its bounds. Empty when
    // so, else what disagrees; it walks the whole text, for tests, and asserts in Debug builds.
    std::string Audit() const;

    // The lines replaced since the last call (or since the editor was made), as one range.
    LineEdit TakeEdit();

    // Replaces the whole text by text as one change: the change notification is raised once and
    // the undo history is dropped.
    void LoadText(const QString& text);

    // Empties the editor without a change notification, clearing its modified flag.
    void Empty();

    // Clears the modified flag; undo and redo set it again like any other change.
    void ClearModified();

    // Whether text may replace the text from from to to (either order, both clamped to the
    // text): the editor would stay within kMemoCapacity and kMemoLineBreaks and every line within
    // kMaxLineLength. If not, raises the refusal and returns false. Every way text enters the
    // editor but Open asks this first.
    bool Admits(TextPlace from, TextPlace to, std::u16string_view text);

    // Where the caret stands (with a selection, its moving end).
    TextPlace CaretPlace() const;
    // Where the selection's fixed end stands; the caret's place when nothing is selected.
    TextPlace AnchorPlace() const;
    // Moves the caret to place, clamped to the text, dropping any selection, and scrolls it into
    // view: its line in the middle of the view when centre, else only as far as needed.
    void GoTo(TextPlace place, bool centre = true);
    // Selects from from to to (both clamped to the text), the caret at to, and scrolls to it.
    void SelectRange(TextPlace from, TextPlace to);
    // The place of the character under viewportPoint (its column the line's length right of the
    // line's end), or nothing outside the view or below the last line.
    std::optional<TextPlace> PlaceAt(QPoint viewportPoint) const;
    // The caret's rectangle in viewport coordinates.
    QRect CaretRect() const;
    // Replaces the text from from to to (both clamped to the text) by text, '\n' breaking its
    // lines, as one undoable change with one change notification; the caret ends after it.
    void ReplaceRange(TextPlace from, TextPlace to, const QString& text);

    // Paints each line in view with formats's formats over its own, or with none when formats is
    // null; formats must outlive the editor or be replaced first.
    void SetLineFormats(const LineFormats* formats);
    // Asks for the formats of the lines in view again and repaints them, as after the formats
    // changed.
    void RefreshFormats();

    // The editor as everything outside it reads and drives it, with no access to how it keeps
    // or lays out its text.

    // The whole text, lines joined by '\n'.
    QString Text() const;
    // UTF-16 units of Text(), found without building it.
    std::size_t TextLength() const;
    // The place after the last character.
    TextPlace EndPlace() const;
    // The offset of place (clamped to the text) in Text().
    std::size_t OffsetOf(TextPlace place) const;
    // The place of offset (clamped to TextLength()) in Text().
    TextPlace PlaceOf(std::size_t offset) const;
    // The text of line (0-based, below Lines().Count()) as a QString, for readers that want one.
    QString LineString(std::size_t line) const;
    // Whether anything is selected.
    bool HasSelection() const;
    // The selected text, '\n' between its lines.
    QString SelectedText() const;
    // Replaces the selection (or inserts at the caret) by text as typing would: through Admits,
    // one undoable change, caret after it. Whether it was admitted.
    bool InsertText(const QString& text);
    // Whether the text changed since it was loaded or the flag was last cleared.
    bool IsModified() const;
    // Sets the modified flag; SetModified(false) is ClearModified().
    void SetModified(bool modified);
    // Whether undo, and redo, have a step to take.
    bool IsUndoAvailable() const;
    bool IsRedoAvailable() const;
    // The caret rectangle that the caret would have at place, in viewport coordinates.
    QRect PlaceRect(TextPlace place) const;
    // The first and last line (0-based) with any part inside the viewport.
    std::size_t FirstLineInView() const;
    std::size_t LastLineInView() const;
    // The formats the view laid out line with when it last painted it (empty if it holds none):
    // for tests and benchmarks of the painted formats.
    QList<QTextLayout::FormatRange> PaintedFormats(std::size_t line) const;
    // The editor's context menu (undo, redo, cut, copy, paste, delete, select all with the
    // toolkit's translated texts); the caller owns it.
    QMenu* CreateContextMenu();
    // undo(), redo(), cut(), copy(), paste(), selectAll() and the signals textChanged() (the
    // change notification), cursorPositionChanged(), selectionChanged() and
    // modificationChanged(bool) are the editor's own under the toolkit's names.

signals:
    // A change was refused because the text would pass kMemoCapacity or kMemoLineBreaks; the text
    // is as it was.
    void CapacityRefused();
    // A change was refused because it would make line (1-based) longer than kMaxLineLength; the
    // text is as it was.
    void LongLineRefused(qsizetype line);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void insertFromMimeData(const QMimeData* source) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void DocumentChanged(int position, int removed, int added);
    // Brings m_lines up to the document after its blocks [first, first + oldBlocks) became
    // [first, first + newBlocks).
    void KeepLines(std::size_t first, std::size_t oldBlocks, std::size_t newBlocks);
    bool LastBlockEmpty() const;
    void KeepModified(bool modified);
    // What the editing key would replace by what, or nothing when it edits nothing that could
    // pass a limit.
    std::optional<std::pair<QTextCursor, QString>> KeyEdit(const QKeyEvent* event) const;
    // The cursor at place, clamped to the text.
    QTextCursor CursorAt(TextPlace place) const;
    // Admits for the range a cursor selects.
    bool AdmitsRange(const QTextCursor& range, std::u16string_view text);
    // Gives the lines in view the formats m_formats has for them, as their layouts' own formats,
    // and repaints those whose formats changed but for what painting, the part being painted,
    // covers.
    void FormatLinesInView(std::optional<QRect> painting);
    // Marks every block's formats as stale.
    void NewFormatsStamp();
    // The formats m_formats has for block, within its text.
    QList<QTextLayout::FormatRange> FormatsOf(const QTextBlock& block) const;
    // Renumbers m_formatted after the blocks [first, first + oldBlocks) became
    // [first, first + newBlocks).
    void KeepFormattedBlocks(std::size_t first, std::size_t oldBlocks, std::size_t newBlocks);

    const LineFormats* m_formats = nullptr;
    // The stamp of the formats that the blocks keeping it as their state were given, changed
    // with every change of the text or the formats; a block that keeps another needs its formats
    // again.
    int m_formatsStamp = 0;
    // Whether RefreshFormats has asked for the lines in view to be looked at.
    bool m_refreshing = false;
    // A block that may hold formats and glyphs, and the fingerprint of the formats it was given
    // when known: not after an edit replaced it.
    struct FormattedBlock {
        std::size_t number;
        std::size_t fingerprint;
        bool known;
    };
    // In order of their numbers.
    std::vector<FormattedBlock> m_formatted;

    LineEditTracker m_edits;
    LineStore m_lines;
    // The text LoadText is putting in the document, whose lines are taken from it rather than
    // read back block by block.
    std::optional<std::u16string_view> m_loading;
    bool m_clearingModified = false;
};

// The text with every character that the editor would render as a break inside a line (the
// Unicode line separator) turned into a real line break of its own, so editor and checker count
// alike.
QString WithPlainLineBreaks(QString text);

}  // namespace sarvik
