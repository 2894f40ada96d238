// Times one keystroke in the window's editor until its check run has finished (messages listed,
// map painted, events processed), on large texts, after checking the run's result.

#include "hex_text.h"
#include "no_dialogs.h"
#include "tform1.h"

#include <QApplication>
#include <QListView>
#include <QtTest>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

namespace {

QString ImageText(std::size_t bytes) {
    return QString::fromStdString(sarvik::fixtures::MakeHexImage(bytes, "\n"));
}

// Lines that each give one message: data records whose checksum is wrong.
QString MessageText(int lines) {
    QString text;
    for (int i = 0; i < lines; ++i) text += QStringLiteral(":020000000000FF\n");
    return text;
}

std::size_t ResidentKiB() {
    std::ifstream status("/proc/self/status");
    std::string key;
    std::size_t value = 0;
    while (status >> key) {
        if (key == "VmRSS:") {
            status >> value;
            break;
        }
    }
    return value;
}

void TypeInto(benchmark::State& state, const QString& text, std::size_t expectedMessages) {
    sarvik::NoDialogs dialogs;
    sarvik::TForm1 form(dialogs);
    form.show();
    form.Memo1->show();
    form.Memo1->LoadText(text);
    QCoreApplication::processEvents();
    if (std::size_t(form.Messages().rowCount()) != expectedMessages || !form.Image2->isVisible()) {
        state.SkipWithError("the loaded text gave a wrong check result");
        return;
    }
    // Type into the middle of the text, on the first character of a line.
    form.Memo1->GoTo({form.Memo1->Lines().Count() / 2, 0}, false);
    form.Memo1->setFocus();

    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        QTest::keyClick(form.Memo1, Qt::Key_Space);
        QCoreApplication::processEvents();
        const auto typed = std::chrono::steady_clock::now();
        QTest::keyClick(form.Memo1, Qt::Key_Backspace);
        QCoreApplication::processEvents();
        const auto end = std::chrono::steady_clock::now();
        // Two keystrokes per iteration, each a full check run; report one.
        state.SetIterationTime(std::chrono::duration<double>(end - start).count() / 2);
        (void)typed;
    }
    if (std::size_t(form.Messages().rowCount()) != expectedMessages)
        state.SkipWithError("typing and deleting a character changed the check result");
    state.counters["lines"] = int(form.Memo1->Lines().Count());
    state.counters["messages"] = double(std::size_t(form.Messages().rowCount()));
    state.counters["rss_MiB"] = double(ResidentKiB()) / 1024.0;
}

void BM_Keystroke64KiBImage(benchmark::State& state) {
    // Address notice and end-of-file notice; a space at a line's start adds a no-colon message.
    TypeInto(state, ImageText(std::size_t(64) << 10), 2);
}

void BM_Keystroke1MiBImage(benchmark::State& state) {
    TypeInto(state, ImageText(std::size_t(1) << 20), 17);
}

void BM_Keystroke66000Messages(benchmark::State& state) {
    TypeInto(state, MessageText(66000), 66000);
}

BENCHMARK(BM_Keystroke64KiBImage)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(200)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_Keystroke1MiBImage)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(50)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_Keystroke66000Messages)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(50)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace
