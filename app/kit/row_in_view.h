#pragma once
// The row a list or table takes the keyboard on when Tab brings it in: one
// the user can see. Qt makes the first row current when none is, and keeps
// a current row the view has scrolled away from; either may lie above the
// view, so that the row a screen reader names, the Menu key opens and
// Return plays is one nothing on screen marks.
//
// GUI thread only (widgets).

#include <QModelIndex>

#include <functional>

class QAbstractItemView;

namespace sorvalind {

// The view's current row while any of it shows; else the first row that
// `takes` (every row, when empty) and that shows whole, or failing that in
// part; invalid when the view shows no such row. The rows of a flat model,
// in the current index's column.
QModelIndex rowInView(const QAbstractItemView& view,
                      const std::function<bool(const QModelIndex&)>& takes = {});

} // namespace sorvalind
