// The editor's own view over its line store: keys move and edit as the toolkit's editors do,
// undo joins steps as they join them, every change is told once, only the lines painted are laid
// out and asked for their formats, the layouts of lines far from the view are let go, and Open's
// lines taken from a file's bytes are those of its decoded text.

#include "line_formats.h"
#include "line_length.h"
#include "memo.h"
#include "text_file_reader.h"
#include "text_place_printer.h"

#include <QAccessible>
#include <QClipboard>
#include <QMenu>
#include <QMimeData>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <map>

using namespace sarvik;

// LineEdit is registered so it can be a QFETCH column. The toString specialisation lets QCOMPARE
// print it as {first, removed, added}, returned through qstrdup because QTest frees the string
// with delete[].
Q_DECLARE_METATYPE(sarvik::LineEdit)

namespace QTest {
template <>
char* toString(const sarvik::LineEdit& edit) {
    return qstrdup(qPrintable(
        QStringLiteral("{%1, %2, %3}").arg(edit.first).arg(edit.removed).arg(edit.added)));
}
}  // namespace QTest

namespace {

// Gives every line one format over its first characters, and counts how often each line was
// asked for its formats.
class CountingFormats : public LineFormats {
public:
    // Counts the ask for every line and gives each line the same range, characters 0 and 1 in
    // colour, whatever the text.
    QList<QTextLayout::FormatRange> Formats(std::size_t line, QStringView) const override {
        ++asked[line];
        QTextCharFormat format;
        format.setForeground(colour);
        return {QTextLayout::FormatRange{0, 2, format}};
    }
    // Includes the colour, so setting a new colour changes every line's fingerprint.
    std::size_t Fingerprint(std::size_t line, QStringView text) const override {
        return qHashMulti(0, line, text, colour.rgba());
    }

    QColor colour = Qt::red;
    // Mutable because Formats is const. Keys are distinct lines, so its size is how many lines
    // were asked, not how many asks there were.
    mutable std::map<std::size_t, int> asked;
};

// Each line holds its index zero-padded to six digits, so 42 appears as 000042. Lines are joined
// by '\n' with no final break.
QString NumberedLines(int count) {
    QStringList lines;
    for (int i = 0; i < count; ++i)
        lines << QStringLiteral(":10%1000001").arg(i, 6, 10, QLatin1Char('0'));
    return lines.join(QLatin1Char('\n'));
}

// Sends each character of text as a typed key.
void Type(Memo* memo, const QString& text) {
    for (const QChar c : text) {
        // Key_unknown with the character as its text makes the memo take it as typed input rather
        // than a command key. sendEvent delivers it before returning.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(memo, &press);
    }
}

// Runs a script of steps on memo, separated by ',': a key ("Left", "C+Backspace", "S+Home";
// C for Ctrl, S for Shift), "type:text", "paste:text", "load:text", "goto:line.column",
// "unmodified", "undo", "redo", "cut", "empty", "replace:line.column-line.column=text"; '~' in
// a text stands for a line break. Fails the test on a step it does not know.
void Run(Memo* memo, const QString& script) {
    static const std::map<QString, Qt::Key> keys{{"Left", Qt::Key_Left},
                                                 {"Right", Qt::Key_Right},
                                                 {"Up", Qt::Key_Up},
                                                 {"Down", Qt::Key_Down},
                                                 {"Home", Qt::Key_Home},
                                                 {"End", Qt::Key_End},
                                                 {"Delete", Qt::Key_Delete},
                                                 {"Backspace", Qt::Key_Backspace},
                                                 {"Return", Qt::Key_Return},
                                                 {"A", Qt::Key_A},
                                                 {"Z", Qt::Key_Z},
                                                 {"Y", Qt::Key_Y},
                                                 {"PageDown", Qt::Key_PageDown},
                                                 {"PageUp", Qt::Key_PageUp}};
    // Splits "line.column", so "1.0" gives {1, 0}; both parts must be present.
    const auto place = [](const QString& text) {
        const QStringList parts = text.split(QLatin1Char('.'));
        return TextPlace{parts[0].toULongLong(), parts[1].toULongLong()};
    };
    // Steps are split on ',', so a text in a script cannot contain a comma. Empty parts, such as
    // those from a trailing comma, are skipped.
    for (const QString& step : script.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const qsizetype colon = step.indexOf(QLatin1Char(':'));
        const QString verb = colon < 0 ? step : step.left(colon);
        QString argument = colon < 0 ? QString() : step.mid(colon + 1);
        // Only the argument has '~' turned into '\n', so verbs and key names stay as written.
        argument.replace(QLatin1Char('~'), QLatin1Char('\n'));
        if (verb == "type") {
            Type(memo, argument);
        } else if (verb == "paste") {
            QGuiApplication::clipboard()->setText(argument);
            memo->paste();
        } else if (verb == "load") {
            memo->LoadText(argument);
        } else if (verb == "goto") {
            memo->GoTo(place(argument));
        } else if (verb == "unmodified") {
            memo->ClearModified();
        } else if (verb == "undo") {
            memo->undo();
        } else if (verb == "redo") {
            memo->redo();
        } else if (verb == "cut") {
            memo->cut();
        } else if (verb == "empty") {
            memo->Empty();
        } else if (verb == "replace") {
            // For "replace:0.1-1.1=X~Y~Z", the part before '=' splits on '-' into 0.1 and 1.1. The
            // part after it, with its breaks already restored, is the new text, and nothing after
            // '=' replaces the range with nothing.
            const QStringList range = argument.section(QLatin1Char('='), 0, 0).split('-');
            memo->ReplaceRange(place(range[0]), place(range[1]),
                               argument.section(QLatin1Char('='), 1));
        } else {
            // Each leading "X+" adds a modifier: C gives Ctrl and any other letter gives Shift, so
            // "C+S+Home" clicks Home with both. The size check keeps a one-letter name like "A"
            // whole.
            Qt::KeyboardModifiers modifiers;
            QString name = step;
            while (name.size() > 2 && name[1] == QLatin1Char('+')) {
                modifiers |= name[0] == QLatin1Char('C') ? Qt::ControlModifier : Qt::ShiftModifier;
                name = name.mid(2);
            }
            const auto key = keys.find(name);
            // QVERIFY2 returns from Run only, so an unknown step fails the test and skips every
            // step after it.
            QVERIFY2(key != keys.end(), qPrintable("no such step: " + step));
            QTest::keyClick(memo, key->second, modifiers);
        }
    }
}

// Writes breaks as '~' so that results compare with the data rows as they are written.
QString Shown(const QString& text) {
    return QString(text).replace(QLatin1Char('\n'), QLatin1Char('~'));
}

}  // namespace

class MemoViewTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    // A fresh memo for each test function and row keeps undo history, layouts and text from
    // carrying over between them.
    void cleanup() { m_memo.reset(); }

    void keysMoveAndEdit_data();
    void keysMoveAndEdit();
    void undoStepsJoinAsTheToolkitJoinsThem_data();
    void undoStepsJoinAsTheToolkitJoinsThem();
    void everyChangeIsToldOnce_data();
    void everyChangeIsToldOnce();
    void onlyPaintedLinesAreAskedForFormats();
    void layoutsFarFromTheViewAreLetGo();
    void contextMenuActsOnTheText();
    void clicksSelectWordsAndLines();
    void droppedTextGoesWhereItFalls();
    void fileTextIsTheDecodedText_data();
    void fileTextIsTheDecodedText();

private:
    std::unique_ptr<Memo> m_memo;
};

void MemoViewTest::init() {
    m_memo = std::make_unique<Memo>();
    // A fixed size keeps the number of lines in view the same from run to run. Focus lets key
    // clicks reach the memo, and waiting for exposure lets grab paint.
    m_memo->resize(320, 240);
    m_memo->show();
    m_memo->setFocus();
    QVERIFY(QTest::qWaitForWindowExposed(m_memo.get()));
}

void MemoViewTest::keysMoveAndEdit_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<TextPlace>("anchor");
    QTest::addColumn<TextPlace>("caret");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("after");
    QTest::addColumn<TextPlace>("anchorAfter");
    QTest::addColumn<TextPlace>("caretAfter");
    // Each row as the toolkit's plain-text editor answers it.
    const auto row = [](const char* name, const char* text, TextPlace anchor, TextPlace caret,
                        const char* keys, const char* after, TextPlace anchorAfter,
                        TextPlace caretAfter) {
        QTest::newRow(name) << QString(text) << anchor << caret << QString(keys) << QString(after)
                            << anchorAfter << caretAfter;
    };
    row("word right", "ab cd ef", {0, 0}, {0, 0}, "C+Right", "ab cd ef", {0, 3}, {0, 3});
    row("word right from a space", "ab  cd", {0, 2}, {0, 2}, "C+Right", "ab  cd", {0, 4}, {0, 4});
    row("word left from the end", "ab cd ef", {0, 8}, {0, 8}, "C+Left", "ab cd ef", {0, 6}, {0, 6});
    row("word left inside a word", "ab cdef", {0, 5}, {0, 5}, "C+Left", "ab cdef", {0, 3}, {0, 3});
    row("word right at a line's end", "ab~cd", {0, 2}, {0, 2}, "C+Right", "ab~cd", {1, 0}, {1, 0});
    row("word left at a line's start", "ab~cd", {1, 0}, {1, 0}, "C+Left", "ab~cd", {0, 2}, {0, 2});
    row("word right stops at a colon", "ab:cd", {0, 0}, {0, 0}, "C+Right", "ab:cd", {0, 2}, {0, 2});
    row("down keeps the column over a short line", "abcdef~ab~abcdef", {0, 5}, {0, 5}, "Down,Down",
        "abcdef~ab~abcdef", {2, 5}, {2, 5});
    row("down on the last line stays", "abc~abc", {1, 1}, {1, 1}, "Down", "abc~abc", {1, 1},
        {1, 1});
    row("up on the first line stays", "abc~abc", {0, 2}, {0, 2}, "Up", "abc~abc", {0, 2}, {0, 2});
    row("shift up on the first line selects to the start", "abc~abc", {0, 2}, {0, 2}, "S+Up",
        "abc~abc", {0, 2}, {0, 0});
    row("shift down on the last line selects to the end", "abc~abc", {1, 1}, {1, 1}, "S+Down",
        "abc~abc", {1, 1}, {1, 3});
    row("up on the first line keeps a selection", "abc~abc", {1, 1}, {0, 2}, "Up", "abc~abc",
        {1, 1}, {0, 2});
    row("page down on the last line stays", "abc~abc", {1, 1}, {1, 1}, "PageDown", "abc~abc",
        {1, 1}, {1, 1});
    row("end then up", "abcdef~ab", {1, 0}, {1, 0}, "End,Up", "abcdef~ab", {0, 2}, {0, 2});
    row("shift down selects", "abc~def", {0, 1}, {0, 1}, "S+Down", "abc~def", {0, 1}, {1, 1});
    row("left leaves a selection at its start", "abc~def", {0, 1}, {1, 2}, "Left", "abc~def",
        {0, 1}, {0, 1});
    row("right leaves a selection at its end", "abc~def", {1, 2}, {0, 1}, "Right", "abc~def",
        {1, 2}, {1, 2});
    row("up leaves a selection from the caret", "abc~def", {0, 1}, {1, 2}, "Up", "abc~def", {0, 2},
        {0, 2});
    row("shift home", "abc~def", {1, 2}, {1, 2}, "S+Home", "abc~def", {1, 2}, {1, 0});
    row("ctrl end", "abc~def", {0, 1}, {0, 1}, "C+End", "abc~def", {1, 3}, {1, 3});
    row("ctrl shift home", "abc~def", {1, 2}, {1, 2}, "C+S+Home", "abc~def", {1, 2}, {0, 0});
    row("right at a line's end", "ab~cd", {0, 2}, {0, 2}, "Right", "ab~cd", {1, 0}, {1, 0});
    row("left at a line's start", "ab~cd", {1, 0}, {1, 0}, "Left", "ab~cd", {0, 2}, {0, 2});
    row("ctrl backspace", "ab cd", {0, 5}, {0, 5}, "C+Backspace", "ab ", {0, 3}, {0, 3});
    row("ctrl backspace from a space", "ab  cd", {0, 3}, {0, 3}, "C+Backspace", " cd", {0, 0},
        {0, 0});
    row("ctrl delete", "ab cd", {0, 0}, {0, 0}, "C+Delete", "cd", {0, 0}, {0, 0});
    row("ctrl delete at a line's end", "ab~cd", {0, 2}, {0, 2}, "C+Delete", "abcd", {0, 2}, {0, 2});
    row("delete joins", "ab~cd", {0, 2}, {0, 2}, "Delete", "abcd", {0, 2}, {0, 2});
    row("backspace joins", "ab~cd", {1, 0}, {1, 0}, "Backspace", "abcd", {0, 2}, {0, 2});
    row("typing over a selection", "abc~def", {0, 1}, {1, 2}, "type:x", "axf", {0, 2}, {0, 2});
    row("return over a selection", "abc~def", {0, 1}, {1, 2}, "Return", "a~f", {1, 0}, {1, 0});
    // Unlike the toolkit, which puts a line separator there, a real line break.
    row("shift return", "abc", {0, 1}, {0, 1}, "S+Return", "a~bc", {1, 0}, {1, 0});
    row("backspace takes a selection", "abc~def", {0, 1}, {1, 2}, "Backspace", "af", {0, 1},
        {0, 1});
    row("shift backspace", "abc", {0, 2}, {0, 2}, "S+Backspace", "ac", {0, 1}, {0, 1});
    row("typing then down", "abcdef~abcdef", {0, 1}, {0, 1}, "type:x,Down", "axbcdef~abcdef",
        {1, 2}, {1, 2});
    // Columns count UTF-16 units. The emoji is a surrogate pair of two units, so Right from column
    // 1 lands at 3. An e with its combining accent is likewise two units, crossed as one.
    row("right over a surrogate pair", "a\U0001F600b", {0, 1}, {0, 1}, "Right", "a\U0001F600b",
        {0, 3}, {0, 3});
    row("left over a surrogate pair", "a\U0001F600b", {0, 3}, {0, 3}, "S+Left", "a\U0001F600b",
        {0, 3}, {0, 1});
    row("right over a letter and its mark", "ae\u0301b", {0, 1}, {0, 1}, "Right", "ae\u0301b",
        {0, 3}, {0, 3});
    row("delete takes a letter with its mark", "ae\u0301b", {0, 1}, {0, 1}, "Delete", "ab", {0, 1},
        {0, 1});
    row("backspace takes a surrogate pair", "a\U0001F600b", {0, 3}, {0, 3}, "Backspace", "ab",
        {0, 1}, {0, 1});
    row("select all", "ab~cd", {0, 1}, {0, 1}, "C+A", "ab~cd", {0, 0}, {1, 2});
}

