#pragma once

#include "incremental_checker.h"
#include "occupancy_map.h"

#include <QImage>
#include <QWidget>

#include <cstdint>

namespace sarvik {

// Shows the occupancy map's own pixels 1:1, centred, and reports mouse movements in map pixels.
// From the keyboard a byte cursor moves over the map; it is drawn only in the free separator rows
// above and below its byte's stripe, so it hides no byte of the map.
class MapView : public QWidget {
    Q_OBJECT
public:
    MapView(const OccupancyMap& map, QWidget* parent = nullptr);

    // The picture the view shows, sharing the map's pixels.
    const QImage& Picture() const { return m_picture; }

    // Repaints the map pixels in rect, which changed.
    void UpdatePixels(const PixelRect& rect);

    // The map address the keyboard cursor stands on.
    std::uint16_t CursorAddress() const { return m_cursor; }

    // Puts the keyboard cursor on address and reports it as CursorMoved.
    void SetCursorAddress(std::uint16_t address);

    // The map pixel at the top of the cursor's stripe, in the view's coordinates.
    QPoint CursorPoint() const;

signals:
    // The mouse moved to (x, y), counted in map pixels from the picture's top-left.
    void MouseMoved(int x, int y, Qt::MouseButtons buttons);
    // A mouse button was pressed at (x, y) in map pixels.
    void MousePressed(int x, int y, Qt::MouseButton button);
    // The keyboard cursor moved to map pixel (x, y), the top row of its byte's stripe.
    void CursorMoved(int x, int y);
    // Enter was pressed on the cursor's byte at map pixel (x, y).
    void CursorActivated(int x, int y);
    // The menu key or Shift+F10 asked for the context menu at position, in view coordinates.
    void KeyboardMenuRequested(const QPoint& position);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    QPoint PictureOrigin() const;
    // The map pixel under position, in the view's device-independent coordinates: floored, not
    // rounded, so that on a scaled screen each device pixel belongs to the pixel drawn under it.
    QPoint PixelAt(const QPointF& position) const;
    // The view's area the cursor on address is drawn in.
    QRect CursorMarkRect(std::uint16_t address) const;
    // How many pages the visible part of the view shows, at least one.
    int PagesInView() const;

    QImage m_picture;
    std::uint16_t m_cursor = 0;
};

}  // namespace sarvik
