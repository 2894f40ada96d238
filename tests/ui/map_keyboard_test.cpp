// The map from the keyboard: its byte cursor, the readout and Enter that follow it, its view
// menu on the menu keys, its focus ring, and the words that name the view the map shows.

#include "fake_dialogs.h"
#include "hex_text.h"
#include "tform1.h"
#include "window_test_support.h"

#include <QAction>
#include <QActionGroup>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolTip>
#include <QtTest>

using namespace sarvik;

namespace {

QString Record(std::uint8_t type, std::uint16_t address, const std::vector<std::uint8_t>& data) {
    return QString::fromStdString(fixtures::HexRecord(type, address, data));
}

// windows 64 KiB windows from 0800 on, one byte in each at offset 0010.
QString Windows(int windows) {
    QStringList lines;
    for (int w = 0; w < windows; ++w) {
        const int upper = 0x0800 + w;
        lines << Record(4, 0, {std::uint8_t(upper >> 8), std::uint8_t(upper)})
              << Record(0, 0x0010, {0xAA});
    }
    lines << QStringLiteral(":00000001FF");
    return lines.join(QLatin1Char('\n'));
}

}  // namespace

class MapKeyboardTest : public QObject, protected WindowFixture {
    Q_OBJECT

private slots:
    void init() { StartWithNew(); }
    void cleanup() { Finish(); }

    void cursorMovesByKeys_data();
    void cursorMovesByKeys();
    void enterGoesToTheWriters();
    void pageKeysScrollTheCursorIntoView();
    void menuKeysOpenTheViewMenu_data();
    void menuKeysOpenTheViewMenu();
    void focusRingHidesNoByte();
    void viewMenuIsKeptAndGrouped();
    void viewIsNamedInWords();
    void hintFitsTheScreen();

private:
    void Load(const QString& text) {
        m_form->Memo1->ReplaceRange({0, 0}, {0, 0}, text);
        m_form->Memo1->GoTo({0, 0}, false);
    }
    // Tabs from the editor to the map, as a user would.
    void TabToMap() {
        m_form->Memo1->setFocus();
        QTest::keyClick(m_form->Memo1, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), m_form->Image2);
    }
    QLabel* Hint() const { return m_form->findChild<QLabel*>(QStringLiteral("MapViewHint")); }
};

void MapKeyboardTest::cursorMovesByKeys_data() {
    QTest::addColumn<QList<int>>("keys");  // key codes, Ctrl added where marked by a negative code
    QTest::addColumn<QString>("readout");
    QTest::newRow("at the start") << QList<int>{} << "0000 (0000)";
    QTest::newRow("right") << QList<int>{Qt::Key_Right} << "0001 (0000)";
    QTest::newRow("down") << QList<int>{Qt::Key_Right, Qt::Key_Down} << "0101 (0080)";
    QTest::newRow("down and up") << QList<int>{Qt::Key_Down, Qt::Key_Down, Qt::Key_Up}
                                 << "0100 (0080)";
    QTest::newRow("left stops at the start") << QList<int>{Qt::Key_Left} << "0000 (0000)";
    QTest::newRow("up stops at the first page")
        << QList<int>{Qt::Key_Right, Qt::Key_Up} << "0001 (0000)";
    QTest::newRow("end of the page") << QList<int>{Qt::Key_Down, Qt::Key_End} << "01FF (00FF)";
    QTest::newRow("home of the page")
        << QList<int>{Qt::Key_Down, Qt::Key_End, Qt::Key_Home} << "0100 (0080)";
    QTest::newRow("right goes on to the next page")
        << QList<int>{Qt::Key_End, Qt::Key_Right} << "0100 (0080)";
    QTest::newRow("ctrl end, the last byte") << QList<int>{-Qt::Key_End} << "FFFF (7FFF)";
    QTest::newRow("right stops at the last")
        << QList<int>{-Qt::Key_End, Qt::Key_Right} << "FFFF (7FFF)";
    QTest::newRow("down stops at the last page")
        << QList<int>{-Qt::Key_End, Qt::Key_Left, Qt::Key_Down} << "FFFE (7FFF)";
    QTest::newRow("ctrl home") << QList<int>{-Qt::Key_End, -Qt::Key_Home} << "0000 (0000)";
}

