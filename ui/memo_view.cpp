// The editor's view: the lines in view laid out and painted, the caret, scrolling.

#include "memo.h"

#include <QApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyleHints>
#include <QTextLine>
#include <QTimerEvent>

#include <algorithm>
#include <cmath>

namespace sarvik {

namespace {

// The blank the text keeps from the viewport's left and top edges, as the toolkit's editors do.
constexpr int kMargin = 4;
// A line is laid out no wider than this, far beyond the longest line the editor takes.
constexpr qreal kLineWidth = 1 << 24;

}  // namespace

Memo::Memo(QWidget* parent) : QAbstractScrollArea(parent) {
    class NoLines : public LineSource {
    public:
        LineText Next() override { return {}; }
    } none;
    // The store starts with a single empty line, so clamps to Count() - 1 stay in range.
    m_lines.Reset(1, none);
    m_edits.Start(1, true);
    setAttribute(Qt::WA_InputMethodEnabled);
    setFocusPolicy(Qt::StrongFocus);
    setAcceptDrops(true);
    viewport()->setCursor(Qt::IBeamCursor);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
    // The horizontal bar stays hidden but still holds the sideways offset that scrollContentsBy
    // copies to m_xOffset.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The line height is kept at one pixel or more, even for a font reporting no height.
    m_lineHeight = std::max(1, fontMetrics().height());
    UpdateScrollBars();
}

std::size_t Memo::FullLinesInView() const {
    // A viewport 404 pixels tall with 20-pixel lines holds (404 - 4) / 20 = 20 full lines. A view
    // too short for one still counts one.
    return std::size_t(std::max(1, (viewport()->height() - kMargin) / LineHeight()));
}

// The vertical scroll bar's value counts lines; it is clamped here to the last line.
std::size_t Memo::FirstLine() const {
    return std::min(std::size_t(std::max(0, verticalScrollBar()->value())), m_lines.Count() - 1);
}

std::size_t Memo::FirstLineInView() const { return FirstLine(); }

std::size_t Memo::LastLineInView() const {
    // The line cut off at the bottom counts. At 404 pixels tall with 20-pixel lines this gives
    // first + 19; at 410 pixels it gives first + 20, the last line partly shown.
    const int below = std::max(0, viewport()->height() - kMargin - 1);
    return std::min(FirstLine() + std::size_t(below / LineHeight()), m_lines.Count() - 1);
}

qreal Memo::LineTop(std::size_t line) const {
    // Lines above the view get a negative top.
    return kMargin + (qreal(line) - qreal(FirstLine())) * LineHeight();
}

void Memo::UpdateScrollBars() {
    QScrollBar* vertical = verticalScrollBar();
    const std::size_t full = FullLinesInView();
    const std::size_t count = m_lines.Count();
    // 100 lines with 20 full in view give a range of 0 to 80, so the last line can sit at the
    // bottom.
    vertical->setRange(0, int(count > full ? count - full : 0));
    vertical->setPageStep(int(full));
    vertical->setSingleStep(1);
    QScrollBar* horizontal = horizontalScrollBar();
    horizontal->setRange(0, SidewaysRange());
    horizontal->setPageStep(viewport()->width());
    horizontal->setSingleStep(std::max(1, fontMetrics().averageCharWidth()));
}

// Only lines currently laid out count, so the range follows the lines that have been visited. A
// widest line of 1000 px in an 800 px viewport gives 1000 + 8 + 1 - 800 = 209.
int Memo::SidewaysRange() const {
    qreal widest = 0;
    for (const auto& [line, laidOut] : m_laidOut)
        widest = std::max(widest, laidOut.layout->lineAt(0).naturalTextWidth());
    return std::max(0, int(std::ceil(widest)) + 2 * kMargin + 1 - viewport()->width());
}

void Memo::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    UpdateScrollBars();
}

// The deltas are ignored. The vertical position is read from the bar through FirstLine, the
// sideways one is copied here, and the whole viewport is repainted.
void Memo::scrollContentsBy(int, int) {
    m_xOffset = horizontalScrollBar()->value();
    viewport()->update();
}

void Memo::changeEvent(QEvent* event) {
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        m_lineHeight = std::max(1, fontMetrics().height());
        // Layouts and glyph fonts built with the old font are dropped, to be rebuilt on the next
        // paint.
        DropLayouts();
        m_glyphFonts.Clear();
        UpdateScrollBars();
        viewport()->update();
    } else if (event->type() == QEvent::PaletteChange) {
        viewport()->update();
    }
}

std::unique_ptr<QTextLayout> Memo::NewLayout(std::size_t line,
                                             const QList<QTextLayout::FormatRange>& formats) const {
    return LayOutLine(LineString(line), font(), formats, viewport());
}

// Builds a line's plain layout on first use and keeps it in m_laidOut. The pointer lasts until
// PaintLayoutOf, KeepLayouts, ReleaseFarLayouts or DropLayouts replaces or drops that layout.
QTextLayout* Memo::LayoutOf(std::size_t line) const {
    LaidOutLine& laidOut = m_laidOut[line];
    if (!laidOut.layout) laidOut.layout = NewLayout(line, {});
    return laidOut.layout.get();
}

QList<QTextLayout::FormatRange> Memo::FormatsOf(std::size_t line, const QString& text) const {
    QList<QTextLayout::FormatRange> ranges;
    if (!m_formats) return ranges;
    for (QTextLayout::FormatRange range : m_formats->Formats(line, text)) {
        // Ranges are clamped to the text and empty ones are dropped. For a 10-unit text, start 8
        // with length 5 becomes 8 with length 2, and start -3 with length 2 vanishes.
        const int start = std::clamp(range.start, 0, int(text.size()));
        const int end = std::clamp(range.start + range.length, start, int(text.size()));
        if (start == end) continue;
        range.start = start;
        range.length = end - start;
        ranges.push_back(range);
    }
    return ranges;
}

// Returns the line's cached layout with its formats brought up to date, asking m_formats only when
// the fingerprint or an earlier refresh calls for it.
Memo::LaidOutLine& Memo::PaintLayoutOf(std::size_t line) {
    LaidOutLine& laidOut = m_laidOut[line];
    // A line whose fingerprint is unchanged keeps its formats and glyphs without being asked.
    const QString text = laidOut.layout ? laidOut.layout->text() : LineString(line);
    const std::size_t fingerprint = m_formats ? m_formats->Fingerprint(line, text) : 0;
    if (laidOut.layout && laidOut.formatsKnown && laidOut.fingerprint == fingerprint)
        return laidOut;
    QList<QTextLayout::FormatRange> formats = FormatsOf(line, text);
    if (!laidOut.layout || laidOut.formats != formats) {
        // The line is shaped once without formats and painted piece by piece in them; only
        // what that cannot paint is laid out with its formats by the toolkit.
        if (!laidOut.layout || !laidOut.layout->formats().isEmpty())
            laidOut.layout = NewLayout(line, {});
        laidOut.glyphs = FormattedGlyphs::Make(*laidOut.layout, formats, m_glyphFonts);
        // When the glyphs cannot be made, the toolkit lays out the line with its formats and draws
        // it itself.
        if (!laidOut.glyphs && !formats.isEmpty()) laidOut.layout = NewLayout(line, formats);
        laidOut.formats = std::move(formats);
    }
    laidOut.fingerprint = fingerprint;
    laidOut.formatsKnown = true;
    return laidOut;
}

QList<QTextLayout::FormatRange> Memo::PaintedFormats(std::size_t line) const {
    const auto at = m_laidOut.find(line);
    // Formats are returned only once painting has confirmed them since the last refresh; otherwise
    // none are.
    if (at == m_laidOut.end() || !at->second.formatsKnown) return {};
    return at->second.formats;
}

void Memo::KeepLayouts(std::size_t first, std::size_t removed, std::size_t added) {
    // The replaced lines' layouts go; those after them move by the change's count.
    std::map<std::size_t, LaidOutLine> kept;
    for (auto& [line, laidOut] : m_laidOut) {
        if (line < first)
            kept.emplace(line, std::move(laidOut));
        else if (line >= first + removed)
            kept.emplace(line - removed + added, std::move(laidOut));
    }
    m_laidOut = std::move(kept);
}

