// Saving onto a full filesystem or past the file size limit, with texts from one byte up to far
// more than any write buffer: the old file stays byte for byte and the failure is shown.

#include "fake_dialogs.h"
#include "file_faults.h"
#include "tform1.h"
#include "window_test_support.h"

#include <QDir>
#include <QScopeGuard>
#include <QToolButton>
#include <QtTest>

#include <optional>

#include <unistd.h>

using namespace sarvik;

namespace {

// Why this run cannot mount filesystems, or an empty text; set by main before Qt starts.
QString g_noMounts;

QByteArray ReadBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<cannot read>");
}

void WriteBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

// size bytes of records with CR LF breaks, the last line cut short as needed.
QByteArray Records(qsizetype size) {
    const QByteArray line = ":10000000000102030405060708090A0B0C0D0E0F78\r\n";
    QByteArray bytes;
    while (bytes.size() + line.size() <= size) bytes += line;
    bytes += QByteArray(size - bytes.size(), 'F');
    return bytes;
}

enum class Fault { FullDisk, FileSizeLimit };

}  // namespace

Q_DECLARE_METATYPE(Fault)

class FullDiskTest : public QObject, protected WindowFixture {
    Q_OBJECT

private slots:
    void init() { Start(); }
    void cleanup() { Finish(); }
    void saveFailsVisiblyKeepingOldFile_data();
    void saveFailsVisiblyKeepingOldFile();
    void oldCopyFindsAFolderOrNamesEach_data();
    void oldCopyFindsAFolderOrNamesEach();
};

void FullDiskTest::saveFailsVisiblyKeepingOldFile_data() {
    QTest::addColumn<Fault>("fault");
    QTest::addColumn<qsizetype>("size");  // of the text as saved
    QTest::addColumn<qint64>("room");     // free bytes, or the file size limit
    for (const qsizetype size :
         {qsizetype(1), qsizetype(8) << 10, qsizetype(16) << 10, qsizetype(1) << 20}) {
        QTest::addRow("full disk, %lld bytes", qint64(size))
            << Fault::FullDisk << size << qint64(0);
        if (size > 4096)
            QTest::addRow("half the room needed on disk, %lld bytes", qint64(size))
                << Fault::FullDisk << size << qint64(size / 2);
        QTest::addRow("file size limit, %lld bytes", qint64(size))
            << Fault::FileSizeLimit << size << qint64(size / 2);
    }
}

void FullDiskTest::saveFailsVisiblyKeepingOldFile() {
    QFETCH(Fault, fault);
    QFETCH(qsizetype, size);
    QFETCH(qint64, room);
    TForm1& f = *m_form;
    const QString target = m_dir->filePath("disk");
    QVERIFY(QDir().mkpath(target));
    std::optional<SmallFilesystem> disk;
    if (fault == Fault::FullDisk) {
        if (!g_noMounts.isEmpty()) QSKIP(qPrintable(g_noMounts));
        disk.emplace(target);
        if (!disk->Error().isEmpty()) QSKIP(qPrintable(disk->Error()));
    }
    QByteArray old = ":00000001FF\r\n";
    old += QByteArray(262, 'o');
    WriteBytes(target + "/old.hex", old);
    if (disk) QVERIFY(disk->FillLeaving(room));
    const QStringList entries = QDir(target).entryList(QDir::Files | QDir::Hidden);

    // The text is a file of one byte less with one key typed.
    WriteBytes(m_dir->filePath("source.hex"), Records(size - 1));
    m_dialogs->openReplies.push_back(m_dir->filePath("source.hex"));
    f.LoadButtonClick();
    TypeText(f.Memo1, "X");
    const QByteArray text = "X" + Records(size - 1);

    m_dialogs->confirmReplies.push_back(true);
    m_dialogs->saveReplies.push_back(target + "/old.hex");
    {
        std::optional<FileSizeLimit> limit;
        if (fault == Fault::FileSizeLimit) limit.emplace(rlim_t(room));
        f.SaveButtonClick();
    }
    QCOMPARE(m_dialogs->Errors(), QStringList{"Stream write error."});
    QCOMPARE(ReadBytes(target + "/old.hex"), old);
    QCOMPARE(QDir(target).entryList(QDir::Files | QDir::Hidden), entries);
    QVERIFY(f.Memo1->IsModified());
    QVERIFY(f.SaveButton->isEnabled());

    // With room again the same save writes every byte.
    if (disk) disk->Empty();
    m_dialogs->confirmReplies.push_back(true);
    m_dialogs->saveReplies.push_back(target + "/old.hex");
    f.SaveButtonClick();
    QCOMPARE(m_dialogs->Errors().size(), 1);
    QCOMPARE(ReadBytes(target + "/old.hex"), text);
    QVERIFY(!f.SaveButton->isEnabled());
}

