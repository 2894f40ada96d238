// The map's views of a text with extended linear address records: the records' 16-bit addresses
// and each 64 KiB window of linear addresses, chosen through the map's context menu.

#include "fake_dialogs.h"
#include "hex_text.h"
#include "tform1.h"
#include "window_test_support.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QScrollArea>
#include <QToolButton>
#include <QtTest>

#include <cstdint>
#include <vector>

using namespace sarvik;

namespace {

// One record with its checksum.
QString Record(std::uint8_t type, std::uint16_t address, const std::vector<std::uint8_t>& data) {
    return QString::fromStdString(fixtures::HexRecord(type, address, data));
}

// 200 KiB at 0800 0000 in 16-byte records, an extended linear address record before each
// 64 KiB (lines 1, 4098, 8195 and 12292), then one record that writes 0801 1230-1233 again
// (line 12806, under its own record at line 12805) and the end-of-file record.
QString Image200KiB() {
    QStringList lines;
    for (unsigned offset = 0; offset < 200 * 1024; offset += 16) {
        if (offset % 0x10000 == 0) lines << Record(4, 0, {0x08, std::uint8_t(offset >> 16)});
        std::vector<std::uint8_t> data;
        for (unsigned k = 0; k < 16; ++k) data.push_back(std::uint8_t((offset + k) * 7));
        lines << Record(0, std::uint16_t(offset), data);
    }
    lines << Record(4, 0, {0x08, 0x01}) << Record(0, 0x1230, {1, 2, 3, 4})
          << QStringLiteral(":00000001FF");
    return lines.join(QLatin1Char('\n'));
}

}  // namespace

class MapViewsTest : public QObject, protected WindowFixture {
    Q_OBJECT

private slots:
    void init() { StartWithNew(); }
    void cleanup() { Finish(); }

    void eachWindowThroughTheContextMenu();
    void theChoiceStaysWhileTheWindowHoldsData();
    void textsWithoutAddressRecordsOfferNoViews();

private:
    void Load(const QString& text) {
        m_form->Memo1->InsertText(text);
        m_form->Memo1->GoTo({0, 0}, false);
    }
    // Right-clicks map pixel (x, y) through the window and returns the menu that came up.
    QMenu* OpenMapMenu(int x, int y);
    QStringList MenuTexts(QMenu* menu) const;
    void Choose(int entry);
    void MoveOverMap(int x, int y);
    void ClickMap(int x, int y);
    int CaretLine() const { return int(m_form->Memo1->CaretPlace().line) + 1; }
    // The colour drawn for the address at (x, y) on the map as the view shows it.
    QRgb Shown(int x, int y) { return m_form->Image2->grab().toImage().pixel(x, y); }
};

QMenu* MapViewsTest::OpenMapMenu(int x, int y) {
    TForm1& f = *m_form;
    f.ScrollBox1->ensureVisible(x, y);
    const QPoint at = f.Image2->mapTo(&f, QPoint(x, y));
    QTest::mouseClick(f.windowHandle(), Qt::RightButton, Qt::NoModifier, at);
    return qobject_cast<QMenu*>(QApplication::activePopupWidget());
}

QStringList MapViewsTest::MenuTexts(QMenu* menu) const {
    QStringList texts;
    for (const QAction* action : menu->actions()) texts << action->text();
    return texts;
}

void MapViewsTest::Choose(int entry) {
    QMenu* menu = OpenMapMenu(100, 100);
    QVERIFY(menu);
    QAction* action = menu->actions().value(entry);
    QVERIFY(action);
    QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(action).center());
    QTRY_VERIFY(!QApplication::activePopupWidget());
}

void MapViewsTest::MoveOverMap(int x, int y) {
    TForm1& f = *m_form;
    f.ScrollBox1->ensureVisible(x, y);
    QTest::mouseMove(f.windowHandle(), f.Image2->mapTo(&f, QPoint(x, y)));
}

void MapViewsTest::ClickMap(int x, int y) {
    TForm1& f = *m_form;
    f.ScrollBox1->ensureVisible(x, y);
    QTest::mouseClick(f.windowHandle(), Qt::LeftButton, Qt::NoModifier,
                      f.Image2->mapTo(&f, QPoint(x, y)));
}

