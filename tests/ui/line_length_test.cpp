// The longest line the editor takes: the scan itself, and every way into the editor (Open, paste,
// drop, typing, joining lines, input methods, assistive tools' edits) refusing a text that would
// make a longer line while taking one of exactly that length, so whatever the window holds it saves
// and opens again.

#include "line_length.h"
#include "fake_dialogs.h"
#include "tform1.h"
#include "window_test_support.h"

#include <QAccessible>
#include <QClipboard>
#include <QMimeData>
#include <QSignalSpy>
#include <QToolButton>
#include <QtTest>

#include <optional>

using namespace sarvik;

namespace {

// Rows build their lines from kMax plus or minus a few characters, so each one lands just under,
// on or just over the longest line the editor takes.
const qsizetype kMax = kMaxLineLength;

// Builds a line of exactly n characters from one Latin-1 letter, 'A' unless another is given.
QString Chars(qsizetype n, char c = 'A') { return QString(n, QLatin1Char(c)); }

// The view points into the QString's own UTF-16 buffer, so it is only good while that string lives
// unchanged; here it feeds FirstOverlongLine and comparisons with LineList.
std::u16string_view View(const QString& text) {
    return {reinterpret_cast<const char16_t*>(text.utf16()), std::size_t(text.size())};
}

}  // namespace

// Each test function runs between Start and Finish of the shared window fixture, and data rows
// come from the matching _data function.
class LineLengthTest : public QObject, protected WindowFixture {
    Q_OBJECT

private slots:
    void init() { Start(); }
    void cleanup() { Finish(); }

    void firstOverlongLine_data();
    void firstOverlongLine();
    void open_data();
    void open();
    void pasteAndDrop_data();
    void pasteAndDrop();
    void everyEntrySavesWhatOpens_data();
    void everyEntrySavesWhatOpens();
    void accessibleEditsHeldToCapacity_data();
    void accessibleEditsHeldToCapacity();

private:
    // The editor's text interface as assistive tools edit it.
    QAccessibleEditableTextInterface* Editable() const;
    // Puts text into the editor; '|' marks the caret, '[' and ']' a selection. Returns the text.
    QString Load(const QString& marked);
};

// head and tail are character counts taken to sit before the first line and after the last line of
// text, and line is the 1-based number of the first line longer than kMax.
void LineLengthTest::firstOverlongLine_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<qsizetype>("head");
    QTest::addColumn<qsizetype>("tail");
    QTest::addColumn<qsizetype>("line");  // 0: every line fits
    QTest::newRow("empty") << QString() << qsizetype(0) << qsizetype(0) << qsizetype(0);
    QTest::newRow("exactly the limit")
        << Chars(kMax) << qsizetype(0) << qsizetype(0) << qsizetype(0);
    QTest::newRow("one over") << Chars(kMax + 1) << qsizetype(0) << qsizetype(0) << qsizetype(1);
    QTest::newRow("third line over, LF")
        << "a\nb\n" + Chars(kMax + 1) + "\nc" << qsizetype(0) << qsizetype(0) << qsizetype(3);
    QTest::newRow("CR LF is one break")
        << "a\r\n" + Chars(kMax + 1) << qsizetype(0) << qsizetype(0) << qsizetype(2);
    // A lone CR is a break of its own, so the text is two lines of kMax characters each and
    // neither is over.
    QTest::newRow("lone CR breaks")
        << Chars(kMax) + "\r" + Chars(kMax) << qsizetype(0) << qsizetype(0) << qsizetype(0);
    QTest::newRow("CR CR LF makes an empty line")
        << "a\r\r\n" + Chars(kMax + 1) << qsizetype(0) << qsizetype(0) << qsizetype(3);
    QTest::newRow("paragraph separator breaks")
        << Chars(kMax) + QChar(QChar::ParagraphSeparator) + Chars(kMax) << qsizetype(0)
        << qsizetype(0) << qsizetype(0);
    QTest::newRow("line separator breaks")
        << Chars(kMax) + QChar(QChar::LineSeparator) + Chars(kMax + 1) << qsizetype(0)
        << qsizetype(0) << qsizetype(2);
    QTest::newRow("head joins the first line")
        << Chars(10) << kMax - 9 << qsizetype(0) << qsizetype(1);
    QTest::newRow("head just fits") << Chars(10) << kMax - 10 << qsizetype(0) << qsizetype(0);
    QTest::newRow("tail joins the last line")
        << "a\n" + Chars(10) << qsizetype(0) << kMax - 9 << qsizetype(2);
    // Where kMax is even, kMax / 2 + 2 + kMax / 2 - 1 comes to kMax + 1, so the single line is
    // over.
    QTest::newRow("head and tail on one line")
        << Chars(2) << kMax / 2 << kMax / 2 - 1 << qsizetype(1);
    // The head makes "xx" kMax long and the tail makes "yy" kMax long; the break keeps them apart,
    // so both fit.
    QTest::newRow("head and tail apart by a break")
        << "xx\nyy" << kMax - 2 << kMax - 2 << qsizetype(0);
    QTest::newRow("head on a first line cut by a break")
        << "\n" + Chars(kMax) << kMax + 1 << qsizetype(0) << qsizetype(1);
}

