#include "font_dialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>

namespace sarvik {

ApplyingFontDialog::ApplyingFontDialog(const QFont& initial, QWidget* parent)
    : QFontDialog(initial, parent) {
    setOption(QFontDialog::DontUseNativeDialog);
    // Qt builds the effects as the one group of check boxes; the editor font has no effects.
    // The sample group beside it, the one with a line edit, would shrink to its frame and show
    // no preview, so it keeps the height the effects group had.
    int effectsHeight = 0;
    for (QGroupBox* group : findChildren<QGroupBox*>()) {
        if (group->findChildren<QCheckBox*>().isEmpty()) continue;
        effectsHeight = group->sizeHint().height();
        group->hide();
    }
    for (QGroupBox* group : findChildren<QGroupBox*>())
        if (!group->findChildren<QLineEdit*>().isEmpty())
            group->setMinimumHeight(std::max(group->minimumHeight(), effectsHeight));
    auto* buttons = findChild<QDialogButtonBox*>();
    Q_ASSERT(buttons);
    QPushButton* apply = buttons->addButton(QDialogButtonBox::Apply);
    connect(apply, &QPushButton::clicked, this, [this] { emit Applied(currentFont()); });
}

}  // namespace sarvik
