#include "message_model.h"

namespace sarvik {

MessageModel::MessageModel(const IncrementalChecker& check, QObject* parent)
    : QAbstractListModel(parent), m_check(check) {}

void MessageModel::Apply(const RowChange& change) {
    // One removal and one insertion per update, never a reset: the views keep their place.
    const int first = int(change.first);
    if (change.removed == change.inserted && change.removed > 0) {
        // As many rows as before: their texts changed in place, which spares the list laying
        // out all its rows again.
        const int last = change.renumbered ? m_rows - 1 : first + int(change.removed) - 1;
        emit dataChanged(index(first), index(last), {Qt::DisplayRole});
        return;
    }
    if (change.removed > 0) {
        beginRemoveRows(QModelIndex(), first, first + int(change.removed) - 1);
        m_rows -= int(change.removed);
        endRemoveRows();
    }
    if (change.inserted > 0) {
        beginInsertRows(QModelIndex(), first, first + int(change.inserted) - 1);
        m_rows += int(change.inserted);
        endInsertRows();
    }
    const int renumbered = first + int(change.inserted);
    if (change.renumbered && renumbered < m_rows)
        emit dataChanged(index(renumbered), index(m_rows - 1), {Qt::DisplayRole});
}

std::optional<int> MessageModel::RowOf(const Message& message) const {
    // The first row of the message's line, found by halving, then the line's rows in turn.
    std::size_t low = 0;
    std::size_t high = std::size_t(m_rows);
    while (low < high) {
        const std::size_t middle = low + (high - low) / 2;
        if (m_check.At(middle).line < message.line)
            low = middle + 1;
        else
            high = middle;
    }
    for (std::size_t row = low; row < std::size_t(m_rows); ++row) {
        const Message shown = m_check.At(row);
        if (shown.line != message.line) break;
        if (shown == message) return int(row);
    }
    return std::nullopt;
}

int MessageModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : m_rows;
}

QVariant MessageModel::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= m_rows ||
        std::size_t(index.row()) >= m_check.RowCount())
        return {};
    const std::u16string text = MessageText(m_check.At(std::size_t(index.row())));
    return QString::fromUtf16(text.data(), qsizetype(text.size()));
}

}  // namespace sarvik
