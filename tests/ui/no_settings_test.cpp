// The window with the real dialogs, run with a home and configuration folder of its own: opening,
// saving and cancelling through Qt's file dialogs reads no settings, writes nothing but the saved
// file, and the dialogs remember the file name for the run only.

#include "qt_user_dialogs.h"
#include "tform1.h"
#include "window_test_support.h"

#include <QDirIterator>
#include <QFileDialog>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include <memory>

using namespace sarvik;

namespace {

// The home and configuration folders the test gives the program; made by main before Qt starts,
// since Qt and the libraries under it read where they are only once.
QTemporaryDir* g_home = nullptr;
QTemporaryDir* g_config = nullptr;

// Every file and folder under path, relative to it.
QStringList Contents(const QString& path) {
    QStringList entries;
    QDirIterator it(path, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) entries << QDir(path).relativeFilePath(it.next());
    entries.sort();
    return entries;
}

// Answers the open or save file dialog with name, or cancels it when name is empty, and notes the
// file it started with.
void AnswerFileDialog(QWidget* modal, const QString& name, QStringList* startedWith) {
    auto* dialog = qobject_cast<QFileDialog*>(modal);
    if (!dialog) {
        modal->close();
        return;
    }
    *startedWith << dialog->selectedFiles().value(0);
    if (name.isEmpty()) return dialog->reject();
    // A listed file the dialog selected would be taken instead of the typed name.
    dialog->findChild<QListView*>("listView")->selectionModel()->clear();
    dialog->findChild<QLineEdit*>("fileNameEdit")->setText(name);
    QMetaObject::invokeMethod(dialog, "accept");
}

}  // namespace

class NoSettingsTest : public QObject {
    Q_OBJECT

private slots:
    void writesNothingButTheSavedFile();
};

void NoSettingsTest::writesNothingButTheSavedFile() {
    QTemporaryDir files;
    QVERIFY(files.isValid());
    const QString in = files.filePath("in.hex");
    const QString out = files.filePath("out.hex");
    {
        QFile file(in);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(":00000001FF\r\n");
    }
    // Settings left by an earlier Qt program, which must stay as they are.
    const QString remembered = files.filePath("remembered");
    QVERIFY(QDir().mkdir(remembered));
    const QByteArray settings =
        "[FileDialog]\nlastVisited=" + QUrl::fromLocalFile(remembered).toEncoded() + "\n";
    {
        QFile file(g_config->filePath("QtProject.conf"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(settings);
    }
    QStringList startedWith;
    {
        QtUserDialogs dialogs;
        TForm1 form(dialogs);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));

        WhenModal([&](QWidget* modal) { AnswerFileDialog(modal, in, &startedWith); });
        form.LoadButtonClick();
        QCOMPARE(Contents(files.path()), QStringList({"in.hex", "remembered"}));
        TypeText(form.Memo1, "X");
        QVERIFY(form.SaveButton->isEnabled());

        // Yes to the prompt, then the save dialog.
        WhenModal([&](QWidget* modal) {
            WhenModal([&](QWidget* next) { AnswerFileDialog(next, out, &startedWith); });
            auto* box = qobject_cast<QMessageBox*>(modal);
            if (!box) {
                modal->close();
                return;
            }
            for (QAbstractButton* button : box->buttons())
                if (button->text() == QStringLiteral("&Yes")) button->click();
        });
        form.SaveButtonClick();
        QVERIFY(!form.SaveButton->isEnabled());

        // The next Open starts with the remembered file; cancelling keeps it.
        WhenModal([&](QWidget* modal) { AnswerFileDialog(modal, QString(), &startedWith); });
        form.LoadButtonClick();
        QCOMPARE(form.OpenDialog1.FileName, in);
        QVERIFY(form.close());
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The save dialog and the second open dialog started with the file opened first.
    QCOMPARE(startedWith.size(), 3);
    QCOMPARE(startedWith.mid(1), QStringList({in, in}));
    QCOMPARE(Contents(files.path()), QStringList({"in.hex", "out.hex", "remembered"}));
    QCOMPARE(Contents(g_home->path()), QStringList());
    QCOMPARE(Contents(g_config->path()), QStringList{"QtProject.conf"});
    QFile file(g_config->filePath("QtProject.conf"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), settings);
}

int main(int argc, char** argv) {
    QTemporaryDir home;
    QTemporaryDir config;
    if (!home.isValid() || !config.isValid()) return 2;
    g_home = &home;
    g_config = &config;
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Sarvik"));
    NoSettingsTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "no_settings_test.moc"