void LineLengthTest::firstOverlongLine() {
    QFETCH(QString, text);
    QFETCH(qsizetype, head);
    QFETCH(qsizetype, tail);
    QFETCH(qsizetype, line);
    // value_or(0) turns "no line over" into 0, the value the rows use for a text that fits.
    QCOMPARE(FirstOverlongLine(View(text), head, tail).value_or(0), line);
}

// line is the number the refusal names, or 0 where the file must open.
void LineLengthTest::open_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<qsizetype>("line");  // 0: opened
    const QByteArray longest(kMax, '0');
    // Two lines of kMax characters joined by CR LF.
    QTest::newRow("line of the longest length opens") << longest + "\r\n" + longest << qsizetype(0);
    QTest::newRow("first line one over") << longest + "0\r\n:00000001FF" << qsizetype(1);
    QTest::newRow("fourth line over, lone CR breaks")
        << ":00\r:00\r\r" + longest + "0" << qsizetype(4);
    QTest::newRow("one line of a megabyte") << QByteArray(1 << 20, 'F') << qsizetype(1);
}

void LineLengthTest::open() {
    QFETCH(QByteArray, file);
    QFETCH(qsizetype, line);
    TForm1& f = *m_form;
    const QString path = m_dir->filePath("long.hex");
    {
        QFile out(path);
        QVERIFY(out.open(QIODevice::WriteOnly));
        QCOMPARE(out.write(file), file.size());
    }
    // The editor holds typed text, so a refused Open can be checked to leave both the text and its
    // modified state as they were.
    f.NewButtonClick();
    TypeText(f.Memo1, "keep");
    // This is the scripted answer to the question Open asks about the unsaved text.
    m_dialogs->confirmReplies.push_back(false);
    m_dialogs->openReplies.push_back(path);
    f.LoadButtonClick();
    if (line == 0) {
        QCOMPARE(m_dialogs->Errors(), QStringList());
        // The CR LF in the file is held as one break, so the opened text is one character shorter
        // than the file: 2·kMax + 2 bytes give 2·kMax + 1 characters.
        QCOMPARE(f.Memo1->LineList().size(), std::size_t(file.size() - 1));
        return;
    }
    // The refusal names the line number and the limit, and the editor keeps "keep", still
    // modified, with Save still enabled.
    QCOMPARE(m_dialogs->Errors(),
             QStringList{QStringLiteral("Строка %1 длиннее %2 символов: такую строку редактор не "
                                        "принимает.")
                             .arg(line)
                             .arg(kMax)});
    QCOMPARE(f.Memo1->LineList(), std::u16string_view(u"keep"));
    QVERIFY(f.Memo1->IsModified());
    QVERIFY(f.SaveButton->isEnabled());
}

