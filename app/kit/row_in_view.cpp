/*
 * Picks a row the user can see for a view to take the keyboard on. A row counts as showing when
 * its visual rectangle is valid and overlaps the viewport's vertical span.
 */
#include "kit/row_in_view.h"

#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QRect>

namespace sorvalind {

QModelIndex rowInView(const QAbstractItemView& view, const std::function<bool(const QModelIndex&)>& takes) {
    const QAbstractItemModel* model = view.model();
    if (model == nullptr) return {};
    const QRect shown = view.viewport()->rect();
    const auto showsAt = [&](const QModelIndex& index) {
        const QRect rect = view.visualRect(index);
        return rect.isValid() && rect.bottom() >= shown.top() && rect.top() <= shown.bottom();
    };
    const QModelIndex current = view.currentIndex();
    if (current.isValid() && showsAt(current)) return current;
    // Probes one pixel in from the viewport's left edge on its top line; no index there means no
    // row shows at the top, and the result is invalid.
    const QModelIndex top = view.indexAt(QPoint(shown.left() + 1, shown.top()));
    if (!top.isValid()) return {};
    const int column = current.isValid() ? current.column() : 0;
    QModelIndex partly;
    for (int row = top.row(); row < model->rowCount(view.rootIndex()); ++row) {
        const QModelIndex index = model->index(row, column, view.rootIndex());
        // Rows come in order, so the first row below the viewport ends the walk: none after it
        // shows.
        if (!showsAt(index)) break;
        if (takes && !takes(index)) continue;
        const QRect rect = view.visualRect(index);
        if (rect.top() >= shown.top() && rect.bottom() <= shown.bottom()) return index;
        if (!partly.isValid()) partly = index;
    }
    return partly;
}

} // namespace sorvalind
