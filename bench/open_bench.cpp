// Opening a big image in the window against vim loading the same file in Ex mode (`vim -es`),
// each in a process of its own, interleaved: the wall time from the process's start until the
// window is idle with the file checked (vim: until it has read the file and quit), the time of
// the Open command alone, and the resident memory once the file is open. Sizes are the images'
// data in MiB; "largest" is the largest image the window takes (22 MiB of data, 61.9 MiB of
// text in 1.44 M lines).
//
//     sarvik_bench_open [MiB...] [largest] [rounds=N]
//     # default: 1 16 largest, 5 rounds

#include "allocator.h"
#include "bench_setup.h"
#include "bench_timing.h"
#include "hex_text.h"
#include "memo.h"
#include "no_dialogs.h"
#include "tform1.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

using sarvik::bench::Drain;
using sarvik::bench::Quantile;
using sarvik::bench::StatusKiB;

// The window child: opens path through the Open command and prints the Open's milliseconds, the
// resident KiB and the lines the editor holds.
int WindowChild(const QString& path) {
    sarvik::NoDialogs dialogs;
    dialogs.openPath = path;
    sarvik::TForm1 form(dialogs);
    form.show();
    Drain();
    QElapsedTimer open;
    open.start();
    form.LoadButtonClick();
    Drain();
    const double millis = double(open.nsecsElapsed()) / 1e6;
    if (!form.Image2->isVisible()) return 1;
    std::printf("%.3f %zu %zu\n", millis, StatusKiB("VmRSS:"), form.Memo1->LineCount());
    return 0;
}

struct Run {
    double wall = 0;  // ms
    double open = 0;  // ms, the window's Open alone
    double rss = 0;   // MiB
};

// Runs program with arguments, its standard output split in words; wall time in ms.
bool RunChild(const QString& program, const QStringList& arguments, QList<QByteArray>* words,
              double* wall) {
    QProcess child;
    QElapsedTimer timer;
    timer.start();
    child.start(program, arguments);
    if (!child.waitForFinished(-1) || child.exitStatus() != QProcess::NormalExit ||
        child.exitCode() != 0)
        return false;
    *wall = double(timer.nsecsElapsed()) / 1e6;
    *words = child.readAllStandardOutput().simplified().split(' ');
    return true;
}

// vim in Ex mode without any configuration, swap file or viminfo: reads the file, prints its
// line count and its own resident memory, and quits.
bool RunVim(const QString& path, std::size_t lines, Run* run) {
    const QStringList arguments{
        QStringLiteral("-es"),
        QStringLiteral("-u"),
        QStringLiteral("NONE"),
        QStringLiteral("-i"),
        QStringLiteral("NONE"),
        QStringLiteral("-n"),
        QStringLiteral("-N"),
        QStringLiteral("-c"),
        QStringLiteral("call writefile([line('$')] + filter(readfile('/proc/self/status'), "
                       "'v:val =~ \"^VmRSS\"'), '/dev/stdout')"),
        QStringLiteral("-c"),
        QStringLiteral("qa!"),
        path};
    QList<QByteArray> words;
    if (!RunChild(QStringLiteral("vim"), arguments, &words, &run->wall)) return false;
    // "N VmRSS: K kB"
    if (words.size() != 4 || words[0].toULongLong() != lines) return false;
    run->rss = words[2].toDouble() / 1024;
    return true;
}

bool RunWindow(const QString& program, const QString& path, std::size_t lines, Run* run) {
    QList<QByteArray> words;
    if (!RunChild(program, {QStringLiteral("--child"), path}, &words, &run->wall)) return false;
    if (words.size() != 3 || words[2].toULongLong() != lines) return false;
    run->open = words[0].toDouble();
    run->rss = words[1].toDouble() / 1024;
    return true;
}

void Print(const char* what, const std::vector<double>& sarvik, const std::vector<double>& vim,
           const char* unit) {
    const double s50 = Quantile(sarvik, 0.5), v50 = Quantile(vim, 0.5);
    std::printf("  %-28s Sarvik %9.1f %s (p90 %9.1f) | vim %9.1f %s (p90 %9.1f) | ratio %5.2f\n",
                what, s50, unit, Quantile(sarvik, 0.9), v50, unit, Quantile(vim, 0.9), s50 / v50);
}

bool RunSize(const QString& program, std::size_t dataMiB, int rounds) {
    const std::string image = sarvik::fixtures::MakeHexImage(dataMiB << 20, "\r\n");
    const std::size_t lines = std::size_t(std::count(image.begin(), image.end(), '\n'));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("image.hex"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) ||
            file.write(image.data(), qint64(image.size())) != qint64(image.size()))
            return false;
    }
    std::printf("%zu MiB image: %zu lines, %.1f MiB of text, %d rounds\n", dataMiB, lines,
                double(image.size()) / (1 << 20), rounds);
    std::vector<double> sarvikWall, vimWall, sarvikOpen, sarvikRss, vimRss;
    for (int r = 0; r < rounds; ++r) {
        Run window, vim;
        // Each goes first in every other round, so neither always finds the file in the cache
        // the other warmed.
        const bool windowFirst = r % 2 == 0;
        if (windowFirst && !RunWindow(program, path, lines, &window)) return false;
        if (!RunVim(path, lines, &vim)) {
            std::fprintf(stderr, "vim failed or read another line count\n");
            return false;
        }
        if (!windowFirst && !RunWindow(program, path, lines, &window)) return false;
        sarvikWall.push_back(window.wall);
        sarvikOpen.push_back(window.open);
        sarvikRss.push_back(window.rss);
        vimWall.push_back(vim.wall);
        vimRss.push_back(vim.rss);
    }
    Print("process until open and idle", sarvikWall, vimWall, "ms");
    Print("Open alone / vim's process", sarvikOpen, vimWall, "ms");
    Print("resident memory after", sarvikRss, vimRss, "MiB");
    std::fflush(stdout);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    sarvik::KeepLargeBlocksInHeap();
    QApplication app(argc, argv);
    if (argc == 3 && QByteArray(argv[1]) == "--child")
        return WindowChild(QString::fromLocal8Bit(argv[2]));
    std::vector<std::size_t> sizes;
    int rounds = 5;
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg(argv[i]);
        if (arg == "largest")
            sizes.push_back(22);
        else if (arg.startsWith("rounds="))
            rounds = arg.mid(7).toInt();
        else
            sizes.push_back(std::size_t(arg.toInt()));
    }
    if (sizes.empty()) sizes = {1, 16, 22};
    for (const std::size_t mib : sizes)
        if (!RunSize(QCoreApplication::applicationFilePath(), mib, rounds)) {
            std::fprintf(stderr, "the %zu MiB run failed\n", mib);
            return 1;
        }
    return 0;
}