void Memo::DropLayouts() { m_laidOut.clear(); }

void Memo::ReleaseFarLayouts() {
    const std::size_t first = FirstLine(), last = LastLineInView();
    const std::size_t margin = std::max<std::size_t>(2 * (last - first + 1), 64);
    const std::size_t from = first > margin ? first - margin : 0;
    m_laidOut.erase(m_laidOut.begin(), m_laidOut.lower_bound(from));
    m_laidOut.erase(m_laidOut.upper_bound(last + margin), m_laidOut.end());
}

void Memo::SetLineFormats(const LineFormats* formats) {
    m_formats = formats;
    // The lines keep the other formats until they are painted again.
    for (auto& [line, laidOut] : m_laidOut) laidOut.formatsKnown = false;
    viewport()->update();
}

void Memo::RefreshFormats() {
    for (auto& [line, laidOut] : m_laidOut) laidOut.formatsKnown = false;
    // Only the lines whose formats changed are painted again, not the whole view; they are
    // looked at once the change that asked is over, however many changes asked.
    if (m_refreshing) return;
    m_refreshing = true;
    // A queued call runs after the current event is handled. Because m_refreshing lets only one be
    // pending, many requests during one change cost one pass.
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_refreshing = false;
            // A hidden editor skips the pass. Its lines still ask again on their next paint, since
            // their formats are marked unknown.
            if (isVisible()) RefreshLinesInView();
        },
        Qt::QueuedConnection);
}

void Memo::RefreshLinesInView() {
    const std::size_t last = LastLineInView();
    for (std::size_t line = FirstLine(); line <= last; ++line) {
        const auto at = m_laidOut.find(line);
        // A line with no layout yet is simply repainted, and the paint builds it.
        if (at == m_laidOut.end() || !at->second.layout) {
            UpdateLines(line, line);
            continue;
        }
        LaidOutLine& laidOut = at->second;
        const std::size_t fingerprint =
            m_formats ? m_formats->Fingerprint(line, laidOut.layout->text()) : 0;
        // An unchanged fingerprint confirms the cached formats without repainting the line.
        if (laidOut.fingerprint == fingerprint) {
            laidOut.formatsKnown = true;
        } else {
            UpdateLines(line, line);
        }
    }
}

void Memo::UpdateLines(std::size_t first, std::size_t last) {
    const int top = int(std::floor(LineTop(first)));
    const int bottom = int(std::ceil(LineTop(last) + LineHeight()));
    // The rectangle is clipped to the viewport, so lines out of view cause no repaint.
    const QRect rect =
        QRect(0, top, viewport()->width(), bottom - top).intersected(viewport()->rect());
    if (!rect.isEmpty()) viewport()->update(rect);
}

void Memo::UpdateChangedLines(std::size_t first, std::size_t last, bool linesMoved) {
    // A key repaints its line only, as the toolkit's editors do, not the whole view.
    UpdateLines(first, linesMoved ? std::max(first, LastLineInView()) : last);
}

qreal Memo::XOf(TextPlace place) const {
    QTextLayout* layout = LayoutOf(place.line);
    // The x is measured within the line, without the margin or the sideways offset.
    return layout->lineAt(0).cursorToX(int(place.column));
}

std::size_t Memo::ColumnAtX(std::size_t line, qreal x) const {
    const QTextLine text = LayoutOf(line)->lineAt(0);
    // CursorBetweenCharacters gives the boundary nearest to x; a negative result is taken as
    // column 0.
    return std::size_t(std::max(0, text.xToCursor(x, QTextLine::CursorBetweenCharacters)));
}

QRect Memo::PlaceRect(TextPlace place) const {
    place = Clamped(place);
    const qreal x = kMargin - m_xOffset + XOf(place);
    return QRect(int(std::floor(x)), int(std::floor(LineTop(place.line))), 1, LineHeight());
}

