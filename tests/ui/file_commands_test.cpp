// New, Open, Save and closing, driven through the window with scripted dialogs, and the real Qt
// dialogs answered from a timer.

#include "fake_dialogs.h"
#include "file_faults.h"
#include "qt_user_dialogs.h"
#include "tform1.h"
#include "utf16_bytes.h"
#include "window_test_support.h"

#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

#include <cstring>
#include <functional>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/xattr.h>
#include <unistd.h>

using namespace sarvik;

namespace {

// Gives an empty array when the file cannot be opened, so a file that was never written compares
// equal to an empty one; promptDuringNew relies on this when no save happens.
QByteArray ReadBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The checks here return from this helper only, not from the calling test. Truncate makes a
// shorter rewrite leave no old bytes behind.
void WriteBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

// Every byte value but NUL, with CR and LF kept together as one CR LF line break.
QByteArray AllByteValues() {
    // Bytes 1 to 255 less CR and LF give 253 bytes, and the inserted CR LF makes 255.
    QByteArray bytes;
    for (int b = 1; b < 256; ++b)
        if (b != '\r' && b != '\n') bytes.append(char(b));
    // The one break is already CR LF and sits inside the run, so there is a line on each side and
    // a save must give back the same 255 bytes.
    bytes.insert(100, "\r\n");
    return bytes;
}

// The bytes a save writes for a file: every line break (CR LF, lone CR, lone LF) as CR LF.
QByteArray WithCrLfBreaks(QByteArray bytes) {
    // CR LF is collapsed first so the next step cannot turn it into two breaks. Traced for
    // "A\r\r\nB": step one gives "A\r\nB", step two gives "A\n\nB", step three gives "A\r\n\r\nB",
    // which is two breaks, as in roundTrip's CR CR LF row.
    bytes.replace("\r\n", "\n");
    bytes.replace('\r', '\n');
    bytes.replace("\n", "\r\n");
    return bytes;
}

// Lines holding every byte value but NUL, CR and LF, each rotated by its number, joined by
// lineBreak; with a final break when asked.
QByteArray AllByteValueLines(const QByteArray& lineBreak, int lines, bool finalBreak) {
    // Holds the same 253 values as AllByteValues, with no break.
    QByteArray values;
    for (int b = 1; b < 256; ++b)
        if (b != '\r' && b != '\n') values.append(char(b));
    QByteArray bytes;
    for (int i = 0; i < lines; ++i) {
        if (i > 0) bytes += lineBreak;
        const qsizetype turn = i % values.size();
        bytes += values.mid(turn) + values.left(turn);
    }
    // With an empty lineBreak the lines run together into one long line: 79 lines make 79 × 253 =
    // 19987 bytes.
    if (finalBreak) bytes += lineBreak;
    return bytes;
}

// Reads the char16_t units as QChar, since both are 16-bit UTF-16 units, and builds a QString from
// them.
QString Text(std::u16string_view text) {
    return QString(reinterpret_cast<const QChar*>(text.data()), qsizetype(text.size()));
}

}  // namespace

// init calls only Start and, unlike the layout and width tests, does not press New. Each test
// therefore begins with the window as it first appears, and missingFileFailsAfterCaptionChanged
// checks that the editor is still hidden.
class FileCommandsTest : public QObject, protected WindowFixture {
    Q_OBJECT

private slots:
    // The application name set here is the prefix that every window title and error box title
    // below is checked against.
    void initTestCase();
    void init() { Start(); }
    void cleanup() { Finish(); }

    void openLoadsAndChecksFile();
    void saveWithoutChangesStillAsks();
    void promptDuringNew_data();
    void promptDuringNew();
    void promptDuringOpen_data();
    void promptDuringOpen();
    void newKeepsCaptionAndProposesEarlierFile();
    void missingFileFailsAfterCaptionChanged();
    void onlyRegularFilesOpen_data();
    void onlyRegularFilesOpen();
    void openingEmptyFileAfterNewChangesNothing();
    void openingIdenticalTextRaisesNothing();
    void closing_data();
    void closing();
    void undoToTheSavedTextStillAsks_data();
    void undoToTheSavedTextStillAsks();
    void roundTrip_data();
    void roundTrip();
    void typedTextReplacesFileKeepingPermissions();
    void savedBytesAreTheFileWithCrLfBreaks_data();
    void savedBytesAreTheFileWithCrLfBreaks();
    void unwritableCharacterLateInTheTextKeepsOldFile_data();
    void unwritableCharacterLateInTheTextKeepsOldFile();
    void saveKeepsHardLinks();
    void saveRefusesFifo();
    void saveRefusesWriteProtectedFile();
    void saveMeetingAnotherSaveSaysSo();
    void openOutOfMemoryShowsTheBox();
    void openWithoutRoomForTheEditorShowsTheBox();
    void openWithoutRoomForAThreadShowsTheBox();
    void openNamesCopiesAnInterruptedSaveLeft_data();
    void openNamesCopiesAnInterruptedSaveLeft();
    void realDialogsInVanishedFolder_data();
    void realDialogsInVanishedFolder();
    void failedSaveKeepsOldFile_data();
    void failedSaveKeepsOldFile();
    void nulByteRefused();
    void nulRefusalNamesLineAndCause_data();
    void nulRefusalNamesLineAndCause();
    void unwritableCharacterRefused_data();
    void unwritableCharacterRefused();
    void openOverCapacityRefused_data();
    void openOverCapacityRefused();
    void pasteOverCapacityRefused();
    void pasteOverLineBreaksRefused();
    void textSizeCountsEveryBreakAsCrLf_data();
    void textSizeCountsEveryBreakAsCrLf();

    void realConfirmBox_data();
    void realConfirmBox();
    void realOpenDialog_data();
    void realOpenDialog();
    void realSaveDialog_data();
    void realSaveDialog();
    void realErrorBox();
    void realDialogsNoteNamesTheyCannotList_data();
    void realDialogsNoteNamesTheyCannotList();

private:
    // The editor's lines, with each break shown as "\n" whatever break the file held.
    QString EditorText() const { return Text(m_form->Memo1->LineList()); }
    bool Modified() const { return m_form->Memo1->IsModified(); }
    // Opens path through the Open command, answering only the open dialog.
    void Open(const QString& path);
    // Empties the editor with New and types text into it.
    void NewAndType(const QString& text);
    // Saves through the Save command, answering Yes and choosing path.
    void Save(const QString& path);
    QStringList ListTexts() const;
    QStringList DirectoryEntries() const;
};

void FileCommandsTest::initTestCase() {
    QApplication::setApplicationName(QStringLiteral("Sarvik"));
}

// Only an open reply is queued. If the editor holds unsaved text, the caller must queue the
// confirm answer first, or FakeDialogs fails the test on the unexpected question.
void FileCommandsTest::Open(const QString& path) {
    m_dialogs->openReplies.push_back(path);
    m_form->LoadButtonClick();
}

void FileCommandsTest::NewAndType(const QString& text) {
    m_form->NewButtonClick();
    TypeText(m_form->Memo1, text);
}

// Queues Yes before the file name because the Save command asks its question even when nothing
// changed, as saveWithoutChangesStillAsks shows.
void FileCommandsTest::Save(const QString& path) {
    m_dialogs->confirmReplies.push_back(true);
    m_dialogs->saveReplies.push_back(path);
    m_form->SaveButtonClick();
}

QStringList FileCommandsTest::ListTexts() const { return sarvik::ListTexts(m_form->ListBox1); }

QStringList FileCommandsTest::DirectoryEntries() const {
    return QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden);
}

// The load gives exactly one textChanged and leaves the caret at offset 0. The CR LF breaks come
// back as "\n". Save stays disabled because the freshly loaded text counts as unmodified.
void FileCommandsTest::openLoadsAndChecksFile() {
    TForm1& f = *m_form;
    WriteBytes(Path("a.hex"), ":0100\r\n:00000001FF\r\n");
    QSignalSpy changes(f.Memo1, &Memo::textChanged);
    m_dialogs->openReplies.push_back(Path("a.hex"));
    QTest::mouseClick(f.LoadButton, Qt::LeftButton);
    QCOMPARE(changes.size(), 1);
    QCOMPARE(EditorText(), QStringLiteral(":0100\n:00000001FF\n"));
    QCOMPARE(f.windowTitle(), QStringLiteral("Sarvik {%1}").arg(Path("a.hex")));
    QVERIFY(f.Memo1->isVisible());
    QVERIFY(!Modified());
    QVERIFY(!f.Memo1->IsUndoAvailable());
    QCOMPARE(int(f.Memo1->OffsetOf(f.Memo1->CaretPlace())), 0);
    QVERIFY(!f.SaveButton->isEnabled());
    QVERIFY(f.FontButton->isEnabled());
    QVERIFY(f.Image2->isVisible());
    // One check message for each of the two lines: the first line is too short and the second is
    // the end-of-file record.
    QCOMPARE(ListTexts(), QStringList({"ОШИБКА! В строке 1: не хватает 8 симв.",
                                       "Информация. Строка 2 - признак конца файла."}));
    QVERIFY(f.ListBox1->isVisible());
}

