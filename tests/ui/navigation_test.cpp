/*
 * Drives the main window through its message list and its memory map to check where the caret
 * lands. A jump from a message, whether by call, double click or Enter, puts the caret on the line
 * and column the message names and gives the editor focus. A click on a written map pixel goes to
 * a line whose record writes that address, and repeated clicks cycle among those lines. The
 * checksum fix in a message's menu is checked as a single undoable edit, for one message or for
 * all, and the list's keys are checked to move by rows and pages.
 */
#include "fake_dialogs.h"
#include "tform1.h"
#include "window_test_support.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QtTest>

using namespace sarvik;

// m_form, the window under test, comes from WindowFixture, whose StartWithNew and Finish bracket
// every slot.
class NavigationTest : public QObject, protected WindowFixture {
    Q_OBJECT

private slots:
    // QtTest calls init before and cleanup after each test function and each data row, so no
    // window state carries from one row to the next.
    void init() { StartWithNew(); }
    void cleanup() { Finish(); }

    void messageLeadsToItsLine_data();
    void messageLeadsToItsLine();
    void doubleClickAndEnterJump();
    void mapClicksCycleThroughWriters();
    void freePixelClickDoesNothing();
    void mapClickWhileCheckingIsOffFindsTheTextAsItIs();
    void checksumFixIsOneUndoableEdit_data();
    void checksumFixIsOneUndoableEdit();
    void onlyChecksumMessagesOfferTheFix();
    void fixAllIsOneUndoableEdit();
    void jumpCentresItsLine();
    void listKeysGoByRowsPagesAndEnds();

private:
    void Load(const QString& text);
    QStringList ListTexts() const;
    // Converts the editor's zero-based line to the one-based number that the messages and the
    // caret readout show, so the first line is 1.
    int CaretLine() const { return int(m_form->Memo1->CaretPlace().line) + 1; }
    // The column stays zero-based and counts UTF-16 units, so the "G" after ":😀" is at 3.
    int CaretColumn() const { return int(m_form->Memo1->CaretPlace().column); }
};

// Puts text into the editor as one paste, which raises the change notification like typing.
void NavigationTest::Load(const QString& text) {
    m_form->Memo1->InsertText(text);
    // Then the caret is parked at the end of the text; tests that need it elsewhere move it
    // themselves, as several do with GoTo({0, 0}, false).
    m_form->Memo1->GoTo(m_form->Memo1->EndPlace(), false);
}

// Reads ListBox1's rows as strings through the shared helper.
QStringList NavigationTest::ListTexts() const { return sarvik::ListTexts(m_form->ListBox1); }

void NavigationTest::messageLeadsToItsLine_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("line");
    QTest::addColumn<int>("column");  // UTF-16 offset of the caret within its line
    const QString text = QStringLiteral(":00000001FF\n:0G00 0001FF\n\n:😀G\nx");
    // Messages: 0 end of file; 1, 2 after end of file and "G"; 3 " "; 4 empty line 3; 5 after
    // end of file line 4, 6 "😀", 7 "G"; 8, 9 line 5.
    QTest::newRow("notice goes to the line start") << text << 0 << 1 << 0;
    QTest::newRow("after end of file, line start") << text << 1 << 2 << 0;
    QTest::newRow("bad character G") << text << 2 << 2 << 2;
    QTest::newRow("bad space") << text << 3 << 2 << 5;
    QTest::newRow("empty line") << text << 4 << 3 << 0;
    QTest::newRow("emoji is one character") << text << 6 << 4 << 1;
    QTest::newRow("after the emoji") << text << 7 << 4 << 3;
    QTest::newRow("no colon, last line") << text << 9 << 5 << 0;
}

void NavigationTest::messageLeadsToItsLine() {
    QFETCH(QString, text);
    QFETCH(int, row);
    QFETCH(int, line);
    QFETCH(int, column);
    Load(text);
    // The text gives ten messages, as listed in the data; any other count means the rows no longer
    // match the expected lines.
    QCOMPARE(ListTexts().size(), 10);
    // Focus starts on the list so that the check below shows JumpToMessage handing it to the
    // editor.
    m_form->ListBox1->setFocus();
    m_form->JumpToMessage(row);
    QCOMPARE(CaretLine(), line);
    QCOMPARE(CaretColumn(), column);
    QVERIFY(m_form->Memo1->hasFocus());
    // The caret's rectangle must overlap the editor's visible area, so the jump has scrolled its
    // line into view.
    QVERIFY(m_form->Memo1->CaretRect().intersects(m_form->Memo1->viewport()->rect()));
}

void NavigationTest::doubleClickAndEnterJump() {
    QString text;
    for (int i = 0; i < 200; ++i) text += QStringLiteral(":020000000000FE\n");
    text += QStringLiteral(":0G\nx");
    Load(text);
    m_form->Memo1->GoTo({0, 0}, false);
    QAbstractItemView* list = m_form->ListBox1;
    const QModelIndex bad = list->model()->index(0, 0);
    // The message counts the "G" as character 3, one more than the zero-based caret column 2
    // checked after the jump.
    QCOMPARE(bad.data().toString(),
             QStringLiteral("ОШИБКА! Строка 201, символ 3: \"G\" - не шестнадцатиричная цифра."));

    // A real double click is a press and release followed by the double-click event.
    const QPoint centre = list->visualRect(bad).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, centre);
    QCOMPARE(CaretLine(), 1);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, centre);
    QCOMPARE(CaretLine(), 201);
    QCOMPARE(CaretColumn(), 2);
    QVERIFY(m_form->Memo1->hasFocus());
    // The caret readout follows the jump.
    QCOMPARE(m_form->Label1->text(), QStringLiteral("Строка 201, символ 2"));

    // The caret goes back to the start so that the Enter jump can be seen to move it.
    m_form->Memo1->GoTo({0, 0}, false);
    list->setFocus();
    list->setCurrentIndex(list->model()->index(1, 0));
    QTest::keyClick(list, Qt::Key_Return);
    QCOMPARE(CaretLine(), 202);
    QCOMPARE(CaretColumn(), 0);
    QVERIFY(m_form->Memo1->hasFocus());
}

void NavigationTest::mapClicksCycleThroughWriters() {
    // Lines 1 and 3 write 0101; line 2 writes only 0102, line 4 writes elsewhere.
    Load(QStringLiteral(":020100000000FD\n:010102000AF2\n:020101000000FC\n:020200000000FC"));
    QCOMPARE(ListTexts(), QStringList{});
    TForm1& f = *m_form;
    // Scrolling the frame changes nothing: clicks are in map pixels.
    f.ScrollBox1->verticalScrollBar()->setValue(f.ScrollBox1->verticalScrollBar()->maximum());
    // A map pixel (x, y) stands for page y / 4 and byte x. So (1, 5) is 0101, (2, 6) is 0102 and
    // (0, 8) is 0200.
    const QPoint address0101(1, 4 + 1);  // column 1, middle row of page 1's stripe
    // Repeated clicks on one address go through its writers in text order and wrap round: 1, 3,
    // then 1 again.
    const QList<int> expected = {1, 3, 1, 3};
    for (int line : expected) {
        QTest::mouseClick(f.Image2, Qt::LeftButton, {}, address0101);
        QCOMPARE(CaretLine(), line);
        QCOMPARE(CaretColumn(), 0);
    }
    // Another address starts again at its first writer.
    QTest::mouseClick(f.Image2, Qt::LeftButton, {}, QPoint(2, 6));
    QCOMPARE(CaretLine(), 2);
    QTest::mouseClick(f.Image2, Qt::LeftButton, {}, QPoint(0, 8));
    QCOMPARE(CaretLine(), 4);
    // After the clicks, the pixel of 0101, written by two lines, reads Red in the map's picture.
    QCOMPARE(f.Map().Pixel(1, 5), Red);
}

void NavigationTest::freePixelClickDoesNothing() {
    Load(QStringLiteral(":020100000000FD\n:00000001FF"));
    TForm1& f = *m_form;
    f.Memo1->GoTo(f.Memo1->EndPlace(), false);
    // Compares the offset in the text, so line and column are both held fixed.
    const int position = int(f.Memo1->OffsetOf(f.Memo1->CaretPlace()));
    // A free address, and the separator row under a written one.
    for (const QPoint& pixel : {QPoint(5, 4), QPoint(0, 7), QPoint(0, 0)}) {
        QTest::mouseClick(f.Image2, Qt::LeftButton, {}, pixel);
        QCOMPARE(int(f.Memo1->OffsetOf(f.Memo1->CaretPlace())), position);
    }
}

