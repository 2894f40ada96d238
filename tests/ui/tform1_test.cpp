#include "tform1.h"
#include "fake_dialogs.h"
#include "window_test_support.h"

#include <QCheckBox>
#include <QClipboard>
#include <QLabel>
#include <QRandomGenerator>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableView>
#include <QToolButton>
#include <QToolTip>
#include <QtTest>

using namespace sarvik;

class TForm1Test : public QObject, protected WindowFixture {
    Q_OBJECT

private slots:
    void init() { Start(); }
    void cleanup() { Finish(); }

    void startUpState();
    void controlGeometry_data();
    void controlGeometry();
    void buttonsHaveHintsAndPictures();
    void disabledButtonShowsItsHint();
    void checkRun_data();
    void checkRun();
    void checkBoxSwitchesChecking();
    void overlappingRecordsPaintRed();
    void mapStartsAtTheFramesLeftEdge();
    void lineListFollowsEveryEdit();
    void lineSeparatorsBecomeLineBreaks();
    void redoKeys_data();
    void redoKeys();

private:
    // Shows the editor and types text into it, as a user would after New.
    void TypeIntoEditor(const QString& text);
    QStringList ListTexts() const;
};

void TForm1Test::TypeIntoEditor(const QString& text) {
    m_form->Memo1->show();
    m_form->Memo1->setFocus();
    TypeText(m_form->Memo1, text);
}

QStringList TForm1Test::ListTexts() const { return sarvik::ListTexts(m_form->ListBox1); }

void TForm1Test::startUpState() {
    TForm1& f = *m_form;
    QCOMPARE(f.windowTitle(), QStringLiteral("Sarvik v.1.1"));
    QVERIFY(!f.SaveButton->isEnabled());
    QVERIFY(!f.FontButton->isEnabled());
    QVERIFY(f.NewButton->isEnabled());
    QVERIFY(f.LoadButton->isEnabled());
    QVERIFY(!f.Memo1->isVisible());
    QVERIFY(!f.ListBox1->isVisible());
    QVERIFY(!f.Image2->isVisible());
    QVERIFY(!f.StaticText2->isVisible());
    QVERIFY(f.CheckBox1->isVisible());
    QVERIFY(!f.CheckBox1->isChecked());
    QVERIFY(f.Memo1->LineList().empty());
    QVERIFY(f.Memo1->Text().isEmpty());
    QVERIFY(!f.Memo1->IsModified());
    QCOMPARE(f.Image2->size(), QSize(256, 1024));
    QCOMPARE(f.Map().FreeColor(), White);
    // The window can neither be maximised nor resized.
    QVERIFY(!(f.windowFlags() & Qt::WindowMaximizeButtonHint));
    QCOMPARE(f.size(), QSize(705, 577));
    QCOMPARE(f.minimumSize(), f.maximumSize());
}

void TForm1Test::controlGeometry_data() {
    QTest::addColumn<QString>("control");
    QTest::addColumn<QRect>("geometry");
    QTest::newRow("NewButton") << "NewButton" << QRect(0, 0, 23, 22);
    QTest::newRow("LoadButton") << "LoadButton" << QRect(24, 0, 23, 22);
    QTest::newRow("SaveButton") << "SaveButton" << QRect(48, 0, 23, 22);
    QTest::newRow("FontButton") << "FontButton" << QRect(96, 0, 49, 22);
    QTest::newRow("CheckBox1") << "CheckBox1" << QRect(288, 24, 137, 17);
    QTest::newRow("StaticText2") << "StaticText2" << QRect(432, 24, 109, 17);
    QTest::newRow("Memo1") << "Memo1" << QRect(0, 48, 425, 425);
    QTest::newRow("ListBox1") << "ListBox1" << QRect(0, 480, 425, 113);
    QTest::newRow("ScrollBox1") << "ScrollBox1" << QRect(432, 48, 273, 529);
}

