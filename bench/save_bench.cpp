// Saving the 16 MiB image through the Save command beside `dd conv=fsync` writing the same bytes,
// interleaved: one Save of the window's text (encoding, writing in pieces, syncing, replacing)
// against one run of dd copying the saved file to another with a sync. Prints medians, p90 and the
// ratio after checking that the saved bytes are the file's. Beside them, the editor's own read of
// its whole text (Memo::Text), the floor of any save that reads its text.
//
//     sarvik_bench_save [MiB] [rounds]    # default: 16 9

#include "bench_timing.h"
#include "hex_text.h"
#include "no_dialogs.h"
#include "tform1.h"

#include <QApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QToolButton>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {

using sarvik::bench::Quantile;

using Clock = std::chrono::steady_clock;

QByteArray ReadBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const std::size_t mib = argc > 1 ? std::size_t(std::atoi(argv[1])) : 16;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 9;
    const QByteArray image =
        QByteArray::fromStdString(sarvik::fixtures::MakeHexImage(mib << 20, "\r\n"));

    QTemporaryDir dir;
    sarvik::NoDialogs dialogs;
    dialogs.openPath = dir.filePath(QStringLiteral("image.hex"));
    dialogs.savePath = dir.filePath(QStringLiteral("saved.hex"));
    const QString copied = dir.filePath(QStringLiteral("dd.hex"));
    {
        QFile file(dialogs.openPath);
        if (!file.open(QIODevice::WriteOnly) || file.write(image) != image.size()) return 1;
    }
    sarvik::TForm1 form(dialogs);
    form.show();
    form.LoadButtonClick();
    QCoreApplication::processEvents();
    std::printf("%zu MiB image: %lld bytes, %d lines, in %s\n", mib, qint64(image.size()),
                int(form.Memo1->Lines().Count()), qPrintable(dir.path()));

    const auto save = [&] {
        const auto start = Clock::now();
        form.SaveButtonClick();
        return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    };
    const auto dd = [&] {
        const auto start = Clock::now();
        QProcess::execute(
            QStringLiteral("dd"),
            {QStringLiteral("if=") + dialogs.savePath, QStringLiteral("of=") + copied,
             QStringLiteral("bs=1M"), QStringLiteral("conv=fsync"), QStringLiteral("status=none")});
        return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    };
    save();
    dd();
    if (ReadBytes(dialogs.savePath) != image || ReadBytes(copied) != image ||
        form.SaveButton->isEnabled()) {
        std::fprintf(stderr, "the save or dd did not give back the file's bytes\n");
        return 1;
    }

    const auto raw = [&] {
        const auto start = Clock::now();
        const QString text = form.Memo1->Text();
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        return text.isEmpty() ? -1 : ms;
    };

    std::vector<double> saves, dds, raws;
    for (int r = 0; r < rounds; ++r) {
        // Alternate who goes first, so neither always meets the other's dirty pages.
        if (r % 2 == 0) {
            saves.push_back(save());
            dds.push_back(dd());
        } else {
            dds.push_back(dd());
            saves.push_back(save());
        }
        raws.push_back(raw());
    }
    if (ReadBytes(dialogs.savePath) != image) {
        std::fprintf(stderr, "a later save gave other bytes\n");
        return 1;
    }
    const double sm = Quantile(saves, 0.5), dm = Quantile(dds, 0.5);
    const double sp = Quantile(saves, 0.9), dp = Quantile(dds, 0.9);
    std::printf(
        "Save: median %8.1f ms p90 %8.1f | dd conv=fsync: median %8.1f ms p90 %8.1f | "
        "ratio median %5.2f p90 %5.2f | within 3x dd: %s\n",
        sm, sp, dm, dp, sm / dm, sp / dp, sm <= 3 * dm ? "yes" : "NO");
    std::printf("the editor's read of its whole text: median %8.1f ms p90 %8.1f\n",
                Quantile(raws, 0.5), Quantile(raws, 0.9));
    return 0;
}