// Save asks and shows its dialog even with no edits. The dialog starts at the opened file's name,
// and the bytes come out unchanged because they already end in CR LF.
void FileCommandsTest::saveWithoutChangesStillAsks() {
    const QByteArray bytes = ":00000001FF\r\n";
    WriteBytes(Path("a.hex"), bytes);
    Open(Path("a.hex"));
    QVERIFY(!Modified());
    Save(Path("b.hex"));
    QCOMPARE(m_dialogs->confirmTexts, QStringList{"Сохранить файл"});
    QCOMPARE(m_dialogs->saveDialogStartNames, QStringList{Path("a.hex")});
    QCOMPARE(ReadBytes(Path("b.hex")), bytes);
}

void FileCommandsTest::promptDuringNew_data() {
    QTest::addColumn<bool>("yes");
    QTest::addColumn<bool>("chooseFile");
    // Three outcomes of the question New asks: No, Yes with the save dialog cancelled, and Yes
    // with a file chosen. Only the third writes anything, and all three end with an empty editor.
    QTest::newRow("no discards") << false << false;
    QTest::newRow("cancelled save dialog discards") << true << false;
    QTest::newRow("yes saves first") << true << true;
}

void FileCommandsTest::promptDuringNew() {
    QFETCH(bool, yes);
    QFETCH(bool, chooseFile);
    TForm1& f = *m_form;
    NewAndType(":00000001FF");
    const QStringList messages = ListTexts();
    m_dialogs->confirmReplies.push_back(yes);
    // A save reply is queued only after a Yes, because after a No the save dialog never opens.
    if (yes)
        m_dialogs->saveReplies.push_back(chooseFile ? std::optional(Path("s.hex")) : std::nullopt);
    QTest::mouseClick(f.NewButton, Qt::LeftButton);
    QCOMPARE(m_dialogs->confirmTexts, QStringList{"Сохранить файл"});
    // When nothing was saved, s.hex does not exist, and ReadBytes turns that into the empty array
    // compared here.
    QCOMPARE(ReadBytes(Path("s.hex")), chooseFile ? QByteArray(":00000001FF") : QByteArray());
    QCOMPARE(EditorText(), QString());
    QVERIFY(!Modified());
    QVERIFY(!f.SaveButton->isEnabled());
    QVERIFY(!f.Image2->isVisible());
    // New runs no check, so the list keeps the last run's messages.
    QCOMPARE(ListTexts(), messages);
    QVERIFY(f.ListBox1->isVisible());
}

void FileCommandsTest::promptDuringOpen_data() {
    QTest::addColumn<bool>("chooseFile");
    QTest::newRow("edits replaced by the file") << true;
    QTest::newRow("edits kept when the open dialog is cancelled") << false;
}

// The save question is answered No in both rows. Cancelling the open dialog keeps the edit
// "editA\n", which was typed at caret 0, and keeps the remembered name and the title on a.hex.
void FileCommandsTest::promptDuringOpen() {
    QFETCH(bool, chooseFile);
    TForm1& f = *m_form;
    WriteBytes(Path("a.hex"), "A\r\n");
    WriteBytes(Path("b.hex"), "B\r\n");
    Open(Path("a.hex"));
    TypeText(f.Memo1, "edit");
    m_dialogs->confirmReplies.push_back(false);
    m_dialogs->openReplies.push_back(chooseFile ? std::optional(Path("b.hex")) : std::nullopt);
    f.LoadButtonClick();
    QCOMPARE(m_dialogs->confirmTexts, QStringList{"Сохранить файл"});
    QCOMPARE(EditorText(), chooseFile ? QStringLiteral("B\n") : QStringLiteral("editA\n"));
    QCOMPARE(Modified(), !chooseFile);
    QCOMPARE(f.SaveButton->isEnabled(), !chooseFile);
    QCOMPARE(f.OpenDialog1.FileName, chooseFile ? Path("b.hex") : Path("a.hex"));
    QCOMPARE(f.windowTitle(), QStringLiteral("Sarvik {%1}").arg(f.OpenDialog1.FileName));
}

// New empties the text but keeps the title, the message list and the remembered file. Two saves to
// another name both propose a.hex, and a.hex itself stays untouched.
void FileCommandsTest::newKeepsCaptionAndProposesEarlierFile() {
    TForm1& f = *m_form;
    WriteBytes(Path("a.hex"), "x\r\n");
    Open(Path("a.hex"));
    const QStringList messages = ListTexts();
    QVERIFY(!messages.isEmpty());
    f.NewButtonClick();
    QVERIFY(f.Memo1->hasFocus());
    QVERIFY(f.FontButton->isEnabled());
    QVERIFY(!f.SaveButton->isEnabled());
    QVERIFY(!f.Image2->isVisible());
    QCOMPARE(ListTexts(), messages);
    QCOMPARE(f.windowTitle(), QStringLiteral("Sarvik {%1}").arg(Path("a.hex")));
    TypeText(f.Memo1, "y");
    Save(Path("new.hex"));
    QCOMPARE(m_dialogs->saveDialogStartNames, QStringList{Path("a.hex")});
    // Saving elsewhere does not change the remembered file: the next save proposes it again.
    Save(Path("new.hex"));
    QCOMPARE(m_dialogs->saveDialogStartNames, QStringList({Path("a.hex"), Path("a.hex")}));
    QCOMPARE(ReadBytes(Path("a.hex")), QByteArray("x\r\n"));
}

// The title already names the missing file when the open fails. The checks that follow show that
// the rest of the command never ran.
void FileCommandsTest::missingFileFailsAfterCaptionChanged() {
    TForm1& f = *m_form;
    Open(Path("missing.hex"));
    QCOMPARE(m_dialogs->Errors(),
             QStringList{QStringLiteral("Cannot open file %1.").arg(Path("missing.hex"))});
    QCOMPARE(f.windowTitle(), QStringLiteral("Sarvik {%1}").arg(Path("missing.hex")));
    // The command ended at the failure: the editor is still hidden, Font still disabled.
    QVERIFY(!f.Memo1->isVisible());
    QVERIFY(!f.FontButton->isEnabled());
    QVERIFY(!f.Image2->isVisible());
}

void FileCommandsTest::onlyRegularFilesOpen_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("FIFO with no writer: no waiting") << "fifo";
    QTest::newRow("link named .hex to /dev/zero: no endless read") << "device";
    QTest::newRow("folder") << "folder";
    QTest::newRow("socket") << "socket";
}