void TForm1Test::controlGeometry() {
    QFETCH(QString, control);
    QFETCH(QRect, geometry);
    TForm1& f = *m_form;
    const QHash<QString, QWidget*> controls = {
        {"NewButton", f.NewButton},   {"LoadButton", f.LoadButton}, {"SaveButton", f.SaveButton},
        {"FontButton", f.FontButton}, {"CheckBox1", f.CheckBox1},   {"StaticText2", f.StaticText2},
        {"Memo1", f.Memo1},           {"ListBox1", f.ListBox1},     {"ScrollBox1", f.ScrollBox1}};
    QCOMPARE(controls.value(control)->geometry(), geometry);
}

void TForm1Test::buttonsHaveHintsAndPictures() {
    TForm1& f = *m_form;
    QCOMPARE(f.NewButton->toolTip(), QStringLiteral("Создать новый HEX-файл"));
    QCOMPARE(f.LoadButton->toolTip(), QStringLiteral("Открыть HEX-файл"));
    QCOMPARE(f.SaveButton->toolTip(), QStringLiteral("Сохранить HEX-файл"));
    QCOMPARE(f.FontButton->text(), QStringLiteral("Шрифт"));
    QCOMPARE(f.CheckBox1->text(), QStringLiteral("Не проверять"));
    QCOMPARE(f.StaticText2->text(), QStringLiteral("Адрес байта (слова):"));
    for (QToolButton* button : {f.NewButton, f.LoadButton, f.SaveButton}) {
        QVERIFY(!button->icon().pixmap(16, 16).isNull());
        QVERIFY(!button->icon().pixmap(16, 16, QIcon::Disabled).isNull());
    }
    for (const int size : {16, 32, 48, 64, 128, 256})
        QVERIFY2(f.windowIcon().availableSizes().contains(QSize(size, size)),
                 qPrintable(QString::number(size)));
    QVERIFY(f.Memo1->font().fixedPitch() || QFontInfo(f.Memo1->font()).fixedPitch());
    QCOMPARE(f.Memo1->font().pixelSize(), 13);
}

void TForm1Test::disabledButtonShowsItsHint() {
    TForm1& f = *m_form;
    QVERIFY(!f.SaveButton->isEnabled());
    QTest::mouseMove(&f, QPoint(300, 10));
    QTest::mouseMove(f.SaveButton, QPoint(8, 8));
    QTRY_VERIFY(QToolTip::isVisible());
    QCOMPARE(QToolTip::text(), QStringLiteral("Сохранить HEX-файл"));
    QToolTip::hideText();
}

void TForm1Test::checkRun_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("messages");
    QTest::newRow("first character")
        << "x" << QStringList{"ОШИБКА! Строка 1: без начального двоеточия."};
    QTest::newRow("only the end-of-file notice")
        << ":00000001FF" << QStringList{"Информация. Строка 1 - признак конца файла."};
    QTest::newRow("no messages") << ":020000000000FE" << QStringList{};
    QTest::newRow("two lines") << ":0100\n\n"
                               << QStringList{"ОШИБКА! В строке 1: не хватает 8 симв.",
                                              "Внимание! Строка 2 ПУСТАЯ."};
}

void TForm1Test::checkRun() {
    QFETCH(QString, typed);
    QFETCH(QStringList, messages);
    TForm1& f = *m_form;
    TypeIntoEditor(typed);
    QVERIFY(f.SaveButton->isEnabled());
    QVERIFY(f.Image2->isVisible());
    QCOMPARE(ListTexts(), messages);
    QCOMPARE(f.ListBox1->isVisible(), !messages.isEmpty());
    QCOMPARE(f.size(), messages.isEmpty() ? QSize(705, 577) : QSize(705, 593));
    QCOMPARE(f.minimumSize(), f.maximumSize());
}