void LineLengthTest::pasteAndDrop_data() {
    QTest::addColumn<bool>("drop");
    QTest::addColumn<QString>("before");  // the editor's text; '|' marks the caret, '[' ']' a
                                          // selection
    QTest::addColumn<QString>("inserted");
    QTest::addColumn<qsizetype>("line");  // 0: taken
    const QString near = Chars(kMax - 4, 'B');
    for (const bool drop : {false, true}) {
        const char* how = drop ? "drop" : "paste";
        QTest::addRow("%s filling a line to the limit", how)
            << drop << "a\nxx|yy\nb" << near << qsizetype(0);
        QTest::addRow("%s one past the limit in the middle of line 2", how)
            << drop << "a\nxx|yy\nb" << near + "C" << qsizetype(2);
        QTest::addRow("%s whose last line joins the rest of line 2", how)
            << drop << "a\nxx|yy\nb"
            << "1\n2\n" + near + "CCC" << qsizetype(4);
        QTest::addRow("%s whose first line joins the start of line 1", how)
            << drop << "xx|yy" << near + "CCC\n"
            << qsizetype(1);
    }
    // A drop goes where it is dropped, so only a paste replaces a selection.
    QTest::newRow("paste over a selection, replaced characters not counted")
        << false << "[xxyy]" << Chars(kMax, 'C') << qsizetype(0);
    // The selection takes the break with it, so half + "z" + half is one line, kMax + 1 long where
    // kMax is even.
    QTest::newRow("paste over a selection joining two lines")
        << false << Chars(kMax / 2) + "[x\ny]" + Chars(kMax / 2) << "z" << qsizetype(1);
}

// start is the offset of the first '|' or '['; end is the offset of ']' less one for the '['
// removed before it. For "[xxyy]" that gives start 0 and end 4, selecting all four characters.
// With only a '|', end equals start and there is a bare caret.
QString LineLengthTest::Load(const QString& marked) {
    TForm1& f = *m_form;
    const qsizetype start = marked.indexOf(QRegularExpression("[|\\[]"));
    const qsizetype end = marked.contains(']') ? marked.indexOf(']') - 1 : start;
    QString text = marked;
    text.remove('|').remove('[').remove(']');
    f.NewButtonClick();
    // The offsets are counted in the text with its marks removed, then turned into editor places
    // for the selection.
    f.Memo1->LoadText(text);
    f.Memo1->SelectRange(f.Memo1->PlaceOf(std::size_t(start)), f.Memo1->PlaceOf(std::size_t(end)));
    return text;
}

