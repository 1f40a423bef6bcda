#pragma once
// The parts of a widget that a screen reader reads and presses as objects of
// their own, where the widget paints them itself rather than making a widget
// of each: a grid's tiles, a line's links. The widget answers for them
// through AccessibleItems; AccessibleItemsWidget is its accessible
// interface, whose children are the items, each with a Press action.
//
// GUI thread only.

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPoint>
#include <QRect>
#include <QString>

#include <vector>

class QAbstractItemView;

namespace sorvalind {

struct AccessibleItem {
    QString name;
    QString description;
    QAccessible::Role role = QAccessible::ListItem;
    // In the widget's own coordinates.
    QRect rect;
    bool focused = false;
};

class AccessibleItems {
public:
    virtual int accessibleItemCount() const = 0;
    // `index` below the count.
    virtual AccessibleItem accessibleItem(int index) const = 0;
    virtual void pressAccessibleItem(int index) = 0;
    // The item the keyboard is on, or -1; asked only while the widget has
    // the focus. And the item at `point`, in the widget's coordinates, or
    // -1. Both ask every item in turn unless the widget knows better (a
    // grid of thousands of tiles answers from its current index and its
    // geometry).
    virtual int accessibleFocusedItem() const;
    virtual int accessibleItemAt(const QPoint& point) const;

protected:
    ~AccessibleItems() = default;
};

class AccessibleItemsWidget : public QAccessibleWidget {
public:
    // `widget` also derives from AccessibleItems.
    AccessibleItemsWidget(QWidget* widget, QAccessible::Role role);
    ~AccessibleItemsWidget() override;
    AccessibleItemsWidget(const AccessibleItemsWidget&) = delete;
    AccessibleItemsWidget& operator=(const AccessibleItemsWidget&) = delete;

    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* focusChild() const override;
    QAccessibleInterface* childAt(int x, int y) const override;

    AccessibleItems* items() const;

private:
    // One registered interface per index, made when first asked for; an
    // item reads its facts afresh each time, so an index never goes stale.
    mutable std::vector<QAccessible::Id> children_;
};

// What an item view whose items are its rows answers for
// accessibleFocusedItem and accessibleItemAt: its current row, and the row
// under `point` (in the view's own coordinates) as its viewport shows it.
int itemViewFocusedItem(const QAbstractItemView& view);
int itemViewItemAt(const QAbstractItemView& view, const QPoint& point);

// The child of a tree's, table's or list's accessible interface that stands
// for its current cell, as Qt numbers them: by the row on screen (a tree's
// rows counted down its open branches) and the column; -1 for none.
int itemViewCurrentCellChild(QAbstractItemView& view);

// Tells a reader which item of `widget` (an AccessibleItems, or a tree,
// table or list of Qt's) the keyboard is on, once the widget's taking of
// the focus has been told: Qt tells of the widget itself after its focus-in
// handler ran, so an item told from there would be followed by its list or
// line, and the reader would end on that. The key rules do it for every
// item view (kit/key_rules.h).
void tellFocusedItemLater(QWidget& widget);

// The items of `widget` (an AccessibleItems) as a reader reads them now.
std::vector<AccessibleItem> readAccessibleItems(const QWidget& widget);
// Tells a reader what changed in the items of `widget` (an AccessibleItems)
// since they read as `before`: the new name or description of each item
// that kept its place, and that the items are others when their number
// changed. A reader keeps what it read of an item until it is told.
void tellAccessibleItemChanges(QWidget& widget, const std::vector<AccessibleItem>& before);

// A list whose items are its tiles, as a grid of them reads.
class AccessibleItemsList final : public AccessibleItemsWidget {
public:
    explicit AccessibleItemsList(QWidget* widget) : AccessibleItemsWidget(widget, QAccessible::List) {}
};

} // namespace sorvalind
