// The window on a screen too small for it: 1280 x 1024 pixels at scale factor 2 leave 640 x 512
// for it (the program runs with QT_SCALE_FACTOR=2 on an offscreen screen of that size).

#include "tform1.h"
#include "window_test_support.h"

#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QtTest>

using namespace sarvik;

class SmallScreenTest : public QObject, protected WindowFixture {
    Q_OBJECT

private slots:
    void init() { StartWithNew(); }
    void cleanup() { Finish(); }

    void windowTakesTheScreen();
};

void SmallScreenTest::windowTakesTheScreen() {
    TForm1& f = *m_form;
    const QRect screen = f.screen()->availableGeometry();
    QCOMPARE(screen.size(), QSize(640, 512));
    QCOMPARE(f.devicePixelRatio(), 2.0);
    int editorHeight = 0;
    TypeText(f.Memo1, ":0100000000FF");  // a data record: the map shows, the list does not
    for (const bool list : {false, true}) {
        if (list) TypeText(f.Memo1, "x");  // a fault: the list shows
        QCOMPARE(f.ListBox1->isVisible(), list);
        QVERIFY(f.Image2->isVisible());
        QCOMPARE(f.frameGeometry().size(), screen.size());
        QCOMPARE(f.minimumSize(), f.maximumSize());
        QVERIFY(screen.contains(f.frameGeometry()));
        const QList<QWidget*> controls{f.NewButton, f.LoadButton,  f.SaveButton,
                                       f.FontButton, f.CheckBox1,  f.Label1,
                                       f.Memo1,      f.ListBox1,   f.ScrollBox1};
        for (qsizetype i = 0; i < controls.size(); ++i)
            QVERIFY2(f.rect().contains(controls[i]->geometry()), qPrintable(QString::number(i)));
        // The map's 1024 rows scroll in its shortened frame, whose scroll bar is on screen.
        QScrollBar* bar = f.ScrollBox1->verticalScrollBar();
        QVERIFY(bar->isVisible());
        QVERIFY(f.rect().contains(QRect(bar->mapTo(&f, QPoint(0, 0)), bar->size())));
        bar->setValue(bar->maximum());
        const QPoint lastRow = f.Image2->mapTo(f.ScrollBox1->viewport(), QPoint(0, 1023));
        QVERIFY(f.ScrollBox1->viewport()->rect().contains(lastRow));
        // The whole map's width is in view: the editor gave way.
        QCOMPARE(f.ScrollBox1->viewport()->width(), 256);
        if (list) QCOMPARE(f.Memo1->height(), editorHeight);
        editorHeight = f.Memo1->height();
    }
    // The list hidden again, the window keeps the screen's size.
    QTest::mouseClick(f.CheckBox1, Qt::LeftButton);
    QVERIFY(!f.ListBox1->isVisible());
    QCOMPARE(f.frameGeometry().size(), screen.size());
}

QTEST_MAIN(SmallScreenTest)
#include "small_screen_test.moc"
