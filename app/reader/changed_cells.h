#pragma once
// Tells a screen reader of the cells of an item view whose text changed.
// Qt's views tell only their own accessibility layer of a model's
// dataChanged, and the desktop's bridge passes on nothing of it, so a
// reader keeps reading a row as it was when it first read it. A view calls
// this from its dataChanged; the cells told are the changed ones the
// viewport shows (the ones a reader has read, or reads next), so a change
// of a whole long list costs no more than a screenful.
//
// GUI thread only.

#include <QList>

class QAbstractItemView;
class QModelIndex;

namespace sorvalind {

void tellChangedCells(QAbstractItemView& view, const QModelIndex& topLeft, const QModelIndex& bottomRight,
                      const QList<int>& roles);

} // namespace sorvalind
