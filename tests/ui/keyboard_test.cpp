// The window driven by the keyboard alone: where the focus is after Open, the Tab order through
// the controls and that each control the focus reaches shows it.

#include "fake_dialogs.h"
#include "tform1.h"
#include "window_test_support.h"

#include <QCheckBox>
#include <QFile>
#include <QScrollArea>
#include <QTableView>
#include <QToolButton>
#include <QtTest>

#include <algorithm>
#include <vector>

using namespace sarvik;

class KeyboardTest : public QObject, protected WindowFixture {
    Q_OBJECT

private slots:
    // A caret that blinks would make a focused editor look unfocused half the time.
    void initTestCase() { QApplication::setCursorFlashTime(0); }
    void init() { Start(); }
    void cleanup() { Finish(); }

    void openLeavesTheFocusInTheEditor_data();
    void openLeavesTheFocusInTheEditor();
    void tabFollowsTheLayout();

private:
    // Opens a file holding bytes through Ctrl+O and the scripted open dialog.
    void OpenWithKeys(const QByteArray& bytes);
};

void KeyboardTest::OpenWithKeys(const QByteArray& bytes) {
    const QString path = Path(QStringLiteral("keys.hex"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
    file.close();
    m_dialogs->openReplies.push_back(path);
    QWidget* focus = QApplication::focusWidget();
    QVERIFY(focus);
    QTest::keyClick(focus, Qt::Key_O, Qt::ControlModifier);
    QCOMPARE(m_dialogs->openDialogCount, 1);
}

void KeyboardTest::openLeavesTheFocusInTheEditor_data() {
    QTest::addColumn<bool>("sameText");  // the file holds what the editor holds already
    QTest::newRow("new text") << false;
    QTest::newRow("the same text") << true;
}

void KeyboardTest::openLeavesTheFocusInTheEditor() {
    QFETCH(bool, sameText);
    TForm1& f = *m_form;
    if (sameText) {
        // Opening the text the editor holds loads nothing, but still leaves the user in it.
        f.NewButtonClick();
        TypeText(f.Memo1, QStringLiteral(":00000001FF"));
        m_dialogs->confirmReplies.push_back(false);
        f.ListBox1->setFocus();
    }
    OpenWithKeys(":00000001FF");
    QCOMPARE(QApplication::focusWidget(), f.Memo1);
    // What the user types next goes into the text, at the caret.
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("x"));
    QCOMPARE(f.Memo1->Text(),
             sameText ? QStringLiteral(":00000001FFx") : QStringLiteral("x:00000001FF"));
}

void KeyboardTest::tabFollowsTheLayout() {
    TForm1& f = *m_form;
    // A faulty line, so the list is shown, and an edit, so Save is enabled: every control can
    // take the focus.
    OpenWithKeys(":0000000\r\n");
    TypeText(f.Memo1, QStringLiteral("0"));
    QVERIFY(f.ListBox1->isVisible());
    QVERIFY(f.SaveButton->isEnabled());
    const QString text = f.Memo1->Text();

    const std::vector<QWidget*> order{f.NewButton, f.LoadButton, f.SaveButton, f.FontButton,
                                      f.CheckBox1, f.Memo1,      f.Image2,     f.ListBox1};
    const QStringList names{"New", "Open", "Save", "Font", "check box", "editor", "map", "list"};
    const auto name = [&](const QWidget* widget) {
        const auto found = std::find(order.begin(), order.end(), widget);
        return found == order.end() ? QStringLiteral("another control")
                                    : names[found - order.begin()];
    };
    const auto walk = [&](bool forward) {
        // From the editor once round the window and back to the editor.
        const std::size_t editor = 5;
        QCOMPARE(QApplication::focusWidget(), f.Memo1);
        for (std::size_t step = 1; step <= order.size(); ++step) {
            QWidget* left = QApplication::focusWidget();
            const QImage focusedLook = left->grab().toImage();
            QTest::keyClick(left, Qt::Key_Tab, forward ? Qt::NoModifier : Qt::ShiftModifier);
            const std::size_t at = forward ? (editor + step) % order.size()
                                           : (editor + order.size() - step) % order.size();
            QVERIFY2(QApplication::focusWidget() == order[at],
                     qPrintable(QStringLiteral("%1 from the %2: the focus is on %3, not %4")
                                    .arg(forward ? "Tab" : "Shift+Tab", name(left),
                                         name(QApplication::focusWidget()), names[at])));
            // The control the focus left looks different without it.
            QVERIFY2(left->grab().toImage() != focusedLook,
                     qPrintable(QStringLiteral("the %1 shows no focus").arg(name(left))));
        }
    };
    walk(true);
    walk(false);
    // Tab moved the focus and typed nothing.
    QCOMPARE(f.Memo1->Text(), text);
}

QTEST_MAIN(KeyboardTest)
#include "keyboard_test.moc"
