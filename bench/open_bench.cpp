// Opening a big image against vim loading the same file in Ex mode (`vim -es`), each in a process
// of its own, interleaved:
// - `sarvik FILE`, the program a user starts, watched from outside: the wall time from its start
//   until it is idle (it ran no more than a millisecond in the last half second: the file read,
//   checked, the messages listed and the map painted), the CPU time it took until then, and its
//   resident and peak memory once idle;
// - the window in a process of this benchmark, which checks the result: the wall time until its
//   Open command has finished and every posted event is handled, the Open command alone, and its
//   memory;
// - vim: until it has read the file and quit, and its memory once the file is read.
// Sizes are the images' data in MiB; "largest" is the largest image the window takes (the most
// data that keeps its text within the editor's capacity), "lines" the most lines it takes, as
// short records of 4 bytes.
//
//     sarvik_bench_open [MiB...] [largest] [lines] [rounds=N]
//     # default: 1 16 largest lines, 5 rounds

#include "allocator.h"
#include "bench_setup.h"
#include "bench_timing.h"
#include "hex_text.h"
#include "memo.h"
#include "no_dialogs.h"
#include "tform1.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <time.h>
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using sarvik::bench::Drain;
using sarvik::bench::Quantile;
using sarvik::bench::StatusKiB;

// CLOCK_MONOTONIC in ms, the same clock in every process of the machine.
double MonotonicMillis() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// The window child: opens path through the Open command and prints the monotonic time once idle,
// the Open's milliseconds, the resident and peak KiB and the lines the editor holds.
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
    const double idle = MonotonicMillis();
    const double millis = double(open.nsecsElapsed()) / 1e6;
    if (!form.Image2->isVisible()) return 1;
    std::printf("%.3f %.3f %zu %zu %zu\n", idle, millis, StatusKiB("VmRSS:"), StatusKiB("VmHWM:"),
                form.Memo1->LineCount());
    // Tearing down a big text takes up to a second that nobody waits for; the figures are out.
    std::fflush(stdout);
    std::_Exit(0);
}

struct Run {
    double wall = 0;  // ms, from the start until idle (vim: until it quit)
    double open = 0;  // ms, the window's Open alone
    double cpu = 0;   // ms, `sarvik FILE`'s CPU time until idle
    double rss = 0;   // MiB
    double hwm = 0;   // MiB, the peak resident memory
};

// Runs program with arguments, its standard output split in words; wall time in ms.
bool RunChild(const QString& program, const QStringList& arguments, QList<QByteArray>* words,
              double* wall) {
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const double start = MonotonicMillis();
    child.start(program, arguments);
    if (!child.waitForFinished(-1) || child.exitStatus() != QProcess::NormalExit ||
        child.exitCode() != 0)
        return false;
    *wall = MonotonicMillis() - start;
    *words = child.readAllStandardOutput().simplified().split(' ');
    return true;
}

// vim in Ex mode without any configuration, swap file or viminfo: reads the file, prints its
// line count and its own peak and resident memory, and quits.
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
                       "'v:val =~ \"^Vm\\\\(HWM\\\\|RSS\\\\)\"'), '/dev/stdout')"),
        QStringLiteral("-c"),
        QStringLiteral("qa!"),
        path};
    QList<QByteArray> words;
    if (!RunChild(QStringLiteral("vim"), arguments, &words, &run->wall)) return false;
    // "N VmHWM: K kB VmRSS: K kB"
    if (words.size() != 7 || words[0].toULongLong() != lines || words[1] != "VmHWM:" ||
        words[4] != "VmRSS:")
        return false;
    run->hwm = words[2].toDouble() / 1024;
    run->rss = words[5].toDouble() / 1024;
    return true;
}

bool RunWindow(const QString& program, const QString& path, std::size_t lines, Run* run) {
    QList<QByteArray> words;
    const double start = MonotonicMillis();
    double exited = 0;
    if (!RunChild(program, {QStringLiteral("--child"), path}, &words, &exited)) return false;
    if (words.size() != 5 || words[4].toULongLong() != lines) return false;
    run->wall = words[0].toDouble() - start;
    run->open = words[1].toDouble();
    run->rss = words[2].toDouble() / 1024;
    run->hwm = words[3].toDouble() / 1024;
    return true;
}

// The CPU time all threads of process pid have run, in ms; negative once it is gone.
double ProcessCpuMillis(qint64 pid) {
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    const QStringList threads = tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    if (threads.isEmpty()) return -1;
    double total = 0;
    for (const QString& thread : threads) {
        // The first figure is the nanoseconds the thread has run.
        std::ifstream schedstat(
            tasks.filePath(thread + QStringLiteral("/schedstat")).toStdString());
        std::uint64_t ns = 0;
        if (schedstat >> ns) total += double(ns) / 1e6;
    }
    return total;
}

