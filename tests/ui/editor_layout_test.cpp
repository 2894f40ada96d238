// The editor's document layout: after any edit, undo, redo or scroll the document is as wide as
// its widest laid-out line (found by measuring every laid-out line afresh) or the view, and the
// widths it keeps agree with its blocks.

#include "editor_layout.h"
#include "fake_dialogs.h"
#include "tform1.h"
#include "window_test_support.h"

#include <QRandomGenerator>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>
#include <QtTest>

using namespace sarvik;

class EditorLayoutTest : public QObject, protected WindowFixture {
    Q_OBJECT

private slots:
    void init() {
        Start();
        if (!QTest::currentTestFailed()) m_form->NewButtonClick();
    }
    void cleanup() { Finish(); }

    void widthFollowsTheWidestLine_data();
    void widthFollowsTheWidestLine();
    void narrowingTheWidestLineNarrowsTheText();

private:
    EditorLayout* Layout() const {
        return qobject_cast<EditorLayout*>(m_form->Memo1->document()->documentLayout());
    }
    // The widest laid-out line measured line by line, as the plain rule has it.
    qreal WidestLaidOutLine() const;
    // Empty when the layout agrees with a measurement of every line, else what differs.
    QString Difference() const;
    QString RandomLine(QRandomGenerator& random) const;
};

qreal EditorLayoutTest::WidestLaidOutLine() const {
    const QTextDocument* document = m_form->Memo1->document();
    qreal widest = 0;
    for (QTextBlock block = document->firstBlock(); block.isValid(); block = block.next()) {
        const QTextLayout* layout = block.layout();
        for (int i = 0; i < layout->lineCount(); ++i)
            widest =
                qMax(widest, layout->lineAt(i).naturalTextWidth() + 2 * document->documentMargin());
    }
    return widest;
}

QString EditorLayoutTest::Difference() const {
    if (!Layout()) return QStringLiteral("the editor has another layout");
    if (!Layout()->Audit()) return QStringLiteral("the kept widths disagree with the blocks");
    const qreal kept = Layout()->documentSize().width();
    // No narrower than the view, as with the toolkit's layout.
    const qreal measured = qMax(WidestLaidOutLine(), qreal(m_form->Memo1->viewport()->width()));
    if (kept != measured)
        return QStringLiteral("width %1, widest laid-out line %2").arg(kept).arg(measured);
    if (Layout()->documentSize().height() != m_form->Memo1->document()->lineCount())
        return QStringLiteral("height is not the line count");
    return {};
}

QString EditorLayoutTest::RandomLine(QRandomGenerator& random) const {
    static const QString kChars = QStringLiteral(":0123456789ABCDEF xЖ\t");
    QString line;
    const int length = random.bounded(4) == 0 ? random.bounded(200) : random.bounded(50);
    for (int i = 0; i < length; ++i) line += kChars[random.bounded(int(kChars.size()))];
    return line;
}

void EditorLayoutTest::widthFollowsTheWidestLine_data() {
    QTest::addColumn<quint32>("seed");
    QTest::addColumn<int>("lines");
    QTest::newRow("a page") << 1u << 20;
    QTest::newRow("many pages") << 2u << 600;
    QTest::newRow("from one line") << 3u << 1;
}

void EditorLayoutTest::widthFollowsTheWidestLine() {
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
        QTextCursor cursor(memo->document());
        const int size = memo->document()->characterCount() - 1;
        cursor.setPosition(random.bounded(size + 1));
        const int what = random.bounded(8);
        if (what <= 1) {
            cursor.insertText(RandomLine(random));
        } else if (what == 2) {
            cursor.insertText(RandomLine(random) + '\n' + RandomLine(random));
        } else if (what == 3) {
            cursor.setPosition(random.bounded(size + 1), QTextCursor::KeepAnchor);
            cursor.removeSelectedText();
        } else if (what == 4) {
            memo->undo();
        } else if (what == 5) {
            memo->redo();
        } else if (what == 6) {
            // A jump lays out the lines it brings into view.
            memo->setTextCursor(cursor);
            memo->ensureCursorVisible();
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

void EditorLayoutTest::narrowingTheWidestLineNarrowsTheText() {
    // The widest line, wider than the view, made the narrowest: the text is then as wide as the
    // view again, and the sideways scroll range follows.
    Memo* memo = m_form->Memo1;
    memo->LoadText(QString(300, 'W') + QStringLiteral("\n:00000001FF\n").repeated(3000));
    QCoreApplication::processEvents();
    const qreal wide = Layout()->documentSize().width();
    QCOMPARE(wide, WidestLaidOutLine());
    QVERIFY(wide > memo->viewport()->width());
    QVERIFY(memo->horizontalScrollBar()->maximum() > 0);
    QTextCursor line(memo->document()->firstBlock());
    line.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    line.insertText(QStringLiteral("W"));
    QCoreApplication::processEvents();
    QCOMPARE(Difference(), QString());
    QVERIFY(Layout()->documentSize().width() < wide);
    QCOMPARE(memo->horizontalScrollBar()->maximum(), 0);
}

QTEST_MAIN(EditorLayoutTest)
#include "editor_layout_test.moc"