void MemoViewTest::keysMoveAndEdit() {
    QFETCH(QString, text);
    QFETCH(TextPlace, anchor);
    QFETCH(TextPlace, caret);
    QFETCH(QString, keys);
    QFETCH(QString, after);
    QFETCH(TextPlace, anchorAfter);
    QFETCH(TextPlace, caretAfter);
    // text is the fetched copy, so replacing '~' in place stays local. SelectRange(anchor, caret)
    // puts the fixed end at anchor and the caret at caret.
    m_memo->LoadText(text.replace(QLatin1Char('~'), QLatin1Char('\n')));
    m_memo->SelectRange(anchor, caret);
    Run(m_memo.get(), keys);
    QCOMPARE(Shown(m_memo->Text()), after);
    QCOMPARE(m_memo->AnchorPlace(), anchorAfter);
    QCOMPARE(m_memo->CaretPlace(), caretAfter);
    // Audit is expected to return an empty string after every case.
    QCOMPARE(QString::fromStdString(m_memo->Audit()), QString());
}

void MemoViewTest::undoStepsJoinAsTheToolkitJoinsThem_data() {
    QTest::addColumn<QString>("script");
    // The text after the script, then after each undo until there is none left, as the
    // toolkit's plain-text editor steps back.
    QTest::addColumn<QStringList>("texts");
    QTest::newRow("typing is one step") << "type:abc" << QStringList{"abc", ""};
    QTest::newRow("typing on after moving away and back")
        << "type:ab,Left,Right,type:c" << QStringList{"abc", ""};
    QTest::newRow("typing elsewhere is a new step")
        << "type:ab,Left,type:x" << QStringList{"axb", "ab", ""};
    QTest::newRow("return is a step of its own")
        << "type:ab,Return,type:cd" << QStringList{"ab~cd", "ab~", "ab", ""};
    QTest::newRow("backspaces join")
        << "type:abcd,Backspace,Backspace" << QStringList{"ab", "abcd", ""};
    QTest::newRow("typing after backspaces is new")
        << "type:abcd,Backspace,Backspace,type:e" << QStringList{"abe", "ab", "abcd", ""};
    QTest::newRow("deletes join") << "type:abcd,Home,Delete,Delete"
                                  << QStringList{"cd", "abcd", ""};
    QTest::newRow("a backspace and a delete beside it join")
        << "type:abcd,Left,Left,Backspace,Delete" << QStringList{"ad", "abcd", ""};
    QTest::newRow("typing over a selection joins what follows")
        << "type:abc,C+A,type:xy" << QStringList{"xy", "abc", ""};
    QTest::newRow("clearing the modified flag ends a step")
        << "type:ab,unmodified,type:c" << QStringList{"abc", "ab", ""};
    QTest::newRow("a join is a step of its own")
        << "load:ab~cd,goto:1.0,Backspace,Backspace,Backspace"
        << QStringList{"cd", "abcd", "ab~cd"};
    QTest::newRow("a join parts the removals beside it")
        << "load:ab~cd,goto:1.1,Backspace,Backspace,Backspace"
        << QStringList{"ad", "abd", "ab~d", "ab~cd"};
    QTest::newRow("pastes are steps of their own")
        << "paste:xy,paste:xy" << QStringList{"xyxy", "xy", ""};
    QTest::newRow("typing joins a paste before it")
        << "type:ab,paste:xy,type:c" << QStringList{"abxyc", "ab", ""};
    QTest::newRow("a cut is a step of its own")
        << "type:ab,S+Left,cut,type:c" << QStringList{"ac", "a", "ab", ""};
    QTest::newRow("word deletions are steps of their own")
        << "type:ab cd,C+Backspace,C+Backspace" << QStringList{"", "ab ", "ab cd", ""};
    QTest::newRow("removing a selection is a step of its own")
        << "type:abcd,S+Left,Backspace,Backspace" << QStringList{"ab", "abc", "abcd", ""};
    QTest::newRow("typing over each selection is a step")
        << "type:abcd,S+Left,type:xy,S+Left,type:z" << QStringList{"abcxz", "abcxy", "abcd", ""};
    QTest::newRow("an undone step is dropped by typing")
        << "type:ab,undo,type:c,type:d" << QStringList{"cd", ""};
    QTest::newRow("typing joins a redone step")
        << "type:ab,undo,redo,type:c" << QStringList{"abc", ""};
    QTest::newRow("the keys undo and redo")
        << "type:ab,Return,type:c,C+Z,C+Z,C+Y" << QStringList{"ab~", "ab", ""};
    QTest::newRow("ctrl shift z redoes")
        << "type:ab,Return,C+Z,C+S+Z" << QStringList{"ab~", "ab", ""};
}

