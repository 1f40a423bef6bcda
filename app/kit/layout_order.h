#pragma once
// Puts a list of widgets at the head of a box layout in the list's order,
// moving only those not already in their place: a widget that stays where
// it was keeps its geometry, and the rows and tiles that are updated in place
// do not jump.
//
// GUI thread only.

#include <QBoxLayout>
#include <QLayoutItem>

#include <cstddef>
#include <vector>

namespace sorvalind {

template <class Widget>
void arrangeInOrder(QBoxLayout& layout, const std::vector<Widget*>& widgets, Qt::Alignment alignment = {}) {
    for (int index = 0; index < int(widgets.size()); ++index) {
        Widget* widget = widgets[std::size_t(index)];
        QLayoutItem* item = layout.itemAt(index);
        if (item && item->widget() == widget) continue;
        layout.removeWidget(widget);
        layout.insertWidget(index, widget, 0, alignment);
    }
}

} // namespace sorvalind