void LineLengthTest::pasteAndDrop() {
    QFETCH(bool, drop);
    QFETCH(QString, before);
    QFETCH(QString, inserted);
    QFETCH(qsizetype, line);
    TForm1& f = *m_form;
    const QString text = Load(before);
    // The caret is taken before the insertion, to know where to drop, and the modified flag is
    // kept to check that a refusal leaves it unchanged.
    const QRect caret = f.Memo1->CaretRect();
    const bool modified = f.Memo1->IsModified();
    QSignalSpy changes(f.Memo1, &Memo::textChanged);
    if (drop) {
        // The whole drag, as a drag from another program brings it, dropped at the caret.
        QMimeData mime;
        mime.setText(inserted);
        const QPoint at = caret.center();
        QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(f.Memo1->viewport(), &enter);
        QDropEvent dropped(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(f.Memo1->viewport(), &dropped);
    } else {
        QGuiApplication::clipboard()->setText(inserted);
        f.Memo1->paste();
    }
    if (line == 0) {
        QCOMPARE(m_dialogs->Errors(), QStringList());
        // An accepted insertion notifies exactly one change.
        QCOMPARE(changes.size(), 1);
        return;
    }
    QCOMPARE(m_dialogs->Errors(), QStringList{OverlongLineError(line) + QLatin1Char('.')});
    // Qt's drop wraps the refused insertion in an empty edit, which still notifies a change.
    if (!drop) QCOMPARE(changes.size(), 0);
    // A refused insertion leaves the text exactly as loaded.
    QCOMPARE(f.Memo1->LineList(), View(text));
    QCOMPARE(f.Memo1->IsModified(), modified);
}

namespace {

// The ways text comes into the editor besides Open; the accessible ones insert at the caret,
// delete the selection and replace the whole text.
enum class Entry {
    Type,
    Return,
    Delete,
    Backspace,
    Cut,
    InputMethod,
    Paste,
    Drop,
    // The accessible entries call the editable-text interface that assistive tools use, not key or
    // mouse events.
    AccessibleInsert,
    AccessibleDelete,
    AccessibleReplace
};

}  // namespace

Q_DECLARE_METATYPE(Entry)

void LineLengthTest::everyEntrySavesWhatOpens_data() {
    QTest::addColumn<QString>("before");  // '|' marks the caret, '[' ']' a selection
    QTest::addColumn<Entry>("entry");
    QTest::addColumn<QString>("text");    // typed, committed, pasted or dropped
    QTest::addColumn<qsizetype>("line");  // 0: taken
    const QString full = Chars(kMax);
    const QString half = Chars(kMax / 2);
    QTest::newRow("typing into a full line") << full + "|" << Entry::Type << "x" << qsizetype(1);
    QTest::newRow("typing fills a line")
        << Chars(kMax - 1) + "|" << Entry::Type << "x" << qsizetype(0);
    QTest::newRow("typing over a selection of a full line")
        << "a\n[x]" + Chars(kMax - 1) << Entry::Type << "y" << qsizetype(0);
    QTest::newRow("a Cyrillic letter into a full line")
        << "a\n" + full + "|" << Entry::Type << "ж" << qsizetype(2);
    // Return splits the full line into 10 and kMax - 10 characters.
    QTest::newRow("Return in a full line")
        << Chars(10) + "|" + Chars(kMax - 10) << Entry::Return << QString() << qsizetype(0);
    // Delete removes the break after "x", joining half + "x" + half into kMax + 1 characters where
    // kMax is even.
    QTest::newRow("Delete joins two lines past the limit")
        << half + "x|\n" + half << Entry::Delete << QString() << qsizetype(1);
    QTest::newRow("Delete joins two lines to the limit")
        << half + "|\n" + half << Entry::Delete << QString() << qsizetype(0);
    QTest::newRow("Backspace joins two lines past the limit")
        << "a\n" + half + "\n|" + half + "x" << Entry::Backspace << QString() << qsizetype(2);
    QTest::newRow("Backspace joins two lines to the limit")
        << half + "\n|" + half << Entry::Backspace << QString() << qsizetype(0);
    // Deleting the selection "a\nb" leaves half + "x" + half on one line.
    QTest::newRow("Delete on a selection joins what is around it")
        << half + "[a\nb]x" + half << Entry::Delete << QString() << qsizetype(1);
    QTest::newRow("Backspace on a selection joins what is around it")
        << half + "[a\n\nb]x" + half << Entry::Backspace << QString() << qsizetype(1);
    QTest::newRow("Cut joins what is around the selection")
        << "a\n" + half + "[a\nb]x" + half << Entry::Cut << QString() << qsizetype(2);
    // Cutting one character from a full line leaves kMax - 1, which fits.
    QTest::newRow("Cut within a line")
        << "[a]" + full.mid(1) << Entry::Cut << QString() << qsizetype(0);
    QTest::newRow("input method text into a full line")
        << full + "|" << Entry::InputMethod << "ж" << qsizetype(1);
    // The committed break splits the line into 10 + 2 and 1 + (kMax - 10) characters, both within
    // the limit.
    QTest::newRow("input method text with a break")
        << Chars(10) + "|" + Chars(kMax - 10) << Entry::InputMethod << "жж\nж" << qsizetype(0);
    QTest::newRow("paste into a full line") << "|" + full << Entry::Paste << "x" << qsizetype(1);
    QTest::newRow("paste filling a line")
        << "|" + Chars(kMax - 2) << Entry::Paste << "xx" << qsizetype(0);
    QTest::newRow("drop into a full line") << "a\n|" + full << Entry::Drop << "x" << qsizetype(2);
    QTest::newRow("drop filling a line")
        << "|" + Chars(kMax - 2) << Entry::Drop << "xx" << qsizetype(0);
    QTest::newRow("accessible insert into a full line")
        << "a\n" + full + "|" << Entry::AccessibleInsert << "x" << qsizetype(2);
    QTest::newRow("accessible insert filling a line")
        << Chars(kMax - 1) + "|" << Entry::AccessibleInsert << "x" << qsizetype(0);
    // The line separator breaks the full line, so "x" starts a line of its own.
    QTest::newRow("accessible insert of a line separator breaks the line")
        << full + "|" << Entry::AccessibleInsert << QString(QChar::LineSeparator) + "x"
        << qsizetype(0);
    QTest::newRow("accessible delete joins two lines past the limit")
        << half + "x[\n]" + half << Entry::AccessibleDelete << QString() << qsizetype(1);
    QTest::newRow("accessible delete joins two lines to the limit")
        << half + "[\n]" + half << Entry::AccessibleDelete << QString() << qsizetype(0);
    QTest::newRow("accessible text replaced by a long line")
        << "a|" << Entry::AccessibleReplace << "b\n" + full + "x" << qsizetype(2);
    QTest::newRow("accessible text replaced within the limit")
        << "a|" << Entry::AccessibleReplace << "b\n" + full << qsizetype(0);
}

// Returns null where the editor has no accessible interface, so each caller checks the result
// before using it.
QAccessibleEditableTextInterface* LineLengthTest::Editable() const {
    QAccessibleInterface* editor = QAccessible::queryAccessibleInterface(m_form->Memo1);
    return editor ? editor->editableTextInterface() : nullptr;
}

void LineLengthTest::everyEntrySavesWhatOpens() {
    QFETCH(QString, before);
    QFETCH(Entry, entry);
    QFETCH(QString, text);
    QFETCH(qsizetype, line);
    TForm1& f = *m_form;
    const QString loaded = Load(before);
    QSignalSpy changes(f.Memo1, &Memo::textChanged);
    switch (entry) {
        case Entry::Type:
            TypeText(f.Memo1, text);
            break;
        case Entry::Return:
            QTest::keyClick(f.Memo1, Qt::Key_Return);
            break;
        case Entry::Delete:
            QTest::keyClick(f.Memo1, Qt::Key_Delete);
            break;
        case Entry::Backspace:
            QTest::keyClick(f.Memo1, Qt::Key_Backspace);
            break;
        case Entry::Cut:
            QTest::keyClick(f.Memo1, Qt::Key_X, Qt::ControlModifier);
            break;
        case Entry::InputMethod: {
            QInputMethodEvent commit;
            commit.setCommitString(text);
            QApplication::sendEvent(f.Memo1, &commit);
            break;
        }
        case Entry::Paste:
            QGuiApplication::clipboard()->setText(text);
            f.Memo1->paste();
            break;
        case Entry::Drop: {
            QMimeData mime;
            mime.setText(text);
            const QPoint at = f.Memo1->CaretRect().center();
            QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(f.Memo1->viewport(), &enter);
            QDropEvent dropped(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(f.Memo1->viewport(), &dropped);
            break;
        }
        case Entry::AccessibleInsert:
            QVERIFY(Editable());
            // The caret place is turned into a character offset, the position insertText expects.
            Editable()->insertText(int(f.Memo1->OffsetOf(f.Memo1->CaretPlace())), text);
            break;
        case Entry::AccessibleDelete: {
            QVERIFY(Editable());
            const int anchor = int(f.Memo1->OffsetOf(f.Memo1->AnchorPlace()));
            const int caret = int(f.Memo1->OffsetOf(f.Memo1->CaretPlace()));
            // deleteText takes its ends in order, and the anchor can lie after the caret, hence
            // the min and max.
            Editable()->deleteText(std::min(anchor, caret), std::max(anchor, caret));
            break;
        }
        case Entry::AccessibleReplace: {
            // As the desktop's accessibility bridge sets the whole text.
            QAccessibleInterface* editor = QAccessible::queryAccessibleInterface(f.Memo1);
            QVERIFY(editor && editor->textInterface());
            // Replacing from 0 to the character count replaces the whole text, as a full-text set
            // does.
            Editable()->replaceText(0, editor->textInterface()->characterCount(), text);
            break;
        }
    }
    if (line == 0) {
        QCOMPARE(m_dialogs->Errors(), QStringList());
        // An accepted entry may notify more than once, so any change at all is enough.
        QVERIFY(changes.size() > 0);
    } else {
        QCOMPARE(m_dialogs->Errors(), QStringList{OverlongLineError(line) + QLatin1Char('.')});
        QCOMPARE(f.Memo1->LineList(), View(loaded));
    }
    // Whatever the window holds now, it saves, and the saved file opens again as it was.
    const std::u16string held = f.Memo1->LineList();
    const QString path = Path("entry.hex");
    m_dialogs->confirmReplies.push_back(true);
    m_dialogs->saveReplies.push_back(path);
    f.SaveButtonClick();
    f.NewButtonClick();
    m_dialogs->openReplies.push_back(path);
    f.LoadButtonClick();
    QCOMPARE(m_dialogs->Errors().size(), line == 0 ? 0 : 1);
    QCOMPARE(f.Memo1->LineList(), held);
}

void LineLengthTest::accessibleEditsHeldToCapacity_data() {
    QTest::addColumn<Entry>("entry");
    QTest::addColumn<QString>("text");
    // "A\nB" counts 4 with its break as CR LF.
    QTest::newRow("insert past the capacity by one")
        << Entry::AccessibleInsert << Chars(kMemoCapacity - 3, 'x');
    // Added to the one break already there, this gives one break more than the editor takes.
    QTest::newRow("insert of more line breaks than the editor takes")
        << Entry::AccessibleInsert << QString(kMemoLineBreaks, QLatin1Char('\n'));
    // As the desktop's accessibility bridge sets the whole text.
    QTest::newRow("text replaced by one past the capacity")
        << Entry::AccessibleReplace << Chars(kMemoCapacity + 1, 'x');
    QTest::newRow("text replaced by more line breaks than the editor takes")
        << Entry::AccessibleReplace << QString(kMemoLineBreaks + 1, QLatin1Char('\n'));
    QTest::newRow("text replaced by more line separators than the editor takes")
        << Entry::AccessibleReplace << QString(kMemoLineBreaks + 1, QChar::LineSeparator);
}

void LineLengthTest::accessibleEditsHeldToCapacity() {
    QFETCH(Entry, entry);
    QFETCH(QString, text);
    TForm1& f = *m_form;
    // The caret ends at offset 3, the end of "A\nB", so insertText(3, ...) appends and
    // replaceText(0, 3, ...) covers all three characters.
    Load("A\nB|");
    QVERIFY(Editable());
    QSignalSpy changes(f.Memo1, &Memo::textChanged);
    if (entry == Entry::AccessibleInsert)
        Editable()->insertText(3, text);
    else
        Editable()->replaceText(0, 3, text);
    // A refusal over capacity shows its message, notifies no change and leaves "A\nB" as it was.
    QCOMPARE(m_dialogs->Errors(), QStringList{"Text exceeds memo capacity."});
    QCOMPARE(changes.size(), 0);
    QCOMPARE(f.Memo1->LineList(), std::u16string_view(u"A\nB"));
}

// QTEST_MAIN creates the application object and runs every test slot of LineLengthTest.
QTEST_MAIN(LineLengthTest)
#include "line_length_test.moc"
