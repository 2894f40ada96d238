#pragma once

#include "incremental_checker.h"
#include "message.h"

#include <QAbstractListModel>

#include <optional>

namespace sarvik {

// The message list's items: the kept check's messages, turned into text only for the rows the
// list actually shows.
class MessageModel : public QAbstractListModel {
    Q_OBJECT
public:
    // Shows the rows of check, as far as Apply has reported them.
    MessageModel(const IncrementalChecker& check, QObject* parent = nullptr);

    // The message in row, which must be below rowCount().
    Message At(int row) const { return m_check.At(std::size_t(row)); }

    // The row that shows message, if any does. Rows are in line order, so this reads a few rows.
    std::optional<int> RowOf(const Message& message) const;

    // Tells the views which rows the check's last update removed, inserted and renumbered.
    void Apply(const RowChange& change);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    const IncrementalChecker& m_check;
    // The rows the views have been told of, which the check may already have changed.
    int m_rows = 0;
};

}  // namespace sarvik
