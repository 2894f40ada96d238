#include "message_view.h"

#include "message_view_accessible.h"

#include <QAccessible>
#include <QCache>
#include <QEvent>
#include <QFocusEvent>
#include <QHoverEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPixmap>
#include <QScrollBar>
#include <QStyledItemDelegate>

#include <algorithm>

namespace sarvik {

namespace {

// Each row's picture is kept by its text and look: the list is repainted after every keystroke,
// and laying out and shaping the texts of the rows in view anew each time would cost more than the
// key itself.
class FixedRowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        // The selected, focused or hovered row is drawn in place: its highlight blends with what
        // lies beneath it, and there is only one such row.
        constexpr QStyle::State kHighlighted =
            QStyle::State_Selected | QStyle::State_HasFocus | QStyle::State_MouseOver;
        if (option.state & kHighlighted) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        const qreal ratio = painter->device()->devicePixelRatioF();
        const QString key = QStringLiteral("%1|%2|%3x%4|%5|%6")
                                .arg(int(option.state), 0, 16)
                                .arg(option.palette.cacheKey())
                                .arg(option.rect.width())
                                .arg(option.rect.height())
                                .arg(ratio)
                                .arg(index.data().toString());
        if (const QPixmap* row = m_rows.object(key)) {
            painter->drawPixmap(option.rect.topLeft(), *row);
            return;
        }
        // Drawn over the list's own background, as the row would be drawn in place.
        auto* row = new QPixmap(option.rect.size() * ratio);
        row->setDevicePixelRatio(ratio);
        const QPalette::ColorGroup group =
            !(option.state & QStyle::State_Enabled) ? QPalette::Disabled
            : (option.state & QStyle::State_Active) ? QPalette::Active
                                                    : QPalette::Inactive;
        row->fill(option.palette.color(group, QPalette::Base));
        {
            QPainter rowPainter(row);
            QStyleOptionViewItem at = option;
            at.rect.moveTopLeft(QPoint(0, 0));
            QStyledItemDelegate::paint(&rowPainter, at, index);
        }
        painter->drawPixmap(option.rect.topLeft(), *row);
        m_rows.insert(key, row);
    }

private:
    mutable QCache<QString, QPixmap> m_rows{256};
};

}  // namespace

MessageView::MessageView(QWidget* parent) : QAbstractItemView(parent) {
    // Before the view is first read.
    InstallMessageViewAccessible();
    setItemDelegate(new FixedRowDelegate(this));
    setVerticalScrollMode(ScrollPerItem);
    setSelectionBehavior(SelectRows);
    // The style draws a hovered row apart, as it does in its own views.
    viewport()->setAttribute(Qt::WA_Hover);
}

void MessageView::setModel(QAbstractItemModel* model) {
    if (this->model()) this->model()->disconnect(this);
    QAbstractItemView::setModel(model);
    if (!model) return;
    connect(model, &QAbstractItemModel::rowsRemoved, this, &MessageView::RowsChanged);
    connect(model, &QAbstractItemModel::rowsInserted, this, &MessageView::RowsChanged);
    connect(model, &QAbstractItemModel::modelReset, this, &MessageView::RowsChanged);
    connect(model, &QAbstractItemModel::layoutChanged, this, &MessageView::RowsChanged);
    RowsChanged();
}

int MessageView::RowCount() const { return model() ? model()->rowCount(rootIndex()) : 0; }

int MessageView::TopRow() const { return verticalScrollBar()->value(); }

int MessageView::RowsInView() const { return std::max(1, viewport()->height() / RowHeight); }

int MessageView::verticalOffset() const {
    // Scrolled to the end, the last row lies on the bottom edge, as in the toolkit's own views.
    const QScrollBar* bar = verticalScrollBar();
    if (bar->value() == bar->maximum() && bar->maximum() > 0)
        return std::max(0, RowCount() * RowHeight - viewport()->height());
    return bar->value() * RowHeight;
}

int MessageView::RowAt(int y) const {
    // Rows above the viewport count from -1 down, whatever the rounding of the division.
    const int at = y + verticalOffset();
    return at >= 0 ? at / RowHeight : -1 - (-at - 1) / RowHeight;
}

void MessageView::RowsChanged() {
    updateGeometries();
    viewport()->update();
}

QRect MessageView::visualRect(const QModelIndex& index) const {
    if (!index.isValid() || index.parent() != rootIndex() || index.column() != 0) return {};
    return QRect(0, index.row() * RowHeight - verticalOffset(), viewport()->width(), RowHeight);
}

void MessageView::scrollTo(const QModelIndex& index, ScrollHint hint) {
    if (!index.isValid() || index.parent() != rootIndex()) return;
    const int row = index.row();
    const int inView = RowsInView();
    int top = TopRow();
    switch (hint) {
        case EnsureVisible:
            if (row < top)
                top = row;
            else if (row >= top + inView)
                top = row - inView + 1;
            break;
        case PositionAtTop:
            top = row;
            break;
        case PositionAtBottom:
            top = row - inView + 1;
            break;
        case PositionAtCenter:
            top = row - inView / 2;
            break;
    }
    verticalScrollBar()->setValue(top);
}

QModelIndex MessageView::indexAt(const QPoint& point) const {
    const int row = RowAt(point.y());
    if (!model() || row < 0 || row >= RowCount() || point.x() < 0 ||
        point.x() >= viewport()->width())
        return {};
    return model()->index(row, 0, rootIndex());
}

void MessageView::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                              const QList<int>& roles) {
    if (topLeft == bottomRight) {
        QAbstractItemView::dataChanged(topLeft, bottomRight, roles);
        return;
    }
    // The toolkit's own would measure every changed row for the part to repaint; only the rows in
    // view are painted.
    const int first = std::max(topLeft.row(), RowAt(0));
    const int last = std::min(bottomRight.row(), RowAt(viewport()->height() - 1));
    if (first <= last)
        viewport()->update(QRect(0, first * RowHeight - verticalOffset(), viewport()->width(),
                                 (last - first + 1) * RowHeight));
#if QT_CONFIG(accessibility)
    if (QAccessible::isActive()) {
        QAccessibleTableModelChangeEvent event(this, QAccessibleTableModelChangeEvent::DataChanged);
        event.setFirstRow(topLeft.row());
        event.setFirstColumn(topLeft.column());
        event.setLastRow(bottomRight.row());
        event.setLastColumn(bottomRight.column());
        QAccessible::updateAccessibility(&event);
    }
#endif
}

QModelIndex MessageView::moveCursor(CursorAction action, Qt::KeyboardModifiers) {
    const int rows = RowCount();
    if (rows == 0) return {};
    const QModelIndex current = currentIndex();
    const int row = current.isValid() ? current.row() : -1;
    int to = row;
    switch (action) {
        // The focus coming in makes the next row current, the first one when none is.
        case MoveUp:
        case MovePrevious:
            to = row < 0 ? 0 : row - 1;
            break;
        case MoveDown:
        case MoveNext:
            to = row + 1;
            break;
        case MovePageUp:
            to = row - RowsInView();
            break;
        case MovePageDown:
            to = row < 0 ? RowsInView() - 1 : row + RowsInView();
            break;
        case MoveHome:
            to = 0;
            break;
        case MoveEnd:
            to = rows - 1;
            break;
        // One column: there is nowhere to go sideways.
        case MoveLeft:
        case MoveRight:
            return current;
    }
    return model()->index(std::clamp(to, 0, rows - 1), 0, rootIndex());
}

int MessageView::horizontalOffset() const { return 0; }

bool MessageView::isIndexHidden(const QModelIndex&) const { return false; }

void MessageView::setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) {
    const int rows = RowCount();
    const QRect area = rect.normalized();
    const int first = std::max(RowAt(area.top()), 0);
    const int last = std::min(RowAt(area.bottom()), rows - 1);
    if (first > last) {
        selectionModel()->select(QItemSelection(), command);
        return;
    }
    const QItemSelection selection(model()->index(first, 0, rootIndex()),
                                   model()->index(last, 0, rootIndex()));
    selectionModel()->select(selection, command);
}

QRegion MessageView::visualRegionForSelection(const QItemSelection& selection) const {
    QRegion region;
    const int top = RowAt(0);
    const int bottom = RowAt(viewport()->height() - 1);
    for (const QItemSelectionRange& range : selection) {
        if (range.parent() != rootIndex()) continue;
        // Only the part in view can be painted.
        const int first = std::max(range.top(), top);
        const int last = std::min(range.bottom(), bottom);
        if (first > last) continue;
        region += QRect(0, first * RowHeight - verticalOffset(), viewport()->width(),
                        (last - first + 1) * RowHeight);
    }
    return region;
}

