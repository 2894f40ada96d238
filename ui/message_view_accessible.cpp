/*
 * Presents a message view to assistive tools as a one-column table of list items, with row
 * interfaces made only when asked for. InstallMessageViewAccessible registers the factory once,
 * and the factory answers only for objects whose class name is MessageView's. The view's interface
 * makes a MessageRowAccessible for a row on its first request, registers it with QAccessible and
 * keeps its id under the row number. Each row holds a guarded pointer to the view and a persistent
 * index, so it follows its row through insertions and removals before it. A modelChange that
 * inserts or removes rows drops every kept row, so later queries build rows for the new numbering.
 */
#include "message_view_accessible.h"

#include "message_view.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QItemSelectionModel>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QWindow>

#include <algorithm>
#include <unordered_map>

namespace sarvik {

namespace {

// One row of a message view: a list item whose name is the row's text. It follows its row as
// rows are inserted or removed before it, and is invalid once its row is gone.
class MessageRowAccessible : public QAccessibleInterface, public QAccessibleTableCellInterface {
public:
    // Row builds index in column 0 under the view's root; the persistent copy is what lets
    // rowIndex follow the row when rows move.
    MessageRowAccessible(MessageView* view, const QModelIndex& index)
        : m_view(view), m_index(index) {}

    // The QPointer clears itself when the view is destroyed, and the persistent index turns
    // invalid when its row is removed; either one makes the row invalid.
    bool isValid() const override { return m_view && m_index.isValid(); }
    // No QObject stands behind a row, so tools reach it only through the id it was registered
    // under.
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return m_view ? m_view->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override {
        return m_view ? QAccessible::queryAccessibleInterface(m_view) : nullptr;
    }
    // Rows are leaves: they have no children.
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }

    // Only the name is given, and it is the model's display text for the row; every other kind of
    // text, and any text of an invalid row, is empty.
    QString text(QAccessible::Text kind) const override {
        if (kind != QAccessible::Name || !isValid()) return QString();
        return m_index.data(Qt::DisplayRole).toString();
    }
    void setText(QAccessible::Text, const QString&) override {}
    // visualRect is in viewport coordinates, while tools expect screen ones, so only the top-left
    // corner is mapped to global and the size is kept.
    QRect rect() const override {
        if (!isValid()) return QRect();
        const QRect row = m_view->visualRect(m_index);
        return QRect(m_view->viewport()->mapToGlobal(row.topLeft()), row.size());
    }
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    // An invalid row reports invalid and nothing else. A row is focused only while the view has
    // the focus and this row is current. A hidden view makes the row invisible; otherwise a row
    // whose rectangle misses the viewport is offscreen.
    QAccessible::State state() const override {
        QAccessible::State s;
        if (!isValid()) {
            s.invalid = true;
            return s;
        }
        s.selectable = true;
        s.focusable = true;
        s.selected = isSelected();
        s.focused = m_view->hasFocus() && m_view->currentIndex() == m_index;
        s.disabled = !m_view->isEnabled();
        if (!m_view->isVisible())
            s.invisible = true;
        else if (!m_view->viewport()->rect().intersects(m_view->visualRect(m_index)))
            s.offscreen = true;
        return s;
    }
    // The table-cell interface is the only extra interface a row offers.
    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TableCellInterface)
            return static_cast<QAccessibleTableCellInterface*>(this);
        return nullptr;
    }

    // Table cell: the one column of its row.
    bool isSelected() const override {
        // False while the view has no selection model, so a row can be asked about before any
        // model is set.
        return isValid() && m_view->selectionModel() &&
               m_view->selectionModel()->isSelected(m_index);
    }
    QList<QAccessibleInterface*> columnHeaderCells() const override { return {}; }
    QList<QAccessibleInterface*> rowHeaderCells() const override { return {}; }
    int columnIndex() const override { return 0; }
    // This is the persistent index's current row: after one row is inserted above it, the row
    // handed out as 4 reports 5.
    int rowIndex() const override { return m_index.row(); }
    int columnExtent() const override { return 1; }
    int rowExtent() const override { return 1; }
    // The table is the view's own interface, which is what indexOfChild compares against this.
    QAccessibleInterface* table() const override { return parent(); }

private:
    QPointer<MessageView> m_view;
    QPersistentModelIndex m_index;
};

