// The map on a scaled screen: every device pixel over the map reads and clicks the byte drawn
// under it. Run at QT_SCALE_FACTOR 1, 1.5 and 2 (one CTest entry each).

#include "fake_dialogs.h"
#include "hex_text.h"
#include "tform1.h"
#include "window_test_support.h"

#include <QLabel>
#include <QMouseEvent>
#include <QScrollArea>
#include <QToolButton>
#include <QtTest>

#include <cmath>
#include <cstdint>
#include <map>
#include <vector>

using namespace sarvik;

namespace {

// A data record of count bytes at address.
QString Record(unsigned address, unsigned count) {
    const std::vector<std::uint8_t> data(count, 0x5A);
    return QString::fromStdString(fixtures::HexRecord(0, std::uint16_t(address), data));
}

}  // namespace

class MapHiDpiTest : public QObject, protected WindowFixture {
    Q_OBJECT

private slots:
    void init() { StartWithNew(); }
    void cleanup() { Finish(); }

    void everyDevicePixelReadsAndClicksTheByteDrawnThere();

private:
    // Sends a mouse event of type to the map at position, in its device-independent coordinates.
    void Send(QEvent::Type type, const QPointF& position);
};

void MapHiDpiTest::Send(QEvent::Type type, const QPointF& position) {
    QWidget* map = m_form->Image2;
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonPress ? button : Qt::NoButton;
    QMouseEvent event(type, position, map->mapToGlobal(position), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(map, &event);
}

void MapHiDpiTest::everyDevicePixelReadsAndClicksTheByteDrawnThere() {
    TForm1& f = *m_form;
    // Pages 0 to 15 written, neighbouring bytes in other colours: a byte of column x on page p
    // is written once (blue) when x + p is even, twice (red) when odd.
    QStringList lines;
    std::map<unsigned, std::vector<int>> writers;
    for (unsigned a = 0; a < 0x1000; a += 16) {
        lines << Record(a, 16);
        for (unsigned k = 0; k < 16; ++k) writers[a + k].push_back(int(lines.size()));
    }
    for (unsigned a = 0; a < 0x1000; ++a)
        if (((a & 0xFF) + (a >> 8)) & 1) {
            lines << Record(a, 1);
            writers[a].push_back(int(lines.size()));
        }
    f.Memo1->InsertText(lines.join(QLatin1Char('\n')));
    f.ScrollBox1->ensureVisible(0, 0);

    const qreal scale = f.Image2->devicePixelRatioF();
    const QImage drawn = f.Image2->grab().toImage();
    QCOMPARE(qreal(drawn.width()), std::ceil(f.Image2->width() * scale));
    // The colour of map row y, column x, as the map paints it.
    auto colour = [&f](int x, int y) { return QColor::fromRgb(f.Map().Pixel(x, y)).rgb(); };

    // Two columns (16 and 17) on row 5, and two pages' rows (4 to 11) at column 40: each device
    // pixel there, reached as the platform gives its position, the device pixel's corner.
    struct Pixel {
        int dx, dy;
        bool alongRow;
    };
    std::vector<Pixel> pixels;
    for (int dx = int(std::ceil(16 * scale)); dx < int(std::ceil(18 * scale)); ++dx)
        pixels.push_back({dx, int(std::ceil(5 * scale)), true});
    for (int dy = int(std::ceil(4 * scale)); dy < int(std::ceil(12 * scale)); ++dy)
        pixels.push_back({int(std::ceil(40 * scale)), dy, false});
    for (const Pixel& p : pixels) {
        const QPointF at(p.dx / scale, p.dy / scale);
        // The byte drawn there: the corner's map pixel or the next one along the row (or the
        // column), whichever is painted in the colour the device pixel shows; neighbours differ
        // in colour, and a separator row, which belongs to the page above, is white.
        const int x = int(std::floor(at.x())), y = int(std::floor(at.y()));
        const QRgb shown = drawn.pixel(p.dx, p.dy);
        std::vector<unsigned> bytes;
        for (const QPoint& candidate :
             {QPoint(x, y), p.alongRow ? QPoint(x + 1, y) : QPoint(x, y + 1)})
            if (colour(candidate.x(), candidate.y()) == shown)
                bytes.push_back(unsigned(*OccupancyMap::AddressAt(candidate.x(), candidate.y())));
        const QString where = QStringLiteral("device pixel %1,%2").arg(p.dx).arg(p.dy);
        QVERIFY2(!bytes.empty(), qPrintable(where + QStringLiteral(": no byte in that colour")));
        const unsigned byte = bytes.front();
        Send(QEvent::MouseMove, at);
        QCOMPARE(f.Label2->text(), QStringLiteral("%1 (%2)")
                                       .arg(byte, 4, 16, QLatin1Char('0'))
                                       .arg(byte / 2, 4, 16, QLatin1Char('0'))
                                       .toUpper());
        // A click there goes to a record writing that byte.
        Send(QEvent::MouseButtonPress, at);
        Send(QEvent::MouseButtonRelease, at);
        const int line = int(f.Memo1->CaretPlace().line) + 1;
        QVERIFY2(std::count(writers[byte].begin(), writers[byte].end(), line) == 1,
                 qPrintable(where + QStringLiteral(": the click went to line %1").arg(line)));
    }
}

QTEST_MAIN(MapHiDpiTest)
#include "map_hidpi_test.moc"
