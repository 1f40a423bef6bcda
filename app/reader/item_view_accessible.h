#pragma once
// How a screen reader reads the program's trees, tables and lists: as Qt
// reads a view of its kind (its rows, cells, headers and the events of its
// model), save for two things Qt (6.4) says wrongly of a cell.
//
// - Qt's cell says it is focused whenever it is its view's current one, so a
//   view the keyboard left would still say it holds it. Here a cell is
//   focused only while its view has the keyboard and the cell is current,
//   and as the keyboard leaves the view a reader is told that the cell's
//   focus changed (a reader keeps a state it read until it is told). The
//   view keeps its current row: the keyboard comes back to it.
// - Qt's tree says a row is open whenever the tree opened it, rows with
//   nothing under them too (opening the whole tree opens those), and gives
//   every row a Toggle, which selects it. Here a tree's row is expandable
//   only when it has rows under it and the tree lets it close; such a row
//   says whether it is open, and its Toggle opens or closes it. Another row
//   that can be chosen has a Press that chooses it, as a click does, and no
//   Toggle. A table's or list's cells keep Qt's Toggle.
//
// A view class installs it from its constructor, once per process, as the
// interface of every view of that class.
//
// GUI thread only.

#include <QAccessible>
#include <QLatin1String>
#include <QObject>
#include <QString>

class QAbstractItemView;

namespace sorvalind {

// The interface of `view`; null while Qt's own for it is being made, which
// it reads through.
QAccessibleInterface* makeItemViewAccessible(QAbstractItemView* view);

template <class View> QAccessibleInterface* itemViewAccessibleFor(const QString& className, QObject* object) {
    if (className != QLatin1String(View::staticMetaObject.className())) return nullptr;
    auto* view = qobject_cast<View*>(object);
    return view ? makeItemViewAccessible(view) : nullptr;
}

template <class View> void installItemViewAccessibleOnce() {
    static const bool installed = (QAccessible::installFactory(&itemViewAccessibleFor<View>), true);
    (void)installed;
}

} // namespace sorvalind
