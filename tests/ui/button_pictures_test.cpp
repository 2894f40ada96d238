// The tool buttons' pictures at the screen scales desktops use (100, 125, 150 and 200 %): each is
// drawn for the device pixels of its scale, never a smaller picture enlarged.

#include "fake_dialogs.h"
#include "tform1.h"
#include "window_test_support.h"

#include <QIcon>
#include <QImageReader>
#include <QToolButton>
#include <QtTest>

#include <algorithm>
#include <cstdlib>

using namespace sarvik;

namespace {

// The largest difference of one colour channel between two pictures of the same size.
int LargestDifference(const QImage& a, const QImage& b) {
    const QImage x = a.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage y = b.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    int largest = 0;
    for (int row = 0; row < x.height(); ++row) {
        for (int column = 0; column < x.width(); ++column) {
            const QRgb p = x.pixel(column, row);
            const QRgb q = y.pixel(column, row);
            largest =
                std::max({largest, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                          std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
        }
    }
    return largest;
}

}  // namespace

class ButtonPicturesTest : public QObject, protected WindowFixture {
    Q_OBJECT

private slots:
    // With no desktop theme to draw them, the pictures are the window's own.
    void initTestCase() { QIcon::setThemeSearchPaths({}); }
    void init() { Start(); }
    void cleanup() { Finish(); }

    void picturesAreDrawnForTheScale_data();
    void picturesAreDrawnForTheScale();
};

void ButtonPicturesTest::picturesAreDrawnForTheScale_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("drawing");
    QTest::addColumn<int>("size");  // logical pixels
    QTest::addColumn<qreal>("scale");
    const QStringList buttons{"New", "Open", "Save"};
    const QStringList drawings{"document-new", "document-open", "document-save"};
    for (int i = 0; i < buttons.size(); ++i) {
        for (const qreal scale : {1.0, 1.25, 1.5, 2.0})
            QTest::addRow("%s at %d %%", qPrintable(buttons[i]), int(scale * 100))
                << buttons[i] << drawings[i] << 16 << scale;
        QTest::addRow("%s at 32 px and 200 %%", qPrintable(buttons[i]))
            << buttons[i] << drawings[i] << 32 << 2.0;
    }
}

void ButtonPicturesTest::picturesAreDrawnForTheScale() {
    QFETCH(QString, button);
    QFETCH(QString, drawing);
    QFETCH(int, size);
    QFETCH(qreal, scale);
    TForm1& f = *m_form;
    const QToolButton* tool = button == "New"    ? f.NewButton
                              : button == "Open" ? f.LoadButton
                                                 : f.SaveButton;
    QCOMPARE(tool->iconSize(), QSize(16, 16));
    const QPixmap pixmap = tool->icon().pixmap(QSize(size, size), scale);
    const int device = qRound(size * scale);
    QCOMPARE(pixmap.size(), QSize(device, device));

    // The picture is its drawing rendered at the device size, here by Qt's SVG image reader.
    QImageReader reader(QStringLiteral(":/icons/%1.svg").arg(drawing));
    reader.setScaledSize(QSize(device, device));
    const QImage drawn = reader.read();
    QVERIFY2(!drawn.isNull(), qPrintable(reader.errorString()));
    QVERIFY2(LargestDifference(pixmap.toImage(), drawn) <= 1,
             "the picture is not its drawing rendered at the device size");

    // Not the picture of the 16 px button at 100 % enlarged, smoothly or pixel by pixel.
    if (device > 16) {
        const QImage small = tool->icon().pixmap(QSize(16, 16), 1.0).toImage();
        for (const Qt::TransformationMode mode : {Qt::FastTransformation, Qt::SmoothTransformation})
            QVERIFY(LargestDifference(pixmap.toImage(),
                                      small.scaled(device, device, Qt::IgnoreAspectRatio, mode)) >
                    64);
    }
}

QTEST_MAIN(ButtonPicturesTest)
#include "button_pictures_test.moc"
