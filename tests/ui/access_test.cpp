// The editor, the message list and the map as assistive tools read them, through the toolkit's
// accessibility interfaces, without a screen reader listening (the real one is
// tests/window/accessibility.py).

#include "tform1.h"
#include "window_test_support.h"

#include <QAccessible>
#include <QtTest>

using namespace sarvik;

namespace {

// The names of the list's rows, read as its children and as its table's cells.
QStringList RowNames(QAccessibleInterface* list) {
    QStringList names;
    for (int i = 0; i < list->childCount(); ++i) names << list->child(i)->text(QAccessible::Name);
    return names;
}

QStringList CellNames(QAccessibleInterface* list) {
    QStringList names;
    QAccessibleTableInterface* table = list->tableInterface();
    for (int row = 0; row < table->rowCount(); ++row)
        names << table->cellAt(row, 0)->text(QAccessible::Name);
    return names;
}

}  // namespace

class AccessTest : public QObject, protected WindowFixture {
    Q_OBJECT

private slots:
    void init() { StartWithNew(); }
    void cleanup() { Finish(); }

    void editorTextIsReadByOffsets_data();
    void editorTextIsReadByOffsets();
    void editorCaretAndSelectionAreOffsets();
    void rowsAreListItemsWithTheirTexts();
    void rowsFollowEdits();
    void selectionAndFocusAreTheRows();
    void mapDescriptionNamesItsView_data();
    void mapDescriptionNamesItsView();

private:
    QAccessibleInterface* List() const {
        return QAccessible::queryAccessibleInterface(m_form->ListBox1);
    }
};

void AccessTest::editorTextIsReadByOffsets_data() {
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("end");
    QTest::addColumn<QString>("read");
    // The text is "ab\n:😀c\n\nxyz": offsets count UTF-16 units and one for each line break.
    QTest::newRow("within a line") << 4 << 6 << QStringLiteral("😀");
    QTest::newRow("over a line break") << 1 << 5 << QStringLiteral("b\n:\xD83D");
    QTest::newRow("over an empty line") << 6 << 10 << QStringLiteral("c\n\nx");
    QTest::newRow("backwards") << 10 << 6 << QStringLiteral("c\n\nx");
    QTest::newRow("past the end") << 8 << 99 << QStringLiteral("\nxyz");
    QTest::newRow("before the start") << -5 << 2 << QStringLiteral("ab");
    QTest::newRow("whole") << 0 << 12 << QStringLiteral("ab\n:😀c\n\nxyz");
}

void AccessTest::editorTextIsReadByOffsets() {
    QFETCH(int, start);
    QFETCH(int, end);
    QFETCH(QString, read);
    m_form->Memo1->LoadText(QStringLiteral("ab\n:😀c\n\nxyz"));
    QAccessibleInterface* editor = QAccessible::queryAccessibleInterface(m_form->Memo1);
    QVERIFY(editor && editor->textInterface());
    QAccessibleTextInterface* text = editor->textInterface();
    QCOMPARE(text->characterCount(), 12);
    QCOMPARE(text->text(start, end), read);
    QCOMPARE(editor->text(QAccessible::Value), QStringLiteral("ab\n:😀c\n\nxyz"));
}

void AccessTest::editorCaretAndSelectionAreOffsets() {
    Memo* memo = m_form->Memo1;
    memo->LoadText(QStringLiteral("ab\n:01\nxyz"));
    QAccessibleTextInterface* text = QAccessible::queryAccessibleInterface(memo)->textInterface();
    QVERIFY(text);
    // The caret on line 2 after its colon is offset 4; offset 9 is before line 3's last character.
    memo->GoTo({1, 1}, false);
    QCOMPARE(text->cursorPosition(), 4);
    text->setCursorPosition(9);
    QCOMPARE(memo->CaretPlace(), (TextPlace{2, 2}));
    QCOMPARE(text->selectionCount(), 0);
    // A selection set backwards keeps its caret where it was set, and reads in order.
    text->setSelection(0, 8, 1);
    QCOMPARE(memo->AnchorPlace(), (TextPlace{2, 1}));
    QCOMPARE(memo->CaretPlace(), (TextPlace{0, 1}));
    int start = -1;
    int end = -1;
    text->selection(0, &start, &end);
    QCOMPARE(std::pair(start, end), std::pair(1, 8));
    QCOMPARE(text->selectionCount(), 1);
    text->removeSelection(0);
    QCOMPARE(text->selectionCount(), 0);
    QCOMPARE(memo->CaretPlace(), (TextPlace{0, 1}));
    // Each character's rectangle is where the editor draws it: line 3's below line 2's, and the
    // point in its middle is that character's offset.
    const QRect second = text->characterRect(4);
    const QRect third = text->characterRect(9);
    QVERIFY(second.isValid() && third.isValid());
    QVERIFY(third.top() >= second.bottom());
    QVERIFY(second.width() > 0);
    QCOMPARE(text->offsetAtPoint(second.center()), 4);
    QCOMPARE(text->offsetAtPoint(third.center()), 9);
    QCOMPARE(text->characterRect(10), QRect());
}