void MapViewsTest::eachWindowThroughTheContextMenu() {
    TForm1& f = *m_form;
    Load(Image200KiB());
    // The records' 16-bit addresses fold the four windows onto one another: red everywhere.
    QCOMPARE(Shown(0, 0), QColor(Qt::red).rgb());
    QCOMPARE(Shown(255, 1022), QColor(Qt::red).rgb());
    QVERIFY(f.Image2->toolTip().contains(QStringLiteral("окно линейных адресов")));

    QMenu* menu = OpenMapMenu(10, 10);
    QVERIFY(menu);
    QCOMPARE(MenuTexts(menu), (QStringList{QStringLiteral("Адреса записей (16 бит)"),
                                           QStringLiteral("0800 0000 – 0800 FFFF: 65 536 байт"),
                                           QStringLiteral("0801 0000 – 0801 FFFF: 65 536 байт"),
                                           QStringLiteral("0802 0000 – 0802 FFFF: 65 536 байт"),
                                           QStringLiteral("0803 0000 – 0803 FFFF: 8 192 байта")}));
    QVERIFY(menu->actions().first()->isChecked());
    menu->close();

    const QRgb blue = QColor(Qt::blue).rgb();
    const QRgb red = QColor(Qt::red).rgb();
    const QRgb white = QColor(Qt::white).rgb();
    for (int window = 0; window < 4; ++window) {
        Choose(1 + window);
        QCOMPARE(f.Check().View(), std::optional<std::uint16_t>(0x0800 + window));
        // Every address of the window once, but the planted overlap in 0801 and the free rest
        // of 0803.
        const QImage shown = f.Image2->grab().toImage();
        for (int a = 0; a < 0x10000; ++a) {
            const int x = a & 0xFF, y = (a >> 8) * 4;
            const bool planted = window == 1 && a >= 0x1230 && a <= 0x1233;
            const QRgb want = window == 3 && a >= 0x2000 ? white : planted ? red : blue;
            QVERIFY2(shown.pixel(x, y) == want && shown.pixel(x, y + 2) == want,
                     qPrintable(QStringLiteral("window %1, address %2").arg(window).arg(a, 0, 16)));
        }
        // The window's first byte and its last, in the last row of the last stripe: the
        // readout and the click.
        static const char* const kFirst[] = {"0800 0000 (0400 0000)", "0801 0000 (0400 8000)",
                                             "0802 0000 (0401 0000)", "0803 0000 (0401 8000)"};
        static const char* const kLast[] = {"0800 FFFF (0400 7FFF)", "0801 FFFF (0400 FFFF)",
                                            "0802 FFFF (0401 7FFF)"};
        MoveOverMap(0, 0);
        QCOMPARE(f.Label2->text(), QString::fromUtf8(kFirst[window]));
        ClickMap(0, 1);
        QCOMPARE(CaretLine(), 2 + window * 4097);
        if (window == 3) continue;
        MoveOverMap(255, 1022);
        QCOMPARE(f.Label2->text(), QString::fromUtf8(kLast[window]));
        ClickMap(255, 1022);
        QCOMPARE(CaretLine(), 4097 + window * 4097);
    }

    // The planted overlap: clicks go to its two writers in turn.
    Choose(2);
    for (const int line : {4098 + 0x123 + 1, 12806, 4098 + 0x123 + 1}) {
        ClickMap(0x30, 0x12 * 4);
        QCOMPARE(CaretLine(), line);
    }
    // Back to the 16-bit addresses.
    Choose(0);
    QCOMPARE(f.Check().View(), std::nullopt);
    MoveOverMap(0x30, 0x12 * 4);
    QCOMPARE(f.Label2->text(), QStringLiteral("1230 (0918)"));
    QCOMPARE(Shown(0x30, 0x12 * 4), red);
}

void MapViewsTest::theChoiceStaysWhileTheWindowHoldsData() {
    TForm1& f = *m_form;
    // Two windows: 0001 (two records) and 0002 (one).
    Load(
        QStringLiteral(":020000040001F9\n:020000000000FE\n:020002000000FC\n:020000040002F8\n"
                       ":020000000000FE\n:00000001FF"));
    Choose(1);
    QCOMPARE(f.Check().View(), std::optional<std::uint16_t>(1));
    // A fault typed into one of window 0001's records frees its bytes; the view stays.
    f.Memo1->ReplaceRange({1, 0}, {1, 0}, QStringLiteral("x"));
    QCOMPARE(f.Check().View(), std::optional<std::uint16_t>(1));
    QCOMPARE(Shown(0, 0), QColor(Qt::white).rgb());
    QCOMPARE(Shown(2, 0), QColor(Qt::blue).rgb());
    // Its other record moved to window 0002 by its extended address record: the map falls back.
    f.Memo1->ReplaceRange({0, 0}, {0, f.Memo1->Lines().Line(0).Size()},
                          QStringLiteral(":020000040002F8"));
    QCOMPARE(f.Check().View(), std::nullopt);
    QCOMPARE(Shown(0, 0), QColor(Qt::blue).rgb());
    QCOMPARE(Shown(2, 0), QColor(Qt::blue).rgb());
    QMenu* menu = OpenMapMenu(0, 0);
    QVERIFY(menu);
    QCOMPARE(MenuTexts(menu), (QStringList{QStringLiteral("Адреса записей (16 бит)"),
                                           QStringLiteral("0002 0000 – 0002 FFFF: 4 байта")}));
    menu->close();
}

void MapViewsTest::textsWithoutAddressRecordsOfferNoViews() {
    TForm1& f = *m_form;
    Load(QStringLiteral(":04FFFE00AABBCCDDF1\n:00000001FF"));
    QCOMPARE(f.Image2->toolTip(), QString());
    QCOMPARE(f.MapMenu(), nullptr);
    QCOMPARE(OpenMapMenu(254, 1020), nullptr);
    MoveOverMap(254, 1020);
    QCOMPARE(f.Label2->text(), QStringLiteral("FFFE (7FFF)"));
    ClickMap(1, 0);
    QCOMPARE(CaretLine(), 1);
}

QTEST_MAIN(MapViewsTest)
#include "map_views_test.moc"
