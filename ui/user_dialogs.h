#pragma once

#include <QFont>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace sarvik {

// What a file dialog is started with and what it remembers: the chosen file's full path.
struct FileDialog {
    QString Filter;      // "Description (*.ext)|*.ext"
    QString DefaultExt;  // appended to a name typed without one; empty for none
    QString FileName;
};

// The font dialog's own font, which it starts from and which confirming or applying replaces.
struct FontDialog {
    QFont Font;
};

// Every modal question the window asks the user, so tests can answer them instead of a person.
class UserDialogs {
public:
    virtual ~UserDialogs() = default;

    // Asks text with the buttons Yes and No; true only when the user answers Yes.
    virtual bool Confirm(QWidget* parent, const QString& text) = 0;

    // Runs an open-file dialog; on a chosen file stores its full path in dialog.FileName and
    // returns true, on cancel leaves dialog alone and returns false.
    virtual bool RunOpenDialog(QWidget* parent, FileDialog& dialog) = 0;

    // Runs a save-file dialog started from dialog.FileName, as RunOpenDialog does otherwise.
    virtual bool RunSaveDialog(QWidget* parent, FileDialog& dialog) = 0;

    // Runs the font dialog from dialog.Font; apply is called with each font the user applies
    // while the dialog stays open. Returns true when the user confirms, with dialog.Font set.
    virtual bool RunFontDialog(QWidget* parent, FontDialog& dialog,
                               const std::function<void(const QFont&)>& apply) = 0;

    // Shows text in the error box: a stop icon, one OK button, the application's title.
    virtual void ShowError(QWidget* parent, const QString& text) = 0;

    // Asks for one line of text in a box titled title, with label above a field that starts
    // holding text; the text entered, or nothing when the user cancels.
    virtual std::optional<QString> AskText(QWidget* parent, const QString& title,
                                           const QString& label, const QString& text) = 0;

    // Tells text in an information box: one OK button, the application's title.
    virtual void Inform(QWidget* parent, const QString& text) = 0;
};

}  // namespace sarvik