void AccessTest::rowsAreListItemsWithTheirTexts() {
    TypeText(m_form->Memo1, ":0000000\n:01000100x0FE\n:00000001FF");
    QAccessibleInterface* list = List();
    QCOMPARE(list->role(), QAccessible::List);
    QCOMPARE(list->text(QAccessible::Name), QStringLiteral("Сообщения"));
    QCOMPARE(list->text(QAccessible::Description), QStringLiteral("3 сообщения"));
    const QStringList texts = ListTexts(m_form->ListBox1);
    QCOMPARE(texts.size(), 3);
    QCOMPARE(RowNames(list), texts);
    QCOMPARE(CellNames(list), texts);
    QCOMPARE(list->tableInterface()->columnCount(), 1);
    for (int i = 0; i < list->childCount(); ++i) {
        QAccessibleInterface* row = list->child(i);
        QCOMPARE(row->role(), QAccessible::ListItem);
        QCOMPARE(row->parent(), list);
        QCOMPARE(list->indexOfChild(row), i);
        QCOMPARE(row->tableCellInterface()->rowIndex(), i);
        // Where the row is drawn, so a magnifier and a click through the tool find it.
        const QRect drawn = m_form->ListBox1->visualRect(m_form->ListBox1->model()->index(i, 0));
        QCOMPARE(row->rect().topLeft(), m_form->ListBox1->viewport()->mapToGlobal(drawn.topLeft()));
        QCOMPARE(list->childAt(row->rect().center().x(), row->rect().center().y()), row);
    }
    QCOMPARE(list->child(3), nullptr);
}

void AccessTest::rowsFollowEdits() {
    // Rows read before an edit that removes and inserts rows are not read again as they were:
    // no tool listened for the model's changes here, as none may.
    TypeText(m_form->Memo1, ":0000000\n:01000100x0FE\n:00000001FF");
    QAccessibleInterface* list = List();
    QCOMPARE(RowNames(list).size(), 3);
    QTest::keyClick(m_form->Memo1, Qt::Key_Home, Qt::ControlModifier);
    QTest::keyClick(m_form->Memo1, Qt::Key_Delete);  // ":" gone: line 1 is no record at all
    QCOMPARE(RowNames(list), ListTexts(m_form->ListBox1));
    m_form->Memo1->selectAll();
    TypeText(m_form->Memo1, ":00000001FF");
    QCOMPARE(RowNames(list), QStringList{"Информация. Строка 1 - признак конца файла."});
    QCOMPARE(CellNames(list), QStringList{"Информация. Строка 1 - признак конца файла."});
    QCOMPARE(list->text(QAccessible::Description), QStringLiteral("1 сообщение"));
}

void AccessTest::selectionAndFocusAreTheRows() {
    TypeText(m_form->Memo1, ":0000000\n:01000100x0FE\n:00000001FF");
    QAccessibleInterface* list = List();
    QAccessibleTableInterface* table = list->tableInterface();
    QCOMPARE(table->selectedRowCount(), 0);
    // A tool selects as the user would: the row becomes current and the only selected one.
    QVERIFY(table->selectRow(2));
    QVERIFY(table->selectRow(1));
    QCOMPARE(m_form->ListBox1->currentIndex().row(), 1);
    QCOMPARE(table->selectedRows(), QList<int>{1});
    QCOMPARE(table->selectedCells(), QList<QAccessibleInterface*>{list->child(1)});
    QVERIFY(list->child(1)->state().selected);
    QVERIFY(!list->child(2)->state().selected);
    QVERIFY(!list->child(1)->state().focused);  // the editor has the focus
    m_form->ListBox1->setFocus();
    QTRY_VERIFY(m_form->ListBox1->hasFocus());
    QVERIFY(list->child(1)->state().focused);
    QCOMPARE(list->focusChild(), list->child(1));
    QTest::keyClick(m_form->ListBox1, Qt::Key_Down);
    QVERIFY(list->child(2)->state().focused);
    QVERIFY(!list->child(1)->state().focused);
    QCOMPARE(table->selectedRows(), QList<int>{2});
    QVERIFY(table->unselectRow(2));
    QCOMPARE(table->selectedRowCount(), 0);
    QVERIFY(!table->selectRow(3));
}

void AccessTest::mapDescriptionNamesItsView_data() {
    QTest::addColumn<bool>("window");
    QTest::addColumn<bool>("pointer");  // the mouse over the map
    QTest::addColumn<QString>("description");
    const QString sixteen = QStringLiteral("Адреса записей (16 бит)");
    const QString linear = QStringLiteral("Линейные адреса 0800 0000 – 0800 FFFF");
    QTest::newRow("the records' addresses") << false << false << sixteen;
    QTest::newRow("the records' addresses under the mouse")
        << false << true << sixteen + ". Адрес байта (слова): 0210 (0108)";
    QTest::newRow("a window of linear addresses") << true << false << linear;
    QTest::newRow("a window of linear addresses under the mouse")
        << true << true << linear + ". Адрес байта (слова): 0800 0210 (0400 0108)";
}

void AccessTest::mapDescriptionNamesItsView() {
    QFETCH(bool, window);
    QFETCH(bool, pointer);
    QFETCH(QString, description);
    TForm1& f = *m_form;
    TypeText(f.Memo1, ":020000040800F2\n:0100000000FF\n:00000001FF");
    QCOMPARE(f.Image2->accessibleDescription(), QStringLiteral("Адреса записей (16 бит)"));
    if (window) f.ShowMapView(0x0800);
    if (pointer) f.Image2MouseMove(16, 9);
    QCOMPARE(f.Image2->accessibleDescription(), description);
    QCOMPARE(f.ScrollBox1->accessibleDescription(), description);
    QCOMPARE(QAccessible::queryAccessibleInterface(f.Image2)->text(QAccessible::Description),
             description);
    // Back to the records' addresses, and the mouse off the map.
    f.ShowMapView(std::nullopt);
    f.FormMouseMove();
    QCOMPARE(f.Image2->accessibleDescription(), QStringLiteral("Адреса записей (16 бит)"));
}

QTEST_MAIN(AccessTest)
#include "access_test.moc"
