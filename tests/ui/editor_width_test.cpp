// The editor's width as a user meets it, through the editor's own API: the text scrolls sideways
// far enough to show every line in view whole and no farther than its widest line, narrows again
// when the widest line does, and follows the caret along a long line.

#include "fake_dialogs.h"
#include "tform1.h"
#include "window_test_support.h"

#include <QFontMetricsF>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QtTest>

#include <algorithm>

using namespace sarvik;

class EditorWidthTest : public QObject, protected WindowFixture {
    Q_OBJECT

private slots:
    void init() {
        Start();
        if (!QTest::currentTestFailed()) m_form->NewButtonClick();
    }
    void cleanup() { Finish(); }

    void scrollRangeFollowsTheWidestLine_data();
    void scrollRangeFollowsTheWidestLine();
    void narrowingTheWidestLineNarrowsTheScroll();
    void caretStaysInViewAlongALongLine();

private:
    // How wide line is drawn in the editor's font.
    qreal Width(const QString& line) const {
        return QFontMetricsF(m_form->Memo1->font()).horizontalAdvance(line);
    }
    // The widest of lines [first, last].
    qreal Widest(std::size_t first, std::size_t last) const;
    // Empty when the sideways scroll reaches the end of every line in view and goes no farther
    // than the widest line needs, else what is wrong.
    QString Difference() const;
    static QString RandomLine(QRandomGenerator& random);
};

qreal EditorWidthTest::Widest(std::size_t first, std::size_t last) const {
    qreal widest = 0;
    for (std::size_t line = first; line <= last; ++line)
        widest = std::max(widest, Width(m_form->Memo1->LineString(line)));
    return widest;
}

QString EditorWidthTest::Difference() const {
    const Memo* memo = m_form->Memo1;
    const int range = memo->horizontalScrollBar()->maximum();
    const int view = memo->viewport()->width();
    const qreal inView = Widest(memo->FirstLineInView(), memo->LastLineInView());
    const qreal widest = Widest(0, memo->Lines().Count() - 1);
    // The margins beside the text and the caret after a line's end need a few pixels more.
    const qreal slack = 2 * QFontMetricsF(memo->font()).averageCharWidth() + 8;
    if (range < inView - view - 1)
        return QStringLiteral("scrolls %1 pixels, but a line in view is %2 wide in a view of %3")
            .arg(range)
            .arg(inView)
            .arg(view);
    if (range > std::max<qreal>(0, widest + slack - view))
        return QStringLiteral("scrolls %1 pixels, but the widest line is %2 wide in a view of %3")
            .arg(range)
            .arg(widest)
            .arg(view);
    return {};
}

QString EditorWidthTest::RandomLine(QRandomGenerator& random) {
    static const QString kChars = QStringLiteral(":0123456789ABCDEF xЖ");
    QString line;
    const int length = random.bounded(4) == 0 ? random.bounded(200) : random.bounded(50);
    for (int i = 0; i < length; ++i) line += kChars[random.bounded(int(kChars.size()))];
    return line;
}

void EditorWidthTest::scrollRangeFollowsTheWidestLine_data() {
    QTest::addColumn<quint32>("seed");
    QTest::addColumn<int>("lines");
    QTest::newRow("a page") << 1u << 20;
    QTest::newRow("many pages") << 2u << 600;
    QTest::newRow("from one line") << 3u << 1;
}

void EditorWidthTest::scrollRangeFollowsTheWidestLine() {
    QFETCH(quint32, seed);
    QFETCH(int, lines);
    QRandomGenerator random(seed);
    Memo* memo = m_form->Memo1;
    QStringList text;
    for (int i = 0; i < lines; ++i) text << RandomLine(random);
    memo->LoadText(text.join('\n'));
    QCoreApplication::processEvents();
    QCOMPARE(Difference(), QString());
    for (int step = 0; step < 300; ++step) {
        const int size = int(memo->TextLength());
        const TextPlace at = memo->PlaceOf(std::size_t(random.bounded(size + 1)));
        const int what = random.bounded(8);
        if (what <= 1) {
            memo->ReplaceRange(at, at, RandomLine(random));
        } else if (what == 2) {
            memo->ReplaceRange(at, at, RandomLine(random) + '\n' + RandomLine(random));
        } else if (what == 3) {
            memo->ReplaceRange(at, memo->PlaceOf(std::size_t(random.bounded(size + 1))), {});
        } else if (what == 4) {
            memo->undo();
        } else if (what == 5) {
            memo->redo();
        } else if (what == 6) {
            // A jump brings other lines into view.
            memo->GoTo(at, false);
        } else {
            memo->verticalScrollBar()->setValue(
                random.bounded(memo->verticalScrollBar()->maximum() + 1));
        }
        QCoreApplication::processEvents();
        const QString difference = Difference();
        if (!difference.isEmpty())
            QFAIL(qPrintable(QStringLiteral("step %1: %2").arg(step).arg(difference)));
    }
}

void EditorWidthTest::narrowingTheWidestLineNarrowsTheScroll() {
    // The widest line, wider than the view, made the narrowest: the text no longer scrolls
    // sideways.
    Memo* memo = m_form->Memo1;
    memo->LoadText(QString(300, 'W') + QStringLiteral("\n:00000001FF\n").repeated(3000));
    QCoreApplication::processEvents();
    QVERIFY(memo->horizontalScrollBar()->maximum() > 0);
    QCOMPARE(Difference(), QString());
    memo->ReplaceRange({0, 0}, {0, 300}, QStringLiteral("W"));
    QCoreApplication::processEvents();
    QCOMPARE(Difference(), QString());
    QCOMPARE(memo->horizontalScrollBar()->maximum(), 0);
}

void EditorWidthTest::caretStaysInViewAlongALongLine() {
    // Typing on past the view's right edge, jumping to the end of a long line and back to the
    // start of a short one: the view scrolls sideways after the caret each time.
    Memo* memo = m_form->Memo1;
    memo->setFocus();
    memo->LoadText(QStringLiteral(":00000001FF\n") + QString(300, '0'));
    QCoreApplication::processEvents();
    const QRect view = memo->viewport()->rect();
    const auto caretInView = [&] { return view.contains(memo->CaretRect()); };
    memo->GoTo({0, 11}, false);
    for (int key = 0; key < 80; ++key) {
        QTest::keyClick(memo, Qt::Key_0);
        QVERIFY2(caretInView(), qPrintable(QStringLiteral("after key %1").arg(key + 1)));
    }
    QVERIFY(memo->horizontalScrollBar()->value() > 0);
    memo->GoTo({1, 0}, false);
    QVERIFY(caretInView());
    memo->GoTo({1, 300}, false);
    QVERIFY(caretInView());
    QVERIFY(memo->horizontalScrollBar()->value() > 0);
    memo->GoTo({0, 0}, false);
    QVERIFY(caretInView());
    QCOMPARE(memo->horizontalScrollBar()->value(), 0);
}

QTEST_MAIN(EditorWidthTest)
#include "editor_width_test.moc"
