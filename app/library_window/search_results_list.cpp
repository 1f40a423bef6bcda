/*
 * Tracks the left press itself instead of QListView's selection-based dragging: the press records
 * the row and point, a move beyond the start-drag distance starts the drag from that row, and the
 * release ending a drag is swallowed. dataChanged also passes changed cells to tellChangedCells,
 * and focusInEvent moves the current index onto a visible result row.
 */
#include "library_window/search_results_list.h"

#include "library_window/search_results_model.h"

#include "kit/changed_cells.h"
#include "kit/item_view_accessible.h"
#include "kit/row_in_view.h"

#include <QApplication>
#include <QDrag>
#include <QFocusEvent>
#include <QMimeData>
#include <QMouseEvent>

namespace sorvalind {

SearchResultsList::SearchResultsList(QWidget* parent) : QListView(parent) {
    installItemViewAccessibleOnce<SearchResultsList>();
    setDragEnabled(true);
    setDragDropMode(QAbstractItemView::DragOnly);
    setDefaultDropAction(Qt::CopyAction);
}

void SearchResultsList::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                                    const QList<int>& roles) {
    QListView::dataChanged(topLeft, bottomRight, roles);
    tellChangedCells(*this, topLeft, bottomRight, roles);
}

void SearchResultsList::mousePressEvent(QMouseEvent* event) {
    pressedAt_ = event->position().toPoint();
    // Only a left press can start a drag; any other button clears the pressed row.
    pressed_ = event->button() == Qt::LeftButton ? indexAt(pressedAt_) : QModelIndex();
    dragged_ = false;
    QListView::mousePressEvent(event);
}

void SearchResultsList::mouseMoveEvent(QMouseEvent* event) {
    if (pressed_.isValid() && (event->buttons() & Qt::LeftButton) &&
        (event->position().toPoint() - pressedAt_).manhattanLength() >= QApplication::startDragDistance()) {
        dragged_ = true;
        startDrag(model() ? model()->supportedDragActions() : Qt::CopyAction);
        // Cleared so the rest of this press cannot start a second drag.
        pressed_ = QModelIndex();
        return;
    }
    QListView::mouseMoveEvent(event);
}

void SearchResultsList::mouseReleaseEvent(QMouseEvent* event) {
    pressed_ = QModelIndex();
    // The release after a drag is accepted and kept from the list, so it does not click the row.
    if (dragged_) {
        dragged_ = false;
        event->accept();
        return;
    }
    QListView::mouseReleaseEvent(event);
}

void SearchResultsList::startDrag(Qt::DropActions supportedActions) {
    const QModelIndex index = pressed_;
    // Only enabled songs carry ItemIsDragEnabled, so headers, artists, albums and unavailable
    // songs drag nothing.
    if (!index.isValid() || !model() || !(model()->flags(index) & Qt::ItemIsDragEnabled)) return;
    QMimeData* data = model()->mimeData({index});
    if (!data) return;
    auto* drag = new QDrag(this);
    drag->setMimeData(data);
    // Only the copy action is offered, whatever else the caller passed.
    drag->exec(supportedActions & Qt::CopyAction, Qt::CopyAction);
}

void SearchResultsList::focusInEvent(QFocusEvent* event) {
    // Qt would make the first row current, a header, whenever none is.
    const Qt::FocusReason reason = event->reason();
    // A click sets its own current row; keyboard focus picks a visible result when none is
    // current, and Tab or Backtab always does.
    if (selectionModel() != nullptr && reason != Qt::MouseFocusReason &&
        (!currentIndex().isValid() || reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason)) {
        const QModelIndex shown = rowInView(*this, [](const QModelIndex& index) {
            using Kind = SearchResultsModel::Kind;
            const auto kind = static_cast<Kind>(index.data(SearchResultsModel::kindRole).toInt());
            return kind == Kind::artist || kind == Kind::album || kind == Kind::song;
        });
        if (shown.isValid() && shown != currentIndex())
            selectionModel()->setCurrentIndex(shown, QItemSelectionModel::NoUpdate);
    }
    QListView::focusInEvent(event);
}

} // namespace sorvalind
