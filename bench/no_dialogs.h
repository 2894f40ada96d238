#pragma once

#include "user_dialogs.h"

#include <QString>

#include <cstdio>
#include <functional>

namespace sarvik {

// Dialogs for the benchmarks: every question is answered no and every dialog cancelled, since a
// question while timing would spoil the figures; Open, when given a path, opens it, and Save, when
// given one, is answered Yes and saves to it.
class NoDialogs : public UserDialogs {
public:
    // The file Open chooses; empty cancels the open dialog.
    QString openPath;
    // The file Save chooses; empty answers the save prompt No.
    QString savePath;

    bool Confirm(QWidget*, const QString&) override { return !savePath.isEmpty(); }
    bool RunOpenDialog(QWidget*, FileDialog& dialog) override {
        if (openPath.isEmpty()) return false;
        dialog.FileName = openPath;
        return true;
    }
    bool RunSaveDialog(QWidget*, FileDialog& dialog) override {
        if (savePath.isEmpty()) return false;
        dialog.FileName = savePath;
        return true;
    }
    bool RunFontDialog(QWidget*, FontDialog&, const std::function<void(const QFont&)>&) override {
        return false;
    }
    void ShowError(QWidget*, const QString& text) override {
        std::fprintf(stderr, "error box: %s\n", qPrintable(text));
    }
    std::optional<QString> AskText(QWidget*, const QString&, const QString&,
                                   const QString&) override {
        return std::nullopt;
    }
    void Inform(QWidget*, const QString& text) override {
        std::fprintf(stderr, "information box: %s\n", qPrintable(text));
    }
};

}  // namespace sarvik