// Runs the script on an empty memo, then undoes step by step, recording and auditing the text
// after each undo. At most 20 undos bound the loop if undo stays available.
void MemoViewTest::undoStepsJoinAsTheToolkitJoinsThem() {
    QFETCH(QString, script);
    QFETCH(QStringList, texts);
    Run(m_memo.get(), script);
    const QString atEnd = Shown(m_memo->Text());
    QStringList stepped{atEnd};
    int undone = 0;
    for (; m_memo->IsUndoAvailable() && undone < 20; ++undone) {
        m_memo->undo();
        stepped << Shown(m_memo->Text());
        QCOMPARE(QString::fromStdString(m_memo->Audit()), QString());
    }
    // For example, "return is a step of its own" gives ab~cd, then ab~, ab and the empty text: the
    // typing, the break and the second typing are three steps.
    QCOMPARE(stepped, texts);
    // Redo brings every step back in turn.
    for (int step = 0; step < undone; ++step) m_memo->redo();
    QCOMPARE(Shown(m_memo->Text()), atEnd);
}

void MemoViewTest::everyChangeIsToldOnce_data() {
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("script");
    QTest::addColumn<int>("told");
    QTest::addColumn<LineEdit>("edit");
    QTest::addColumn<bool>("modified");
    // Each row starts from three loaded lines with the modified flag cleared, so modified tells
    // whether the script itself modified the text.
    const QString start = QStringLiteral("load:abc~def~ghi,unmodified");
    QTest::newRow("typing") << start + ",goto:1.1"
                            << "type:x" << 1 << LineEdit{1, 1, 1} << true;
    QTest::newRow("return") << start + ",goto:1.1"
                            << "Return" << 1 << LineEdit{1, 1, 2} << true;
    QTest::newRow("a join") << start + ",goto:1.0"
                            << "Backspace" << 1 << LineEdit{0, 2, 1} << true;
    QTest::newRow("a paste of lines") << start + ",goto:2.1"
                                      << "paste:1~2~3" << 1 << LineEdit{2, 1, 3} << true;
    QTest::newRow("select all and delete")
        << start << "C+A,Delete" << 1 << LineEdit{0, 3, 0} << true;
    // Rows that change nothing expect no signal and {3, 0, 0}: first at the line count of the
    // loaded text, with nothing removed or added.
    QTest::newRow("moves") << start << "Right,S+Down,C+End,PageUp" << 0 << LineEdit{3, 0, 0}
                           << false;
    QTest::newRow("backspace at the start")
        << start << "Backspace" << 0 << LineEdit{3, 0, 0} << false;
    QTest::newRow("delete at the end") << start + ",goto:2.3"
                                       << "Delete" << 0 << LineEdit{3, 0, 0} << false;
    QTest::newRow("undo with nothing to undo") << start << "C+Z" << 0 << LineEdit{3, 0, 0} << false;
    QTest::newRow("undo") << start + ",goto:0.1,type:x,unmodified"
                          << "undo" << 1 << LineEdit{0, 1, 1} << true;
    QTest::newRow("undo and redo") << start + ",goto:0.1,type:x"
                                   << "undo,redo" << 2 << LineEdit{0, 1, 1} << true;
    // A load signals once yet leaves the text unmodified. Emptying signals nothing yet is taken as
    // an edit of all three lines.
    QTest::newRow("a load") << start << "load:1~2" << 1 << LineEdit{0, 3, 2} << false;
    QTest::newRow("emptying") << start << "empty" << 0 << LineEdit{0, 3, 0} << false;
    QTest::newRow("a replaced range")
        << start << "replace:0.1-1.1=X~Y~Z" << 1 << LineEdit{0, 2, 3} << true;
    QTest::newRow("an empty range replaced by nothing")
        << start << "replace:1.1-1.1=" << 0 << LineEdit{3, 0, 0} << false;
}

