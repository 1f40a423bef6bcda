#pragma once
// Lists of Qt's own kinds, one read by a screen reader as every tree, table
// and list of the program is (reader/item_view_accessible.h): a list of rows
// over a model, and a list that holds its items itself.
//
// GUI thread only.

#include <QListView>
#include <QListWidget>

namespace sorvalind {

class ItemListView : public QListView {
    Q_OBJECT

public:
    explicit ItemListView(QWidget* parent = nullptr);
};

class ItemListWidget : public QListWidget {
    Q_OBJECT

public:
    explicit ItemListWidget(QWidget* parent = nullptr);
};

} // namespace sorvalind
