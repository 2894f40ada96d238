// Times one keystroke at the end of a single very long line, until the window has handled and
// painted it, for growing line lengths: in the window's editor and, interleaved, in a bare
// QPlainTextEdit of the same size, font and no-wrap setting (the toolkit's own cost). Prints the
// median and p90 per key and their ratio; the editor's longest accepted line is chosen from these.

#include "bare_editor.h"
#include "bench_timing.h"
#include "line_length.h"
#include "memo.h"
#include "no_dialogs.h"
#include "tform1.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QtTest>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

QString LongLine(qsizetype length) {
    QString line;
    line.reserve(length);
    while (line.size() < length) line += QStringLiteral("0123456789ABCDEF");
    line.truncate(length);
    return line;
}

// Milliseconds for one key typed at the end of the text and handled, the character then deleted
// again outside the timing.
double TimedKey(QWidget* edit) {
    const auto start = std::chrono::steady_clock::now();
    QTest::keyClick(edit, Qt::Key_A);
    QCoreApplication::processEvents();
    const auto end = std::chrono::steady_clock::now();
    QTest::keyClick(edit, Qt::Key_Backspace);
    QCoreApplication::processEvents();
    return std::chrono::duration<double, std::milli>(end - start).count();
}

// Puts line into the editor with the caret after its end; false when the editor does not hold
// exactly that line afterwards.
bool Load(QPlainTextEdit* edit, const QString& line) {
    edit->setPlainText(line);
    sarvik::bench::PutBareCaretAtEnd(*edit);
    edit->setFocus();
    QCoreApplication::processEvents();
    return sarvik::bench::BareLineCount(*edit) == 1 &&
           sarvik::bench::BareTextLength(*edit) == line.size();
}

bool Load(sarvik::Memo* memo, const QString& line) {
    memo->LoadText(line);
    memo->GoTo(memo->EndPlace(), false);
    memo->setFocus();
    QCoreApplication::processEvents();
    return memo->Lines().Count() == 1 && memo->TextLength() == std::size_t(line.size());
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    const int keys = argc > 1 ? std::atoi(argv[1]) : 11;
    sarvik::NoDialogs dialogs;
    sarvik::TForm1 form(dialogs);
    form.show();
    form.Memo1->show();
    QWidget bare;
    bare.setFixedSize(705, 593);
    auto* floor = new QPlainTextEdit(&bare);
    floor->setGeometry(0, 48, 425, 425);
    sarvik::bench::LikeTheWindowsEditor(*floor);
    bare.show();
    if (!QTest::qWaitForWindowExposed(&form) || !QTest::qWaitForWindowExposed(&bare)) {
        std::fprintf(stderr, "the windows were not shown\n");
        return 1;
    }

    std::printf("longest accepted line: %lld characters\n", qint64(sarvik::kMaxLineLength));
    std::printf("%9s %12s %12s %12s %12s %7s\n", "line", "window med", "window p90", "bare med",
                "bare p90", "ratio");
    // The key goes in at the end, so the longest line timed is one short of the longest accepted.
    for (const qsizetype length : {qsizetype(1000), qsizetype(5000), qsizetype(10000),
                                   qsizetype(15000), sarvik::kMaxLineLength - 1}) {
        const QString line = LongLine(length);
        std::vector<double> window;
        std::vector<double> toolkit;
        for (int i = 0; i < keys; ++i) {
            // Each editor takes its line afresh per key, so neither profits from the other's
            // caches.
            if (!Load(form.Memo1, line) || !Load(floor, line)) {
                std::fprintf(stderr, "the editor does not hold the %lld-character line\n",
                             qint64(length));
                return 1;
            }
            window.push_back(TimedKey(form.Memo1));
            toolkit.push_back(TimedKey(floor));
        }
        if (form.Memo1->LineList() != line.toStdU16String()) {
            std::fprintf(stderr, "typing and deleting a character changed the text\n");
            return 1;
        }
        const double median = sarvik::bench::Quantile(window, 0.5);
        std::printf("%9lld %12.2f %12.2f %12.2f %12.2f %7.2f\n", qint64(length), median,
                    sarvik::bench::Quantile(window, 0.9), sarvik::bench::Quantile(toolkit, 0.5),
                    sarvik::bench::Quantile(toolkit, 0.9),
                    median / sarvik::bench::Quantile(toolkit, 0.5));
        std::fflush(stdout);
    }
    return 0;
}
