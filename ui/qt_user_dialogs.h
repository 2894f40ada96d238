#pragma once

#include "user_dialogs.h"

namespace sarvik {

// The real dialogs: Qt's message boxes, file dialogs and font dialog.
class QtUserDialogs : public UserDialogs {
public:
    bool Confirm(QWidget* parent, const QString& text) override;
    bool RunOpenDialog(QWidget* parent, FileDialog& dialog) override;
    bool RunSaveDialog(QWidget* parent, FileDialog& dialog) override;
    bool RunFontDialog(QWidget* parent, FontDialog& dialog,
                       const std::function<void(const QFont&)>& apply) override;
    void ShowError(QWidget* parent, const QString& text) override;
};

// Turns a "Description (*.ext)|*.ext|..." filter into Qt's name filters.
QStringList NameFilters(const QString& filter);

}  // namespace sarvik
