/*
 * Exposes the items that a widget draws itself to Qt accessibility. A widget that implements
 * AccessibleItems answers its item count and each item's facts by index. AccessibleItemsWidget
 * hands out one ItemAccessible per index, kept in QAccessible's cache by id and made again once
 * the cache lets it go. Each ItemAccessible holds only the widget and an index and reads the facts
 * afresh on every query, so it follows the widget's current state. The free helpers find the
 * focused or hit item for these widgets and for item views, post focus events through the event
 * loop, and compare a snapshot from readAccessibleItems with the current items to announce
 * changes.
 */
#include "reader/accessible_items.h"

#include "reader/reader_retelling.h"

#include <QAbstractItemView>
#include <QAccessibleActionInterface>
#include <QAccessibleTableInterface>
#include <QMetaObject>
#include <QModelIndex>
#include <QPointer>
#include <QTreeView>
#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace sorvalind {
namespace {

class ItemAccessible final : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    // The widget is held by QPointer, so once the widget is deleted every query reports invalid
    // instead of touching it.
    ItemAccessible(QWidget* widget, int index) : widget_(widget), index_(index) {}

    bool isValid() const override {
        const AccessibleItems* host = items();
        // Checked against the current count on each call, since the widget's items can shrink
        // after this interface was made; every query below checks it before reading facts.
        return host && index_ < host->accessibleItemCount();
    }
    // Items are not QObjects, so there is none to report.
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return widget_ ? widget_->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override {
        // The parent is the widget's own interface, taken from the cache.
        return widget_ ? QAccessible::queryAccessibleInterface(widget_.data()) : nullptr;
    }
    // Items are leaves, with no children.
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }

    QString text(QAccessible::Text kind) const override {
        if (!isValid()) return {};
        const AccessibleItem item = facts();
        if (kind == QAccessible::Name) return item.name;
        if (kind == QAccessible::Description) return item.description;
        return {};
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override {
        if (!isValid()) return {};
        const QRect local = facts().rect;
        // Item rects are in widget coordinates: local (10,20) with size 50×16, in a widget whose
        // origin is at global (300,400), gives (310,420) with size 50×16.
        return QRect(widget_->mapToGlobal(local.topLeft()), local.size());
    }
    QAccessible::Role role() const override { return isValid() ? facts().role : QAccessible::NoRole; }
    QAccessible::State state() const override {
        QAccessible::State state;
        if (!isValid()) {
            state.invalid = true;
            return state;
        }
        const AccessibleItem item = facts();
        state.focusable = true;
        // An item counts as focused only while the widget itself has keyboard focus.
        state.focused = item.focused && widget_->hasFocus();
        // Hidden when the widget is hidden or the item lies wholly outside the widget's rect, as
        // when it is scrolled away; offscreen follows the same rule.
        state.invisible = !widget_->isVisible() || !widget_->rect().intersects(item.rect);
        state.offscreen = state.invisible;
        return state;
    }
    void* interface_cast(QAccessible::InterfaceType type) override {
        // Only the action interface is offered.
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this)
                                                    : nullptr;
    }

    QStringList actionNames() const override {
        // One action, Qt's standard press action.
        return isValid() ? QStringList{pressAction()} : QStringList{};
    }
    void doAction(const QString& name) override {
        // A press is ignored on a disabled widget or a stale item.
        if (name == pressAction() && isValid() && widget_->isEnabled()) items()->pressAccessibleItem(index_);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    AccessibleItems* items() const {
        // A widget without AccessibleItems gives null, which makes isValid false.
        return widget_ ? dynamic_cast<AccessibleItems*>(widget_.data()) : nullptr;
    }
    // Assumes items() is non-null; callers check isValid first.
    AccessibleItem facts() const { return items()->accessibleItem(index_); }

    QPointer<QWidget> widget_;
    int index_;
};

} // namespace

int AccessibleItems::accessibleFocusedItem() const {
    // The first item marked focused wins; -1 when there is none.
    for (int index = 0; index < accessibleItemCount(); ++index)
        if (accessibleItem(index).focused) return index;
    return -1;
}

