#pragma once

#include "user_dialogs.h"

#include <QString>

#include <cstdio>
#include <functional>

namespace sarvik {

// Dialogs for the benchmarks: every question is answered no and every dialog cancelled, since a
// question while timing would spoil the figures; Open, when given a path, opens it.
class NoDialogs : public UserDialogs {
public:
    // The file Open chooses; empty cancels the open dialog.
    QString openPath;

    bool Confirm(QWidget*, const QString&) override { return false; }
    bool RunOpenDialog(QWidget*, FileDialog& dialog) override {
        if (openPath.isEmpty()) return false;
        dialog.FileName = openPath;
        return true;
    }
    bool RunSaveDialog(QWidget*, FileDialog&) override { return false; }
    bool RunFontDialog(QWidget*, FontDialog&, const std::function<void(const QFont&)>&) override {
        return false;
    }
    void ShowError(QWidget*, const QString& text) override {
        std::fprintf(stderr, "error box: %s\n", qPrintable(text));
    }
};

}  // namespace sarvik