void MessageView::updateGeometries() {
    const int inView = RowsInView();
    verticalScrollBar()->setRange(0, std::max(0, RowCount() - inView));
    verticalScrollBar()->setPageStep(inView);
    verticalScrollBar()->setSingleStep(1);
    QAbstractItemView::updateGeometries();
}

void MessageView::scrollContentsBy(int, int) { viewport()->update(); }

void MessageView::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QAbstractItemView::currentChanged(current, previous);
    if (current.isValid() && hasFocus() && !m_focusArriving) AnnounceFocusedRow();
}

void MessageView::focusInEvent(QFocusEvent* event) {
    // The toolkit tells of the list itself taking the focus after this event, which would leave
    // a screen reader on the list rather than on its row: the row is told of after that.
    m_focusArriving = true;
    QAbstractItemView::focusInEvent(event);
    m_focusArriving = false;
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (hasFocus()) AnnounceFocusedRow();
        },
        Qt::QueuedConnection);
}

void MessageView::AnnounceFocusedRow() {
#if QT_CONFIG(accessibility)
    if (!QAccessible::isActive() || !currentIndex().isValid()) return;
    QAccessibleEvent focus(this, QAccessible::Focus);
    focus.setChild(currentIndex().row());
    QAccessible::updateAccessibility(&focus);
#endif
}

void MessageView::selectionChanged(const QItemSelection& selected,
                                   const QItemSelection& deselected) {
    QAbstractItemView::selectionChanged(selected, deselected);
#if QT_CONFIG(accessibility)
    if (!QAccessible::isActive()) return;
    // Each row whose selected state changed is told of; a change of more rows than fit in view
    // at once is told as one change within the list.
    int rows = 0;
    for (const QItemSelection* change : {&selected, &deselected})
        for (const QItemSelectionRange& range : *change) rows += range.height();
    if (rows > RowsInView()) {
        QAccessibleEvent within(this, QAccessible::SelectionWithin);
        QAccessible::updateAccessibility(&within);
        return;
    }
    for (const QItemSelection* change : {&selected, &deselected})
        for (const QItemSelectionRange& range : *change)
            for (int row = range.top(); row <= range.bottom(); ++row) {
                QAccessibleEvent event(this, QAccessible::Selection);
                event.setChild(row);
                QAccessible::updateAccessibility(&event);
            }
#endif
}

bool MessageView::viewportEvent(QEvent* event) {
    switch (event->type()) {
        case QEvent::HoverEnter:
        case QEvent::HoverMove:
            SetHovered(indexAt(static_cast<QHoverEvent*>(event)->position().toPoint()));
            break;
        case QEvent::HoverLeave:
        case QEvent::Leave:
            SetHovered({});
            break;
        default:
            break;
    }
    return QAbstractItemView::viewportEvent(event);
}

void MessageView::SetHovered(const QModelIndex& index) {
    if (index == m_hovered) return;
    viewport()->update(visualRect(m_hovered));
    m_hovered = index;
    viewport()->update(visualRect(m_hovered));
}

void MessageView::paintEvent(QPaintEvent* event) {
    if (!model()) return;
    QPainter painter(viewport());
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    // A row is selected as a whole, its decoration too.
    option.showDecorationSelected = true;
    const QStyle::State base = option.state;
    const QModelIndex current = currentIndex();
    const bool focused = (hasFocus() || viewport()->hasFocus()) && current.isValid();
    const QRect area = event->rect();
    const int first = std::max(RowAt(area.top()), 0);
    const int last = std::min(RowAt(area.bottom()), RowCount() - 1);
    for (int row = first; row <= last; ++row) {
        const QModelIndex index = model()->index(row, 0, rootIndex());
        option.rect = visualRect(index);
        option.state = base;
        if (selectionModel() && selectionModel()->isSelected(index))
            option.state |= QStyle::State_Selected;
        if (index == m_hovered) option.state |= QStyle::State_MouseOver;
        if (focused && index == current) option.state |= QStyle::State_HasFocus;
        if (base & QStyle::State_Enabled) {
            const bool enabled = model()->flags(index) & Qt::ItemIsEnabled;
            if (!enabled) option.state &= ~QStyle::State_Enabled;
            option.palette.setCurrentColorGroup(enabled ? QPalette::Normal : QPalette::Disabled);
        }
        style()->drawPrimitive(QStyle::PE_PanelItemViewRow, &option, &painter, this);
        itemDelegateForIndex(index)->paint(&painter, option, index);
    }
}

}  // namespace sarvik
