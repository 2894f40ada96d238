#pragma once

#include <QPlainTextEdit>

#include <string>
#include <string_view>

namespace sarvik {

// The editor: a plain-text editor that keeps its text as the line list the checker reads,
// updated from each change, so a check never has to copy the document out.
class Memo : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit Memo(QWidget* parent = nullptr);

    // The editor's lines separated by '\n' (a final '\n' ends the last line); valid until the
    // next change of the text.
    std::u16string_view LineList() const { return m_text; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void insertFromMimeData(const QMimeData* source) override;
    void inputMethodEvent(QInputMethodEvent* event) override;

private:
    void DocumentChanged(int position, int removed, int added);
    void ReloadText();

    std::u16string m_text;
};

// The text with every character that the editor would render as a break inside a line (the
// Unicode line separator) turned into a real line break, so editor and checker count alike.
QString WithPlainLineBreaks(QString text);

}  // namespace sarvik
