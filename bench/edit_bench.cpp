// Typing in the window on big images beside a bare QPlainTextEdit of the editor's size, font and
// no-wrap setting that holds the same text: the toolkit's own cost of a key. Each part times both,
// interleaved, until every posted event is handled, and prints medians, p90 and ratios:
// - image: a character typed mid-file and its Backspace; opening the image (Sarvik's Open command
//   against the bare editor's setPlainText); the resident memory of each in a process of its own.
// - first: after a fresh Open, the first Backspace that shortens the widest line laid out so far,
//   and the first undo of a paste of a line wider than the rest.
// - box: clearing "Не проверять" after an edit made mid-file while it was ticked, and after edits
//   at the first and the last line (one check of the whole text), in CPU time against
//   sarvik-check's on the same file.
// - messages: a line break typed mid-file into a text of 1 M lines of one message each, which
//   renumbers half of them; and the end-of-file record at line 2 broken and typed again, which
//   takes away and brings back 1 M notices after it.
// - largest: the window's memory after opening the largest files it takes, each in a process of
//   its own: as many lines as it takes of a length that fills the capacity, as many empty lines,
//   and the capacity in lines of the longest length; beside a bare editor holding the same text.
// - reopen: the resident memory after Open, New and Open again three times of the 16 MiB image,
//   each in a process of its own, beside a bare editor reading the file and setting its text and
//   clearing it the same way; the window's should stay flat, within a few MiB of its first Open.
// - clear: select all and Delete by their keys on the 16 MiB image, and the undo that brings the
//   text back.
//
//     sarvik_bench_edit [MiB...] [first] [box] [messages] [clear] [largest] [reopen]
//     # default: 1 16 first box messages clear largest reopen

#include "allocator.h"
#include "bare_editor.h"
#include "bench_setup.h"
#include "bench_timing.h"
#include "hex_text.h"
#include "line_length.h"
#include "memo.h"
#include "no_dialogs.h"
#include "tform1.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

extern char** environ;

namespace {

using sarvik::bench::Drain;
using sarvik::bench::Millis;
using sarvik::bench::Quantile;
using sarvik::bench::Report;
using sarvik::bench::Series;
using sarvik::bench::StatusKiB;
using sarvik::bench::TimeBoth;
using sarvik::bench::WriteImage;

using Clock = std::chrono::steady_clock;

double CpuNow() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// The CPU time this process spends on action and the events it posts, in milliseconds.
double CpuMillis(const std::function<void()>& action) {
    const double start = CpuNow();
    action();
    Drain();
    return CpuNow() - start;
}

// The CPU time (user and system) of one run of program with args, in milliseconds, or a negative
// number when it could not run or exited with a status above want.
double ChildCpuMillis(const std::string& program, std::vector<std::string> args, int want) {
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) > want)
        return -1;
    const auto ms = [](const timeval& t) {
        return double(t.tv_sec) * 1e3 + double(t.tv_usec) / 1e3;
    };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// The bare editor, set up as the window's editor is.
std::unique_ptr<QPlainTextEdit> BareEditor() {
    auto bare = std::make_unique<QPlainTextEdit>();
    bare->resize(425, 425);
    sarvik::bench::LikeTheWindowsEditor(*bare);
    bare->show();
    return bare;
}

void PutCaret(QPlainTextEdit* editor, int line, bool atEnd) {
    sarvik::bench::PutBareCaret(*editor, line, atEnd);
}

void PutCaret(sarvik::Memo* memo, int line, bool atEnd) {
    const auto at = std::size_t(line);
    memo->GoTo({at, atEnd ? memo->Lines().Line(at).Size() : 0}, false);
}

void PutCaretMidFile(QPlainTextEdit* editor) {
    PutCaret(editor, sarvik::bench::BareLineCount(*editor) / 2, false);
}

void PutCaretMidFile(sarvik::Memo* memo) { PutCaret(memo, int(memo->Lines().Count()) / 2, false); }