// Each row puts something other than a regular file at x.hex. Open must refuse it with the usual
// error and keep the typed text, its modified state and the enabled Save button. Only the title
// moves to the refused path.
void FileCommandsTest::onlyRegularFilesOpen() {
    QFETCH(QString, kind);
    TForm1& f = *m_form;
    const QString path = Path("x.hex");
    const QByteArray name = QFile::encodeName(path);
    if (kind == "fifo") QCOMPARE(mkfifo(name.constData(), 0600), 0);
    if (kind == "device") QVERIFY(QFile::link("/dev/zero", path));
    if (kind == "folder") QVERIFY(QDir().mkdir(path));
    // A socket exists only in the socket row; the -1 in the other rows skips the close below.
    const int sock = kind == "socket" ? socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0) : -1;
    if (kind == "socket") {
        // The address starts zeroed and the name must be shorter than sun_path, so at least one
        // zero byte ends the copied path.
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        QVERIFY(size_t(name.size()) < sizeof(address.sun_path));
        std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
        QCOMPARE(bind(sock, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
    }
    NewAndType("keep");
    // "keep" is unsaved, so Open asks first; answering No lets it go on to the open dialog.
    m_dialogs->confirmReplies.push_back(false);
    {
        // The watchdog lives only as long as this Open call.
        const FifoWatchdog watchdog(path);
        Open(path);
    }
    if (sock >= 0) close(sock);
    QCOMPARE(m_dialogs->Errors(), QStringList{QStringLiteral("Cannot open file %1.").arg(path)});
    QCOMPARE(EditorText(), QStringLiteral("keep"));
    QVERIFY(Modified());
    QVERIFY(f.SaveButton->isEnabled());
    QCOMPARE(f.windowTitle(), QStringLiteral("Sarvik {%1}").arg(path));
}

// Loading an empty file over the empty text left by New raises no textChanged and shows no message
// list, so nothing of the earlier state changes.
void FileCommandsTest::openingEmptyFileAfterNewChangesNothing() {
    TForm1& f = *m_form;
    WriteBytes(Path("empty.hex"), "");
    f.NewButtonClick();
    QSignalSpy changes(f.Memo1, &Memo::textChanged);
    Open(Path("empty.hex"));
    QCOMPARE(changes.size(), 0);
    QCOMPARE(EditorText(), QString());
    QVERIFY(!f.Image2->isVisible());
    QVERIFY(!f.ListBox1->isVisible());
    QVERIFY(!f.SaveButton->isEnabled());
}

void FileCommandsTest::openingIdenticalTextRaisesNothing() {
    TForm1& f = *m_form;
    WriteBytes(Path("a.hex"), ":00000001FF");
    Open(Path("a.hex"));
    // Typing z and then Backspace brings back the file's text, but the editor still counts it as
    // modified.
    TypeText(f.Memo1, "z");
    QTest::keyClick(f.Memo1, Qt::Key_Backspace);
    QVERIFY(Modified());
    QSignalSpy changes(f.Memo1, &Memo::textChanged);
    m_dialogs->confirmReplies.push_back(false);
    // The same file opened again matches the text exactly, so the editor is left alone and keeps
    // its modified flag. The Save button is disabled all the same.
    Open(Path("a.hex"));
    QCOMPARE(changes.size(), 0);
    QVERIFY(Modified());  // an identical text does not replace the editor's
    QVERIFY(!f.SaveButton->isEnabled());
    QVERIFY(!f.Image2->isVisible());
}

void FileCommandsTest::closing_data() {
    QTest::addColumn<bool>("edit");
    QTest::addColumn<QList<bool>>("confirmReplies");
    QTest::addColumn<QString>("saveTo");  // empty: the save dialog is cancelled
    QTest::addColumn<bool>("closes");
    QTest::addColumn<QString>("error");
    // An empty saveTo means the save dialog is cancelled. Only the failed save keeps the window
    // open; cancelling the save dialog still lets it close.
    QTest::newRow("nothing unsaved, no question") << false << QList<bool>{} << "" << true << "";
    QTest::newRow("no") << true << QList<bool>{false} << "" << true << "";
    QTest::newRow("yes, save dialog cancelled") << true << QList<bool>{true} << "" << true << "";
    QTest::newRow("yes, saved") << true << QList<bool>{true} << "c.hex" << true << "";
    QTest::newRow("yes, save fails")
        << true << QList<bool>{true} << "no/such/dir/c.hex" << false << "Cannot create file %1.";
}

void FileCommandsTest::closing() {
    QFETCH(bool, edit);
    QFETCH(QList<bool>, confirmReplies);
    QFETCH(QString, saveTo);
    QFETCH(bool, closes);
    QFETCH(QString, error);
    TForm1& f = *m_form;
    if (edit) NewAndType("q");
    m_dialogs->confirmReplies.assign(confirmReplies.begin(), confirmReplies.end());
    // value(0) gives false for an empty list, so a save reply is queued only when the first answer
    // is Yes.
    if (confirmReplies.value(0))
        m_dialogs->saveReplies.push_back(saveTo.isEmpty() ? std::nullopt
                                                          : std::optional(Path(saveTo)));
    QCOMPARE(f.close(), closes);
    QCOMPARE(f.isVisible(), !closes);
    // One question when something was typed, and none otherwise.
    QCOMPARE(m_dialogs->confirmTexts.size(), confirmReplies.size());
    QCOMPARE(m_dialogs->Errors(),
             error.isEmpty() ? QStringList() : QStringList{error.arg(Path(saveTo))});
    // The saved text is the single typed "q"; a text with no break is saved with no break added.
    if (closes && !saveTo.isEmpty()) QCOMPARE(ReadBytes(Path(saveTo)), QByteArray("q"));
}

void FileCommandsTest::undoToTheSavedTextStillAsks_data() {
    QTest::addColumn<QString>("start");  // how the unmodified text came to be
    QTest::addColumn<QList<QKeySequence::StandardKey>>("steps");
    using Keys = QList<QKeySequence::StandardKey>;
    // Each row reaches an unmodified text another way: by Open, by a save, or by New. It then
    // types x and undoes it, so the text matches again.
    QTest::newRow("undo after Open") << "open" << Keys{QKeySequence::Undo};
    QTest::newRow("undo after a save") << "save" << Keys{QKeySequence::Undo};
    QTest::newRow("undo after New") << "new" << Keys{QKeySequence::Undo};
    QTest::newRow("undo, redo, undo after a save")
        << "save" << Keys{QKeySequence::Undo, QKeySequence::Redo, QKeySequence::Undo};
}

void FileCommandsTest::undoToTheSavedTextStillAsks() {
    QFETCH(QString, start);
    QFETCH(QList<QKeySequence::StandardKey>, steps);
    TForm1& f = *m_form;
    if (start == "open") {
        WriteBytes(Path("a.hex"), ":00000001FF\r\n");
        Open(Path("a.hex"));
    }
    if (start == "save") {
        NewAndType("q");
        Save(Path("s.hex"));
    }
    if (start == "new") f.NewButtonClick();
    QVERIFY(!Modified());
    const QString unmodified = EditorText();
    const qsizetype asked = m_dialogs->confirmTexts.size();

    TypeText(f.Memo1, "x");
    for (QKeySequence::StandardKey key : steps) {
        // The first key combination this platform binds to the standard Undo or Redo action.
        const QKeyCombination combination = QKeySequence(key)[0];
        QTest::keyClick(f.Memo1, combination.key(), combination.keyboardModifiers());
    }
    // The text is back to what it was, yet it still counts as modified. Closing must therefore ask
    // exactly one more question.
    QCOMPARE(EditorText(), unmodified);
    QVERIFY(Modified());
    QVERIFY(f.SaveButton->isEnabled());

    m_dialogs->confirmReplies.push_back(false);
    QVERIFY(f.close());
    QCOMPARE(m_dialogs->confirmTexts.size(), asked + 1);
}

void FileCommandsTest::roundTrip_data() {
    QTest::addColumn<QByteArray>("file");
    // A null text skips the editor comparison. The all-byte row only checks that the bytes survive
    // the round trip.
    QTest::addColumn<QString>("text");  // null: not compared
    QTest::addColumn<QByteArray>("saved");
    QTest::newRow("all 255 non-NUL byte values") << AllByteValues() << QString() << AllByteValues();
    QTest::newRow("CR LF, final break kept") << QByteArray(":00000001FF\r\n") << ":00000001FF\n"
                                             << QByteArray(":00000001FF\r\n");
    QTest::newRow("no final break") << QByteArray("A\r\nB") << "A\nB" << QByteArray("A\r\nB");
    QTest::newRow("lone LF") << QByteArray("A\nB\n") << "A\nB\n" << QByteArray("A\r\nB\r\n");
    // A lone CR and a lone LF each become one line break, and each is saved as CR LF.
    QTest::newRow("lone CR") << QByteArray("A\rB\r") << "A\nB\n" << QByteArray("A\r\nB\r\n");
    QTest::newRow("CR CR LF") << QByteArray("A\r\r\nB") << "A\n\nB" << QByteArray("A\r\n\r\nB");
    QTest::newRow("LF CR") << QByteArray("A\n\rB") << "A\n\nB" << QByteArray("A\r\n\r\nB");
    QTest::newRow("empty lines only") << QByteArray("\r\n\r\n") << "\n\n" << QByteArray("\r\n\r\n");
    // The single-byte file bytes are decoded into the editor and encoded back to exactly the same
    // bytes.
    QTest::newRow("Cyrillic") << QByteArray("\xCF\xF0\xE8\xE2\xE5\xF2 \xA8\xB8")
                              << QStringLiteral("Привет Ёё")
                              << QByteArray("\xCF\xF0\xE8\xE2\xE5\xF2 \xA8\xB8");
}

void FileCommandsTest::roundTrip() {
    QFETCH(QByteArray, file);
    QFETCH(QString, text);
    QFETCH(QByteArray, saved);
    WriteBytes(Path("in.hex"), file);
    Open(Path("in.hex"));
    if (!text.isNull()) QCOMPARE(EditorText(), text);
    Save(Path("out.hex"));
    QCOMPARE(ReadBytes(Path("out.hex")), saved);
    QCOMPARE(m_dialogs->Errors(), QStringList());
}

// The old file is longer than the new text, so the check also shows that no old tail remains.
void FileCommandsTest::typedTextReplacesFileKeepingPermissions() {
    TForm1& f = *m_form;
    WriteBytes(Path("old.hex"), "old contents that are longer than the new ones");
    // Group has no read permission, so a newly created file's usual mode would differ. This is
    // what makes the later permission check meaningful.
    QVERIFY(QFile::setPermissions(Path("old.hex"),
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther));
    const QFile::Permissions permissions = QFile::permissions(Path("old.hex"));
    QVERIFY(!(permissions & QFile::ReadGroup));  // unlike a new file's mode
    NewAndType(QStringLiteral("Ж1\n№"));
    m_dialogs->confirmReplies.push_back(true);
    m_dialogs->saveReplies.push_back(Path("old.hex"));
    QTest::mouseClick(f.SaveButton, Qt::LeftButton);
    // The literal is split because a \x escape takes every hex digit after it; "\xC61" would be
    // read as a single escape.
    QCOMPARE(ReadBytes(Path("old.hex")), QByteArray("\xC6"
                                                    "1\r\n\xB9"));
    QCOMPARE(QFile::permissions(Path("old.hex")), permissions);
    // Only old.hex remains, so the save left no temporary or backup file beside it.
    QCOMPARE(DirectoryEntries(), QStringList{"old.hex"});
    QVERIFY(!Modified());
    QVERIFY(!f.SaveButton->isEnabled());
    // After a save the title falls back to the program's own title with no file name.
    QCOMPARE(f.windowTitle(), QStringLiteral("Sarvik v.1.1"));
}

void FileCommandsTest::savedBytesAreTheFileWithCrLfBreaks_data() {
    QTest::addColumn<QByteArray>("file");
    // Five break styles, each with and without a final break, give ten rows of nine lines each.
    const QList<std::pair<const char*, QByteArray>> breaks = {
        {"CR LF", "\r\n"}, {"LF", "\n"}, {"CR", "\r"}, {"CR CR LF", "\r\r\n"}, {"LF CR", "\n\r"}};
    for (const auto& [name, lineBreak] : breaks)
        for (const bool finalBreak : {false, true})
            QTest::addRow("every byte value, %s breaks%s", name, finalBreak ? ", final break" : "")
                << AllByteValueLines(lineBreak, 9, finalBreak);
    // Far more than one piece of the writer, so lines and breaks fall on piece boundaries.
    QTest::newRow("every byte value over many pieces, mixed breaks")
        << AllByteValueLines("\r\n", 3000, false) + AllByteValueLines("\n", 3000, true) +
               AllByteValueLines("\r", 3000, false);
    // Lines near the longest the editor takes, each holding every byte value many times.
    QTest::newRow("longest lines") << AllByteValueLines("", 79, false) + "\r\n" +
                                          AllByteValueLines("", 79, false) + "\n" +
                                          AllByteValueLines("", 79, false);
}

void FileCommandsTest::savedBytesAreTheFileWithCrLfBreaks() {
    QFETCH(QByteArray, file);
    WriteBytes(Path("in.hex"), file);
    Open(Path("in.hex"));
    Save(Path("out.hex"));
    QCOMPARE(m_dialogs->Errors(), QStringList());
    const QByteArray saved = ReadBytes(Path("out.hex"));
    // The sizes are compared first, and the bytes with QVERIFY. A mismatch is then reported by its
    // sizes, without QCOMPARE printing two multi-megabyte arrays.
    QCOMPARE(saved.size(), WithCrLfBreaks(file).size());
    QVERIFY(saved == WithCrLfBreaks(file));
}

void FileCommandsTest::unwritableCharacterLateInTheTextKeepsOldFile_data() {
    // A second hard link makes the save write into the existing file instead of replacing it, as
    // saveKeepsHardLinks shows.
    QTest::addColumn<bool>("hardLinked");  // written in place, not replaced
    QTest::newRow("replaced") << false;
    QTest::newRow("written in place") << true;
}

void FileCommandsTest::unwritableCharacterLateInTheTextKeepsOldFile() {
    QFETCH(bool, hardLinked);
    TForm1& f = *m_form;
    const QByteArray old = AllByteValueLines("\r\n", 4000, true);
    WriteBytes(Path("old.hex"), old);
    if (hardLinked)
        QCOMPARE(link(QFile::encodeName(Path("old.hex")).constData(),
                      QFile::encodeName(Path("other.hex")).constData()),
                 0);
    const QStringList entries = DirectoryEntries();
    Open(Path("old.hex"));
    f.Memo1->GoTo({3500, 3}, false);
    TypeText(f.Memo1, QStringLiteral("中"));
    Save(Path("old.hex"));
    QCOMPARE(m_dialogs->Errors(),
             QStringList{QStringLiteral("Символ U+4E2D в строке 3501, позиции 4 нельзя записать в "
                                        "кодировке Windows-1251.")});
    // Whichever way the save writes, the file keeps all of its old bytes and the folder gains no
    // temporary file.
    QVERIFY(ReadBytes(Path("old.hex")) == old);
    QCOMPARE(DirectoryEntries(), entries);
    QVERIFY(Modified());
}

void FileCommandsTest::saveKeepsHardLinks() {
    WriteBytes(Path("a.hex"), "old");
    QCOMPARE(link(QFile::encodeName(Path("a.hex")).constData(),
                  QFile::encodeName(Path("b.hex")).constData()),
             0);
    // The inode before and after shows whether the save wrote into the same file or swapped in a
    // new one.
    struct stat before {};
    QCOMPARE(stat(QFile::encodeName(Path("a.hex")).constData(), &before), 0);
    NewAndType(QStringLiteral("Ж1\n2"));
    Save(Path("a.hex"));
    QCOMPARE(m_dialogs->Errors(), QStringList());
    // The new text is visible through the other link, b.hex, so the shared file itself was
    // rewritten.
    QCOMPARE(ReadBytes(Path("b.hex")), QByteArray("\xC6"
                                                  "1\r\n2"));
    struct stat after {};
    QCOMPARE(stat(QFile::encodeName(Path("a.hex")).constData(), &after), 0);
    QCOMPARE(after.st_ino, before.st_ino);
    QCOMPARE(DirectoryEntries(), QStringList({"a.hex", "b.hex"}));
    QVERIFY(!Modified());
}

void FileCommandsTest::saveRefusesFifo() {
    const QByteArray name = QFile::encodeName(Path("x.hex"));
    QCOMPARE(mkfifo(name.constData(), 0600), 0);
    NewAndType("new");
    {
        const FifoWatchdog watchdog(Path("x.hex"));
        Save(Path("x.hex"));
    }
    QCOMPARE(m_dialogs->Errors(),
             QStringList{QStringLiteral("Cannot create file %1.").arg(Path("x.hex"))});
    struct stat info {};
    // lstat shows the FIFO is still there and was not replaced by a regular file.
    QCOMPARE(lstat(name.constData(), &info), 0);
    QVERIFY(S_ISFIFO(info.st_mode));
    QVERIFY(Modified());
    QVERIFY(m_form->SaveButton->isEnabled());
}

// Read-only for everyone, so root is refused too, in a folder where a new file could replace it.
void FileCommandsTest::saveRefusesWriteProtectedFile() {
    WriteBytes(Path("a.hex"), "old");
    QVERIFY(QFile::setPermissions(Path("a.hex"),
                                  QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    NewAndType("new");
    Save(Path("a.hex"));
    QCOMPARE(m_dialogs->Errors(),
             QStringList{QStringLiteral("Cannot create file %1.").arg(Path("a.hex"))});
    // Nobody can write the file, and the save does not sidestep that by putting a new file in its
    // place.
    QCOMPARE(ReadBytes(Path("a.hex")), QByteArray("old"));
    QCOMPARE(DirectoryEntries(), QStringList{"a.hex"});
    QVERIFY(Modified());
    QVERIFY(m_form->SaveButton->isEnabled());
}

// Another save holding the file past the wait: the box says so and the file stays as it was.
void FileCommandsTest::saveMeetingAnotherSaveSaysSo() {
    WriteBytes(Path("a.hex"), "old");
    // A separate descriptor holds an exclusive flock on the file, standing in for another save.
    // The scope guard closes it, and with it the lock, even when a check fails early.
    const int held = open(QFile::encodeName(Path("a.hex")).constData(), O_RDONLY | O_CLOEXEC);
    QVERIFY(held >= 0);
    const auto release = qScopeGuard([held] { close(held); });
    QCOMPARE(flock(held, LOCK_EX), 0);
    NewAndType("new");
    Save(Path("a.hex"));
    QCOMPARE(m_dialogs->Errors(),
             QStringList{QStringLiteral("Файл %1 сейчас записывает другое окно или другая "
                                        "программа: сохраните его позже.")
                             .arg(Path("a.hex"))});
    // The refused save leaves the file and the folder as they were, and the text stays modified.
    QCOMPARE(ReadBytes(Path("a.hex")), QByteArray("old"));
    QCOMPARE(DirectoryEntries(), QStringList{"a.hex"});
    QVERIFY(Modified());
}

// The process's address space, from /proc.
qint64 AddressSpaceBytes() {
    // Reads the VmSize line, given in kB, and returns the size in bytes, or -1 when it cannot be
    // found.
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmSize:"))
            return line.mid(7).trimmed().split(' ').front().toLongLong() << 10;
    return -1;
}

// Runs action with the process's address space bounded headroom bytes above what it holds now,
// as RLIMIT_AS does, lifting the bound again after it; fails the test where the bound cannot be
// set.
template <typename Action>
void UnderAddressLimit(qint64 headroom, Action action) {
    const qint64 used = AddressSpaceBytes();
    // A failed check here returns from this helper only, which is why the callers test
    // currentTestFailed afterwards.
    QVERIFY(used > 0);
    rlimit old{};
    QCOMPARE(getrlimit(RLIMIT_AS, &old), 0);
    // Only the soft limit is lowered and the hard limit is kept, so the guard can raise it back
    // afterwards.
    rlimit bound = old;
    bound.rlim_cur = rlim_t(used + headroom);
    QCOMPARE(setrlimit(RLIMIT_AS, &bound), 0);
    // The guard restores the limit when the helper returns, even if the action failed a check.
    const auto restore = qScopeGuard([&] { setrlimit(RLIMIT_AS, &old); });
    action();
}

// Memory running out while a file is read fails the Open with the error box (the process's
// address space bounded a little above what it holds, as RLIMIT_AS does).
void FileCommandsTest::openOutOfMemoryShowsTheBox() {
#if defined(__SANITIZE_ADDRESS__)
    QSKIP("the sanitizer's shadow memory needs an unbounded address space");
#endif
    const QByteArray line = ":10000000000102030405060708090A0B0C0D0E0F78\r\n";
    // 2^20 lines of 45 bytes each make 45 MiB of file.
    WriteBytes(Path("big.hex"), line.repeated(1 << 20));  // 45 MiB: 135 MiB read and decoded
    NewAndType("kept");
    m_dialogs->confirmReplies.push_back(false);
    // 64 << 20 is 64 MiB of headroom.
    UnderAddressLimit(64 << 20, [&] { Open(Path("big.hex")); });
    // If the limit could not be set, the test has already failed inside the helper and must not
    // check the box.
    if (QTest::currentTestFailed()) return;
    QCOMPARE(
        m_dialogs->Errors(),
        QStringList{
            QStringLiteral("Недостаточно памяти, чтобы открыть файл %1.").arg(Path("big.hex"))});
    QCOMPARE(EditorText(), QStringLiteral("kept"));
}

// A file that can be read but whose text the editor has no room to take fails the Open with the
// error box before the editor is touched (the toolkit's document crashes when memory runs out
// inside it): 2 MiB read in a few MiB, with 32 MiB left.
void FileCommandsTest::openWithoutRoomForTheEditorShowsTheBox() {
#if defined(__SANITIZE_ADDRESS__)
    QSKIP("the sanitizer's shadow memory needs an unbounded address space");
#endif
    const QByteArray line = ":10000000000102030405060708090A0B0C0D0E0F78\r\n";
    // 65536 data records followed by an end record, each ending in CR LF.
    WriteBytes(Path("big.hex"), line.repeated(1 << 16) + ":00000001FF\r\n");
    NewAndType("kept");
    m_dialogs->confirmReplies.push_back(false);
    UnderAddressLimit(32 << 20, [&] { Open(Path("big.hex")); });
    if (QTest::currentTestFailed()) return;
    QCOMPARE(
        m_dialogs->Errors(),
        QStringList{
            QStringLiteral("Недостаточно памяти, чтобы открыть файл %1.").arg(Path("big.hex"))});
    QCOMPARE(EditorText(), QStringLiteral("kept"));
    // With the memory back, the same file opens.
    m_dialogs->confirmReplies.push_back(false);
    Open(Path("big.hex"));
    QCOMPARE(m_dialogs->UnseenErrors(), QStringList());
    // The count is 65536 records, the end record, and the empty line after the final break.
    QCOMPARE(int(m_form->Memo1->Lines().Count()),
             (1 << 16) + 2);  // and the empty line after the last break
}

// Open's dialog reads the folder on a thread of its own: where no thread can start (the address
// space bounded a little above what the process holds, less than a thread's stack), Open shows
// the error box and no dialog, and leaves the text alone.
void FileCommandsTest::openWithoutRoomForAThreadShowsTheBox() {
#if defined(__SANITIZE_ADDRESS__)
    QSKIP("the sanitizer's shadow memory needs an unbounded address space");
#endif
    NewAndType("kept");
    m_dialogs->confirmReplies.push_back(false);
    // No open reply is queued, so reaching the open dialog would fail the test as an unexpected
    // question.
    UnderAddressLimit(2 << 20, [&] { m_form->LoadButtonClick(); });
    if (QTest::currentTestFailed()) return;
    QCOMPARE(
        m_dialogs->Errors(),
        QStringList{QStringLiteral("Недостаточно памяти, чтобы показать окно открытия файла.")});
    QCOMPARE(EditorText(), QStringLiteral("kept"));
}

// Copies left by interrupted saves, named in the file's folder or in $TMPDIR ("tmp" here): the
// ones a save is still writing (locked), empty ones and those made for a file of the same name in
// another folder are not the file's.
enum class CopyKind { Plain, Empty, Locked, OtherFolders };

void FileCommandsTest::openNamesCopiesAnInterruptedSaveLeft_data() {
    // Each entry is a folder and a name: "." is the file's own folder and "tmp" is the folder
    // TMPDIR points to.
    QTest::addColumn<QStringList>("copies");  // folder/name, the folder "." or "tmp"
    QTest::addColumn<int>("kind");
    QTest::addColumn<QStringList>("named");
    QTest::newRow("beside the file")
        << QStringList{"./a.hex.sarvik-old-Q1w2E3"} << int(CopyKind::Plain)
        << QStringList{"./a.hex.sarvik-old-Q1w2E3"};
    QTest::newRow("two, one in TMPDIR")
        << QStringList{"./a.hex.sarvik-old-Q1w2E3", "tmp/a.hex.sarvik-old-zzzzzz"}
        << int(CopyKind::Plain)
        << QStringList{"./a.hex.sarvik-old-Q1w2E3", "tmp/a.hex.sarvik-old-zzzzzz"};
    QTest::newRow("empty") << QStringList{"./a.hex.sarvik-old-Q1w2E3"} << int(CopyKind::Empty)
                           << QStringList{};
    QTest::newRow("a save still writing")
        << QStringList{"./a.hex.sarvik-old-Q1w2E3"} << int(CopyKind::Locked) << QStringList{};
    QTest::newRow("another folder's file in TMPDIR")
        << QStringList{"tmp/a.hex.sarvik-old-zzzzzz"} << int(CopyKind::OtherFolders)
        << QStringList{};
    QTest::newRow("another file's name")
        << QStringList{"./b.hex.sarvik-old-Q1w2E3"} << int(CopyKind::Plain) << QStringList{};
}

void FileCommandsTest::openNamesCopiesAnInterruptedSaveLeft() {
    QFETCH(QStringList, copies);
    QFETCH(int, kind);
    QFETCH(QStringList, named);
    QVERIFY(QDir(m_dir->path()).mkdir("tmp"));
    const QByteArray oldTemporary = qgetenv("TMPDIR");
    // The guard puts TMPDIR back however the test ends.
    qputenv("TMPDIR", QFile::encodeName(Path("tmp")));
    const auto restore = qScopeGuard([&] { qputenv("TMPDIR", oldTemporary); });
    WriteBytes(Path("a.hex"), ":00000001FF\r\n:0100");
    // Every copy stays open until after the Open, so the Locked row's flock is still held while
    // Open looks at it.
    std::vector<int> held;
    const auto release = qScopeGuard([&] {
        for (const int fd : held) close(fd);
    });
    for (const QString& copy : copies) {
        WriteBytes(Path(copy), CopyKind(kind) == CopyKind::Empty ? "" : ":00000001FF\r\n");
        const int fd = open(QFile::encodeName(Path(copy)).constData(), O_RDWR | O_CLOEXEC);
        QVERIFY(fd >= 0);
        held.push_back(fd);
        if (CopyKind(kind) == CopyKind::Locked) QCOMPARE(flock(fd, LOCK_EX), 0);
        // The attribute names another folder's a.hex as the copy's source. Where the filesystem
        // takes no user attributes, the row cannot be set up and is skipped.
        if (CopyKind(kind) == CopyKind::OtherFolders) {
            const QByteArray original = "/elsewhere/a.hex";
            if (fsetxattr(fd, "user.sarvik-original", original.constData(),
                          std::size_t(original.size()), 0) != 0)
                QSKIP("no user attributes in the test folder");
        }
    }
    Open(Path("a.hex"));
    QStringList expected;
    if (!named.isEmpty()) {
        QStringList paths;
        // cleanPath drops the "/./" that Path gives for "./" entries, so the expected names match
        // the cleaned paths in the message.
        for (const QString& copy : named) paths << QDir::cleanPath(Path(copy));
        // One copy takes the singular wording and several take the plural, with the paths joined
        // by ", ".
        expected << (paths.size() == 1
                         ? QStringLiteral("Сохранение файла %1 было прервано: прежний текст файла "
                                          "остался в копии %2. Sarvik её не восстанавливает и "
                                          "не удаляет.")
                               .arg(Path("a.hex"), paths.front())
                         : QStringLiteral("Сохранение файла %1 было прервано: прежний текст файла "
                                          "остался в копиях %2. Sarvik их не восстанавливает и "
                                          "не удаляет.")
                               .arg(Path("a.hex"), paths.join(", ")));
    }
    QCOMPARE(m_dialogs->Errors(), expected);
    // The file is opened as it is, and no copy is touched.
    QCOMPARE(EditorText(), QStringLiteral(":00000001FF\n:0100"));
    for (const QString& copy : copies)
        QCOMPARE(ReadBytes(Path(copy)),
                 QByteArray(CopyKind(kind) == CopyKind::Empty ? "" : ":00000001FF\r\n"));
}

void FileCommandsTest::realDialogsInVanishedFolder_data() {
    QTest::addColumn<bool>("save");
    QTest::newRow("open dialog") << false;
    QTest::newRow("save dialog, then the save") << true;
}

// A file's folder removed after it was opened: the dialogs still give its real path, and the save
// fails naming it, even where the working directory holds a folder of the same relative name.
void FileCommandsTest::realDialogsInVanishedFolder() {
    QFETCH(bool, save);
    const QString gone = Path("gone");
    const QString file = gone + "/f.hex";
    const QString elsewhere = Path("cwd");
    QVERIFY(QDir().mkpath(gone));
    // elsewhere + gone repeats gone's whole path inside the new working folder. A path resolved
    // against the working directory instead of kept absolute would land here, and the last check
    // looks for a file there.
    QVERIFY(QDir().mkpath(elsewhere + gone));
    WriteBytes(file, "A\r\n");
    Open(file);
    TypeText(m_form->Memo1, "x");
    QVERIFY(QDir(gone).removeRecursively());
    const QString workingDirectory = QDir::currentPath();
    QVERIFY(QDir::setCurrent(elsewhere));
    // Every file dialog is accepted as it stands, and any other modal window is closed.
    WhenModal([](QWidget* modal) {
        if (auto* dialog = qobject_cast<QFileDialog*>(modal))
            QMetaObject::invokeMethod(dialog, "accept");
        else
            modal->close();
    });
    QtUserDialogs dialogs;
    FileDialog chosen{QStringLiteral("HEX-файл (*.hex)|*.hex"), QStringLiteral("hex"), file};
    const bool accepted = save ? dialogs.RunSaveDialog(m_form.get(), chosen)
                               : dialogs.RunOpenDialog(m_form.get(), chosen);
    // The save itself runs through the scripted dialogs with the name the real dialog gave, and it
    // must fail because the folder is gone.
    if (save && accepted) Save(chosen.FileName);
    // The working directory is restored before any check, because a failed check returns at once
    // and would leave it changed for later tests.
    QDir::setCurrent(workingDirectory);
    QVERIFY(accepted);
    QCOMPARE(chosen.FileName, file);
    if (save)
        QCOMPARE(m_dialogs->Errors(),
                 QStringList{QStringLiteral("Cannot create file %1.").arg(file)});
    QVERIFY(!QFileInfo::exists(elsewhere + file));
}

void FileCommandsTest::failedSaveKeepsOldFile_data() {
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("partWay");
    QTest::newRow("cannot create") << "missing/out.hex" << false;
    QTest::newRow("write fails part-way over the old file") << "big.hex" << true;
}

void FileCommandsTest::failedSaveKeepsOldFile() {
    QFETCH(QString, target);
    QFETCH(bool, partWay);
    TForm1& f = *m_form;
    QByteArray big;
    // 4000 lines of 45 bytes each make 180000 bytes, far more than the 4096-byte limit used in the
    // partWay row.
    for (int i = 0; i < 4000; ++i) big += ":10000000000102030405060708090A0B0C0D0E0F78\r\n";
    WriteBytes(Path("big.hex"), big);
    Open(Path("big.hex"));
    TypeText(f.Memo1, "X");
    const QStringList entries = DirectoryEntries();
    {
        // The limit lets the temporary file start but not take the whole text.
        const FileSizeLimit limit(partWay ? 4096 : RLIM_INFINITY);
        Save(Path(target));
    }
    const QString error = partWay ? QStringLiteral("Stream write error.")
                                  : QStringLiteral("Cannot create file %1.").arg(Path(target));
    QCOMPARE(m_dialogs->Errors(), QStringList{error});
    QCOMPARE(ReadBytes(Path("big.hex")), big);
    // The folder ends as it began, so no temporary file is left behind after a write fails
    // part-way.
    QCOMPARE(DirectoryEntries(), entries);
    QVERIFY(Modified());
    QVERIFY(f.SaveButton->isEnabled());
}

void FileCommandsTest::nulByteRefused() {
    TForm1& f = *m_form;
    WriteBytes(Path("a.hex"), "A\r\n");
    // The explicit length of 5 keeps the NUL and the C after it.
    WriteBytes(Path("nul.hex"), QByteArray("B\r\n\0C", 5));
    Open(Path("a.hex"));
    TypeText(f.Memo1, "e");
    m_dialogs->confirmReplies.push_back(false);
    Open(Path("nul.hex"));
    const QStringList errors = m_dialogs->Errors();
    QCOMPARE(errors.size(), 1);
    // Only the path and the closing full stop are checked here; nulRefusalNamesLineAndCause checks
    // the wording.
    QVERIFY2(errors[0].contains(Path("nul.hex")), qPrintable(errors[0]));
    QVERIFY(errors[0].endsWith(QLatin1Char('.')));
    QCOMPARE(EditorText(), QStringLiteral("eA\n"));
    QVERIFY(Modified());
    QVERIFY(f.SaveButton->isEnabled());
    QCOMPARE(f.windowTitle(), QStringLiteral("Sarvik {%1}").arg(Path("nul.hex")));
}

using sarvik::fixtures::Utf16;

void FileCommandsTest::nulRefusalNamesLineAndCause_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("place");
    const QString records =
        QStringLiteral(":10010000214601360121470136007EFE09D2190140\r\n:00000001FF\r\n");
    const QString utf16 =
        QStringLiteral(": файл в кодировке UTF-16; сохраните его как текст ASCII или Windows-1251");
    const QString padded = QStringLiteral(
        ": после строки %1 файл заполнен нулевыми байтами: похоже, передача оборвалась");
    // The NUL positions follow from byte order and the mark. In LE with a mark the mark takes
    // bytes 1 and 2 and ':' byte 3, so byte 4, its zero high byte, is the first NUL. LE without a
    // mark gives 2. BE puts the zero byte before ':', giving 3 with a mark and 1 without.
    QTest::newRow("UTF-16 LE with mark")
        << Utf16(records, false, true) << QStringLiteral("в строке 1, символ 4") + utf16;
    QTest::newRow("UTF-16 LE") << Utf16(records, false, false)
                               << QStringLiteral("в строке 1, символ 2") + utf16;
    QTest::newRow("UTF-16 BE with mark")
        << Utf16(records, true, true) << QStringLiteral("в строке 1, символ 3") + utf16;
    QTest::newRow("UTF-16 BE") << Utf16(records, true, false)
                               << QStringLiteral("в строке 1, символ 1") + utf16;
    QTest::newRow("padding after a cut line")
        << QByteArray(":10010000214601360121470136007EFE09D2190140\r\n:1001100021") +
               QByteArray(20000, '\0')
        << QStringLiteral("в строке 2, символ 12") + padded.arg(2);
    // Appending '\0' as a char keeps the NUL, which a string literal would end at. ":10010" is 6
    // characters, so the NUL is character 7.
    QTest::newRow("NUL in a record") << QByteArray(":020000040800F2\r\n:10010") + '\0' +
                                            "00214601360121470136007EFE09D2190140\r\n"
                                     << QStringLiteral("в строке 2, символ 7");
    // The explicit length of 14 (one NUL, eleven characters and CR LF) keeps the leading NUL from
    // ending the array.
    QTest::newRow("NUL in the first line")
        << QByteArray("\0:00000001FF\r\n", 14) << QStringLiteral("в строке 1, символ 1");
}

// The window's refusal names the line, the character and the likely cause, as sarvik-check does.
void FileCommandsTest::nulRefusalNamesLineAndCause() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, place);
    WriteBytes(Path("fw.hex"), bytes);
    Open(Path("fw.hex"));
    const QStringList errors = m_dialogs->Errors();
    QCOMPARE(errors,
             QStringList{
                 QStringLiteral("Файл %1 содержит нулевой байт %2.").arg(Path("fw.hex"), place)});
    // Nothing was in the editor before, and the refusal leaves it empty.
    QCOMPARE(EditorText(), QString());
}

