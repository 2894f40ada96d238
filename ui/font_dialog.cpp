#include "font_dialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QPushButton>

namespace sarvik {

ApplyingFontDialog::ApplyingFontDialog(const QFont& initial, QWidget* parent)
    : QFontDialog(initial, parent) {
    setOption(QFontDialog::DontUseNativeDialog);
    // Qt builds the effects as the one group of check boxes; the editor font has no effects.
    for (QGroupBox* group : findChildren<QGroupBox*>())
        if (!group->findChildren<QCheckBox*>().isEmpty()) group->hide();
    auto* buttons = findChild<QDialogButtonBox*>();
    Q_ASSERT(buttons);
    QPushButton* apply = buttons->addButton(QDialogButtonBox::Apply);
    connect(apply, &QPushButton::clicked, this, [this] { emit Applied(currentFont()); });
}

}  // namespace sarvik
