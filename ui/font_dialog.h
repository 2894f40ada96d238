#pragma once

#include <QFontDialog>

namespace sarvik {

// Qt's own (non-native) font dialog with an Apply button and without the effects group
// (underline, strike-out), so only face, style, size and writing system can be chosen.
class ApplyingFontDialog : public QFontDialog {
    Q_OBJECT
public:
    // Builds the dialog starting from initial.
    explicit ApplyingFontDialog(const QFont& initial, QWidget* parent = nullptr);

signals:
    // The user pressed Apply while the dialog showed font.
    void Applied(const QFont& font);
};

}  // namespace sarvik