void FileCommandsTest::unwritableCharacterRefused_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("error");
    const QString text = QStringLiteral(
        "Символ U+%1 в строке %2, позиции %3 нельзя записать в кодировке Windows-1251.");
    // Positions count whole characters. The emoji is reported as U+1F600 at position 2, even
    // though it takes two UTF-16 units.
    QTest::newRow("Chinese on line 2")
        << QStringLiteral(":00\nAB中") << text.arg("4E2D").arg(2).arg(3);
    QTest::newRow("outside the BMP")
        << QStringLiteral("x\U0001F600") << text.arg("1F600").arg(1).arg(2);
    QTest::newRow("Latin with diacritic first")
        << QStringLiteral("é") << text.arg("00E9").arg(1).arg(1);
}

void FileCommandsTest::unwritableCharacterRefused() {
    QFETCH(QString, typed);
    QFETCH(QString, error);
    TForm1& f = *m_form;
    WriteBytes(Path("old.hex"), "old");
    NewAndType(typed);
    QCOMPARE(EditorText(), typed);
    Save(Path("old.hex"));
    QCOMPARE(m_dialogs->Errors(), QStringList{error});
    QCOMPARE(ReadBytes(Path("old.hex")), QByteArray("old"));
    QCOMPARE(DirectoryEntries(), QStringList{"old.hex"});
    QVERIFY(Modified());
    QVERIFY(f.SaveButton->isEnabled());
}

