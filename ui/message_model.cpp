#include "message_model.h"

namespace sarvik {

void MessageModel::Reset() {
    beginResetModel();
    endResetModel();
}

int MessageModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_messages.size());
}

QVariant MessageModel::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= int(m_messages.size()))
        return {};
    const std::u16string text = MessageText(m_messages[std::size_t(index.row())]);
    return QString::fromUtf16(text.data(), qsizetype(text.size()));
}

}  // namespace sarvik
