#pragma once

#include "message.h"

#include <QAbstractListModel>

namespace sarvik {

// The message list's items: the checker's messages, turned into text only for the rows the list
// actually shows.
class MessageModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    // The list the checker appends to; call Reset afterwards to show what it holds.
    MessageList& Messages() { return m_messages; }
    const MessageList& Messages() const { return m_messages; }

    // Tells the views that the list was refilled.
    void Reset();

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    MessageList m_messages;
};

}  // namespace sarvik