void MemoViewTest::everyChangeIsToldOnce() {
    QFETCH(QString, before);
    QFETCH(QString, script);
    QFETCH(int, told);
    QFETCH(LineEdit, edit);
    QFETCH(bool, modified);
    Run(m_memo.get(), before);
    // Taking the edit before the spy starts keeps the changes made by before out of the compared
    // edit.
    m_memo->TakeEdit();
    QSignalSpy changes(m_memo.get(), &Memo::textChanged);
    Run(m_memo.get(), script);
    QCOMPARE(changes.count(), told);
    QCOMPARE(m_memo->TakeEdit(), edit);
    QCOMPARE(m_memo->IsModified(), modified);
    QCOMPARE(QString::fromStdString(m_memo->Audit()), QString());
}

void MemoViewTest::onlyPaintedLinesAreAskedForFormats() {
    CountingFormats formats;
    m_memo->SetLineFormats(&formats);
    m_memo->LoadText(NumberedLines(3000));
    m_memo->GoTo({1500, 0});
    m_memo->viewport()->grab();
    const std::size_t first = m_memo->FirstLineInView(), last = m_memo->LastLineInView();
    QVERIFY(first <= 1500 && 1500 <= last);
    // The asked lines run exactly from first to last, one key each, and each painted line keeps
    // the one range that CountingFormats gave.
    QCOMPARE(formats.asked.begin()->first, first);
    QCOMPARE(formats.asked.rbegin()->first, last);
    QCOMPARE(formats.asked.size(), last - first + 1);
    for (std::size_t line = first; line <= last; ++line)
        QCOMPARE(m_memo->PaintedFormats(line).size(), 1);
    QVERIFY(m_memo->PaintedFormats(last + 1).isEmpty());
    QVERIFY(m_memo->PaintedFormats(first - 1).isEmpty());

    // Painted again unchanged, no line is asked again: each keeps its formats by fingerprint.
    formats.asked.clear();
    m_memo->viewport()->grab();
    QVERIFY2(formats.asked.empty(), "lines were asked again though nothing changed");

    // An edit asks again for the edited line only.
    m_memo->GoTo({first + 2, 1}, false);
    formats.asked.clear();
    Type(m_memo.get(), QStringLiteral("x"));
    m_memo->viewport()->grab();
    // Typing changes that line's text and so its fingerprint; the other lines' fingerprints stay
    // the same.
    QCOMPARE(formats.asked.size(), 1);
    QCOMPARE(formats.asked.begin()->first, first + 2);

    // Formats that changed are asked for again on every line in view.
    formats.asked.clear();
    formats.colour = Qt::blue;
    m_memo->RefreshFormats();
    // RefreshFormats repaints through the event loop, so the test waits until every line in view
    // has been asked again.
    QVERIFY(QTest::qWaitFor([&] { return formats.asked.size() == last - first + 1; }));
    QCOMPARE(m_memo->PaintedFormats(first).front().format.foreground().color(), QColor(Qt::blue));
}

