#include "reader/changed_cells.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleInterface>
#include <QModelIndex>

#include <algorithm>
#include <initializer_list>

namespace sorvalind {
namespace {

// Whether `roles` (none: all of them) holds one of `read`.
bool changes(const QList<int>& roles, std::initializer_list<int> read) {
    return roles.isEmpty() ||
           std::any_of(read.begin(), read.end(), [&](int role) { return roles.contains(role); });
}

// More rows than any viewport shows: past them the walk has left it.
constexpr int mostRowsShown = 400;

} // namespace

void tellChangedCells(QAbstractItemView& view, const QModelIndex& topLeft, const QModelIndex& bottomRight,
                      const QList<int>& roles) {
    // A cell's name is read from its display or accessible text, its
    // description from its own role.
    const bool renamed = changes(roles, {Qt::DisplayRole, Qt::AccessibleTextRole});
    const bool described = roles.contains(Qt::AccessibleDescriptionRole);
    if (!QAccessible::isActive() || !topLeft.isValid() || !bottomRight.isValid() || !view.isVisible() ||
        !(renamed || described))
        return;
    QAccessibleInterface* read = QAccessible::queryAccessibleInterface(&view);
    QAccessibleTableInterface* table = read ? read->tableInterface() : nullptr;
    if (table == nullptr || topLeft.parent() != view.rootIndex()) return;
    const QRect shown = view.viewport()->rect();
    // The first changed row the viewport shows, found from its top.
    int first = topLeft.row();
    const QModelIndex top = view.indexAt(shown.topLeft());
    if (top.isValid() && top.parent() == topLeft.parent()) first = std::max(first, top.row());
    int walked = 0;
    for (int row = first; row <= bottomRight.row() && walked < mostRowsShown; ++row, ++walked) {
        // A row the viewport shows is read whole, the columns scrolled
        // aside too.
        const QRect place = view.visualRect(topLeft.siblingAtRow(row));
        if (place.top() > shown.bottom()) break;
        if (place.bottom() < shown.top()) continue;
        for (int column = topLeft.column(); column <= bottomRight.column(); ++column) {
            QAccessibleInterface* cell = table->cellAt(row, column);
            const int child = cell ? read->indexOfChild(cell) : -1;
            if (child < 0) continue;
            const auto tell = [&](QAccessible::Event type) {
                QAccessibleEvent event(&view, type);
                event.setChild(child);
                QAccessible::updateAccessibility(&event);
            };
            if (renamed) tell(QAccessible::NameChanged);
            // Of every change a description is told only where there is one.
            if (described || (roles.isEmpty() && !cell->text(QAccessible::Description).isEmpty()))
                tell(QAccessible::DescriptionChanged);
        }
    }
}

} // namespace sorvalind