// The figure named key in /proc/pid/file ("status": "VmRSS:", "io": "rchar:"), 0 when absent.
std::uint64_t ProcFigure(qint64 pid, const char* file, const char* key) {
    std::ifstream in(QStringLiteral("/proc/%1/%2").arg(pid).arg(QLatin1String(file)).toStdString());
    std::string word;
    std::uint64_t value = 0;
    while (in >> word)
        if (word == key) {
            in >> value;
            break;
        }
    return value;
}

// What `sarvik` with no file holds once idle: what a run on a file must exceed.
struct Baseline {
    double rss = 0;  // MiB
};

// Starts the program `sarvik` on path (none when empty) offscreen and watches it until it is
// idle: it ran less than half of any 20 ms for 600 ms on end (the caret's blinking costs up to a
// few ms every half second, so a rate tells work from it where a single poll cannot). Its wall and
// CPU time until the work's end, its memory and the bytes it read then; it is ended afterwards.
bool RunProgram(const QString& path, Run* run, std::uint64_t* readBytes) {
    constexpr double kPollMillis = 2, kWindowMillis = 20, kQuietMillis = 600, kGiveUpMillis = 300e3;
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    const double start = MonotonicMillis();
    child.start(QStringLiteral(SARVIK_PATH), path.isEmpty() ? QStringList{} : QStringList{path});
    if (!child.waitForStarted(-1)) return false;
    const qint64 pid = child.processId();
    struct Sample {
        double at, cpu;
    };
    std::vector<Sample> samples{{start, 0}};
    std::size_t windowStart = 0;
    // The middle of the last busy window: continuous work ending at T keeps windows busy until
    // T + half a window.
    Sample busy{start, 0};
    for (;;) {
        std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(kPollMillis));
        const double now = MonotonicMillis(), cpu = ProcessCpuMillis(pid);
        if (cpu < 0 || now - start > kGiveUpMillis) {
            std::fprintf(stderr, "sarvik %s ended or never went idle\n", qPrintable(path));
            child.kill();
            child.waitForFinished(-1);
            return false;
        }
        samples.push_back({now, cpu});
        while (samples[windowStart + 1].at <= now - kWindowMillis) ++windowStart;
        const Sample& from = samples[windowStart];
        if (now - from.at >= kWindowMillis && cpu - from.cpu >= (now - from.at) / 2)
            busy = {now - (now - from.at) / 2, cpu - (cpu - from.cpu) / 2};
        if (now - busy.at >= kQuietMillis) break;
    }
    run->wall = busy.at - start;
    run->cpu = busy.cpu;
    run->rss = double(ProcFigure(pid, "status", "VmRSS:")) / 1024;
    run->hwm = double(ProcFigure(pid, "status", "VmHWM:")) / 1024;
    *readBytes = ProcFigure(pid, "io", "rchar:");
    child.terminate();
    if (!child.waitForFinished(10000)) {
        child.kill();
        child.waitForFinished(-1);
    }
    return true;
}

void Print(const char* what, const std::vector<double>& sarvik, const std::vector<double>& vim,
           const char* unit) {
    const double s50 = Quantile(sarvik, 0.5), v50 = Quantile(vim, 0.5);
    std::printf("  %-30s Sarvik %9.1f %s (p90 %9.1f) | vim %9.1f %s (p90 %9.1f) | ratio %5.2f\n",
                what, s50, unit, Quantile(sarvik, 0.9), v50, unit, Quantile(vim, 0.9), s50 / v50);
}

// The largest whole number of MiB whose image, lines ended by CR LF as the capacity counts them,
// the editor takes: 16-byte data records of 45 characters, an address record of 17 before every
// 64 KiB, and the end-of-file record of 13.
std::size_t LargestImageMiB() {
    const auto size = [](std::size_t mib) {
        return qsizetype(mib * 65536 * 45 + mib * 16 * 17 + 13);
    };
    std::size_t mib = 1;
    while (size(mib + 1) <= sarvik::kMemoCapacity) ++mib;
    return mib;
}

// An image of 4-byte data records with an address record before every 64 KiB, and the end-of-file
// record as its line number lines: lines lines, each ended by CR LF.
std::string ShortRecordImage(std::size_t lines) {
    std::string text;
    text.reserve(lines * 21);
    std::size_t written = 0;
    const auto put = [&](std::string record) {
        text += record;
        text += "\r\n";
        ++written;
    };
    for (std::uint32_t address = 0; written + 1 < lines; address += 4) {
        if (address % 0x10000 == 0) {
            const std::uint8_t window[2] = {std::uint8_t(address >> 24),
                                            std::uint8_t(address >> 16)};
            put(sarvik::fixtures::HexRecord(0x04, 0, window));
            if (written + 1 == lines) break;
        }
        const std::uint8_t data[4] = {std::uint8_t(address), std::uint8_t(address >> 8), 0x5A,
                                      0xA5};
        put(sarvik::fixtures::HexRecord(0x00, std::uint16_t(address), data));
    }
    put(sarvik::fixtures::HexRecord(0x01, 0, {}));
    return text;
}

