#pragma once

#include "user_dialogs.h"

namespace sarvik {

// The real dialogs: Qt's message boxes, file dialogs and font dialog.
class QtUserDialogs : public UserDialogs {
public:
    // Makes the file dialogs remember their folder and history for this run only: Qt's file
    // dialog keeps them in a settings file of the user's, which the program neither reads nor
    // writes. This holds for the whole process.
    QtUserDialogs();

    bool Confirm(QWidget* parent, const QString& text) override;
    bool RunOpenDialog(QWidget* parent, FileDialog& dialog) override;
    bool RunSaveDialog(QWidget* parent, FileDialog& dialog) override;
    bool RunFontDialog(QWidget* parent, FontDialog& dialog,
                       const std::function<void(const QFont&)>& apply) override;
    void ShowError(QWidget* parent, const QString& text) override;
    std::optional<QString> AskText(QWidget* parent, const QString& title, const QString& label,
                                   const QString& text) override;
    void Inform(QWidget* parent, const QString& text) override;
};

// Turns a "Description (*.ext)|*.ext|..." filter into Qt's name filters.
QStringList NameFilters(const QString& filter);

}  // namespace sarvik
