// How the editor keeps its lines beside the toolkit document it edits them in: whatever way the
// document changes, the kept lines stay its blocks. It reads the document itself, which only the
// editor and this test may do.

#include "memo.h"

#include "line_store.h"

#include <QRandomGenerator>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QtTest>

#include <string>

using namespace sarvik;

class MemoDocumentTest : public QObject {
    Q_OBJECT
private slots:
    void keptLinesFollowEveryChangeOfTheDocument();
};

namespace {

// The first difference between the lines memo keeps and its document's blocks, or an empty text.
QString KeptLinesDifference(const Memo& memo) {
    const LineStore& lines = memo.Lines();
    if (const std::string audit = lines.Audit(); !audit.empty())
        return QString::fromStdString("kept lines: " + audit);
    const QTextDocument& document = *memo.document();
    if (lines.Count() != std::size_t(document.blockCount()))
        return QStringLiteral("%1 kept lines for %2 blocks")
            .arg(lines.Count())
            .arg(document.blockCount());
    LineStore::Reader kept(lines, 0);
    for (QTextBlock block = document.firstBlock(); block.isValid(); block = block.next())
        if (kept.Next() != Utf16View(block.text()))
            return QStringLiteral("kept line %1 differs").arg(block.blockNumber());
    return {};
}

}  // namespace

void MemoDocumentTest::keptLinesFollowEveryChangeOfTheDocument() {
    // Every way the document changes, with every character it may take for a block break (CR
    // LF, CR, LF, U+2029, and the frame marks U+FDD0 and U+FDD1 as text brings them in), and
    // changes of format alone, which the document reports as changes of its text.
    Memo memo;
    const QStringList pieces = {
        QStringLiteral("ab"),          QStringLiteral("\r\n"), QStringLiteral("\r"),
        QStringLiteral("\n"),          QString(QChar(0x2029)), QString(QChar(0xFDD0)),
        QString(QChar(0xFDD1)),        QString(QChar(0x2028)), QStringLiteral("\r\r\n"),
        QStringLiteral(":00000001FF"), QStringLiteral("Ж")};
    QRandomGenerator random(17);
    const auto text = [&] {
        QString t;
        for (int k = int(random.bounded(12)); k > 0; --k)
            t += pieces[int(random.bounded(qsizetype(pieces.size())))];
        return t;
    };
    for (int step = 0; step < 400; ++step) {
        QTextCursor cursor(memo.document());
        const int length = memo.document()->characterCount() - 1;
        cursor.setPosition(int(random.bounded(length + 1)));
        cursor.setPosition(int(random.bounded(length + 1)), QTextCursor::KeepAnchor);
        switch (random.bounded(9)) {
            case 0:
                memo.LoadText(text());
                break;
            case 1:
                memo.document()->setPlainText(text());
                break;
            case 2:
                memo.Empty();
                break;
            case 3:
                memo.undo();
                break;
            case 4:
                memo.redo();
                break;
            case 5: {
                QTextCharFormat bold;
                bold.setFontWeight(QFont::Bold);
                cursor.mergeCharFormat(bold);
                break;
            }
            case 6:
                cursor.beginEditBlock();
                cursor.insertText(text());
                cursor.setPosition(int(random.bounded(memo.document()->characterCount())));
                cursor.insertText(text());
                cursor.endEditBlock();
                break;
            default:
                cursor.insertText(text());
                break;
        }
        const QString difference = KeptLinesDifference(memo);
        if (!difference.isEmpty())
            QFAIL(qPrintable(QStringLiteral("step %1: ").arg(step) + difference));
    }
}

QTEST_MAIN(MemoDocumentTest)
#include "memo_document_test.moc"