// A message view: a list whose children are its rows, made only for the rows asked for, since a
// list may hold a million. Its name and description are the widget's.
class MessageViewAccessible : public QAccessibleWidget, public QAccessibleTableInterface {
public:
    // The role is List; the name and the description come from QAccessibleWidget's reading of the
    // widget.
    explicit MessageViewAccessible(MessageView* view)
        : QAccessibleWidget(view, QAccessible::List) {}
    // Deletes every row interface this table registered, so none of them outlives it.
    ~MessageViewAccessible() override { DropRows(); }

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TableInterface)
            return static_cast<QAccessibleTableInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    // Every model row under the root counts as a child, but only the rows asked for are given an
    // interface.
    int childCount() const override { return RowCount(); }
    QAccessibleInterface* child(int index) const override { return Row(index); }
    // A foreign, invalid or other table's interface gives -1; a valid row of this table gives its
    // current row number.
    int indexOfChild(const QAccessibleInterface* child) const override {
        const auto* row = dynamic_cast<const MessageRowAccessible*>(child);
        if (!row || !row->isValid() || row->table() != this) return -1;
        return row->rowIndex();
    }
    // x and y are screen coordinates, so they are mapped into the viewport before indexAt looks
    // them up.
    QAccessibleInterface* childAt(int x, int y) const override {
        const QModelIndex index = view()->indexAt(view()->viewport()->mapFromGlobal(QPoint(x, y)));
        return index.isValid() ? Row(index.row()) : nullptr;
    }
    // Null unless the view has the focus and a current row.
    QAccessibleInterface* focusChild() const override {
        const QModelIndex current = view()->currentIndex();
        if (!view()->hasFocus() || !current.isValid()) return nullptr;
        return Row(current.row());
    }

    // Table: one column, no headers, caption or summary.
    QAccessibleInterface* caption() const override { return nullptr; }
    QAccessibleInterface* summary() const override { return nullptr; }
    QAccessibleInterface* cellAt(int row, int column) const override {
        return column == 0 ? Row(row) : nullptr;
    }
    int selectedCellCount() const override { return selectedRowCount(); }
    QList<QAccessibleInterface*> selectedCells() const override {
        QList<QAccessibleInterface*> cells;
        for (const int row : selectedRows()) cells << Row(row);
        return cells;
    }
    QString columnDescription(int) const override { return QString(); }
    QString rowDescription(int) const override { return QString(); }
    int selectedColumnCount() const override { return 0; }
    int selectedRowCount() const override { return int(selectedRows().size()); }
    int columnCount() const override { return 1; }
    int rowCount() const override { return RowCount(); }
    QList<int> selectedColumns() const override { return {}; }
    // Row numbers of the rows the selection model reports as selected, sorted in ascending order
    // because the model returns them in selection order; empty when there is no selection model.
    QList<int> selectedRows() const override {
        QList<int> rows;
        if (!view()->selectionModel()) return rows;
        for (const QModelIndex& index : view()->selectionModel()->selectedRows())
            rows << index.row();
        std::sort(rows.begin(), rows.end());
        return rows;
    }
    bool isColumnSelected(int) const override { return false; }
    bool isRowSelected(int row) const override {
        return view()->selectionModel() &&
               view()->selectionModel()->isRowSelected(row, view()->rootIndex());
    }
    // A row out of range, or a view allowing no selection, is refused. Otherwise the row becomes
    // current: in SingleSelection the old selection is cleared first, and in the other modes the
    // row is added to it.
    bool selectRow(int row) override {
        const QAbstractItemView::SelectionMode mode = view()->selectionMode();
        if (row < 0 || row >= RowCount() || mode == QAbstractItemView::NoSelection) return false;
        const QModelIndex index = view()->model()->index(row, 0, view()->rootIndex());
        view()->selectionModel()->setCurrentIndex(index, mode == QAbstractItemView::SingleSelection
                                                             ? QItemSelectionModel::ClearAndSelect
                                                             : QItemSelectionModel::Select);
        return true;
    }
    bool selectColumn(int) override { return false; }
    // Deselects the row and leaves the current row where it was.
    bool unselectRow(int row) override {
        if (row < 0 || row >= RowCount()) return false;
        view()->selectionModel()->select(view()->model()->index(row, 0, view()->rootIndex()),
                                         QItemSelectionModel::Deselect);
        return true;
    }
    bool unselectColumn(int) override { return false; }
    void modelChange(QAccessibleTableModelChangeEvent* event) override {
        // Rows inserted or removed number the rows after them anew; a text changed in place
        // keeps every row where it was.
        if (event->modelChangeType() != QAccessibleTableModelChangeEvent::DataChanged) DropRows();
    }

private:
    // Only the factory makes this interface, and only for a MessageView, so the widget is one.
    MessageView* view() const { return static_cast<MessageView*>(widget()); }
    // Zero without a model, which makes every Row lookup fail its range check.
    int RowCount() const {
        return view()->model() ? view()->model()->rowCount(view()->rootIndex()) : 0;
    }

    // Hands out the row's interface, kept under its number. A kept one is reused only while it is
    // valid and still at that number. Example: the interface kept for row 5, whose row moved to 6,
    // fails the check; it is deleted and a new one is built on the index now at row 5.
    QAccessibleInterface* Row(int row) const {
        if (row < 0 || row >= RowCount()) return nullptr;
        if (const auto kept = m_rows.find(row); kept != m_rows.end()) {
            auto* cell =
                static_cast<MessageRowAccessible*>(QAccessible::accessibleInterface(kept->second));
            if (cell && cell->isValid() && cell->rowIndex() == row) return cell;
            // The rows moved while no assistive tool listened for the model's changes.
            QAccessible::deleteAccessibleInterface(kept->second);
            m_rows.erase(kept);
        }
        auto* cell =
            new MessageRowAccessible(view(), view()->model()->index(row, 0, view()->rootIndex()));
        // Registering hands the interface to QAccessible; the kept id is what DropRows and Row
        // later delete it by.
        m_rows.emplace(row, QAccessible::registerAccessibleInterface(cell));
        return cell;
    }

    // Deletes each registered row and forgets every id, so the next Row call builds afresh.
    void DropRows() const {
        for (const auto& [row, id] : m_rows) QAccessible::deleteAccessibleInterface(id);
        m_rows.clear();
    }

    // The rows handed out so far, by row.
    mutable std::unordered_map<int, QAccessible::Id> m_rows;
};

// The class name must match exactly, so a subclass of MessageView falls through to the toolkit's
// default interface.
QAccessibleInterface* MessageViewAccessibleFactory(const QString& className, QObject* object) {
    if (className == QLatin1String(MessageView::staticMetaObject.className()) &&
        object->isWidgetType())
        return new MessageViewAccessible(static_cast<MessageView*>(object));
    return nullptr;
}

}  // namespace

void InstallMessageViewAccessible() {
    // A function-local static runs its initializer once, so repeated calls install the factory
    // only once per process.
    static const bool installed = [] {
        QAccessible::installFactory(MessageViewAccessibleFactory);
        return true;
    }();
    (void)installed;
}

}  // namespace sarvik
