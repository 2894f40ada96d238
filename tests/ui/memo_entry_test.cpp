// The editor's caret keys and Delete step over whole characters (a surrogate pair, a letter
// with its combining marks), so typing never splits a character; and a move of the editor's own
// selection dropped at one of its own edges leaves the text as it was.

#include "memo.h"
#include "text_place_printer.h"

#include <QDrag>
#include <QMimeData>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

using namespace sarvik;

namespace {

// A character above U+FFFF (an emoji), two UTF-16 units.
const QString kPair = QString::fromUcs4(U"\U0001F600");
// A letter with a combining acute accent: one character on screen, two units.
const QString kCombined = QStringLiteral("e\u0301");

}  // namespace

class MemoEntryTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup() { m_memo.reset(); }

    void caretStepsOverWholeCharacters_data();
    void caretStepsOverWholeCharacters();
    void removalsTakeWholeCharacters_data();
    void removalsTakeWholeCharacters();
    void moveDroppedAtItsOwnEdgeKeepsTheText_data();
    void moveDroppedAtItsOwnEdgeKeepsTheText();

private:
    std::unique_ptr<Memo> m_memo;
};

void MemoEntryTest::init() {
    m_memo = std::make_unique<Memo>();
    m_memo->resize(320, 240);
    m_memo->show();
    m_memo->setFocus();
    QVERIFY(QTest::qWaitForWindowExposed(m_memo.get()));
}

void MemoEntryTest::caretStepsOverWholeCharacters_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("shift");
    QTest::addColumn<int>("anchorAfter");
    QTest::addColumn<int>("caretAfter");
    const QString pair = u'a' + kPair + u'b';
    const QString combined = kCombined + u'x';
    QTest::newRow("right over a pair") << pair << 1 << int(Qt::Key_Right) << false << 3 << 3;
    QTest::newRow("left over a pair") << pair << 3 << int(Qt::Key_Left) << false << 1 << 1;
    QTest::newRow("shift+right selects a pair whole")
        << pair << 1 << int(Qt::Key_Right) << true << 1 << 3;
    QTest::newRow("shift+left selects a pair whole")
        << pair << 3 << int(Qt::Key_Left) << true << 3 << 1;
    QTest::newRow("right over a combining mark")
        << combined << 0 << int(Qt::Key_Right) << false << 2 << 2;
    QTest::newRow("left over a combining mark")
        << combined << 2 << int(Qt::Key_Left) << false << 0 << 0;
    QTest::newRow("right over two pairs in a row")
        << kPair + kPair << 2 << int(Qt::Key_Right) << false << 4 << 4;
}

void MemoEntryTest::caretStepsOverWholeCharacters() {
    QFETCH(QString, text);
    QFETCH(int, column);
    QFETCH(int, key);
    QFETCH(bool, shift);
    QFETCH(int, anchorAfter);
    QFETCH(int, caretAfter);
    m_memo->LoadText(text);
    m_memo->GoTo({0, std::size_t(column)});
    QTest::keyClick(m_memo.get(), Qt::Key(key), shift ? Qt::ShiftModifier : Qt::NoModifier);
    QCOMPARE(m_memo->AnchorPlace(), (TextPlace{0, std::size_t(anchorAfter)}));
    QCOMPARE(m_memo->CaretPlace(), (TextPlace{0, std::size_t(caretAfter)}));
    // What is typed there goes between whole characters, never inside one.
    m_memo->GoTo(m_memo->CaretPlace());
    QTest::keyClicks(m_memo.get(), QStringLiteral("z"));
    QCOMPARE(m_memo->Text(), QString(text).insert(caretAfter, u'z'));
    QVERIFY2(m_memo->Audit().empty(), m_memo->Audit().c_str());
}

void MemoEntryTest::removalsTakeWholeCharacters_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("after");
    // As the toolkit's editors remove them: Delete takes the character after the caret whole,
    // BackSpace a surrogate pair whole but of a letter with marks only the last mark.
    QTest::newRow("delete before a pair")
        << u'a' + kPair + u'b' << 1 << int(Qt::Key_Delete) << QStringLiteral("ab");
    QTest::newRow("delete before a letter with its mark")
        << kCombined + u'x' << 0 << int(Qt::Key_Delete) << QStringLiteral("x");
    QTest::newRow("backspace after a pair")
        << u'a' + kPair + u'b' << 3 << int(Qt::Key_Backspace) << QStringLiteral("ab");
    QTest::newRow("backspace after a mark")
        << kCombined + u'x' << 2 << int(Qt::Key_Backspace) << QStringLiteral("ex");
}

void MemoEntryTest::removalsTakeWholeCharacters() {
    QFETCH(QString, text);
    QFETCH(int, column);
    QFETCH(int, key);
    QFETCH(QString, after);
    m_memo->LoadText(text);
    m_memo->GoTo({0, std::size_t(column)});
    QTest::keyClick(m_memo.get(), Qt::Key(key));
    QCOMPARE(m_memo->Text(), after);
    m_memo->undo();
    QCOMPARE(m_memo->Text(), text);
    QVERIFY2(m_memo->Audit().empty(), m_memo->Audit().c_str());
}

void MemoEntryTest::moveDroppedAtItsOwnEdgeKeepsTheText_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<TextPlace>("from");
    QTest::addColumn<TextPlace>("to");
    QTest::addColumn<bool>("atStart");
    QTest::newRow("at its start, one line")
        << "abc def ghi" << TextPlace{0, 4} << TextPlace{0, 7} << true;
    QTest::newRow("at its end, one line")
        << "abc def ghi" << TextPlace{0, 4} << TextPlace{0, 7} << false;
    QTest::newRow("at its start, over lines")
        << "abc def\nghi jkl\nmno" << TextPlace{0, 4} << TextPlace{1, 3} << true;
    QTest::newRow("at its end, over lines")
        << "abc def\nghi jkl\nmno" << TextPlace{0, 4} << TextPlace{1, 3} << false;
}

// A drop reports its source only while a real drag runs, so this needs a windowing system with
// drags of its own; offscreen drags end at once.
void MemoEntryTest::moveDroppedAtItsOwnEdgeKeepsTheText() {
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        QSKIP("drags run only under an X server");
    QFETCH(QString, text);
    QFETCH(TextPlace, from);
    QFETCH(TextPlace, to);
    QFETCH(bool, atStart);
    m_memo->LoadText(text);
    m_memo->ClearModified();
    m_memo->SelectRange(from, to);
    QWidget* viewport = m_memo->viewport();
    const QPoint inside = m_memo->PlaceRect({from.line, from.column + 1}).center();
    const QPoint edge = m_memo->PlaceRect(atStart ? from : to).center();
    QSignalSpy changes(m_memo.get(), &Memo::textChanged);
    // The drag runs its own event loop once the mouse has moved far enough: the drop is sent
    // from inside it.
    QTimer::singleShot(300, viewport, [viewport, edge] {
        QTest::mouseMove(viewport, edge);
        QTimer::singleShot(200, viewport, [viewport, edge] {
            QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, edge);
        });
    });
    QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, inside);
    QTest::mouseMove(viewport, inside + QPoint(0, 3 * QApplication::startDragDistance()));
    QTRY_VERIFY(!QGuiApplication::mouseButtons());
    QTest::qWait(200);
    QCOMPARE(m_memo->Text(), text);
    QCOMPARE(changes.count(), 0);
    QVERIFY(!m_memo->IsModified());
    QVERIFY2(m_memo->Audit().empty(), m_memo->Audit().c_str());
}

QTEST_MAIN(MemoEntryTest)
#include "memo_entry_test.moc"
