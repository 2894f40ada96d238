#include "editor_layout.h"

#include <QPaintDevice>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QtMath>

#include <climits>
#include <utility>

namespace sarvik {

namespace {

// The width a block is counted with, kept in the block itself: when the document deletes the
// block, the count goes with it.
class KeptWidth : public QTextBlockUserData {
public:
    KeptWidth(std::shared_ptr<LineWidths> widths, qreal width)
        : m_widths(std::move(widths)), m_width(width) {
        m_widths->Add(m_width);
    }
    ~KeptWidth() override { m_widths->Remove(m_width); }

    qreal Width() const { return m_width; }
    const LineWidths* Widths() const { return m_widths.get(); }

private:
    std::shared_ptr<LineWidths> m_widths;
    qreal m_width;
};

}  // namespace

void LineWidths::Remove(qreal width) {
    const auto at = m_counts.find(width);
    if (at != m_counts.end() && --at->second == 0) m_counts.erase(at);
}

EditorLayout::EditorLayout(QTextDocument* document) : QPlainTextDocumentLayout(document) {}

QSizeF EditorLayout::documentSize() const {
    // At least as wide as the toolkit's layout has it, the view's width.
    const qreal width = qMax(QPlainTextDocumentLayout::documentSize().width(), m_widths->Widest());
    return QSizeF(width, document()->lineCount());
}

QRectF EditorLayout::frameBoundingRect(QTextFrame* frame) const {
    QRectF rect = QPlainTextDocumentLayout::frameBoundingRect(frame);
    rect.setWidth(qMax(rect.width(), m_widths->Widest()));
    return rect;
}

QRectF EditorLayout::blockBoundingRect(const QTextBlock& block) const {
    // Laid out here first, the toolkit's layout finds nothing left to lay out itself.
    if (block.isValid() && block.layout()->lineCount() == 0)
        const_cast<EditorLayout*>(this)->LayOut(block);
    return QPlainTextDocumentLayout::blockBoundingRect(block);
}

qreal EditorLayout::LaidOutWidth(const QTextBlock& block) const {
    const QTextLayout* layout = block.layout();
    const qreal margins = 2 * document()->documentMargin();
    qreal width = 0;
    for (int i = 0; i < layout->lineCount(); ++i)
        width = qMax(width, layout->lineAt(i).naturalTextWidth() + margins);
    return width;
}

void EditorLayout::KeepWidth(QTextBlock block, std::optional<qreal> width) {
    const auto* kept = dynamic_cast<const KeptWidth*>(block.userData());
    if (width ? kept && kept->Width() == *width : !kept) return;
    // Setting the block's record deletes the one it had, which takes the old width off the count.
    block.setUserData(width ? new KeptWidth(m_widths, *width) : nullptr);
}

void EditorLayout::LayOut(const QTextBlock& block) {
    QTextDocument* doc = document();
    const qreal margin = doc->documentMargin();
    QTextLayout* layout = block.layout();
    layout->setTextOption(doc->defaultTextOption());
    // Lines never wrap in the editor: the width only places right-to-left lines, against the
    // view's right edge as the toolkit's layout places them.
    qreal available = paintDevice() ? paintDevice()->width() : 0;
    if (available <= 0) available = qreal(INT_MAX);
    available -= 2 * margin;
    qreal height = 0;
    layout->beginLayout();
    for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
        line.setLeadingIncluded(true);
        line.setLineWidth(available);
        line.setPosition(QPointF(margin, height));
        height += line.height();
        if (line.leading() < 0) height += qCeil(line.leading());
    }
    layout->endLayout();
    const QSizeF size = documentSize();
    QTextBlock(block).setLineCount(block.isVisible() ? layout->lineCount() : 0);
    KeepWidth(block, LaidOutWidth(block));
    if (documentSize() != size) emit documentSizeChanged(documentSize());
}

void EditorLayout::SetFormats(const QTextBlock& block,
                              const QList<QTextLayout::FormatRange>& formats) {
    // The layout notes its new formats as a change of the document that the next edit would
    // report as its own, from this block on; marking the block dirty ends that change here.
    m_formatting = block;
    block.layout()->setFormats(formats);
    document()->markContentsDirty(block.position(), block.length());
    m_formatting.reset();
}

void EditorLayout::documentChanged(int from, int removed, int added) {
    QTextDocument* doc = document();
    if (m_formatting && from == m_formatting->position() && removed == m_formatting->length() &&
        added == removed) {
        LayOut(*m_formatting);
        return;
    }
    const int blockCount = doc->blockCount();
    const QTextBlock changeStart = doc->findBlock(from);
    const QTextBlock changeEnd = doc->findBlock(qMax(0, from + removed + added - 1));
    const QSizeF size = documentSize();
    bool changed = blockCount != m_blockCount;
    if (changeStart == changeEnd && !changed) {
        // A change inside one line: laid out again at once, and repainted alone unless its height
        // changed.
        const QTextBlock block = changeStart;
        if (block.isValid() && block.length()) {
            const qreal height = blockBoundingRect(block).height();
            LayOut(block);
            if (blockBoundingRect(block).height() == height) {
                emit updateBlock(block);
                return;
            }
        }
    } else {
        // The changed lines are laid out again when next shown; until then they count no width.
        for (QTextBlock block = changeStart; block.isValid(); block = block.next()) {
            block.clearLayout();
            KeepWidth(block, std::nullopt);
            if (block.isVisible() ? block.lineCount() == 0 : block.lineCount() > 0) {
                changed = true;
                block.setLineCount(block.isVisible() ? 1 : 0);
            }
            if (block == changeEnd) break;
        }
    }
    if (changed || documentSize() != size) {
        const int grown = blockCount - m_blockCount;
        m_blockCount = blockCount;
        emit documentSizeChanged(documentSize());
        // A line added at the end: only the changed lines need painting.
        if (grown == 1 && changeEnd.blockNumber() == blockCount - 1) {
            for (QTextBlock block = changeStart;; block = block.next()) {
                emit updateBlock(block);
                if (block == changeEnd) break;
            }
            return;
        }
    }
    emit update(QRectF(0., -doc->documentMargin(), 1000000000., 1000000000.));
}

bool EditorLayout::Audit() const {
    LineWidths counted;
    for (QTextBlock block = document()->firstBlock(); block.isValid(); block = block.next()) {
        const auto* kept = dynamic_cast<const KeptWidth*>(block.userData());
        if (kept && kept->Widths() != m_widths.get()) return false;
        if (kept) counted.Add(kept->Width());
        const bool laidOut = block.layout()->lineCount() > 0;
        if (laidOut && (!kept || kept->Width() != LaidOutWidth(block))) return false;
    }
    return counted == *m_widths;
}

}  // namespace sarvik
