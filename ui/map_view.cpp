#include "map_view.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace sarvik {

namespace {

constexpr int kPageRows = 4;
constexpr int kPages = OccupancyMap::Height / kPageRows;
constexpr int kBytesPerPage = OccupancyMap::Width;
// How far the cursor's marks reach to each side of its column.
constexpr int kMarkReach = 2;

}  // namespace

MapView::MapView(const OccupancyMap& map, QWidget* parent)
    : QWidget(parent),
      m_picture(reinterpret_cast<const uchar*>(map.Data()), OccupancyMap::Width,
                OccupancyMap::Height, OccupancyMap::Width * 4, QImage::Format_RGB32) {
    setCursor(Qt::CrossCursor);
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    setFocusPolicy(Qt::StrongFocus);
}

QPoint MapView::PictureOrigin() const {
    return QPoint((width() - m_picture.width()) / 2, (height() - m_picture.height()) / 2);
}

void MapView::UpdatePixels(const PixelRect& rect) {
    if (rect.Empty()) return;
    update(QRect(PictureOrigin() + QPoint(rect.left, rect.top),
                 QSize(rect.right - rect.left, rect.bottom - rect.top)));
}

QPoint MapView::CursorPoint() const {
    return PictureOrigin() + QPoint(m_cursor % kBytesPerPage, m_cursor / kBytesPerPage * kPageRows);
}

QRect MapView::CursorMarkRect(std::uint16_t address) const {
    // The separator row above the stripe (the previous page's) and the one below it.
    const QPoint top = PictureOrigin() + QPoint(address % kBytesPerPage - kMarkReach,
                                                address / kBytesPerPage * kPageRows - 1);
    return QRect(top, QSize(2 * kMarkReach + 1, kPageRows + 1));
}

void MapView::SetCursorAddress(std::uint16_t address) {
    update(CursorMarkRect(m_cursor));
    m_cursor = address;
    update(CursorMarkRect(m_cursor));
    const QPoint at = CursorPoint() - PictureOrigin();
    emit CursorMoved(at.x(), at.y());
}

void MapView::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    const QRect picture(PictureOrigin(), m_picture.size());
    const QRect target = event->rect().intersected(picture);
    if (!target.isEmpty())
        painter.drawImage(target, m_picture, target.translated(-PictureOrigin()));
    if (!hasFocus()) return;
    // Only the separator rows carry the cursor: they are free on every map, so no byte is hidden.
    const QRect mark = CursorMarkRect(m_cursor);
    const QColor colour = palette().color(QPalette::Highlight);
    painter.setClipRect(picture);
    painter.fillRect(QRect(mark.topLeft(), QSize(mark.width(), 1)), colour);
    painter.fillRect(QRect(mark.bottomLeft(), QSize(mark.width(), 1)), colour);
}

QPoint MapView::PixelAt(const QPointF& position) const {
    return QPoint(int(std::floor(position.x())), int(std::floor(position.y()))) - PictureOrigin();
}

void MapView::mouseMoveEvent(QMouseEvent* event) {
    const QPoint p = PixelAt(event->position());
    emit MouseMoved(p.x(), p.y(), event->buttons());
    event->accept();
}

void MapView::mousePressEvent(QMouseEvent* event) {
    const QPoint p = PixelAt(event->position());
    // The keyboard goes on from the byte last clicked; the click itself is reported as it was.
    if (const std::optional<std::uint16_t> address = OccupancyMap::AddressAt(p.x(), p.y())) {
        update(CursorMarkRect(m_cursor));
        m_cursor = *address;
        update(CursorMarkRect(m_cursor));
    }
    emit MousePressed(p.x(), p.y(), event->button());
    event->accept();
}

int MapView::PagesInView() const {
    return std::max(1, visibleRegion().boundingRect().height() / kPageRows);
}

void MapView::keyPressEvent(QKeyEvent* event) {
    const bool menuKey = event->key() == Qt::Key_Menu ||
                         (event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier);
    if (menuKey) {
        emit KeyboardMenuRequested(CursorPoint() + QPoint(0, kPageRows));
        return;
    }
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        const QPoint at = CursorPoint() - PictureOrigin();
        emit CursorActivated(at.x(), at.y());
        return;
    }
    const int column = m_cursor % kBytesPerPage;
    const int page = m_cursor / kBytesPerPage;
    const bool control = event->modifiers() & Qt::ControlModifier;
    int to = m_cursor;
    switch (event->key()) {
        case Qt::Key_Left:
            to = m_cursor - 1;
            break;
        case Qt::Key_Right:
            to = m_cursor + 1;
            break;
        case Qt::Key_Up:
            to = m_cursor - kBytesPerPage;
            break;
        case Qt::Key_Down:
            to = m_cursor + kBytesPerPage;
            break;
        case Qt::Key_PageUp:
            to = m_cursor - PagesInView() * kBytesPerPage;
            break;
        case Qt::Key_PageDown:
            to = m_cursor + PagesInView() * kBytesPerPage;
            break;
        case Qt::Key_Home:
            to = control ? 0 : page * kBytesPerPage;
            break;
        case Qt::Key_End:
            to = control ? kPages * kBytesPerPage - 1 : page * kBytesPerPage + kBytesPerPage - 1;
            break;
        default:
            QWidget::keyPressEvent(event);
            return;
    }
    // A move past the map's first or last page stops in the same column at its edge.
    if (to < 0) to = column;
    if (to >= kPages * kBytesPerPage) to = (kPages - 1) * kBytesPerPage + column;
    SetCursorAddress(std::uint16_t(to));
}

void MapView::focusInEvent(QFocusEvent* event) {
    // Only the cursor's marks change; the whole map is not repainted as QWidget would.
    update(CursorMarkRect(m_cursor));
    // Reached from the keyboard, the readout and a screen reader learn where the cursor stands;
    // a click reports its own byte.
    if (event->reason() != Qt::MouseFocusReason) {
        const QPoint at = CursorPoint() - PictureOrigin();
        emit CursorMoved(at.x(), at.y());
    }
}

void MapView::focusOutEvent(QFocusEvent*) { update(CursorMarkRect(m_cursor)); }

}  // namespace sarvik