// The memory child: one editor (bare or Sarvik) holding the image after a few keys and the first
// Backspace that shortens its widest line.
int MemoryChild(const QString& which, std::size_t mib) {
    std::unique_ptr<QPlainTextEdit> bare;
    sarvik::NoDialogs dialogs;
    std::unique_ptr<sarvik::TForm1> form;
    QWidget* editor = nullptr;
    // Whichever editor it is, its caret goes mid-file or to the end of line 2.
    const auto putCaret = [&](bool midFile) {
        if (bare)
            midFile ? PutCaretMidFile(bare.get()) : PutCaret(bare.get(), 1, true);
        else
            midFile ? PutCaretMidFile(form->Memo1) : PutCaret(form->Memo1, 1, true);
    };
    {
        const QString text =
            QString::fromStdString(sarvik::fixtures::MakeHexImage(mib << 20, "\n"));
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
    putCaret(true);
    for (int i = 0; i < 10; ++i) {
        QTest::keyClick(editor, Qt::Key_0);
        Drain();
        QTest::keyClick(editor, Qt::Key_Backspace);
        Drain();
    }
    putCaret(false);
    QTest::keyClick(editor, Qt::Key_Backspace);
    Drain();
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

// The time of one key on editor, for TimeBoth.
std::function<double()> KeyTime(QWidget* editor, Qt::Key key) {
    return [editor, key] { return Millis([&] { QTest::keyClick(editor, key); }); };
}

// One address notice per 64 KiB and the end-of-file notice.
int ImageMessages(std::size_t mib) { return int((mib << 20) / 0x10000) + 1; }

bool RunSize(const QString& program, std::size_t mib, int rounds) {
    const std::string image = sarvik::fixtures::MakeHexImage(mib << 20, "\n");
    const QString text = QString::fromStdString(image);
    const int expected = ImageMessages(mib);
    QTemporaryDir dir;
    sarvik::NoDialogs dialogs;
    if (!WriteImage(dir, image, dialogs)) return false;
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
        TimeBoth(typed, r, KeyTime(form.Memo1, Qt::Key_0), KeyTime(bare.get(), Qt::Key_0));
        // A '0' at a line's start is one more message: no colon.
        if (form.Messages().rowCount() != expected + 1) {
            std::fprintf(stderr, "typing gave %d messages, not %d\n", form.Messages().rowCount(),
                         expected + 1);
            return false;
        }
        TimeBoth(erased, r, KeyTime(form.Memo1, Qt::Key_Backspace),
                 KeyTime(bare.get(), Qt::Key_Backspace));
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

// The first edits after a fresh Open of the 16 MiB image: a Backspace at the end of line 2, the
// first (widest) data record, and the undo of a pasted line wider than every other one.
bool RunFirstEdits(int rounds) {
    const std::size_t mib = 16;
    const std::string image = sarvik::fixtures::MakeHexImage(mib << 20, "\n");
    const QString text = QString::fromStdString(image);
    const int expected = ImageMessages(mib);
    QTemporaryDir dir;
    sarvik::NoDialogs dialogs;
    if (!WriteImage(dir, image, dialogs)) return false;
    sarvik::TForm1 form(dialogs);
    form.show();
    auto bare = BareEditor();
    const auto openBoth = [&] {
        bare->clear();
        form.NewButtonClick();
        Drain();
        bare->setPlainText(text);
        form.LoadButtonClick();
        Drain();
        return form.Messages().rowCount() == expected;
    };
    // A data record of 32 bytes, wider than the image's 16-byte records.
    const QString wide = QStringLiteral(
        ":20000000000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1FF0\n");
    Series shortened, undone;
    for (int r = 0; r < rounds; ++r) {
        if (!openBoth()) return false;
        PutCaret(bare.get(), 1, true);
        PutCaret(form.Memo1, 1, true);
        TimeBoth(shortened, r, KeyTime(form.Memo1, Qt::Key_Backspace),
                 KeyTime(bare.get(), Qt::Key_Backspace));
        // The shortened record lacks its checksum's second digit.
        if (form.Messages().rowCount() != expected + 1) {
            std::fprintf(stderr, "the shortened line gave %d messages, not %d\n",
                         form.Messages().rowCount(), expected + 1);
            return false;
        }

        if (!openBoth()) return false;
        QGuiApplication::clipboard()->setText(wide);
        PutCaret(form.Memo1, 1, false);
        form.Memo1->paste();
        PutCaret(bare.get(), 1, false);
        bare->paste();
        Drain();
        // The pasted record is a good one.
        if (form.Messages().rowCount() != expected) {
            std::fprintf(stderr, "the paste gave %d messages, not %d\n", form.Messages().rowCount(),
                         expected);
            return false;
        }
        TimeBoth(
            undone, r, [&] { return Millis([&] { form.Memo1->undo(); }); },
            [&] { return Millis([&] { bare->undo(); }); });
        if (form.Messages().rowCount() != expected) {
            std::fprintf(stderr, "the undo left %d messages, not %d\n", form.Messages().rowCount(),
                         expected);
            return false;
        }
    }
    std::printf("%zu MiB image, the first edits after Open (%d fresh opens each):\n", mib, rounds);
    Report("shorten", shortened);
    Report("undo paste", undone);
    return true;
}

// Clearing the box after a character typed and erased while it was ticked, in CPU time, against
// sarvik-check's CPU time on the image's file: mid-file (the box re-checks that line), and at the
// first and the last line (it re-checks every line of the 16 MiB image).
bool RunCheckBox(int rounds) {
    const std::size_t mib = 16;
    const std::string image = sarvik::fixtures::MakeHexImage(mib << 20, "\n");
    const int expected = ImageMessages(mib);
    QTemporaryDir dir;
    sarvik::NoDialogs dialogs;
    if (!WriteImage(dir, image, dialogs)) return false;
    sarvik::TForm1 form(dialogs);
    form.show();
    form.LoadButtonClick();
    Drain();
    if (form.Messages().rowCount() != expected) return false;
    const std::string checker = SARVIK_CHECK_PATH;
    const std::string file = dialogs.openPath.toStdString();
    const auto typeAndErase = [&](int line) {
        PutCaret(form.Memo1, line, false);
        QTest::keyClick(form.Memo1, Qt::Key_0);
        QTest::keyClick(form.Memo1, Qt::Key_Backspace);
    };
    Series mid, ends;
    for (int r = 0; r < 2 * rounds; ++r) {
        QTest::mouseClick(form.CheckBox1, Qt::LeftButton);
        const bool spread = r % 2 == 1;
        if (spread) {
            typeAndErase(0);
            typeAndErase(int(form.Memo1->Lines().Count()) - 2);
        } else {
            typeAndErase(int(form.Memo1->Lines().Count()) / 2);
        }
        Drain();
        Series& cleared = spread ? ends : mid;
        TimeBoth(
            cleared, r / 2,
            [&] { return CpuMillis([&] { QTest::mouseClick(form.CheckBox1, Qt::LeftButton); }); },
            [&] {
                return ChildCpuMillis(checker, {"-q", file}, 0);
            });
        if (cleared.bare.back() < 0) {
            std::fprintf(stderr, "%s -q %s failed\n", checker.c_str(), file.c_str());
            return false;
        }
        if (form.CheckBox1->isChecked() || form.Messages().rowCount() != expected) {
            std::fprintf(stderr, "clearing the box gave %d messages, not %d\n",
                         form.Messages().rowCount(), expected);
            return false;
        }
    }
    std::printf("%zu MiB image, the box cleared after an edit (CPU time):\n", mib);
    Report("box, mid-file", mid, "sarvik-check", 2, 0);
    Report("box, both ends", ends, "sarvik-check", 2, 0);
    return true;
}

// 1 M lines that each give one message (a wrong checksum): Return typed mid-file inserts an empty
// line's message and renumbers every message after it. Then the end-of-file record at line 2
// before 1 M good records: its last digit erased and typed again takes away and brings back the
// 1 M notices after it.
bool RunMessages(int rounds) {
    const int lines = 1 << 20;
    sarvik::NoDialogs dialogs;
    {
        const QString text = QStringLiteral(":020000000000FF\n").repeated(lines);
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
            erased.sarvik.push_back(
                Millis([&] { QTest::keyClick(form.Memo1, Qt::Key_Backspace); }));
            if (form.Messages().rowCount() != lines) return false;
        }
        std::printf("%d lines of one message each, a line break typed mid-file:\n", lines);
        Report("Return", typed);
        Report("Backspace", erased);
    }
    {
        const QString text = QStringLiteral(":020000000000FE\n:00000001FF\n") +
                             QStringLiteral(":020000000000FE\n").repeated(lines - 2);
        auto bare = BareEditor();
        sarvik::TForm1 form(dialogs);
        form.show();
        form.Memo1->show();
        bare->setPlainText(text);
        form.Memo1->LoadText(text);
        Drain();
        // The end-of-file notice and one notice for every line after it.
        const int notices = lines - 1;
        if (form.Messages().rowCount() != notices) return false;
        PutCaret(bare.get(), 1, true);
        PutCaret(form.Memo1, 1, true);
        Series erased, retyped;
        for (int r = 0; r < rounds; ++r) {
            TimeBoth(erased, r, KeyTime(form.Memo1, Qt::Key_Backspace),
                     KeyTime(bare.get(), Qt::Key_Backspace));
            // The broken record's own message is all that is left.
            if (form.Messages().rowCount() != 1) return false;
            TimeBoth(retyped, r, KeyTime(form.Memo1, Qt::Key_F), KeyTime(bare.get(), Qt::Key_F));
            if (form.Messages().rowCount() != notices) return false;
        }
        std::printf("the end-of-file record at line 2 before %d lines:\n", lines - 2);
        Report("break end", erased);
        Report("retype end", retyped);
    }
    return true;
}

// Select all and Delete on the 16 MiB image (1 M lines), then the undo that brings the text back,
// by their keys in the window and in the bare editor, interleaved.
bool RunClear(int rounds) {
    const std::size_t mib = 16;
    const std::string image = sarvik::fixtures::MakeHexImage(mib << 20, "\n");
    const int expected = ImageMessages(mib);
    QTemporaryDir dir;
    sarvik::NoDialogs dialogs;
    if (!WriteImage(dir, image, dialogs)) return false;
    auto bare = BareEditor();
    bare->setPlainText(QString::fromStdString(image));
    sarvik::TForm1 form(dialogs);
    form.show();
    form.LoadButtonClick();
    Drain();
    const std::size_t lines = form.Memo1->LineCount();
    if (form.Messages().rowCount() != expected) return false;
    const auto clear = [](QWidget* editor) {
        return Millis([&] {
            QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClick(editor, Qt::Key_Delete);
        });
    };
    const auto undo = [](QWidget* editor) {
        return Millis([&] { QTest::keyClick(editor, Qt::Key_Z, Qt::ControlModifier); });
    };
    Series cleared, restored;
    for (int r = 0; r < rounds; ++r) {
        TimeBoth(
            cleared, r, [&] { return clear(form.Memo1); }, [&] { return clear(bare.get()); });
        if (!form.Memo1->Holds(u"") || sarvik::bench::BareTextLength(*bare) != 0) {
            std::fprintf(stderr, "select all and Delete left text behind\n");
            return false;
        }
        TimeBoth(
            restored, r, [&] { return undo(form.Memo1); }, [&] { return undo(bare.get()); });
        if (form.Memo1->LineCount() != lines || form.Messages().rowCount() != expected ||
            std::size_t(sarvik::bench::BareTextLength(*bare)) != image.size()) {
            std::fprintf(stderr, "the undo gave %zu lines and %d messages, not %zu and %d\n",
                         form.Memo1->LineCount(), form.Messages().rowCount(), lines, expected);
            return false;
        }
    }
    std::printf("%zu MiB image (%zu lines), select all and Delete, and its undo:\n", mib, lines);
    Report("select all, Delete", cleared);
    Report("undo", restored);
    return true;
}

}  // namespace

// The largest files the window takes: lines lines of length characters each, every line ended by
// CR LF.
QByteArray LargestFile(qsizetype lines, qsizetype length) {
    QByteArray line(length, 'x');
    line += "\r\n";
    return line.repeated(lines);
}

struct LargestShape {
    const char* name;
    qsizetype lines;
    qsizetype length;
};

constexpr LargestShape kLargest[] = {
    {"lines filling the capacity", sarvik::kMemoLineBreaks,
     sarvik::kMemoCapacity / sarvik::kMemoLineBreaks - 2},
    {"empty lines", sarvik::kMemoLineBreaks, 0},
    {"longest lines", sarvik::kMemoCapacity / (sarvik::kMaxLineLength + 2), sarvik::kMaxLineLength},
};

// The largest-file child: the window after opening one shape's file, or (bare) a bare editor
// holding the same text; prints the lines it holds and its resident and peak memory in KiB.
int LargestChild(int shape, bool bare) {
    QTemporaryDir dir;
    sarvik::NoDialogs dialogs;
    dialogs.openPath = dir.filePath(QStringLiteral("largest.hex"));
    if (bare) {
        QPlainTextEdit editor;
        editor.setPlainText(
            QString::fromLatin1(LargestFile(kLargest[shape].lines, kLargest[shape].length))
                .replace(QStringLiteral("\r\n"), "\n"));
        editor.show();
        Drain();
        std::printf("%d %zu %zu\n", sarvik::bench::BareLineCount(editor) - 1, StatusKiB("VmRSS:"),
                    StatusKiB("VmHWM:"));
        return 0;
    }
    {
        QFile file(dialogs.openPath);
        const QByteArray bytes = LargestFile(kLargest[shape].lines, kLargest[shape].length);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) return 1;
    }
    sarvik::TForm1 form(dialogs);
    form.show();
    form.LoadButtonClick();
    Drain();
    std::printf("%d %zu %zu\n", form.Messages().rowCount(), StatusKiB("VmRSS:"),
                StatusKiB("VmHWM:"));
    return 0;
}