void FileCommandsTest::openOverCapacityRefused_data() {
    QTest::addColumn<qint64>("size");
    QTest::addColumn<char>("fill");
    // Sparse and all NUL: if it were read, the NUL refusal would come instead.
    QTest::newRow("file bigger than the capacity is not read") << qint64(kMemoCapacity) + 1 << '\0';
    // Each LF counts as CR LF, so half the capacity plus one LFs come to capacity + 2.
    QTest::newRow("line breaks take the text past the capacity")
        << qint64(kMemoCapacity) / 2 + 1 << '\n';
    QTest::newRow("more line breaks than the editor takes") << qint64(kMemoLineBreaks) + 1 << '\n';
}

void FileCommandsTest::openOverCapacityRefused() {
    QFETCH(qint64, size);
    QFETCH(char, fill);
    TForm1& f = *m_form;
    {
        QFile file(Path("huge.hex"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        if (fill == '\0')
            QVERIFY(file.resize(size));
        else
            QCOMPARE(file.write(QByteArray(size, fill)), size);
    }
    NewAndType("keep");
    m_dialogs->confirmReplies.push_back(false);
    Open(Path("huge.hex"));
    // The refusal leaves the unsaved "keep" as it was, still modified.
    QCOMPARE(m_dialogs->Errors(), QStringList{"Text exceeds memo capacity."});
    QCOMPARE(EditorText(), QStringLiteral("keep"));
    QVERIFY(Modified());
    QVERIFY(f.SaveButton->isEnabled());
}

void FileCommandsTest::pasteOverCapacityRefused() {
    TForm1& f = *m_form;
    NewAndType("A\nB");
    // With the break counted as CR LF the text is 4 long, so this paste passes the capacity by one.
    QGuiApplication::clipboard()->setText(QString(kMemoCapacity - 3, QLatin1Char('x')));
    // A refused paste raises no textChanged and leaves the text as it was.
    QSignalSpy changes(f.Memo1, &Memo::textChanged);
    f.Memo1->paste();
    QCOMPARE(m_dialogs->Errors(), QStringList{"Text exceeds memo capacity."});
    QCOMPARE(changes.size(), 0);
    QCOMPARE(EditorText(), QStringLiteral("A\nB"));

    QGuiApplication::clipboard()->setText(QStringLiteral("yz"));
    f.Memo1->paste();
    QCOMPARE(EditorText(), QStringLiteral("A\nByz"));
    // Errors() returns every error so far, so a size of 1 means the second paste added none.
    QCOMPARE(m_dialogs->Errors().size(), 1);
}

void FileCommandsTest::pasteOverLineBreaksRefused() {
    TForm1& f = *m_form;
    NewAndType("A\nB");
    // These breaks come on top of the one already typed, so the total passes kMemoLineBreaks by
    // one.
    QGuiApplication::clipboard()->setText(QString(kMemoLineBreaks, QLatin1Char('\n')));
    QSignalSpy changes(f.Memo1, &Memo::textChanged);
    f.Memo1->paste();
    QCOMPARE(m_dialogs->Errors(), QStringList{"Text exceeds memo capacity."});
    QCOMPARE(changes.size(), 0);
    QCOMPARE(EditorText(), QStringLiteral("A\nB"));
}

void FileCommandsTest::textSizeCountsEveryBreakAsCrLf_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<qsizetype>("size");
    QTest::addColumn<qsizetype>("breaks");
    QTest::newRow("empty") << QString() << qsizetype(0) << qsizetype(0);
    QTest::newRow("LF") << "a\nb" << qsizetype(4) << qsizetype(1);
    QTest::newRow("CR LF") << "a\r\nb" << qsizetype(4) << qsizetype(1);
    QTest::newRow("lone CR") << "a\rb" << qsizetype(4) << qsizetype(1);
    // "a\r\r\nb" holds two breaks, the lone CR and the CR LF. Counting each as two gives a, 4, b,
    // which is 6.
    QTest::newRow("CR CR LF") << "a\r\r\nb" << qsizetype(6) << qsizetype(2);
    QTest::newRow("LF CR") << "\n\r" << qsizetype(4) << qsizetype(2);
    // The paragraph separator counts as one break: "a" plus 2 gives 3.
    QTest::newRow("paragraph separator")
        << "a" + QString(QChar::ParagraphSeparator) << qsizetype(3) << qsizetype(1);
    QTest::newRow("final CR") << "ab\r" << qsizetype(4) << qsizetype(1);
    // The document starts a block at its frame marks too.
    QTest::newRow("frame marks") << "a" + QString(QChar(0xFDD0)) + "b" + QString(QChar(0xFDD1))
                                 << qsizetype(6) << qsizetype(2);
}

void FileCommandsTest::textSizeCountsEveryBreakAsCrLf() {
    QFETCH(QString, text);
    QFETCH(qsizetype, size);
    QFETCH(qsizetype, breaks);
    // The view points into text's own UTF-16 buffer without copying it, and is valid only while
    // text lives.
    const std::u16string_view view(reinterpret_cast<const char16_t*>(text.utf16()),
                                   std::size_t(text.size()));
    QCOMPARE(TextSize(view), size);
    QCOMPARE(LineBreaks(view), breaks);
}

void FileCommandsTest::realConfirmBox_data() {
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("result");
    QTest::newRow("Yes") << "yes" << true;
    QTest::newRow("No") << "no" << false;
    QTest::newRow("Escape") << "escape" << false;
    // Return picks the default button, which is Yes. Closing the box counts as its escape button,
    // No.
    QTest::newRow("Return takes the default") << "return" << true;
    QTest::newRow("closing the box") << "close" << false;
}

void FileCommandsTest::realConfirmBox() {
    QFETCH(QString, answer);
    QFETCH(bool, result);
    QStringList seen;
    WhenModal([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        if (!box) {
            modal->close();
            return;
        }
        QStringList buttons;
        for (QAbstractButton* button : box->buttons()) buttons << button->text();
        // Records the title, the text, the buttons in order, the default and escape buttons, and
        // whether the icon is the question mark.
        seen << box->windowTitle() << box->text() << buttons.join(',')
             << box->defaultButton()->text() << box->escapeButton()->text()
             << QString::number(box->icon() == QMessageBox::Question);
        if (answer == "yes")
            QTest::mouseClick(box->buttons()[buttons.indexOf("&Yes")], Qt::LeftButton);
        if (answer == "no")
            QTest::mouseClick(box->buttons()[buttons.indexOf("&No")], Qt::LeftButton);
        if (answer == "escape") QTest::keyClick(box, Qt::Key_Escape);
        if (answer == "return") QTest::keyClick(box, Qt::Key_Return);
        if (answer == "close") box->close();
    });
    QtUserDialogs dialogs;
    QCOMPARE(dialogs.Confirm(m_form.get(), QStringLiteral("Сохранить файл")), result);
    QCOMPARE(seen, QStringList({"Confirm", "Сохранить файл", "&Yes,&No", "&Yes", "&No", "1"}));
}

void FileCommandsTest::realOpenDialog_data() {
    QTest::addColumn<bool>("accept");
    QTest::newRow("a name that does not exist is accepted") << true;
    QTest::newRow("cancel keeps the remembered name") << false;
}

void FileCommandsTest::realOpenDialog() {
    QFETCH(bool, accept);
    QStringList seen;
    WhenModal([&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        if (!dialog) {
            modal->close();
            return;
        }
        // The filter string's "|*.hex" part does not appear in the dialog's filter, which shows
        // only the description.
        seen << dialog->nameFilters().join('|')
             << QString::number(dialog->acceptMode() == QFileDialog::AcceptOpen)
             << QString::number(dialog->isSizeGripEnabled())
             << QString::number(dialog->minimumSize() != dialog->maximumSize());
        // reject() returns void, so the handler can return it directly.
        if (!accept) return dialog->reject();
        // The name typed here does not exist, yet the open dialog accepts it, which means it does
        // not require an existing file.
        dialog->findChild<QLineEdit*>("fileNameEdit")->setText(Path("missing.hex"));
        QMetaObject::invokeMethod(dialog, "accept");
    });
    FileDialog open{QStringLiteral("HEX-файлы (*.hex)|*.hex"), QString(), Path("before.hex")};
    QtUserDialogs dialogs;
    QCOMPARE(dialogs.RunOpenDialog(m_form.get(), open), accept);
    QCOMPARE(open.FileName, accept ? Path("missing.hex") : Path("before.hex"));
    QCOMPARE(seen, QStringList({"HEX-файлы (*.hex)", "1", "1", "1"}));
}

void FileCommandsTest::realDialogsNoteNamesTheyCannotList_data() {
    QTest::addColumn<bool>("save");
    QTest::newRow("open dialog") << false;
    QTest::newRow("save dialog") << true;
}

// Qt lists no name outside UTF-8 (here one in KOI8-R and one in no character set at all): the
// dialogs say how many such names the folder holds, drop the note in a folder without them and
// give it again on the way back.
void FileCommandsTest::realDialogsNoteNamesTheyCannotList() {
    QFETCH(bool, save);
    const QString named = Path("named");
    const QString plain = Path("plain");
    QVERIFY(QDir().mkpath(named) && QDir().mkpath(plain));
    WriteBytes(named + "/ok.hex", "");
    const QByteArray folder = QFile::encodeName(named);
    // Both names are created with raw system calls because Qt cannot address them.
    const QByteArray unlisted[] = {folder + "/\xF0\xD2\xC9.hex", folder + "/\xFF.hex"};
    // Qt cannot remove what it cannot list, so they go however the test ends.
    const auto removeUnlisted = qScopeGuard([&] {
        for (const QByteArray& name : unlisted) ::unlink(name.constData());
    });
    for (const QByteArray& name : unlisted) {
        // O_EXCL makes a leftover file of either name fail the test instead of being reused.
        const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        QVERIFY(fd >= 0);
        ::close(fd);
    }
    QStringList seen;
    WhenModal([&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        if (!dialog) {
            modal->close();
            return;
        }
        // Without the note the dialog is just rejected, so seen stays short and the comparison
        // fails.
        const auto* note = dialog->findChild<QLabel*>("unlistedNamesNote");
        if (!note) return dialog->reject();
        // The note shows in the folder with the two names, hides in plain, and comes back with the
        // same text on returning.
        seen << QString::number(note->isVisible()) << note->text();
        // Every way of going to another folder in the dialog ends in setDirectory.
        dialog->setDirectory(plain);
        seen << QString::number(note->isVisible());
        dialog->setDirectory(named);
        seen << QString::number(note->isVisible()) << note->text();
        dialog->reject();
    });
    FileDialog dialog{QStringLiteral("HEX-файлы (*.hex)|*.hex"), QStringLiteral("hex"),
                      named + "/ok.hex"};
    QtUserDialogs dialogs;
    QVERIFY(!(save ? dialogs.RunSaveDialog(m_form.get(), dialog)
                   : dialogs.RunOpenDialog(m_form.get(), dialog)));
    const QString note = QStringLiteral(
        "Файлов и папок с именами не в UTF-8 в этой папке: 2. Здесь они не показаны и не могут "
        "быть выбраны: переименуйте их или проверьте файл программой sarvik-check.");
    // The count of 2 matches the two files created above; ok.hex is listed normally and not
    // counted.
    QCOMPARE(seen, QStringList({"1", note, "0", "1", note}));
}

void FileCommandsTest::realSaveDialog_data() {
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("chosen");
    // The default suffix "hex" turns the typed "new" into new.hex. Typing old.hex over an existing
    // file returns it with no question asked.
    QTest::newRow("default suffix added") << "old.hex"
                                          << "new"
                                          << "new.hex";
    QTest::newRow("existing file replaced without a question") << "start.hex"
                                                               << "old.hex"
                                                               << "old.hex";
}

void FileCommandsTest::realSaveDialog() {
    QFETCH(QString, start);
    QFETCH(QString, typed);
    QFETCH(QString, chosen);
    WriteBytes(Path("old.hex"), "old");
    QStringList seen;
    QStringList questions;
    WhenModal([&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        if (!dialog) {
            modal->close();
            return;
        }
        // DontConfirmOverwrite must be set, so replacing an existing file asks nothing. The
        // selected file starts as the proposed name.
        seen << dialog->nameFilters().join('|') << dialog->defaultSuffix()
             << QString::number(dialog->acceptMode() == QFileDialog::AcceptSave)
             << QString::number(dialog->testOption(QFileDialog::DontConfirmOverwrite))
             << dialog->selectedFiles().join('|');
        // A question about replacing would be a second modal box; note it and say Yes, so
        // the dialog still ends.
        const QPointer<QTimer> watch = WhenModal([&questions, dialog](QWidget* question) {
            if (question == dialog) return;
            questions << question->windowTitle();
            if (auto* box = qobject_cast<QMessageBox*>(question);
                box && box->button(QMessageBox::Yes))
                box->button(QMessageBox::Yes)->click();
            else
                question->close();
        });
        // Typing a name deselects the listed file the dialog may have selected meanwhile.
        dialog->findChild<QLineEdit*>("fileNameEdit")->setText(typed);
        dialog->findChild<QListView*>("listView")->selectionModel()->clear();
        QMetaObject::invokeMethod(dialog, "accept");
        // The watch timer is deleted once the dialog is accepted; QPointer makes this a no-op if
        // the timer is already gone.
        delete watch;
    });
    FileDialog save{QStringLiteral("HEX-файл (*.hex)|*.hex"), QStringLiteral("hex"), Path(start)};
    QtUserDialogs dialogs;
    QVERIFY(dialogs.RunSaveDialog(m_form.get(), save));
    QCOMPARE(save.FileName, Path(chosen));
    QCOMPARE(questions, QStringList());
    QCOMPARE(seen, QStringList({"HEX-файл (*.hex)", "hex", "1", "1", Path(start)}));
}

void FileCommandsTest::realErrorBox() {
    QStringList seen;
    WhenModal([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        if (!box) {
            modal->close();
            return;
        }
        // Records the title, which is the application name, the text, the button count, whether Ok
        // is the only standard button, and whether the icon is Critical.
        seen << box->windowTitle() << box->text() << QString::number(box->buttons().size())
             << QString::number(box->standardButtons() == QMessageBox::Ok)
             << QString::number(box->icon() == QMessageBox::Critical);
        QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
    });
    QtUserDialogs dialogs;
    dialogs.ShowError(m_form.get(), QStringLiteral("Stream write error."));
    QCOMPARE(seen, QStringList({"Sarvik", "Stream write error.", "1", "1", "1"}));
}

// The moc include after it supplies the meta-object code for the Q_OBJECT class defined in this
// file.
QTEST_MAIN(FileCommandsTest)
#include "file_commands_test.moc"