void MemoViewTest::layoutsFarFromTheViewAreLetGo() {
    CountingFormats formats;
    m_memo->SetLineFormats(&formats);
    m_memo->LoadText(NumberedLines(20000));
    m_memo->viewport()->grab();
    // The number of lines in view after the first paint at the top.
    const std::size_t inView = m_memo->LastLineInView() - m_memo->FirstLineInView() + 1;
    QVERIFY(!m_memo->PaintedFormats(0).isEmpty());
    // Paging down through the text keeps the layouts of a few pages only.
    for (int page = 0; page < 60; ++page) {
        QTest::keyClick(m_memo.get(), Qt::Key_PageDown);
        m_memo->viewport()->grab();
    }
    // With 12 lines in view, for example, max(24, 64) is 64 and the bound is 12 + 128 = 140
    // laid-out lines.
    const std::size_t bound = inView + 2 * std::max<std::size_t>(2 * inView, 64);
    QVERIFY2(m_memo->LaidOutLines() <= bound,
             qPrintable(QStringLiteral("%1 lines laid out, %2 in view")
                            .arg(m_memo->LaidOutLines())
                            .arg(inView)));
    QVERIFY2(m_memo->PaintedFormats(0).isEmpty(), "the first line's layout is kept far away");
    QVERIFY(!m_memo->PaintedFormats(m_memo->FirstLineInView()).isEmpty());
    // Far again, the view gives the line the same formats anew.
    m_memo->GoTo({0, 0});
    m_memo->viewport()->grab();
    QCOMPARE(m_memo->PaintedFormats(0).size(), 1);
    QCOMPARE(formats.asked[0], 2);
}