// One child's figures: the lines it holds, resident and peak KiB; empty when it failed.
QList<QByteArray> LargestRun(const QString& program, int shape, bool bare) {
    QProcess child;
    QStringList arguments{QStringLiteral("--largest"), QString::number(shape)};
    if (bare) arguments << QStringLiteral("bare");
    child.start(program, arguments);
    child.waitForFinished(-1);
    const QList<QByteArray> words = child.readAllStandardOutput().simplified().split(' ');
    // Lines without a colon give a message each, empty lines one each.
    if (words.size() != 3 || words[0].toLongLong() != kLargest[shape].lines) return {};
    return words;
}

// The reopen child: prints the resident KiB after each Open and each New of the image at path,
// in the window or (bare) a bare editor.
int ReopenChild(const QString& path, bool bare) {
    sarvik::NoDialogs dialogs;
    dialogs.openPath = path;
    std::unique_ptr<QPlainTextEdit> editor;
    std::unique_ptr<sarvik::TForm1> form;
    if (bare) {
        editor = BareEditor();
    } else {
        form = std::make_unique<sarvik::TForm1>(dialogs);
        form->show();
    }
    for (int round = 0; round < 4; ++round) {
        if (bare) {
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly)) return 1;
            editor->setPlainText(QString::fromLatin1(file.readAll()));
        } else {
            form->LoadButtonClick();
            if (form->Memo1->LineCount() == 0) return 1;
        }
        Drain();
        std::printf("%zu ", StatusKiB("VmRSS:"));
        if (bare)
            editor->clear();
        else
            form->NewButtonClick();
        Drain();
        std::printf("%zu ", StatusKiB("VmRSS:"));
    }
    std::printf("\n");
    return 0;
}

bool RunReopen(const QString& program, std::size_t mib) {
    const std::string image = sarvik::fixtures::MakeHexImage(mib << 20, "\n");
    QTemporaryDir dir;
    sarvik::NoDialogs dialogs;
    if (!WriteImage(dir, image, dialogs)) return false;
    std::printf("reopening the %zu MiB image: resident MiB after Open / New, four times\n", mib);
    // Two rounds of each, interleaved.
    for (int round = 0; round < 2; ++round)
        for (const bool bare : {false, true}) {
            QProcess child;
            QStringList arguments{QStringLiteral("--reopen"), dialogs.openPath};
            if (bare) arguments << QStringLiteral("bare");
            child.start(program, arguments);
            child.waitForFinished(-1);
            const QList<QByteArray> words = child.readAllStandardOutput().simplified().split(' ');
            if (child.exitCode() != 0 || words.size() != 8) {
                std::fprintf(stderr, "the reopen child failed\n");
                return false;
            }
            std::printf("  %-6s", bare ? "bare" : "Sarvik");
            for (int i = 0; i < 8; ++i)
                std::printf(" %7.1f%s", words[i].toDouble() / 1024, i % 2 ? " |" : " /");
            const double growth = (words[6].toDouble() - words[0].toDouble()) / 1024;
            std::printf(" last Open - first %+6.1f MiB%s\n", growth,
                        bare ? "" : (growth <= 8 ? " (flat)" : " (GROWS)"));
        }
    std::fflush(stdout);
    return true;
}

bool RunLargest(const QString& program) {
    std::printf(
        "the largest files the window opens (%lld bytes, %lld line breaks at most), "
        "beside a bare editor holding the same text:\n",
        static_cast<long long>(sarvik::kMemoCapacity),
        static_cast<long long>(sarvik::kMemoLineBreaks));
    for (int shape = 0; shape < int(std::size(kLargest)); ++shape) {
        const QList<QByteArray> sarvik = LargestRun(program, shape, false);
        const QList<QByteArray> bare = LargestRun(program, shape, true);
        if (sarvik.isEmpty() || bare.isEmpty()) {
            std::fprintf(stderr, "%s: a child did not open the file\n", kLargest[shape].name);
            return false;
        }
        std::printf(
            "  %-27s %8lld lines of %5lld: Sarvik resident %7.1f MiB, peak %7.1f MiB; "
            "bare editor resident %7.1f MiB, peak %7.1f MiB\n",
            kLargest[shape].name, static_cast<long long>(kLargest[shape].lines),
            static_cast<long long>(kLargest[shape].length), sarvik[1].toDouble() / 1024,
            sarvik[2].toDouble() / 1024, bare[1].toDouble() / 1024, bare[2].toDouble() / 1024);
        std::fflush(stdout);
    }
    return true;
}

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The program tunes its allocator the same way.
    sarvik::KeepLargeBlocksInHeap();
    QApplication app(argc, argv);
    if (argc == 4 && QByteArray(argv[1]) == "--memory")
        return MemoryChild(QString::fromLatin1(argv[2]), std::size_t(std::atoi(argv[3])));
    if ((argc == 3 || argc == 4) && QByteArray(argv[1]) == "--reopen")
        return ReopenChild(QString::fromLocal8Bit(argv[2]), argc == 4);
    if ((argc == 3 || argc == 4) && QByteArray(argv[1]) == "--largest")
        return LargestChild(std::atoi(argv[2]), argc == 4 && QByteArray(argv[3]) == "bare");
    std::vector<std::size_t> sizes;
    const bool all = argc == 1;
    bool first = all, box = all, messages = all, largest = all, reopen = all, clear = all;
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg(argv[i]);
        if (arg == "messages")
            messages = true;
        else if (arg == "first")
            first = true;
        else if (arg == "box")
            box = true;
        else if (arg == "largest")
            largest = true;
        else if (arg == "reopen")
            reopen = true;
        else if (arg == "clear")
            clear = true;
        else
            sizes.push_back(std::size_t(std::atoi(argv[i])));
    }
    if (all) sizes = {1, 16};
    for (const std::size_t mib : sizes)
        if (!RunSize(QCoreApplication::applicationFilePath(), mib, mib >= 8 ? 30 : 60)) return 1;
    if (first && !RunFirstEdits(5)) return 1;
    if (box && !RunCheckBox(9)) return 1;
    if (messages && !RunMessages(20)) {
        std::fprintf(stderr, "the message texts gave a wrong check result\n");
        return 1;
    }
    if (clear && !RunClear(5)) return 1;
    if (largest && !RunLargest(QCoreApplication::applicationFilePath())) return 1;
    if (reopen && !RunReopen(QCoreApplication::applicationFilePath(), 16)) return 1;
    return 0;
}