void NavigationTest::mapClickWhileCheckingIsOffFindsTheTextAsItIs() {
    Load(QStringLiteral(":020100000000FD\n:00000001FF"));
    TForm1& f = *m_form;
    // Clicking CheckBox1 checks it; the edit that follows then leaves the map's picture as it was.
    QTest::mouseClick(f.CheckBox1, Qt::LeftButton);
    QVERIFY(f.CheckBox1->isChecked());
    // Two lines typed above the record: the map keeps its picture, the record is now line 3.
    f.Memo1->GoTo({0, 0}, false);
    TypeText(f.Memo1, QStringLiteral("x\n\n"));
    QCOMPARE(f.Map().Pixel(0, 4), Blue);
    QTest::mouseClick(f.Image2, Qt::LeftButton, {}, QPoint(0, 4));
    QCOMPARE(CaretLine(), 3);
}

void NavigationTest::checksumFixIsOneUndoableEdit_data() {
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("fixed");
    // The bytes 02, 00, 00, 00, 00, 00 sum to 02, whose two's complement FE is the right checksum.
    QTest::newRow("upper case") << ":020000000000FF"
                                << ":020000000000FE";
    QTest::newRow("lower case digits") << ":10010000214601360121470136007efe09d2190141"
                                       << ":10010000214601360121470136007efe09d2190140";
    // The end-of-file record sums to 01, so it needs FF; the blanks and tab after the checksum are
    // kept.
    QTest::newRow("trailing blanks stay") << ":00000001AB \t"
                                          << ":00000001FF \t";
}

void NavigationTest::checksumFixIsOneUndoableEdit() {
    QFETCH(QString, line);
    QFETCH(QString, fixed);
    TForm1& f = *m_form;
    Load(QStringLiteral(":020000021200EA\n") + line);
    const QStringList before = ListTexts();
    // The end-of-file line gives three messages and the others give two; either way, the checksum
    // message is the last.
    QCOMPARE(before.size(), line.startsWith(":00000001") ? 3 : 2);
    const int row = int(before.size()) - 1;
    QVERIFY(before[row].contains(QStringLiteral("не совпадает контрольная сумма")));
    // Save is disabled first, so its being enabled after the fix shows that the fix counted as a
    // change.
    f.SaveButton->setEnabled(false);

    // The caller owns the menu MessageMenu returns and deletes it. Its first action fixes this
    // message and its second fixes all.
    QMenu* menu = f.MessageMenu(row);
    QVERIFY(menu);
    QCOMPARE(menu->actions().size(), 2);
    QCOMPARE(menu->actions()[0]->text(), QStringLiteral("Исправить контрольную сумму"));
    QCOMPARE(menu->actions()[1]->text(), QStringLiteral("Исправить все контрольные суммы"));
    // Focus is put on the list so that the check below shows the fix returning it to the editor.
    f.ListBox1->setFocus();
    menu->actions()[0]->trigger();
    delete menu;

    QCOMPARE(f.Memo1->LineString(1), fixed);
    // Only the fixed message leaves the list; the rows above it stay as they were.
    QCOMPARE(ListTexts(), before.mid(0, row));
    QVERIFY(f.SaveButton->isEnabled());
    // The user is back in the text, where the next key goes on.
    QVERIFY(f.Memo1->hasFocus());
    QVERIFY(f.Memo1->IsModified());

    // One undo restores both the old line and the full message list, so the fix went in as a
    // single edit.
    f.Memo1->undo();
    QCOMPARE(f.Memo1->LineString(1), line);
    QCOMPARE(ListTexts(), before);
}