std::optional<TextPlace> Memo::PlaceAt(QPoint viewportPoint) const {
    // Unlike CaretPlaceAt, this gives the character under a point, and nothing for a point outside
    // the viewport or below the last line.
    if (!viewport()->rect().contains(viewportPoint)) return std::nullopt;
    const qreal y = viewportPoint.y() - kMargin;
    const std::size_t line =
        FirstLine() + std::size_t(std::max<qreal>(0, std::floor(y / LineHeight())));
    if (line >= m_lines.Count()) return std::nullopt;
    const qreal x = viewportPoint.x() - kMargin + m_xOffset;
    std::size_t column = ColumnAtX(line, x);
    // The nearest caret position may lie after the character under the point.
    if (column > 0 && XOf({line, column}) > x) --column;
    return TextPlace{line, column};
}

TextPlace Memo::CaretPlaceAt(QPoint viewportPoint) const {
    const qreal y = viewportPoint.y() - kMargin;
    const qreal row = std::floor(y / LineHeight());
    std::size_t line = FirstLine();
    if (row < 0)
        line = line > std::size_t(-row) ? line - std::size_t(-row) : 0;
    else
        line = std::min(line + std::size_t(row), m_lines.Count() - 1);
    return {line, ColumnAtX(line, viewportPoint.x() - kMargin + m_xOffset)};
}

void Memo::EnsureCaretVisible(bool centre) {
    QScrollBar* vertical = verticalScrollBar();
    const std::size_t first = FirstLine(), full = FullLinesInView();
    const std::size_t line = m_caret.line;
    if (centre) {
        // Centring puts the caret's line half a view below the top, or the view at the text's
        // start when the line is near it.
        vertical->setValue(int(line > full / 2 ? line - full / 2 : 0));
    } else if (line < first) {
        vertical->setValue(int(line));
    } else if (line >= first + full) {
        vertical->setValue(int(line - full + 1));
    }
    // Sideways the view follows the caret, as there is no scroll bar to move it, by a quarter
    // of the view more than it must, as far as the widest line allows.
    const int x = int(std::floor(XOf(m_caret)));
    const int width = viewport()->width() - 2 * kMargin - 1;
    QScrollBar* horizontal = horizontalScrollBar();
    horizontal->setRange(0, SidewaysRange());
    int offset = m_xOffset;
    // An 800 px viewport leaves a width of 791. With offset 0 and the caret at x 900, the offset
    // becomes 900 - 791 + 197 = 306, within the bar's maximum.
    if (x < offset)
        offset = std::max(0, x - width / 4);
    else if (x > offset + width)
        offset = std::min(horizontal->maximum(), x - width + width / 4);
    if (offset != m_xOffset) horizontal->setValue(offset);
    // setValue clamps to the range and reaches scrollContentsBy, so the offset is read back from
    // the bar.
    m_xOffset = horizontal->value();
}

void Memo::RestartBlink() {
    // The caret shows at once, and each blink phase lasts half the flash time. A flash time under
    // 2, such as 0 for no blinking, or a lack of focus stops the timer and leaves the caret shown.
    m_caretShown = true;
    const int flash = QApplication::cursorFlashTime();
    if (hasFocus() && flash >= 2)
        m_blink.start(flash / 2, this);
    else
        m_blink.stop();
}

void Memo::timerEvent(QTimerEvent* event) {
    if (event->timerId() == m_blink.timerId()) {
        // Each blink repaints only the caret's line.
        m_caretShown = !m_caretShown;
        UpdateLines(m_caret.line, m_caret.line);
        return;
    }
    // The triple-click window has ended.
    if (event->timerId() == m_tripleClick.timerId()) {
        m_tripleClick.stop();
        return;
    }
    QAbstractScrollArea::timerEvent(event);
}

void Memo::focusInEvent(QFocusEvent* event) {
    RestartBlink();
    UpdateLines(m_caret.line, m_caret.line);
    QAbstractScrollArea::focusInEvent(event);
}

void Memo::focusOutEvent(QFocusEvent* event) {
    m_blink.stop();
    // Without focus the caret is hidden until focus returns.
    m_caretShown = false;
    UpdateLines(m_caret.line, m_caret.line);
    QAbstractScrollArea::focusOutEvent(event);
}

