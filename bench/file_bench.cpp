// Times opening the 1 MiB image through the Open command until its check run has finished, and
// saving it through the Save command, after checking what each of them produced.

#include "hex_text.h"
#include "tform1.h"
#include "user_dialogs.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QToolButton>

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

namespace {

constexpr std::size_t kImageBytes = std::size_t(1) << 20;
// Sixteen extended address notices and the end-of-file notice.
constexpr std::size_t kImageMessages = kImageBytes / 0x10000 + 1;

// Answers Yes, and the file dialogs with fixed files; an error box spoils the run.
class ScriptedDialogs : public sarvik::UserDialogs {
public:
    QString openName;
    QString saveName;
    QStringList errors;

    bool Confirm(QWidget*, const QString&) override { return true; }
    bool RunOpenDialog(QWidget*, sarvik::FileDialog& dialog) override {
        dialog.FileName = openName;
        return true;
    }
    bool RunSaveDialog(QWidget*, sarvik::FileDialog& dialog) override {
        dialog.FileName = saveName;
        return true;
    }
    bool RunFontDialog(QWidget*, sarvik::FontDialog&,
                       const std::function<void(const QFont&)>&) override {
        return false;
    }
    void ShowError(QWidget*, const QString& text) override { errors << text; }
    std::optional<QString> AskText(QWidget*, const QString&, const QString&,
                                   const QString&) override {
        return std::nullopt;
    }
    void Inform(QWidget*, const QString& text) override { errors << text; }
};

// The image as the file holds it (CR LF) and the window, opened on it.
struct Fixture {
    QTemporaryDir dir;
    QByteArray bytes =
        QByteArray::fromStdString(sarvik::fixtures::MakeHexImage(kImageBytes, "\r\n"));
    ScriptedDialogs dialogs;
    sarvik::TForm1 form{dialogs};

    Fixture() {
        dialogs.openName = dir.filePath(QStringLiteral("image.hex"));
        dialogs.saveName = dir.filePath(QStringLiteral("saved.hex"));
        QFile file(dialogs.openName);
        if (file.open(QIODevice::WriteOnly)) file.write(bytes);
        form.show();
        QCoreApplication::processEvents();
    }

    bool OpenedRight() const {
        return dialogs.errors.isEmpty() &&
               std::size_t(form.Messages().rowCount()) == kImageMessages &&
               form.Image2->isVisible() && form.Memo1->isVisible() &&
               form.Memo1->LineList().size() == std::size_t(bytes.size() - bytes.count('\n'));
    }

    bool SavedRight() const {
        QFile file(dialogs.saveName);
        return dialogs.errors.isEmpty() && file.open(QIODevice::ReadOnly) &&
               file.readAll() == bytes && !form.SaveButton->isEnabled();
    }
};

double Seconds(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_Open1MiBImage(benchmark::State& state) {
    Fixture f;
    // The first open in the process also pays for fresh memory; it is reported on its own.
    const auto first = std::chrono::steady_clock::now();
    f.form.LoadButtonClick();
    QCoreApplication::processEvents();
    state.counters["first_open_ms"] = Seconds(first) * 1000;
    if (!f.OpenedRight()) return state.SkipWithError("opening gave a wrong text or check result");
    for (auto _ : state) {
        f.form.NewButtonClick();
        QCoreApplication::processEvents();
        const auto start = std::chrono::steady_clock::now();
        f.form.LoadButtonClick();
        QCoreApplication::processEvents();
        state.SetIterationTime(Seconds(start));
    }
    if (!f.OpenedRight()) state.SkipWithError("a later open gave a wrong result");
    state.counters["lines"] = double(int(f.form.Memo1->Lines().Count()));
}

void BM_Save1MiBImage(benchmark::State& state) {
    Fixture f;
    f.form.LoadButtonClick();
    f.form.SaveButtonClick();
    if (!f.OpenedRight() || !f.SavedRight())
        return state.SkipWithError("saving did not give back the file's bytes");
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        f.form.SaveButtonClick();
        state.SetIterationTime(Seconds(start));
    }
    if (!f.SavedRight()) state.SkipWithError("a later save gave other bytes");
    state.counters["bytes"] = double(f.bytes.size());
}

BENCHMARK(BM_Open1MiBImage)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_Save1MiBImage)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(50)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace
