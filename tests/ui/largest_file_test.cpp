// The largest file the window takes, in the shape that costs it the most memory: as many lines as
// it takes, together filling its capacity, opens whole (slow: 64 MiB of 2 M lines). Its memory is
// measured by sarvik_bench_edit largest, beside a bare editor.

#include "allocator.h"
#include "memo.h"
#include "message_model.h"
#include "window_test_support.h"

#include <QApplication>
#include <QFile>
#include <QtTest>

using namespace sarvik;

namespace {

class LargestFileTest : public QObject, public WindowFixture {
    Q_OBJECT

private slots:
    void init() { Start(); }
    void cleanup() { Finish(); }
    void opensWhole();
};

void LargestFileTest::opensWhole() {
    constexpr qsizetype kLines = kMemoLineBreaks;
    const QByteArray line = QByteArray(kMemoCapacity / kLines - 2, 'x') + "\r\n";
    {
        QFile file(Path("largest.hex"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        for (qsizetype i = 0; i < kLines; ++i) QVERIFY(file.write(line) == line.size());
        QCOMPARE(file.size(), qint64(kMemoCapacity));
    }
    m_dialogs->openReplies.push_back(Path("largest.hex"));
    m_form->LoadButtonClick();
    // Every line lacks its colon, so each gives one message.
    QTRY_COMPARE_WITH_TIMEOUT(m_form->Messages().rowCount(), int(kLines), 120000);
    QCOMPARE(m_form->Memo1->Lines().Count(), std::size_t(kLines) + 1);
    QCOMPARE(m_form->Memo1->TextLength(), std::size_t(kLines) * std::size_t(line.size() - 1));
}

}  // namespace

int main(int argc, char** argv) {
    // As the program does before its window.
    KeepLargeBlocksInHeap();
    QApplication app(argc, argv);
    LargestFileTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "largest_file_test.moc"