// Selects "abc " and reads the menu's labels up to any tab, after which the shortcut text follows.
// The labels are compared with the toolkit's own translated names.
void MemoViewTest::contextMenuActsOnTheText() {
    m_memo->LoadText(QStringLiteral("abc def"));
    m_memo->SelectRange({0, 0}, {0, 4});
    const std::unique_ptr<QMenu> menu(m_memo->CreateContextMenu());
    QStringList texts;
    std::map<QString, QAction*> actions;
    for (QAction* action : menu->actions()) {
        if (action->isSeparator()) continue;
        const QString text = action->text().section(QLatin1Char('\t'), 0, 0);
        texts << text;
        actions[text] = action;
    }
    const auto tr = [](const char* text) {
        // QWidgetTextControl is the context in which the toolkit's text editors translate these
        // labels, so the comparison holds in any language.
        return QCoreApplication::translate("QWidgetTextControl", text);
    };
    QCOMPARE(texts, (QStringList{tr("&Undo"), tr("&Redo"), tr("Cu&t"), tr("&Copy"), tr("&Paste"),
                                 tr("Delete"), tr("Select All")}));
    // After LoadText there is nothing to undo, but there is a selection to cut.
    QVERIFY(!actions[tr("&Undo")]->isEnabled());
    QVERIFY(actions[tr("Cu&t")]->isEnabled());
    actions[tr("Delete")]->trigger();
    QCOMPARE(m_memo->Text(), QStringLiteral("def"));
    // A new menu is built to see the state after Delete. Its first action is Undo, now enabled,
    // and triggering it brings the deleted text back.
    const std::unique_ptr<QMenu> after(m_memo->CreateContextMenu());
    QVERIFY(after->actions().front()->isEnabled());
    after->actions().front()->trigger();
    QCOMPARE(m_memo->Text(), QStringLiteral("abc def"));
}

void MemoViewTest::clicksSelectWordsAndLines() {
    m_memo->LoadText(QStringLiteral("ab cd\nef"));
    QWidget* viewport = m_memo->viewport();
    // Two pixels right of the centre of column 4's cell, on the d of "cd".
    const QPoint onD = m_memo->PlaceRect({0, 4}).center() + QPoint(2, 0);
    QTest::mouseDClick(viewport, Qt::LeftButton, Qt::NoModifier, onD);
    // A double click selects the word around the point, columns 3 to 5.
    QCOMPARE(m_memo->AnchorPlace(), (TextPlace{0, 3}));
    QCOMPARE(m_memo->CaretPlace(), (TextPlace{0, 5}));
    // A third press soon after takes the whole line with its break.
    QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, onD);
    QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, onD);
    QCOMPARE(m_memo->AnchorPlace(), (TextPlace{0, 0}));
    QCOMPARE(m_memo->CaretPlace(), (TextPlace{1, 0}));
    QCOMPARE(m_memo->SelectedText(), QStringLiteral("ab cd\n"));
    // Shift and a click extend the selection from its fixed end.
    QTest::qWait(QApplication::doubleClickInterval() + 50);
    QTest::mouseClick(viewport, Qt::LeftButton, Qt::NoModifier, m_memo->PlaceRect({1, 1}).center());
    QCOMPARE(m_memo->CaretPlace(), (TextPlace{1, 1}));
    QVERIFY(!m_memo->HasSelection());
    QTest::mouseClick(viewport, Qt::LeftButton, Qt::ShiftModifier,
                      m_memo->PlaceRect({0, 1}).center() + QPoint(1, 0));
    // A shift click keeps the anchor at {1, 1} and moves the caret back to {0, 1}, so the
    // selection runs backwards.
    QCOMPARE(m_memo->AnchorPlace(), (TextPlace{1, 1}));
    QCOMPARE(m_memo->CaretPlace(), (TextPlace{0, 1}));
}

