#pragma once

#include <QList>
#include <QPlainTextDocumentLayout>
#include <QTextBlock>
#include <QTextLayout>

#include <cstddef>
#include <map>
#include <memory>
#include <optional>

namespace sarvik {

// The widths of the laid-out lines of a document, as counts per width, so the widest is known
// after any change without looking at the other lines.
class LineWidths {
public:
    void Add(qreal width) { ++m_counts[width]; }
    void Remove(qreal width);
    // The widest counted width, 0 when none is counted.
    qreal Widest() const { return m_counts.empty() ? 0 : m_counts.rbegin()->first; }
    bool operator==(const LineWidths&) const = default;

private:
    std::map<qreal, std::size_t> m_counts;
};

// The editor's document layout: the toolkit's plain-text layout, but with the width of every
// laid-out line kept with its block. The toolkit's own finds a new widest line by laying out and
// measuring every line when its widest one grows narrower (the first such edit after a text is
// loaded costs seconds and hundreds of MiB on a million lines); here the widest width follows each
// edit from the kept widths. The document is as wide as its widest laid-out line, and at least as
// wide as the toolkit's layout makes it (the view's width).
class EditorLayout : public QPlainTextDocumentLayout {
    Q_OBJECT
public:
    explicit EditorLayout(QTextDocument* document);

    QSizeF documentSize() const override;
    QRectF frameBoundingRect(QTextFrame* frame) const override;
    QRectF blockBoundingRect(const QTextBlock& block) const override;

    // Gives block's layout formats and lays it out again at once, without asking for a repaint:
    // for the editor's paint, which paints the blocks in view right after.
    void SetFormats(const QTextBlock& block, const QList<QTextLayout::FormatRange>& formats);

    // Checks the kept widths against the blocks: every block that keeps a width is counted once
    // with it, nothing else is counted, and a laid-out block keeps the width it is laid out to.
    // Walks the whole document; for tests.
    bool Audit() const;

protected:
    void documentChanged(int from, int removed, int added) override;

private:
    void LayOut(const QTextBlock& block);
    // The block's width as its lines are laid out.
    qreal LaidOutWidth(const QTextBlock& block) const;
    // Counts block with width, or with none.
    void KeepWidth(QTextBlock block, std::optional<qreal> width);

    // Shared with the blocks' records, which the document may delete after its layout.
    std::shared_ptr<LineWidths> m_widths = std::make_shared<LineWidths>();
    int m_blockCount = 1;
    // The block whose formats SetFormats is setting.
    std::optional<QTextBlock> m_formatting;
};

}  // namespace sarvik