void NavigationTest::fixAllIsOneUndoableEdit() {
    TForm1& f = *m_form;
    // Wrong checksums on lines 1, 3 and 5 (the last with trailing blanks, one in lower case),
    // a right one on line 2 and a line that is no record between them.
    const QStringList lines{":020000000000FF", ":020000000000FE", ":020000000000ab", "no record",
                            ":00000001AA \t"};
    const QStringList fixed{":020000000000FE", ":020000000000FE", ":020000000000FE", "no record",
                            ":00000001FF \t"};
    Load(lines.join(QLatin1Char('\n')));
    const QStringList before = ListTexts();
    QCOMPARE(before.filter(QStringLiteral("контрольная сумма")).size(), 3);
    // Row 0's menu is used for its second action, which fixes every checksum in the text at once.
    QMenu* menu = f.MessageMenu(0);
    QVERIFY(menu);
    f.ListBox1->setFocus();
    menu->actions()[1]->trigger();
    delete menu;
    QCOMPARE(f.Memo1->Text(), fixed.join(QLatin1Char('\n')));
    QCOMPARE(ListTexts().filter(QStringLiteral("контрольная сумма")), QStringList{});
    QVERIFY(f.Memo1->hasFocus());
    // One undo takes back the whole fix, and one redo does it again.
    f.Memo1->undo();
    QCOMPARE(f.Memo1->Text(), lines.join(QLatin1Char('\n')));
    QCOMPARE(ListTexts(), before);
    f.Memo1->redo();
    QCOMPARE(f.Memo1->Text(), fixed.join(QLatin1Char('\n')));
}

void NavigationTest::jumpCentresItsLine() {
    TForm1& f = *m_form;
    QString text;
    for (int i = 0; i < 400; ++i) text += QStringLiteral(":020000000000FE\n");
    text += QStringLiteral(":0G\n");
    for (int i = 0; i < 400; ++i) text += QStringLiteral(":020000000000FE\n");
    Load(text);
    f.Memo1->GoTo({0, 0}, false);
    f.JumpToMessage(0);
    QCOMPARE(CaretLine(), 401);
    const int middle = f.Memo1->CaretRect().center().y();
    const int height = f.Memo1->viewport()->height();
    // Centred is taken to mean the caret's middle falls within the middle third of the viewport's
    // height.
    QVERIFY2(middle > height / 3 && middle < 2 * height / 3,
             qPrintable(QStringLiteral("caret at %1 of %2").arg(middle).arg(height)));
}

void NavigationTest::onlyChecksumMessagesOfferTheFix() {
    // The third line's checksum is wrong (FF for FE); of the five messages, only row 4 must offer
    // a menu.
    Load(QStringLiteral(":00000001FF\n:0G\n:020000000000FF"));
    QCOMPARE(ListTexts().size(), 5);
    for (int row = 0; row < 4; ++row)
        QVERIFY2(!m_form->MessageMenu(row), qPrintable(ListTexts()[row]));
    QMenu* menu = m_form->MessageMenu(4);
    QVERIFY(menu);
    delete menu;
    // A row past the end of the list gives no menu.
    QVERIFY(!m_form->MessageMenu(5));
}

void NavigationTest::listKeysGoByRowsPagesAndEnds() {
    // 40 lines without a colon give a message each.
    Load(QStringLiteral("x\n").repeated(39) + QStringLiteral("x"));
    MessageView* list = m_form->ListBox1;
    QCOMPARE(list->model()->rowCount(), 40);
    // RowsInView is the page step. Keeping it between 1 and 20 makes the paging rows differ from
    // those that Home and End reach in the 40-row list.
    const int page = list->RowsInView();
    QVERIFY(page > 1 && page < 20);
    list->setFocus();
    const struct {
        Qt::Key key;
        int row;
    } steps[] = {{Qt::Key_End, 39},        {Qt::Key_PageUp, 39 - page}, {Qt::Key_Home, 0},
                 {Qt::Key_PageDown, page}, {Qt::Key_Down, page + 1},    {Qt::Key_Up, page},
                 {Qt::Key_PageUp, 0},      {Qt::Key_PageUp, 0},         {Qt::Key_End, 39},
                 {Qt::Key_PageDown, 39},   {Qt::Key_Down, 39},          {Qt::Key_Home, 0}};
    for (const auto& step : steps) {
        QTest::keyClick(list, step.key);
        // The key's name labels any failing check, so the failing step is known.
        const QString key = QKeySequence(step.key).toString();
        QVERIFY2(list->currentIndex().row() == step.row, qPrintable(key));
        const QModelIndexList selected = list->selectionModel()->selectedIndexes();
        // Exactly one row is selected and it is the current one, so the keys move the selection
        // along with the current row.
        QVERIFY2(selected.size() == 1 && selected.front() == list->currentIndex(), qPrintable(key));
        // The row gone to is in view, whole.
        QVERIFY2(list->viewport()->rect().contains(list->visualRect(list->currentIndex())),
                 qPrintable(key));
    }
}

QTEST_MAIN(NavigationTest)
#include "navigation_test.moc"
