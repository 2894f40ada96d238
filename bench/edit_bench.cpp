// Typing in the window on big images beside a bare QPlainTextEdit of the editor's size, font and
// no-wrap setting that holds the same text: the toolkit's own cost of a key. One run times both,
// interleaved, a character typed mid-file and its Backspace, each until every posted event is
// handled; then opening the image (Sarvik's Open command against the bare editor's setPlainText)
// and the resident memory of each in a process of its own; and a line break typed into a text of
// 66 000 messages, which renumbers half of them. Prints medians, p90 and ratios.
//
//     sarvik_bench_edit [MiB...] [messages]    # default: 1 16 messages

#include "allocator.h"
#include "hex_text.h"
#include "no_dialogs.h"
#include "tform1.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QListView>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QtTest>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

void Drain() {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

double Millis(const std::function<void()>& action) {
    const auto start = Clock::now();
    action();
    Drain();
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double Quantile(std::vector<double> v, double q) {
    std::sort(v.begin(), v.end());
    const std::size_t i = std::min(v.size() - 1, std::size_t(q * double(v.size() - 1) + 0.5));
    return v[i];
}

// The bare editor, set up as the window's editor is.
std::unique_ptr<QPlainTextEdit> BareEditor() {
    auto bare = std::make_unique<QPlainTextEdit>();
    bare->resize(425, 425);
    bare->setLineWrapMode(QPlainTextEdit::NoWrap);
    bare->setFont(sarvik::EditorFont());
    bare->show();
    return bare;
}

void PutCaretMidFile(QPlainTextEdit* editor) {
    QTextCursor cursor(editor->document()->findBlockByNumber(editor->blockCount() / 2));
    editor->setTextCursor(cursor);
}

std::size_t StatusKiB(const char* key) {
    std::ifstream status("/proc/self/status");
    std::string word;
    std::size_t value = 0;
    while (status >> word)
        if (word == key) {
            status >> value;
            break;
        }
    return value;
}

// The memory child: one editor (bare or Sarvik) holding the image after a few keys.
int MemoryChild(const QString& which, std::size_t mib) {
    std::unique_ptr<QPlainTextEdit> bare;
    sarvik::NoDialogs dialogs;
    std::unique_ptr<sarvik::TForm1> form;
    QPlainTextEdit* editor = nullptr;
    {
        const QString text = QString::fromStdString(sarvik::fixtures::MakeHexImage(mib << 20, "\n"));
        if (which == QLatin1String("bare")) {
            bare = BareEditor();
            bare->setPlainText(text);
            editor = bare.get();
        } else {
            form = std::make_unique<sarvik::TForm1>(dialogs);
            form->show();
            form->Memo1->show();
            form->Memo1->LoadText(text);
            editor = form->Memo1;
        }
    }
    Drain();
    PutCaretMidFile(editor);
    for (int i = 0; i < 10; ++i) {
        QTest::keyClick(editor, Qt::Key_0);
        Drain();
        QTest::keyClick(editor, Qt::Key_Backspace);
        Drain();
    }
    std::printf("%zu %zu\n", StatusKiB("VmRSS:"), StatusKiB("VmHWM:"));
    return 0;
}

// Resident and peak memory of the child in KiB, or zeros when it failed.
std::pair<double, double> ChildMemory(const QString& program, const QString& which,
                                      std::size_t mib) {
    QProcess child;
    child.start(program, {QStringLiteral("--memory"), which, QString::number(mib)});
    child.waitForFinished(-1);
    const QList<QByteArray> words = child.readAllStandardOutput().simplified().split(' ');
    if (words.size() != 2) return {0, 0};
    return {words[0].toDouble() / 1024, words[1].toDouble() / 1024};
}

struct Series {
    std::vector<double> sarvik;
    std::vector<double> bare;
};

void Report(const char* what, const Series& s) {
    const double sm = Quantile(s.sarvik, 0.5), bm = Quantile(s.bare, 0.5);
    const double sp = Quantile(s.sarvik, 0.9), bp = Quantile(s.bare, 0.9);
    const bool met = sm <= 2 * bm + 1 && sp <= 2 * bp + 1;
    std::printf(
        "  %-10s Sarvik median %8.3f ms p90 %8.3f | bare median %8.3f ms p90 %8.3f | "
        "ratio median %5.2f p90 %5.2f | within 2x bare + 1 ms: %s\n",
        what, sm, sp, bm, bp, sm / bm, sp / bp, met ? "yes" : "NO");
}

bool RunSize(const QString& program, std::size_t mib, int rounds) {
    const std::string image = sarvik::fixtures::MakeHexImage(mib << 20, "\n");
    const QString text = QString::fromStdString(image);
    // One address notice per 64 KiB and the end-of-file notice.
    const int expected = int((mib << 20) / 0x10000) + 1;
    QTemporaryDir dir;
    sarvik::NoDialogs dialogs;
    dialogs.openPath = dir.filePath(QStringLiteral("image.hex"));
    {
        QFile file(dialogs.openPath);
        if (!file.open(QIODevice::WriteOnly) ||
            file.write(image.data(), qint64(image.size())) != qint64(image.size()))
            return false;
    }
    std::printf("%zu MiB image: %d lines, %zu characters\n", mib,
                int(std::count(image.begin(), image.end(), '\n')), image.size());

    auto bare = BareEditor();
    sarvik::TForm1 form(dialogs);
    form.show();
    Drain();

    // Opening, interleaved: the bare editor's setPlainText against Sarvik's Open command.
    Series open;
    const int openRounds = mib >= 8 ? 1 : 3;
    for (int r = 0; r < openRounds; ++r) {
        // Both start empty, so each load replaces the text.
        bare->clear();
        form.NewButtonClick();
        Drain();
        open.bare.push_back(Millis([&] { bare->setPlainText(text); }));
        open.sarvik.push_back(Millis([&] { form.LoadButtonClick(); }));
        if (form.Messages().rowCount() != expected || !form.Image2->isVisible()) {
            std::fprintf(stderr, "the opened image gave %d messages, not %d\n",
                         form.Messages().rowCount(), expected);
            return false;
        }
    }

    PutCaretMidFile(bare.get());
    PutCaretMidFile(form.Memo1);
    Series typed, erased;
    for (int r = 0; r < rounds; ++r) {
        // Alternate who goes first, so neither always meets a cold cache.
        const bool sarvikFirst = r % 2 == 0;
        for (int turn = 0; turn < 2; ++turn) {
            if ((turn == 0) == sarvikFirst)
                typed.sarvik.push_back(Millis([&] { QTest::keyClick(form.Memo1, Qt::Key_0); }));
            else
                typed.bare.push_back(Millis([&] { QTest::keyClick(bare.get(), Qt::Key_0); }));
        }
        // A '0' at a line's start is one more message: no colon.
        if (form.Messages().rowCount() != expected + 1) {
            std::fprintf(stderr, "typing gave %d messages, not %d\n", form.Messages().rowCount(),
                         expected + 1);
            return false;
        }
        for (int turn = 0; turn < 2; ++turn) {
            if ((turn == 0) == sarvikFirst)
                erased.sarvik.push_back(
                    Millis([&] { QTest::keyClick(form.Memo1, Qt::Key_Backspace); }));
            else
                erased.bare.push_back(
                    Millis([&] { QTest::keyClick(bare.get(), Qt::Key_Backspace); }));
        }
        if (form.Messages().rowCount() != expected) {
            std::fprintf(stderr, "Backspace left %d messages, not %d\n", form.Messages().rowCount(),
                         expected);
            return false;
        }
    }
    Report("character", typed);
    Report("Backspace", erased);
    std::printf(
        "  open       Sarvik Open %9.1f ms | bare setPlainText %9.1f ms | ratio %5.2f "
        "(medians of %d)\n",
        Quantile(open.sarvik, 0.5), Quantile(open.bare, 0.5),
        Quantile(open.sarvik, 0.5) / Quantile(open.bare, 0.5), openRounds);

    const auto [sarvikRss, sarvikPeak] = ChildMemory(program, QStringLiteral("sarvik"), mib);
    const auto [bareRss, barePeak] = ChildMemory(program, QStringLiteral("bare"), mib);
    std::printf(
        "  memory     Sarvik %7.1f MiB (peak %7.1f) | bare %7.1f MiB (peak %7.1f) | "
        "difference %6.1f MiB | within bare + 150 MiB: %s\n",
        sarvikRss, sarvikPeak, bareRss, barePeak, sarvikRss - bareRss,
        sarvikRss > 0 && bareRss > 0 && sarvikRss <= bareRss + 150 ? "yes" : "NO");
    std::fflush(stdout);
    return true;
}

// A text of 66 000 lines that each give one message (a wrong checksum): Return typed mid-file
// inserts an empty line's message and renumbers every message after it.
bool RunMessages(int rounds) {
    const int lines = 66000;
    const QString text = QStringLiteral(":020000000000FF\n").repeated(lines);
    sarvik::NoDialogs dialogs;
    auto bare = BareEditor();
    sarvik::TForm1 form(dialogs);
    form.show();
    form.Memo1->show();
    bare->setPlainText(text);
    form.Memo1->LoadText(text);
    Drain();
    if (form.Messages().rowCount() != lines) return false;
    PutCaretMidFile(bare.get());
    PutCaretMidFile(form.Memo1);
    Series typed, erased;
    for (int r = 0; r < rounds; ++r) {
        typed.sarvik.push_back(Millis([&] { QTest::keyClick(form.Memo1, Qt::Key_Return); }));
        typed.bare.push_back(Millis([&] { QTest::keyClick(bare.get(), Qt::Key_Return); }));
        if (form.Messages().rowCount() != lines + 1) return false;
        erased.bare.push_back(Millis([&] { QTest::keyClick(bare.get(), Qt::Key_Backspace); }));
        erased.sarvik.push_back(Millis([&] { QTest::keyClick(form.Memo1, Qt::Key_Backspace); }));
        if (form.Messages().rowCount() != lines) return false;
    }
    std::printf("%d lines of one message each, a line break typed mid-file:\n", lines);
    Report("Return", typed);
    Report("Backspace", erased);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The program tunes its allocator the same way.
    sarvik::KeepLargeBlocksInHeap();
    QApplication app(argc, argv);
    if (argc == 4 && QByteArray(argv[1]) == "--memory")
        return MemoryChild(QString::fromLatin1(argv[2]), std::size_t(std::atoi(argv[3])));
    std::vector<std::size_t> sizes;
    bool messages = argc == 1;
    for (int i = 1; i < argc; ++i) {
        if (QByteArray(argv[i]) == "messages")
            messages = true;
        else
            sizes.push_back(std::size_t(std::atoi(argv[i])));
    }
    if (argc == 1) sizes = {1, 16};
    if (messages && !RunMessages(40)) {
        std::fprintf(stderr, "the message text gave a wrong check result\n");
        return 1;
    }
    for (const std::size_t mib : sizes)
        if (!RunSize(QCoreApplication::applicationFilePath(), mib, mib >= 8 ? 30 : 60)) return 1;
    return 0;
}
