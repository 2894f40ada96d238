// The largest file the window takes, in the shape that costs it the most memory: as many lines as
// it takes, together filling its capacity. It opens whole, and the window's peak memory stays
// within what the README promises (slow: the file is 64 MiB of 2 M lines).

#include "allocator.h"
#include "memo.h"
#include "message_model.h"
#include "window_test_support.h"

#include <QFile>
#include <QtTest>

#include <fstream>
#include <string>

using namespace sarvik;

namespace {

// The process's peak resident memory in KiB, as the kernel counts it.
qint64 PeakKiB() {
    std::ifstream status("/proc/self/status");
    std::string word;
    while (status >> word)
        if (word == "VmHWM:") {
            qint64 value = 0;
            status >> value;
            return value;
        }
    return -1;
}

class LargestFileTest : public QObject, public WindowFixture {
    Q_OBJECT

private slots:
    void init() { Start(); }
    void cleanup() { Finish(); }
    void opensWithinItsMemory();
};

void LargestFileTest::opensWithinItsMemory() {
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
    QCOMPARE(m_form->Memo1->document()->blockCount(), int(kLines) + 1);
    const qint64 peak = PeakKiB();
    QVERIFY2(peak > 0 && peak <= 1536 * 1024,
             qPrintable(QStringLiteral("peak memory %1 MiB").arg(peak / 1024)));
    qInfo("peak memory %lld MiB", peak / 1024);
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