void FullDiskTest::oldCopyFindsAFolderOrNamesEach_data() {
    QTest::addColumn<bool>("tmpFull");
    QTest::newRow("the file's disk and TMPDIR full, /tmp with room") << false;
    QTest::newRow("every folder full") << true;
}

// A hard-linked file is written in place after a copy of its old bytes: where its own disk and
// $TMPDIR are full, the copy goes to /tmp; where /tmp is full too, the box names each folder and
// its disk, and the file stays as it was.
void FullDiskTest::oldCopyFindsAFolderOrNamesEach() {
    QFETCH(bool, tmpFull);
    TForm1& f = *m_form;
    if (!g_noMounts.isEmpty()) QSKIP(qPrintable(g_noMounts));
    // /tmp on a small disk of its own, the file's disk and $TMPDIR's mounted inside it.
    SmallFilesystem tmp(QStringLiteral("/tmp"));
    if (!tmp.Error().isEmpty()) QSKIP(qPrintable(tmp.Error()));
    QVERIFY(QDir().mkpath("/tmp/disk") && QDir().mkpath("/tmp/temporary"));
    SmallFilesystem disk(QStringLiteral("/tmp/disk"));
    SmallFilesystem temporary(QStringLiteral("/tmp/temporary"));
    QVERIFY(disk.Error().isEmpty() && temporary.Error().isEmpty());
    const QByteArray old = Records(300000);
    WriteBytes("/tmp/disk/a.hex", old);
    QCOMPARE(link("/tmp/disk/a.hex", "/tmp/disk/b.hex"), 0);
    QVERIFY(disk.FillLeaving(0) && temporary.FillLeaving(0));
    if (tmpFull) QVERIFY(tmp.FillLeaving(0));
    const QByteArray oldTemporary = qgetenv("TMPDIR");
    qputenv("TMPDIR", "/tmp/temporary");
    const auto restore = qScopeGuard([&] { qputenv("TMPDIR", oldTemporary); });

    f.NewButtonClick();
    TypeText(f.Memo1, "new");
    m_dialogs->confirmReplies.push_back(true);
    m_dialogs->saveReplies.push_back("/tmp/disk/a.hex");
    f.SaveButtonClick();
    const QStringList files = QDir("/tmp").entryList(QDir::Files | QDir::Hidden) +
                              QDir("/tmp/disk").entryList(QDir::Files | QDir::Hidden) +
                              QDir("/tmp/temporary").entryList(QDir::Files | QDir::Hidden);
    const QStringList left = files.filter("sarvik");
    QCOMPARE(left, QStringList());
    if (!tmpFull) {
        QCOMPARE(m_dialogs->Errors(), QStringList());
        QCOMPARE(ReadBytes("/tmp/disk/b.hex"), QByteArray("new"));
        return;
    }
    QCOMPARE(m_dialogs->Errors(),
             QStringList{QStringLiteral(
                 "Прежний текст файла /tmp/disk/a.hex некуда скопировать перед записью, файл не "
                 "изменён: папка /tmp/disk: нет места на диске /tmp/disk; папка /tmp/temporary: "
                 "нет места на диске /tmp/temporary; папка /tmp: нет места на диске /tmp.")});
    QCOMPARE(ReadBytes("/tmp/disk/b.hex"), old);
    QVERIFY(f.Memo1->IsModified());
}

int main(int argc, char** argv) {
    g_noMounts = EnterOwnMountNamespace();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Sarvik"));
    FullDiskTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "full_disk_test.moc"
