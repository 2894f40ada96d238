#include "map_view.h"

#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace sarvik {

MapView::MapView(const OccupancyMap& map, QWidget* parent)
    : QWidget(parent),
      m_picture(reinterpret_cast<const uchar*>(map.Data()), OccupancyMap::Width,
                OccupancyMap::Height, OccupancyMap::Width * 4, QImage::Format_RGB32) {
    setCursor(Qt::CrossCursor);
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

QPoint MapView::PictureOrigin() const {
    return QPoint((width() - m_picture.width()) / 2, (height() - m_picture.height()) / 2);
}

void MapView::UpdatePixels(const PixelRect& rect) {
    if (rect.Empty()) return;
    update(QRect(PictureOrigin() + QPoint(rect.left, rect.top),
                 QSize(rect.right - rect.left, rect.bottom - rect.top)));
}

void MapView::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    const QRect target = event->rect().intersected(QRect(PictureOrigin(), m_picture.size()));
    if (!target.isEmpty())
        painter.drawImage(target, m_picture, target.translated(-PictureOrigin()));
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
    emit MousePressed(p.x(), p.y(), event->button());
    event->accept();
}

}  // namespace sarvik