void MemoViewTest::droppedTextGoesWhereItFalls() {
    m_memo->LoadText(QStringLiteral("ab\ncd"));
    QSignalSpy changes(m_memo.get(), &Memo::textChanged);
    QMimeData data;
    data.setText(QStringLiteral("X\r\nY"));
    const QPointF at = m_memo->PlaceRect({1, 1}).center() + QPoint(1, 0);
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(m_memo->viewport(), &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(m_memo->viewport(), &drop);
    QVERIFY(drop.isAccepted());
    QCOMPARE(m_memo->Text(), QStringLiteral("ab\ncX\nYd"));
    QCOMPARE(m_memo->CaretPlace(), (TextPlace{2, 1}));
    QCOMPARE(changes.count(), 1);
    // A drag that carries no text is left to others.
    QMimeData none;
    QDragEnterEvent other(at.toPoint(), Qt::CopyAction, &none, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(m_memo->viewport(), &other);
    QVERIFY(!other.isAccepted());
}

void MemoViewTest::fileTextIsTheDecodedText_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("nothing") << QByteArray();
    QTest::newRow("breaks only") << QByteArray("\r\n\r\r\n\n\n\r");
    QTest::newRow("a final break") << QByteArray(":00000001FF\r\n");
    QTest::newRow("Cyrillic") << QByteArray("\xc6\xdf\r\nab\xa0\xb9\rcd\n\x98\xff");
    // One line exactly kMaxLineLength long, then one a byte longer, so FirstOverlongLine is
    // checked on both sides of the limit.
    QTest::newRow("a line of the longest length")
        << QByteArray(kMaxLineLength, 'A') + "\n" + QByteArray(kMaxLineLength + 1, 'B');
    // A fixed seed keeps the twelve random rows the same on every run. Each row draws fewer than
    // 2000 bytes from kBytes, and sizeof - 1 leaves out the array's terminating zero.
    QRandomGenerator random(7);
    static const char kBytes[] = ":0123456789ABCDEF\r\n\r\n \xc6\xe0\xa0\x98\xff";
    for (int seed = 0; seed < 12; ++seed) {
        QByteArray bytes;
        const int length = random.bounded(2000);
        for (int i = 0; i < length; ++i) bytes += kBytes[random.bounded(int(sizeof kBytes) - 1)];
        QTest::addRow("random %d", seed) << bytes;
    }
}

void MemoViewTest::fileTextIsTheDecodedText() {
    // Open takes the lines from the file's bytes; they must be exactly those of the decoded text
    // that the editor would take in, and measured alike.
    QFETCH(QByteArray, bytes);
    // The directory and the file in it are removed when dir goes out of scope at the end of the
    // test.
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("text.hex")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
    file.close();
    QString error;
    // The same file is read twice: once decoded to text, once as raw bytes.
    const std::optional<QString> decoded = ReadTextFile(file.fileName(), &error);
    QVERIFY2(decoded, qPrintable(error));
    std::optional<std::string> raw = ReadFileBytes(file.fileName(), &error);
    QVERIFY2(raw, qPrintable(error));
    QCOMPARE(QByteArray::fromStdString(*raw), bytes);
    // FileText is built from the bytes alone, and its size, breaks and first overlong line must
    // equal those measured on the decoded text.
    FileText text(std::move(*raw));
    QCOMPARE(text.Size(), TextSize(Utf16View(*decoded)));
    QCOMPARE(text.Breaks(), LineBreaks(Utf16View(*decoded)));
    QCOMPARE(text.FirstOverlongLine(), FirstOverlongLine(Utf16View(*decoded)));

    // plain takes the decoded text the usual way and serves as the reference for the lines that
    // Load builds from the bytes.
    Memo plain;
    plain.LoadText(*decoded);
    // The spy watches m_memo only, so plain's load is not counted.
    QSignalSpy changes(m_memo.get(), &Memo::textChanged);
    m_memo->Load(std::move(text));
    QCOMPARE(changes.count(), 1);
    QVERIFY(m_memo->LineList() == plain.LineList());
    QCOMPARE(QString::fromStdString(m_memo->Audit()), QString());
    // Holds matches the decoded text and a FileText of the same bytes, but not a FileText of those
    // bytes with one more character.
    QVERIFY(m_memo->Holds(Utf16View(*decoded)));
    QVERIFY(m_memo->Holds(FileText(bytes.toStdString())));
    QVERIFY(!m_memo->Holds(FileText((bytes + "x").toStdString())));
    // The kept bytes are edited like any other lines.
    m_memo->SelectRange({0, 0}, m_memo->EndPlace());
    Type(m_memo.get(), QStringLiteral("x"));
    QCOMPARE(m_memo->Text(), QStringLiteral("x"));
    QCOMPARE(QString::fromStdString(m_memo->Audit()), QString());
    m_memo->undo();
    QVERIFY(m_memo->LineList() == plain.LineList());
}

QTEST_MAIN(MemoViewTest)
#include "memo_view_test.moc"
