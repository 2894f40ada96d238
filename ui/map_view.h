#pragma once

#include "incremental_checker.h"
#include "occupancy_map.h"

#include <QImage>
#include <QWidget>

namespace sarvik {

// Shows the occupancy map's own pixels 1:1, centred, and reports mouse movements in map pixels.
class MapView : public QWidget {
    Q_OBJECT
public:
    MapView(const OccupancyMap& map, QWidget* parent = nullptr);

    // The picture the view shows, sharing the map's pixels.
    const QImage& Picture() const { return m_picture; }

    // Repaints the map pixels in rect, which changed.
    void UpdatePixels(const PixelRect& rect);

signals:
    // The mouse moved to (x, y), counted in map pixels from the picture's top-left.
    void MouseMoved(int x, int y, Qt::MouseButtons buttons);
    // A mouse button was pressed at (x, y) in map pixels.
    void MousePressed(int x, int y, Qt::MouseButton button);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    QPoint PictureOrigin() const;
    // The map pixel under position, in the view's device-independent coordinates: floored, not
    // rounded, so that on a scaled screen each device pixel belongs to the pixel drawn under it.
    QPoint PixelAt(const QPointF& position) const;

    QImage m_picture;
};

}  // namespace sarvik