void TForm1Test::checkBoxSwitchesChecking() {
    TForm1& f = *m_form;
    TypeIntoEditor(":00000001FF");
    QVERIFY(f.ListBox1->isVisible());

    QTest::mouseClick(f.CheckBox1, Qt::LeftButton);
    QVERIFY(f.CheckBox1->isChecked());
    QVERIFY(!f.ListBox1->isVisible());
    QVERIFY(f.Image2->isVisible());
    QCOMPARE(f.size(), QSize(705, 577));

    // Typing while switched off leaves list and map as they were.
    f.Memo1->GoTo({0, 0}, false);
    TypeText(f.Memo1, ":020000000000FE\n");
    QVERIFY(f.SaveButton->isEnabled());
    QVERIFY(!f.ListBox1->isVisible());
    QCOMPARE(ListTexts(), QStringList{"Информация. Строка 1 - признак конца файла."});
    QCOMPARE(f.Map().Pixel(0, 0), White);

    QTest::mouseClick(f.CheckBox1, Qt::LeftButton);
    QVERIFY(!f.CheckBox1->isChecked());
    QCOMPARE(ListTexts(), QStringList{"Информация. Строка 2 - признак конца файла."});
    QVERIFY(f.ListBox1->isVisible());
    QCOMPARE(f.Map().Pixel(0, 0), Blue);
}

void TForm1Test::overlappingRecordsPaintRed() {
    TForm1& f = *m_form;
    TypeIntoEditor(":020100000000FD\n:020101000000FC");
    QCOMPARE(ListTexts(), QStringList{});
    QCOMPARE(f.Map().Pixel(0, 4), Blue);
    QCOMPARE(f.Map().Pixel(1, 5), Red);
    QCOMPARE(f.Map().Pixel(2, 6), Blue);
    QCOMPARE(f.Map().Pixel(3, 4), White);
    // The window shows the map's own pixels.
    QCOMPARE(f.Image2->Picture().pixel(1, 4), Red);
    const QImage shown = f.Image2->grab().toImage();
    QCOMPARE(shown.pixel(1, 4) & 0xFFFFFF, Red & 0xFFFFFF);
    QCOMPARE(shown.pixel(0, 4) & 0xFFFFFF, Blue & 0xFFFFFF);

    // Deleting the second record frees the overlap again.
    f.Memo1->GoTo(f.Memo1->EndPlace(), false);
    for (int i = 0; i < 15; ++i) QTest::keyClick(f.Memo1, Qt::Key_Backspace);
    QCOMPARE(f.Map().Pixel(1, 4), Blue);
    QCOMPARE(f.Map().Pixel(2, 4), White);
}

void TForm1Test::mapStartsAtTheFramesLeftEdge() {
    TForm1& f = *m_form;
    // One byte at 0100, which is map pixel (0, 4).
    TypeIntoEditor(":0101000000FE");
    QVERIFY(f.Image2->isVisible());
    QCOMPARE(f.Map().Pixel(0, 4), Blue);
    QCOMPARE(f.Image2->mapTo(&f, QPoint(0, 0)), QPoint(432, 48));
    const QScrollBar* bar = f.ScrollBox1->verticalScrollBar();
    QVERIFY(bar->isVisible());
    QCOMPARE(QRect(bar->mapTo(f.ScrollBox1, QPoint(0, 0)), bar->size()), QRect(256, 0, 17, 529));
    QCOMPARE(f.ScrollBox1->viewport()->width(), 256);

    // What the window shows: the painted pixel right at the frame's edge, background left of it.
    const QImage shown = f.grab().toImage();
    QCOMPARE(shown.pixel(432, 52) & 0xFFFFFF, Blue & 0xFFFFFF);
    QCOMPARE(shown.pixel(432 + 255, 52) & 0xFFFFFF, White & 0xFFFFFF);
    QVERIFY((shown.pixel(431, 52) & 0xFFFFFF) != (Blue & 0xFFFFFF));

    // The readout under that window point names the same byte.
    QTest::mouseMove(f.windowHandle(), QPoint(432, 52));
    QCOMPARE(f.Label2->text(), QStringLiteral("0100 (0080)"));
}