void MapKeyboardTest::cursorMovesByKeys() {
    QFETCH(QList<int>, keys);
    QFETCH(QString, readout);
    TForm1& f = *m_form;
    Load(QStringLiteral(":020000000000FE\n:00000001FF"));
    TabToMap();
    for (const int key : keys)
        QTest::keyClick(f.Image2, Qt::Key(std::abs(key)),
                        key < 0 ? Qt::ControlModifier : Qt::NoModifier);
    QVERIFY(f.Label2->isVisible());
    QCOMPARE(f.Label2->text(), readout);
    // A screen reader hears the map's view, then the cursor's address.
    QCOMPARE(f.Image2->accessibleDescription(),
             QStringLiteral("Адреса записей (16 бит). Адрес байта (слова): ") + readout);
    // The cursor is drawn in the separator rows around its byte's stripe, in the focus colour.
    const std::uint16_t address = f.Image2->CursorAddress();
    const QImage shown = f.Image2->grab().toImage();
    const QRgb highlight = f.Image2->palette().color(QPalette::Highlight).rgb();
    QCOMPARE(shown.pixel(address % 256, address / 256 * 4 + 3), highlight);
}

void MapKeyboardTest::enterGoesToTheWriters() {
    TForm1& f = *m_form;
    // 0001 is written by lines 1 and 3; 0002 by nobody.
    Load(QStringLiteral(":020000000000FE\n:020100000000FD\n:010001000AF4\n:00000001FF"));
    TabToMap();
    QTest::keyClick(f.Image2, Qt::Key_Right);
    QTest::keyClick(f.Image2, Qt::Key_Return);
    QCOMPARE(f.Memo1->CaretPlace(), (TextPlace{0, 0}));
    QVERIFY(f.Memo1->hasFocus());
    TabToMap();
    QTest::keyClick(f.Image2, Qt::Key_Enter);
    QCOMPARE(f.Memo1->CaretPlace(), (TextPlace{2, 0}));
    // A free byte goes nowhere, and the map keeps the focus.
    TabToMap();
    QTest::keyClick(f.Image2, Qt::Key_Right);
    QTest::keyClick(f.Image2, Qt::Key_Return);
    QCOMPARE(f.Memo1->CaretPlace(), (TextPlace{2, 0}));
    QCOMPARE(QApplication::focusWidget(), f.Image2);
}

void MapKeyboardTest::pageKeysScrollTheCursorIntoView() {
    TForm1& f = *m_form;
    Load(QStringLiteral(":00000001FF"));
    TabToMap();
    QScrollBar* bar = f.ScrollBox1->verticalScrollBar();
    QCOMPARE(bar->value(), 0);
    const int pagesInView = f.ScrollBox1->viewport()->height() / 4;
    QTest::keyClick(f.Image2, Qt::Key_PageDown);
    QCOMPARE(int(f.Image2->CursorAddress()), pagesInView * 256);
    for (int k = 0; k < 3; ++k) QTest::keyClick(f.Image2, Qt::Key_PageDown);
    const int row = f.Image2->CursorAddress() / 256 * 4;
    QVERIFY(bar->value() > 0);
    QVERIFY2(row >= bar->value() && row + 4 <= bar->value() + f.ScrollBox1->viewport()->height(),
             qPrintable(QStringLiteral("row %1, view from %2").arg(row).arg(bar->value())));
    for (int k = 0; k < 10; ++k) QTest::keyClick(f.Image2, Qt::Key_PageUp);
    QCOMPARE(int(f.Image2->CursorAddress()), 0);
    QCOMPARE(bar->value(), 0);
}

void MapKeyboardTest::menuKeysOpenTheViewMenu_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("shift");
    QTest::newRow("menu key") << int(Qt::Key_Menu) << false;
    QTest::newRow("shift+F10") << int(Qt::Key_F10) << true;
}

