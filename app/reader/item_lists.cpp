/*
 * Each list's constructor installs the accessible interface for its own class, once for the whole
 * application.
 */
#include "reader/item_lists.h"

#include "reader/item_view_accessible.h"

namespace sorvalind {

ItemListView::ItemListView(QWidget* parent) : QListView(parent) {
    installItemViewAccessibleOnce<ItemListView>();
}

ItemListWidget::ItemListWidget(QWidget* parent) : QListWidget(parent) {
    installItemViewAccessibleOnce<ItemListWidget>();
}

} // namespace sorvalind
