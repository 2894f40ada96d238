// The map on the 16 MiB image at 0800 0000 (256 windows of linear addresses) beside a bare
// QPlainTextEdit of the editor's size, font and no-wrap setting holding the same text, in one run,
// interleaved: a character typed mid-file and its Backspace with the map showing the records'
// 16-bit addresses and with it showing the window of the edited record, each until every posted
// event is handled; then a click on a map pixel (which puts the caret on a record writing that
// address) in both views against a click in the bare editor, and beside them what the click cost
// when it copied the text and checked it again. Prints medians, p90 and ratios.
//
//     sarvik_bench_map [rounds]    # default: 30

#include "address_ranges.h"
#include "bare_editor.h"
#include "bench_setup.h"
#include "bench_timing.h"
#include "hex_text.h"
#include "no_dialogs.h"
#include "tform1.h"

#include <QApplication>
#include <QFile>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

using sarvik::bench::Drain;
using sarvik::bench::Millis;
using sarvik::bench::Quantile;
using sarvik::bench::Report;
using sarvik::bench::Series;
using sarvik::bench::TimeBoth;

using Clock = std::chrono::steady_clock;

std::string LoadAverage() {
    std::ifstream f("/proc/loadavg");
    std::string a, b, c;
    f >> a >> b >> c;
    return a + " " + b + " " + c;
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(2, std::atoi(argv[1])) : 30;
    constexpr std::uint16_t kUpper = 0x0800;
    const std::string image = sarvik::fixtures::MakeHexImage(std::size_t(16) << 20, "\n", kUpper);
    QTemporaryDir dir;
    sarvik::NoDialogs dialogs;
    if (!sarvik::bench::WriteImage(dir, image, dialogs)) return 1;
    std::printf("16 MiB image at 0800 0000: %d lines; load average %s\n",
                int(std::count(image.begin(), image.end(), '\n')), LoadAverage().c_str());

    auto bare = std::make_unique<QPlainTextEdit>();
    bare->resize(425, 425);
    sarvik::bench::LikeTheWindowsEditor(*bare);
    bare->show();
    bare->setPlainText(QString::fromStdString(image));
    sarvik::TForm1 form(dialogs);
    form.show();
    form.LoadButtonClick();
    Drain();
    // 256 windows of 64 KiB, one address notice each and the end-of-file notice.
    const std::vector<sarvik::WindowBytes> windows = form.Check().Windows();
    if (windows.size() != 256 || windows.front().window != kUpper ||
        windows.back().bytes != 0x10000 || form.Messages().rowCount() != 257) {
        std::fprintf(stderr, "the opened image gave a wrong check result\n");
        return 1;
    }

    // Mid-file, at the start of a data record: each window is its address record and 4096
    // records.
    const int line = int(form.Memo1->Lines().Count()) / 2;
    const auto window = std::uint16_t(kUpper + line / 4097);
    form.Memo1->GoTo({std::size_t(line), 0}, false);
    sarvik::bench::PutBareCaret(*bare, line, false);
    auto key = [](QWidget* editor, Qt::Key k) {
        return [editor, k] { return Millis([&] { QTest::keyClick(editor, k); }); };
    };
    bool right = true;
    auto typeAndErase = [&](Series& typed, Series& erased, int round) {
        TimeBoth(typed, round, key(form.Memo1, Qt::Key_0), key(bare.get(), Qt::Key_0));
        // A '0' at a line's start is one more message: no colon.
        right = right && form.Messages().rowCount() == 258;
        TimeBoth(erased, round, key(form.Memo1, Qt::Key_Backspace),
                 key(bare.get(), Qt::Key_Backspace));
        right = right && form.Messages().rowCount() == 257;
    };
    // The two views take turns, so that both meet the same state of the editor.
    Series typed16, erased16, typedWindow, erasedWindow;
    for (int r = 0; r < rounds; ++r) {
        form.ShowMapView(std::nullopt);
        Drain();
        typeAndErase(typed16, erased16, r);
        form.ShowMapView(window);
        Drain();
        typeAndErase(typedWindow, erasedWindow, r);
        right = right && form.Check().View() == window;
    }
    if (!right) {
        std::fprintf(stderr, "typing gave a wrong check result\n");
        return 1;
    }
    std::printf("A key mid-file (window %04X), until every posted event is handled:\n", window);
    Report("character, 16-bit view", typed16);
    Report("Backspace, 16-bit view", erased16);
    Report("character, window view", typedWindow);
    Report("Backspace, window view", erasedWindow);

    // Clicks on address 0x1230 of the map (column 0x30, page 0x12) and in the bare editor.
    form.ScrollBox1->ensureVisible(0x30, 0x12 * 4);
    const QPoint pixel(0x30, 0x12 * 4 + 1);
    const QPoint inBare = sarvik::bench::BareCaretRect(*bare).center() + QPoint(30, 0);
    auto clickMap = [&] {
        return Millis([&] { QTest::mouseClick(form.Image2, Qt::LeftButton, {}, pixel); });
    };
    auto clickBare = [&] {
        return Millis([&] { QTest::mouseClick(bare->viewport(), Qt::LeftButton, {}, inBare); });
    };
    // In the window view the one record writing 0xxx 1230 is the 0x123rd of its window.
    const int writer = (window - kUpper) * 4097 + 2 + 0x123;
    Series clickWindow, click16;
    for (int r = 0; r < rounds; ++r) TimeBoth(clickWindow, r, clickMap, clickBare);
    right = int(form.Memo1->CaretPlace().line) + 1 == writer;
    form.ShowMapView(std::nullopt);
    Drain();
    for (int r = 0; r < rounds; ++r) TimeBoth(click16, r, clickMap, clickBare);
    // Every window writes 1230 in the 16-bit view: the clicks went through its writers in turn.
    right = right && int(form.Memo1->CaretPlace().line) + 1 == 2 + 0x123 + (rounds - 1) * 4097;
    if (!right) {
        std::fprintf(stderr, "a map click went to a wrong line\n");
        return 1;
    }
    // What the click cost when it copied the text and checked it again for the writers.
    std::vector<double> copied;
    for (int r = 0; r < std::min(rounds, 5); ++r)
        copied.push_back(Millis([&] {
            const auto lines =
                sarvik::fixtures::LinesWriting(sarvik::fixtures::DataRunsOf(form.Memo1->LineList()),
                                               sarvik::fixtures::AddressRange{0x1230, 0x1230});
            right = right && lines.size() == 256;
        }));
    std::printf("A click on a painted map pixel against a click in the bare editor:\n");
    Report("click, window view", clickWindow);
    Report("click, 16-bit view", click16);
    std::printf("  %-24s median %8.3f ms p90 %8.3f (copy and check the whole text again)\n",
                "the writers found before", Quantile(copied, 0.5), Quantile(copied, 0.9));
    std::printf("Load average after: %s\n", LoadAverage().c_str());
    return right ? 0 : 1;
}