void MapKeyboardTest::menuKeysOpenTheViewMenu() {
    QFETCH(int, key);
    QFETCH(bool, shift);
    TForm1& f = *m_form;
    const Qt::KeyboardModifiers modifiers = shift ? Qt::ShiftModifier : Qt::NoModifier;
    // Without extended address records there are no other views: no menu.
    Load(QStringLiteral(":00000001FF"));
    TabToMap();
    QTest::keyClick(f.Image2, Qt::Key(key), modifiers);
    QCOMPARE(QApplication::activePopupWidget(), nullptr);
    f.Memo1->GoTo({0, 0}, false);
    Load(Windows(2));
    TabToMap();
    QTest::keyClick(f.Image2, Qt::Key(key), modifiers);
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    QVERIFY(menu);
    QCOMPARE(menu->actions().size(), 3);
    // It opens over the map, and the keyboard chooses in it.
    QVERIFY(f.ScrollBox1->rect().contains(f.ScrollBox1->mapFromGlobal(menu->pos())));
    QTest::keyClick(menu, Qt::Key_Down);
    QTest::keyClick(menu, Qt::Key_Down);
    QTest::keyClick(menu, Qt::Key_Return);
    QTRY_VERIFY(!QApplication::activePopupWidget());
    QCOMPARE(f.Check().View(), std::optional<std::uint16_t>(0x0800));
}

void MapKeyboardTest::focusRingHidesNoByte() {
    TForm1& f = *m_form;
    // Every byte written, so a ring over any of them would show.
    QStringList lines;
    for (int a = 0; a < 0x10000; a += 0x100) {
        std::vector<std::uint8_t> data(255, 0x11);
        lines << Record(0, std::uint16_t(a), data) << Record(0, std::uint16_t(a + 255), {0x11});
    }
    Load(lines.join(QLatin1Char('\n')));
    const QPoint frameAt = f.ScrollBox1->geometry().topLeft();
    const auto ringPixel = [&] { return f.grab().toImage().pixel(frameAt + QPoint(-2, 40)); };
    const QRgb unfocused = ringPixel();
    TabToMap();
    const QImage window = f.grab().toImage();
    const QRgb highlight = f.Image2->palette().color(QPalette::Highlight).rgb();
    QCOMPARE(ringPixel(), highlight);
    QVERIFY(unfocused != highlight);
    // Every byte's stripe in view, the first columns and rows included, shows the map's own
    // colour; only the separator rows may carry the cursor.
    const QRect view = f.ScrollBox1->viewport()->geometry().translated(frameAt);
    for (int y = 0; y < view.height(); ++y) {
        if (y % 4 == 3) continue;
        for (int x = 0; x < 256; ++x)
            QVERIFY2(window.pixel(view.topLeft() + QPoint(x, y)) == Blue,
                     qPrintable(QStringLiteral("pixel %1, %2").arg(x).arg(y)));
    }
}

void MapKeyboardTest::viewMenuIsKeptAndGrouped() {
    TForm1& f = *m_form;
    Load(Windows(300));
    QPointer<QMenu> menu = f.MapMenu();
    QVERIFY(menu);
    // The same menu serves every opening while the check result stays.
    QCOMPARE(f.MapMenu(), menu.data());
    // 300 windows in submenus of at most 16, by their leading digits: 0800-08FF, 0900-092B.
    const QList<QAction*> top = menu->actions();
    QCOMPARE(top.size(), 3);
    QCOMPARE(top[1]->text(), QStringLiteral("0800 0000 – 08FF FFFF: 256 байт"));
    QCOMPARE(top[2]->text(), QStringLiteral("0900 0000 – 09FF FFFF: 44 байта"));
    QMenu* eight = top[1]->menu();
    QVERIFY(eight);
    QCOMPARE(eight->actions().size(), 16);
    QCOMPARE(eight->actions()[2]->text(), QStringLiteral("0820 0000 – 082F FFFF: 16 байт"));
    QMenu* leaf = eight->actions()[2]->menu();
    QVERIFY(leaf);
    QCOMPARE(leaf->actions().size(), 16);
    QAction* window = leaf->actions()[5];
    QCOMPARE(window->text(), QStringLiteral("0825 0000 – 0825 FFFF: 1 байт"));
    // Each entry is checkable, only the view shown is checked, and choosing one shows it.
    QVERIFY(top[0]->isCheckable() && top[0]->isChecked());
    QVERIFY(window->isCheckable() && !window->isChecked());
    window->trigger();
    QCOMPARE(f.Check().View(), std::optional<std::uint16_t>(0x0825));
    QCOMPARE(f.MapMenu(), menu.data());
    QVERIFY(window->isChecked() && !top[0]->isChecked());
    QVERIFY(top[1]->isChecked() && eight->actions()[2]->isChecked() && !top[2]->isChecked());
    // A check result with other windows builds the menu anew.
    f.Memo1->ReplaceRange({0, 0}, {0, 0}, QStringLiteral("x"));
    QVERIFY(f.MapMenu());
    QCOMPARE(menu.data(), nullptr);
}

