#pragma once

#include <QAbstractItemView>
#include <QPersistentModelIndex>

namespace sarvik {

// The message list's view: one column of rows of one fixed height under each other, placed by
// arithmetic alone, so a row inserted, removed or changed costs the rows in view, however many
// rows the list holds. It scrolls by whole rows; Home and End go to the first and the last row,
// Page Up and Page Down by the rows that fit in view. Its rows are drawn by a delegate of its own
// that keeps each row's picture. Assistive tools read each row as a list item, and hear the row
// that takes the focus and each row selected or deselected.
class MessageView : public QAbstractItemView {
    Q_OBJECT
public:
    static constexpr int RowHeight = 13;

    explicit MessageView(QWidget* parent = nullptr);

    QRect visualRect(const QModelIndex& index) const override;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
    QModelIndex indexAt(const QPoint& point) const override;
    void setModel(QAbstractItemModel* model) override;

    // How many rows fit in view whole, at least one.
    int RowsInView() const;

protected:
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                     const QList<int>& roles = QList<int>()) override;
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    int horizontalOffset() const override;
    int verticalOffset() const override;
    bool isIndexHidden(const QModelIndex& index) const override;
    void setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) override;
    QRegion visualRegionForSelection(const QItemSelection& selection) const override;
    void updateGeometries() override;
    void paintEvent(QPaintEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void selectionChanged(const QItemSelection& selected,
                          const QItemSelection& deselected) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    int RowCount() const;
    int TopRow() const;
    // The row under viewport position y, which may lie outside the rows.
    int RowAt(int y) const;
    void RowsChanged();
    void SetHovered(const QModelIndex& index);
    // Tells assistive tools that the current row has the keyboard focus.
    void AnnounceFocusedRow();

    QPersistentModelIndex m_hovered;
    // Set while the focus comes in, which may make a row current.
    bool m_focusArriving = false;
};

}  // namespace sarvik