// What a size argument names: an image of its MiB, or the most lines.
struct Shape {
    std::size_t mib = 0;
    bool mostLines = false;
};

bool RunShape(const QString& program, Shape shape, int rounds, const Baseline& baseline) {
    const std::string image = shape.mostLines
                                  ? ShortRecordImage(std::size_t(sarvik::kMemoLineBreaks))
                                  : sarvik::fixtures::MakeHexImage(shape.mib << 20, "\r\n");
    const std::size_t lines = std::size_t(std::count(image.begin(), image.end(), '\n'));
    // The result is checked before anything is timed: the editor takes the whole file.
    if (qsizetype(image.size()) > sarvik::kMemoCapacity ||
        qsizetype(lines) > sarvik::kMemoLineBreaks) {
        std::fprintf(stderr, "the image passes the editor's limits\n");
        return false;
    }
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("image.hex"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) ||
            file.write(image.data(), qint64(image.size())) != qint64(image.size()))
            return false;
    }
    if (shape.mostLines)
        std::printf("the most lines, 4-byte records: %zu lines, %.1f MiB of text, %d rounds\n",
                    lines, double(image.size()) / (1 << 20), rounds);
    else
        std::printf("%zu MiB image: %zu lines, %.1f MiB of text, %d rounds\n", shape.mib, lines,
                    double(image.size()) / (1 << 20), rounds);
    std::vector<double> programWall, programCpu, programRss, programHwm, windowWall, windowOpen,
        windowRss, vimWall, vimRss, vimHwm;
    for (int r = 0; r < rounds; ++r) {
        Run outside, window, vim;
        std::uint64_t read = 0;
        // Each goes first in turn, so none always finds the file in the cache another warmed.
        for (int k = 0; k < 3; ++k) switch ((r + k) % 3) {
                case 0:
                    if (!RunProgram(path, &outside, &read)) return false;
                    // Its own start-up reads vary from run to run, so only the file's are counted.
                    if (read < image.size() ||
                        outside.rss < baseline.rss + double(image.size()) / 2 / (1 << 20)) {
                        std::fprintf(stderr,
                                     "sarvik read %llu bytes and holds %.1f MiB: the file is not "
                                     "open\n",
                                     static_cast<unsigned long long>(read), outside.rss);
                        return false;
                    }
                    break;
                case 1:
                    if (!RunWindow(program, path, lines, &window)) return false;
                    break;
                default:
                    if (!RunVim(path, lines, &vim)) {
                        std::fprintf(stderr, "vim failed or read another line count\n");
                        return false;
                    }
            }
        programWall.push_back(outside.wall);
        programCpu.push_back(outside.cpu);
        programRss.push_back(outside.rss);
        programHwm.push_back(outside.hwm);
        windowWall.push_back(window.wall);
        windowOpen.push_back(window.open);
        windowRss.push_back(window.rss);
        vimWall.push_back(vim.wall);
        vimRss.push_back(vim.rss);
        vimHwm.push_back(vim.hwm);
    }
    Print("sarvik FILE until idle", programWall, vimWall, "ms");
    Print("sarvik FILE CPU / vim wall", programCpu, vimWall, "ms");
    Print("sarvik FILE resident after", programRss, vimRss, "MiB");
    Print("sarvik FILE peak resident", programHwm, vimHwm, "MiB");
    Print("window child until idle", windowWall, vimWall, "ms");
    Print("window child Open alone", windowOpen, vimWall, "ms");
    Print("window child resident after", windowRss, vimRss, "MiB");
    std::fflush(stdout);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // As the program's entry does.
    sarvik::KeepLargeBlocksInHeap();
    sarvik::KeepThreadsSmall();
    QApplication app(argc, argv);
    if (argc == 3 && QByteArray(argv[1]) == "--child")
        return WindowChild(QString::fromLocal8Bit(argv[2]));
    std::vector<Shape> shapes;
    int rounds = 5;
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg(argv[i]);
        if (arg == "largest")
            shapes.push_back({LargestImageMiB(), false});
        else if (arg == "lines")
            shapes.push_back({0, true});
        else if (arg.startsWith("rounds="))
            rounds = std::max(1, arg.mid(7).toInt());
        else
            shapes.push_back({std::size_t(arg.toInt()), false});
    }
    if (shapes.empty()) shapes = {{1, false}, {16, false}, {LargestImageMiB(), false}, {0, true}};
    Baseline baseline;
    Run empty;
    std::uint64_t startupRead = 0;
    if (!RunProgram(QString(), &empty, &startupRead)) return 1;
    baseline.rss = empty.rss;
    std::printf("sarvik with no file: idle after %.1f ms (%.1f ms CPU), %.1f MiB resident\n",
                empty.wall, empty.cpu, empty.rss);
    for (const Shape& shape : shapes)
        if (!RunShape(QCoreApplication::applicationFilePath(), shape, rounds, baseline)) {
            std::fprintf(stderr, "the run on %zu MiB failed\n", shape.mib);
            return 1;
        }
    return 0;
}