void MapKeyboardTest::viewIsNamedInWords() {
    TForm1& f = *m_form;
    QLabel* hint = Hint();
    QVERIFY(hint);
    Load(QStringLiteral(":020000000000FE\n:00000001FF"));
    QVERIFY(!hint->isVisible());
    f.Memo1->GoTo({0, 0}, false);
    f.Memo1->ReplaceRange({0, 0}, {0, 0}, QStringLiteral(":020000040800F2\n"));
    QVERIFY(hint->isVisible());
    QVERIFY(hint->text().startsWith(QStringLiteral("Карта: адреса записей (16 бит).")));
    QVERIFY(hint->text().contains(QStringLiteral("Shift+F10")));
    QVERIFY2(
        hint->sizeHint().width() <= hint->width(),
        qPrintable(QStringLiteral("%1 > %2").arg(hint->sizeHint().width()).arg(hint->width())));
    f.ShowMapView(0x0800);
    QVERIFY(hint->text().startsWith(QStringLiteral("Карта: окно 0800 0000 – 0800 FFFF.")));
    // The words stay inside the window, clear of every other control.
    QVERIFY(f.rect().contains(hint->geometry()));
    QVERIFY2(
        hint->sizeHint().width() <= hint->width(),
        qPrintable(QStringLiteral("%1 > %2").arg(hint->sizeHint().width()).arg(hint->width())));
    for (QWidget* control :
         {static_cast<QWidget*>(f.FontButton), static_cast<QWidget*>(f.StaticText2),
          static_cast<QWidget*>(f.CheckBox1), static_cast<QWidget*>(f.ScrollBox1)})
        QVERIFY(!hint->geometry().intersects(control->geometry()));
    // Window geometry as before.
    QCOMPARE(f.size(), TForm1::ClientSizeWithList);
}

void MapKeyboardTest::hintFitsTheScreen() {
    TForm1& f = *m_form;
    Load(Windows(2));
    QVERIFY(!f.Image2->toolTip().isEmpty());
    const QRect screen = f.screen()->availableGeometry();
    // Asked for at the map's right edge, the tooltip still lies wholly on the screen.
    const QPoint at = f.Image2->mapToGlobal(QPoint(250, 10));
    QToolTip::showText(QPoint(screen.right() - 5, at.y()), f.Image2->toolTip(), f.Image2);
    QWidget* tip = nullptr;
    QTRY_VERIFY((tip = [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->inherits("QTipLabel") && w->isVisible()) return w;
        return static_cast<QWidget*>(nullptr);
    }()));
    QVERIFY2(screen.contains(tip->geometry()), qPrintable(QStringLiteral("tooltip %1,%2 %3x%4")
                                                              .arg(tip->x())
                                                              .arg(tip->y())
                                                              .arg(tip->width())
                                                              .arg(tip->height())));
    QToolTip::hideText();
}

QTEST_MAIN(MapKeyboardTest)
#include "map_keyboard_test.moc"
