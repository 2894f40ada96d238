#pragma once

#include <QPlainTextEdit>

#include <string>
#include <string_view>

namespace sarvik {

// The most text the editor takes, measured as the file it saves to (each line break as CR LF),
// so that whatever it holds can be saved and opened again.
inline constexpr qsizetype kMemoCapacity = qsizetype(64) << 20;

// The size text takes as the editor's capacity measures it: one per character and two per line
// break, a break being '\n', a paragraph separator, CR LF or a lone CR.
qsizetype TextSize(std::u16string_view text);

// The editor: a plain-text editor that keeps its text as the line list the checker reads,
// updated from each change, so a check never has to copy the document out.
class Memo : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit Memo(QWidget* parent = nullptr);

    // The editor's lines separated by '\n' (a final '\n' ends the last line); valid until the
    // next change of the text.
    std::u16string_view LineList() const { return m_text; }

    // Replaces the whole text by text as one change: the change notification is raised once,
    // with LineList() already the new text, and the undo history is dropped.
    void LoadText(const QString& text);

    // Empties the editor without a change notification, clearing its modified flag.
    void Empty();

    // Clears the modified flag; undo and redo set it again like any other change.
    void ClearModified();

signals:
    // A paste or drop was refused because the text would pass kMemoCapacity; the text is as it
    // was.
    void PasteRefused();
    // A paste or drop was refused because it would make line (1-based) longer than
    // kMaxLineLength; the text is as it was.
    void LongLineRefused(qsizetype line);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void insertFromMimeData(const QMimeData* source) override;
    void inputMethodEvent(QInputMethodEvent* event) override;

private:
    void DocumentChanged(int position, int removed, int added);
    void ReloadText();
    void KeepModified(bool modified);

    std::u16string m_text;
    bool m_loading = false;
    bool m_clearingModified = false;
};

// The text with every character that the editor would render as a break inside a line (the
// Unicode line separator) turned into a real line break, so editor and checker count alike.
QString WithPlainLineBreaks(QString text);

}  // namespace sarvik