int AccessibleItems::accessibleItemAt(const QPoint& point) const {
    // The point is in widget coordinates, and overlapping rects resolve to the lowest index.
    for (int index = 0; index < accessibleItemCount(); ++index)
        if (accessibleItem(index).rect.contains(point)) return index;
    return -1;
}

int itemViewFocusedItem(const QAbstractItemView& view) {
    // Only the row is used; the column is ignored.
    return view.currentIndex().isValid() ? view.currentIndex().row() : -1;
}

int itemViewItemAt(const QAbstractItemView& view, const QPoint& point) {
    // The items' rects are the rows' as the viewport shows them, moved by
    // its place in the view.
    const QPoint inViewport = point - view.viewport()->geometry().topLeft();
    // A point outside the viewport gives -1 even inside the view. With the viewport at (0,24), the
    // point (5,10) becomes (5,-14), in the header, and is not an item.
    if (!view.viewport()->rect().contains(inViewport)) return -1;
    const QModelIndex index = view.indexAt(inViewport);
    return index.isValid() ? index.row() : -1;
}

int itemViewCurrentCellChild(QAbstractItemView& view) {
    const QModelIndex current = view.currentIndex();
    // -1 when the view has no current index or its accessible interface has no table.
    if (!current.isValid()) return -1;
    QAccessibleInterface* node = QAccessible::queryAccessibleInterface(&view);
    QAccessibleTableInterface* table = node ? node->tableInterface() : nullptr;
    if (!table) return -1;
    int row = current.row();
    // In a tree, the row becomes the current item's position among the rows shown, counted by
    // stepping indexAbove to the top. A child shown under an expanded first row is therefore row
    // 1, though its model row is 0.
    if (const auto* tree = qobject_cast<const QTreeView*>(&view)) {
        row = 0;
        for (QModelIndex above = tree->indexAbove(current); above.isValid(); above = tree->indexAbove(above))
            ++row;
    }
    QAccessibleInterface* cell = table->cellAt(row, current.column());
    // The cell is mapped to its child index in the view's interface; -1 if the table has no cell
    // there.
    return cell ? node->indexOfChild(cell) : -1;
}

namespace {

// The item the keyboard is on in `widget`: one it answers for itself, or an
// item view's current cell; -1 for none.
int focusedChild(QWidget& widget) {
    // Widgets that answer for their own items come first, then item views; any other widget gives
    // -1.
    if (const auto* items = dynamic_cast<const AccessibleItems*>(&widget))
        return items->accessibleFocusedItem();
    if (auto* view = qobject_cast<QAbstractItemView*>(&widget)) return itemViewCurrentCellChild(*view);
    return -1;
}

} // namespace

void tellFocusedItemLater(QWidget& widget) {
    // Deferred to the event loop. When it runs, the widget must still exist, still have focus and
    // still have an accessibility client active, or nothing is sent.
    QMetaObject::invokeMethod(
        &widget,
        [held = QPointer<QWidget>(&widget)] {
            if (!held || !held->hasFocus() || !QAccessible::isActive()) return;
            const int index = focusedChild(*held);
            if (index < 0) return;
            QAccessibleEvent focus(held.data(), QAccessible::Focus);
            // Setting the child makes the reader announce the item rather than only the widget.
            focus.setChild(index);
            QAccessible::updateAccessibility(&focus);
        },
        Qt::QueuedConnection);
}

std::vector<AccessibleItem> readAccessibleItems(const QWidget& widget) {
    std::vector<AccessibleItem> read;
    // A widget without AccessibleItems gives an empty snapshot.
    if (const auto* items = dynamic_cast<const AccessibleItems*>(&widget)) {
        const int count = items->accessibleItemCount();
        read.reserve(static_cast<std::size_t>(count));
        for (int index = 0; index < count; ++index)
            read.push_back(items->accessibleItem(index));
    }
    return read;
}