void Memo::paintEvent(QPaintEvent* event) {
    QPainter painter(viewport());
    const QPalette& colours = palette();
    painter.setPen(colours.text().color());
    const QRect area = event->rect();
    // Only lines in view that meet the exposed rectangle are drawn. Each line gets its selection,
    // composition, drop caret and caret, and far layouts are released afterwards.
    const std::size_t first = FirstLine(), last = LastLineInView();
    const TextPlace start = SelectionStart(), end = SelectionEnd();
    QTextCharFormat selected;
    selected.setBackground(colours.brush(QPalette::Highlight));
    selected.setForeground(colours.brush(QPalette::HighlightedText));
    GlyphPainter glyphs(painter, QFontMetricsF(font()), colours.color(QPalette::HighlightedText),
                        colours.color(QPalette::Highlight));
    for (std::size_t line = first; line <= last; ++line) {
        const qreal top = LineTop(line);
        if (top > area.bottom() || top + LineHeight() < area.top()) continue;
        const QPointF at(kMargin - m_xOffset, top);
        QVector<QTextLayout::FormatRange> selections;
        if (HasSelection() && start.line <= line && line <= end.line) {
            const int from = line == start.line ? int(start.column) : 0;
            const int to = line == end.line ? int(end.column) : int(LineLength(line)) + 1;
            selections.push_back({from, to - from, selected});
        }
        const bool composing = line == m_caret.line && !m_preedit.isEmpty();
        if (composing) {
            // The input method's text shows at the caret in its own formats, laid out afresh.
            QTextLayout layout(LineString(line), font(), viewport());
            QTextOption option;
            option.setWrapMode(QTextOption::NoWrap);
            layout.setTextOption(option);
            layout.setPreeditArea(int(m_caret.column), m_preedit);
            layout.setFormats(m_preeditFormats);
            layout.beginLayout();
            QTextLine text = layout.createLine();
            text.setLineWidth(kLineWidth);
            layout.endLayout();
            layout.draw(&painter, at);
            // The caret sits inside the composition, at the input method's cursor offset from the
            // caret's column.
            if (hasFocus() && m_caretShown)
                layout.drawCursor(&painter, at, int(m_caret.column) + m_preeditCursor, 1);
            // The composing line skips the cached layout, the selection and the drop caret.
            continue;
        }
        const LaidOutLine& laidOut = PaintLayoutOf(line);
        const QTextLayout* layout = laidOut.layout.get();
        // A selected line break shows as a blank of a space's width after the line.
        if (!selections.isEmpty() &&
            selections.front().start + selections.front().length > int(LineLength(line))) {
            const qreal x = at.x() + layout->lineAt(0).naturalTextWidth();
            painter.fillRect(
                QRectF(x, top, fontMetrics().horizontalAdvance(QLatin1Char(' ')), LineHeight()),
                colours.brush(QPalette::Highlight));
        }
        if (laidOut.glyphs) {
            // The glyph painter takes the selection as one range within the line; both ends are 0
            // when nothing is selected.
            const int from = selections.isEmpty() ? 0 : selections.front().start;
            const int to = selections.isEmpty() ? 0 : from + selections.front().length;
            glyphs.Paint(*laidOut.glyphs, at, layout->lineAt(0).height(), from, to);
        } else {
            layout->draw(&painter, at, selections);
        }
        if (m_dropCaret && m_dropCaret->line == line)
            layout->drawCursor(&painter, at, int(m_dropCaret->column), 1);
        // The caret is hidden while a drop caret shows.
        if (line == m_caret.line && hasFocus() && m_caretShown && !m_dropCaret)
            layout->drawCursor(&painter, at, int(m_caret.column), 1);
    }
    // Layouts far from the view are released after each paint, keeping the cache near what is
    // shown.
    ReleaseFarLayouts();
    // The sideways range follows the widest line laid out, which may have changed with the view.
    horizontalScrollBar()->setRange(0, SidewaysRange());
}

}  // namespace sarvik
