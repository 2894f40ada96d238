#include "qt_user_dialogs.h"

#include "folder_names.h"
#include "font_dialog.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QGridLayout>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>

namespace sarvik {

QStringList NameFilters(const QString& filter) {
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList filters;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        const QString& description = parts[i];
        const QString& patterns = parts[i + 1];
        const QString qtPatterns = QString(patterns).replace(QLatin1Char(';'), QLatin1Char(' '));
        filters << (description.contains(QLatin1Char('(') + patterns + QLatin1Char(')'))
                        ? description
                        : description + QStringLiteral(" (") + qtPatterns + QLatin1Char(')'));
    }
    return filters;
}

namespace {

// Starts the dialog on path. A name whose folder is missing the dialog would resolve against the
// working directory, so it is started in the nearest folder that exists, which keeps the name's
// real folder.
void StartAt(QFileDialog& fileDialog, const QString& path) {
    if (path.isEmpty()) return;
    QString folder = QFileInfo(path).absolutePath();
    while (!QFileInfo(folder).isDir() && folder != QFileInfo(folder).path())
        folder = QFileInfo(folder).path();
    fileDialog.setDirectory(folder);
    fileDialog.selectFile(path);
}

// The full path of the file chosen in the dialog; a relative one is taken in the dialog's folder.
QString ChosenPath(const QFileDialog& fileDialog) {
    return fileDialog.directory().absoluteFilePath(fileDialog.selectedFiles().constFirst());
}

// Qt lists only names in UTF-8, so a file named in other bytes is missing from the dialog: a line
// under the list says how many such names the folder holds, so that the file is not taken for
// lost, and follows the dialog from folder to folder. (The folder is read on the spot, as the
// dialog's own model does for its first look at it.)
void NoteUnlistedNames(QFileDialog& fileDialog) {
    auto* grid = qobject_cast<QGridLayout*>(fileDialog.layout());
    auto* model = fileDialog.findChild<QFileSystemModel*>();
    if (!grid || !model) return;
    auto* note = new QLabel(&fileDialog);
    note->setObjectName(QStringLiteral("unlistedNamesNote"));
    note->setWordWrap(true);
    grid->addWidget(note, grid->rowCount(), 0, 1, grid->columnCount());
    const auto follow = [note](const QString& folder) {
        const std::size_t count = NamesNotInUtf8(QFile::encodeName(folder).toStdString());
        note->setText(QStringLiteral("Файлов и папок с именами не в UTF-8 в этой папке: %1. Здесь "
                                     "они не показаны и не могут быть выбраны: переименуйте их "
                                     "или проверьте файл программой sarvik-check.")
                          .arg(count));
        note->setVisible(count > 0);
    };
    // The model's root is the folder shown, however it was reached; a folder read again (after
    // a rename in it, say) is counted again.
    QObject::connect(model, &QFileSystemModel::rootPathChanged, note, follow);
    QObject::connect(model, &QFileSystemModel::directoryLoaded, note,
                     [model, follow](const QString& folder) {
                         if (folder == model->rootPath()) follow(folder);
                     });
    follow(fileDialog.directory().absolutePath());
}

}  // namespace

QtUserDialogs::QtUserDialogs() {
    // No folder can be read or created inside /dev/null, so the settings Qt's file dialog loads
    // on opening and saves on closing are never found and never written.
    const QString nowhere = QStringLiteral("/dev/null");
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, nowhere);
    QSettings::setPath(QSettings::NativeFormat, QSettings::SystemScope, nowhere);
}

bool QtUserDialogs::Confirm(QWidget* parent, const QString& text) {
    QMessageBox box(QMessageBox::Question, QStringLiteral("Confirm"), text, QMessageBox::NoButton,
                    parent);
    QPushButton* yes = box.addButton(QStringLiteral("&Yes"), QMessageBox::YesRole);
    QPushButton* no = box.addButton(QStringLiteral("&No"), QMessageBox::NoRole);
    box.setDefaultButton(yes);
    box.setEscapeButton(no);
    box.exec();
    return box.clickedButton() == yes;
}

bool QtUserDialogs::RunOpenDialog(QWidget* parent, FileDialog& dialog) {
    QFileDialog fileDialog(parent);
    fileDialog.setOption(QFileDialog::DontUseNativeDialog);
    fileDialog.setAcceptMode(QFileDialog::AcceptOpen);
    // Any name is accepted, so a file that does not exist fails only when it is loaded.
    fileDialog.setFileMode(QFileDialog::AnyFile);
    fileDialog.setSizeGripEnabled(true);
    fileDialog.setNameFilters(NameFilters(dialog.Filter));
    StartAt(fileDialog, dialog.FileName);
    NoteUnlistedNames(fileDialog);
    if (fileDialog.exec() != QDialog::Accepted || fileDialog.selectedFiles().isEmpty())
        return false;
    dialog.FileName = ChosenPath(fileDialog);
    return true;
}

bool QtUserDialogs::RunSaveDialog(QWidget* parent, FileDialog& dialog) {
    QFileDialog fileDialog(parent);
    fileDialog.setOption(QFileDialog::DontUseNativeDialog);
    fileDialog.setOption(QFileDialog::DontConfirmOverwrite);
    fileDialog.setAcceptMode(QFileDialog::AcceptSave);
    fileDialog.setNameFilters(NameFilters(dialog.Filter));
    fileDialog.setDefaultSuffix(dialog.DefaultExt);
    StartAt(fileDialog, dialog.FileName);
    NoteUnlistedNames(fileDialog);
    if (fileDialog.exec() != QDialog::Accepted || fileDialog.selectedFiles().isEmpty())
        return false;
    dialog.FileName = ChosenPath(fileDialog);
    return true;
}

bool QtUserDialogs::RunFontDialog(QWidget* parent, FontDialog& dialog,
                                  const std::function<void(const QFont&)>& apply) {
    ApplyingFontDialog fontDialog(dialog.Font, parent);
    QObject::connect(&fontDialog, &ApplyingFontDialog::Applied, apply);
    if (fontDialog.exec() != QDialog::Accepted) return false;
    dialog.Font = fontDialog.selectedFont();
    return true;
}

void QtUserDialogs::ShowError(QWidget* parent, const QString& text) {
    QMessageBox box(QMessageBox::Critical, QApplication::applicationName(), text, QMessageBox::Ok,
                    parent);
    box.exec();
}

std::optional<QString> QtUserDialogs::AskText(QWidget* parent, const QString& title,
                                              const QString& label, const QString& text) {
    bool ok = false;
    const QString answer =
        QInputDialog::getText(parent, title, label, QLineEdit::Normal, text, &ok);
    if (!ok) return std::nullopt;
    return answer;
}

void QtUserDialogs::Inform(QWidget* parent, const QString& text) {
    QMessageBox box(QMessageBox::Information, QApplication::applicationName(), text,
                    QMessageBox::Ok, parent);
    box.exec();
}

}  // namespace sarvik