void TForm1Test::lineListFollowsEveryEdit() {
    // Random typing, deleting, pasting, undo and redo must keep the checker's copy equal to the
    // document, including non-breaking spaces that the plain-text export would turn into spaces.
    TForm1& f = *m_form;
    TypeIntoEditor(":0100\n");
    QRandomGenerator random(1234);
    const QStringList pieces = {"A", "\n", ":00000001FF\n", QString(QChar(0x00A0)),
                                "Ж", "😀",  "\n\n",          "0"};
    for (int step = 0; step < 300; ++step) {
        const int length = int(f.Memo1->TextLength());
        const TextPlace at = f.Memo1->PlaceOf(std::size_t(random.bounded(length + 1)));
        switch (random.bounded(5)) {
            case 0:
                f.Memo1->GoTo(at, false);
                TypeText(f.Memo1, pieces[random.bounded(pieces.size())]);
                break;
            case 1:
                f.Memo1->GoTo(at, false);
                QTest::keyClick(f.Memo1, Qt::Key_Backspace);
                break;
            case 2: {
                f.Memo1->SelectRange(at, f.Memo1->PlaceOf(std::size_t(random.bounded(length + 1))));
                QGuiApplication::clipboard()->setText(pieces[random.bounded(pieces.size())] +
                                                      "\r\nX");
                f.Memo1->paste();
                break;
            }
            case 3:
                f.Memo1->undo();
                break;
            default:
                f.Memo1->redo();
                break;
        }
        // The editor's own audit compares every kept line with the line it shows.
        QCOMPARE(f.Memo1->Audit(), std::string());
    }
}

void TForm1Test::lineSeparatorsBecomeLineBreaks() {
    TForm1& f = *m_form;
    TypeIntoEditor(":00000001FF");
    QTest::keyClick(f.Memo1, Qt::Key_Return, Qt::ShiftModifier);
    QTest::keyClicks(f.Memo1, "x");
    QGuiApplication::clipboard()->setText(QStringLiteral("\u2028y"));
    f.Memo1->paste();
    QCOMPARE(int(f.Memo1->Lines().Count()), 3);
    QVERIFY(!f.Memo1->Text().contains(QChar::LineSeparator));
    QCOMPARE(ListTexts(), (QStringList{"Информация. Строка 1 - признак конца файла.",
                                       "Внимание! Строка 2 после признака конца файла.",
                                       "ОШИБКА! Строка 2: без начального двоеточия.",
                                       "Внимание! Строка 3 после признака конца файла.",
                                       "ОШИБКА! Строка 3: без начального двоеточия."}));
}

void TForm1Test::redoKeys_data() {
    QTest::addColumn<QKeyCombination>("redo");
    QTest::newRow("Ctrl+Y") << QKeyCombination(Qt::ControlModifier, Qt::Key_Y);
    QTest::newRow("Ctrl+Shift+Z") << QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier,
                                                     Qt::Key_Z);
}

void TForm1Test::redoKeys() {
    QFETCH(QKeyCombination, redo);
    TForm1& f = *m_form;
    f.NewButtonClick();
    TypeText(f.Memo1, QStringLiteral(":00"));
    const QStringList typed = ListTexts();
    QVERIFY(!typed.isEmpty());
    QTest::keyClick(f.Memo1, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(f.Memo1->LineList(), std::u16string());
    QTest::keyClick(f.Memo1, redo.key(), redo.keyboardModifiers());
    QCOMPARE(f.Memo1->LineList(), std::u16string(u":00"));
    // The redone text is checked like any other edit.
    QCOMPARE(ListTexts(), typed);
    QTest::keyClick(f.Memo1, redo.key(), redo.keyboardModifiers());
    QCOMPARE(f.Memo1->LineList(), std::u16string(u":00"));
}

QTEST_MAIN(TForm1Test)
#include "tform1_test.moc"