void tellAccessibleItemChanges(QWidget& widget, const std::vector<AccessibleItem>& before) {
    // Without an active client, nothing is read or sent.
    if (!QAccessible::isActive()) return;
    const std::vector<AccessibleItem> now = readAccessibleItems(widget);
    // Only indexes present both before and now are compared: from 5 items to 3, indexes 0–2 are
    // compared and a reorder is sent.
    const std::size_t kept = std::min(before.size(), now.size());
    const auto tell = [&](std::size_t index, QAccessible::Event type) {
        QAccessibleEvent event(&widget, type);
        event.setChild(static_cast<int>(index));
        QAccessible::updateAccessibility(&event);
    };
    for (std::size_t index = 0; index < kept; ++index) {
        const bool renamed = now[index].name != before[index].name;
        const bool redescribed = now[index].description != before[index].description;
        if (renamed) tell(index, QAccessible::NameChanged);
        if (redescribed) tell(index, QAccessible::DescriptionChanged);
        // A focused item whose text changed is handed to retellFocusedLater, so the new text is
        // spoken again.
        if ((renamed || redescribed) && now[index].focused) retellFocusedLater(widget);
    }
    // A change in count sends one ObjectReorder for the whole widget, not events for each item.
    if (now.size() != before.size()) {
        QAccessibleEvent reordered(&widget, QAccessible::ObjectReorder);
        QAccessible::updateAccessibility(&reordered);
    }
}

AccessibleItemsWidget::AccessibleItemsWidget(QWidget* widget, QAccessible::Role role)
    : QAccessibleWidget(widget, role) {}

// Ids never made (0) or already released by the cache are skipped.
AccessibleItemsWidget::~AccessibleItemsWidget() {
    // The cache may have let a child go first, as it does when it ends.
    for (const QAccessible::Id id : children_)
        if (id != 0 && QAccessible::accessibleInterface(id) != nullptr)
            QAccessible::deleteAccessibleInterface(id);
}

AccessibleItems* AccessibleItemsWidget::items() const {
    return dynamic_cast<AccessibleItems*>(widget());
}

// With no AccessibleItems behind the widget there are no children.
int AccessibleItemsWidget::childCount() const {
    const AccessibleItems* host = items();
    return host ? host->accessibleItemCount() : 0;
}

QAccessibleInterface* AccessibleItemsWidget::child(int index) const {
    if (index < 0 || index >= childCount()) return nullptr;
    // Slots grow on demand up to this index, filled with 0 for "not made yet".
    if (static_cast<std::size_t>(index) >= children_.size()) children_.resize(index + 1, 0);
    QAccessible::Id& id = children_[static_cast<std::size_t>(index)];
    // Made anew once let go, as a retelling does (reader/reader_retelling.h).
    if (id == 0 || QAccessible::accessibleInterface(id) == nullptr)
        id = QAccessible::registerAccessibleInterface(new ItemAccessible(widget(), index));
    // Always returns the cached interface, whether new or already made.
    return QAccessible::accessibleInterface(id);
}

int AccessibleItemsWidget::indexOfChild(const QAccessibleInterface* child) const {
    // A linear search over made children; an interface this widget did not make gives -1.
    for (std::size_t index = 0; index < children_.size(); ++index)
        if (children_[index] != 0 && QAccessible::accessibleInterface(children_[index]) == child)
            return static_cast<int>(index);
    return -1;
}

QAccessibleInterface* AccessibleItemsWidget::focusChild() const {
    const AccessibleItems* host = items();
    // No focused child unless the widget itself has keyboard focus.
    if (!host || !widget()->hasFocus()) return nullptr;
    const int index = host->accessibleFocusedItem();
    return index >= 0 ? child(index) : nullptr;
}

QAccessibleInterface* AccessibleItemsWidget::childAt(int x, int y) const {
    const AccessibleItems* host = items();
    if (!host) return nullptr;
    // Qt passes screen coordinates, which are mapped to the widget's own before asking its items.
    const int index = host->accessibleItemAt(widget()->mapFromGlobal(QPoint(x, y)));
    return index >= 0 ? child(index) : nullptr;
}

} // namespace sorvalind
