// The editor's record view and the map's view menu on the 16 MiB image at 0800 0000 (about 1 M
// lines, 256 windows of linear addresses), beside a bare QPlainTextEdit of the editor's size,
// font and no-wrap setting holding the same text, in one run, interleaved:
// - the map's view menu opened and closed, against the bare editor's context menu, both as the
//   same menu again and right after an edit that changes the windows' counts (the edit untimed);
// - a page scrolled mid-file and painted, the window's lines coloured and marked: Page Down and
//   Page Up in turns over two pages, and Page Down on over pages not shown before.
// Each is timed until every posted event is handled; prints medians, p90 and ratios.
//
//     sarvik_bench_editor [rounds]    # default: 30

#include "bare_editor.h"
#include "bench_setup.h"
#include "bench_timing.h"
#include "hex_text.h"
#include "no_dialogs.h"
#include "tform1.h"

#include <QApplication>
#include <QFile>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <cstdio>
#include <string>

namespace {

using sarvik::bench::Drain;
using sarvik::bench::Millis;
using sarvik::bench::Report;
using sarvik::bench::Series;
using sarvik::bench::TimeBoth;

// Opens menu at the widget's top left, lets it show, and closes it.
double OpenAndClose(QWidget* over, const std::function<QMenu*()>& menu) {
    return Millis([&] {
        QMenu* m = menu();
        m->popup(over->mapToGlobal(QPoint(10, 10)));
        Drain();
        m->close();
    });
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(2, std::atoi(argv[1])) : 30;
    const std::string image = sarvik::fixtures::MakeHexImage(std::size_t(16) << 20, "\n", 0x0800);
    QTemporaryDir dir;
    sarvik::NoDialogs dialogs;
    if (!sarvik::bench::WriteImage(dir, image, dialogs)) return 1;
    const int lines = int(std::count(image.begin(), image.end(), '\n'));
    std::printf("16 MiB image at 0800 0000: %d lines\n", lines);

    QPlainTextEdit bare;
    bare.resize(425, 425);
    sarvik::bench::LikeTheWindowsEditor(bare);
    bare.show();
    bare.setPlainText(QString::fromStdString(image));
    sarvik::TForm1 form(dialogs);
    form.show();
    form.LoadButtonClick();
    Drain();
    QMenu* views = form.MapMenu();
    // The result is checked before anything is timed: every window is in the menu.
    int entries = 0;
    std::function<void(QMenu*)> count = [&](QMenu* menu) {
        for (QAction* action : menu->actions())
            action->menu() ? count(action->menu()) : void(entries += action->isCheckable());
    };
    if (!views) return 1;
    count(views);
    if (entries != 257 || form.Memo1->LineCount() < std::size_t(lines)) {
        std::fprintf(stderr, "the menu holds %d entries, the editor %zu lines\n", entries,
                     form.Memo1->LineCount());
        return 1;
    }

    const std::size_t middle = form.Memo1->LineCount() / 2;
    Series again, afterEdit, scroll;
    for (int round = 0; round < rounds; ++round) {
        TimeBoth(
            again, round, [&] { return OpenAndClose(form.Image2, [&] { return form.MapMenu(); }); },
            [&] {
                return OpenAndClose(&bare, [&] {
                    QMenu* m = bare.createStandardContextMenu();
                    m->setAttribute(Qt::WA_DeleteOnClose);
                    return m;
                });
            });
    }
    for (int round = 0; round < rounds; ++round) {
        // A data byte typed over and back: the counts of its window change, the menu is stale.
        form.Memo1->ReplaceRange({middle, 9}, {middle, 10},
                                 round % 2 ? QStringLiteral("0") : QStringLiteral("1"));
        Drain();
        TimeBoth(
            afterEdit, round,
            [&] { return OpenAndClose(form.Image2, [&] { return form.MapMenu(); }); },
            [&] {
                return OpenAndClose(&bare, [&] {
                    QMenu* m = bare.createStandardContextMenu();
                    m->setAttribute(Qt::WA_DeleteOnClose);
                    return m;
                });
            });
    }
    form.Memo1->GoTo({middle, 0}, false);
    sarvik::bench::PutBareCaret(bare, int(middle), false, true);
    Drain();
    // The lines in view are painted with their fields' formats.
    form.Memo1->viewport()->repaint();
    if (form.Memo1->PaintedFormats(form.Memo1->FirstLineInView()).isEmpty()) {
        std::fprintf(stderr, "the lines in view have no formats\n");
        return 1;
    }
    const auto pageTime = [](QWidget* editor, QWidget* viewport, Qt::Key key) {
        return Millis([&] {
            QTest::keyClick(editor, key);
            viewport->repaint();
        });
    };
    Series fresh;
    for (int round = 0; round < rounds; ++round) {
        const Qt::Key key = round % 2 ? Qt::Key_PageUp : Qt::Key_PageDown;
        TimeBoth(
            scroll, round, [&] { return pageTime(form.Memo1, form.Memo1->viewport(), key); },
            [&] { return pageTime(&bare, bare.viewport(), key); });
    }
    for (int round = 0; round < rounds; ++round)
        TimeBoth(
            fresh, round,
            [&] { return pageTime(form.Memo1, form.Memo1->viewport(), Qt::Key_PageDown); },
            [&] { return pageTime(&bare, bare.viewport(), Qt::Key_PageDown); });
    Report("view menu, again", again, "context menu");
    Report("view menu after an edit", afterEdit, "context menu");
    Report("page, down and up", scroll, "bare", 2, 0);
    Report("page, new pages", fresh, "bare", 2, 0);
    return 0;
}
