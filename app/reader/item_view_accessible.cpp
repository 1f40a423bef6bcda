#include "reader/item_view_accessible.h"

#include "reader/accessible_items.h"

#include <QAbstractItemView>
#include <QAccessibleActionInterface>
#include <QAccessibleInterface>
#include <QAccessibleTableInterface>
#include <QEvent>
#include <QList>
#include <QModelIndex>
#include <QPair>
#include <QPointer>
#include <QRect>
#include <QStringList>
#include <QTreeView>
#include <QWindow>

#include <map>
#include <memory>

namespace sorvalind {
namespace {

// Set while Qt's own interface of a view is made: the factory of the view's
// class then lets Qt's answer.
bool makingQtsOwn = false;

// An interface of ours over one of Qt's for a view or one of its children,
// which it reads through while that is there.
class ReadThroughQts : public QAccessibleInterface {
public:
    ReadThroughQts(QAbstractItemView* view, QAccessibleInterface* qts)
        : view_(view), qts_(QAccessible::uniqueId(qts)), held_(qts) {}

    // Qt's while it is there: the cache hands a number that was let go to
    // the next interface registered, which is another's.
    QAccessibleInterface* qts() const {
        QAccessibleInterface* own = view() ? QAccessible::accessibleInterface(qts_) : nullptr;
        return own == held_ ? own : nullptr;
    }

    bool isValid() const override {
        QAccessibleInterface* own = qts();
        return own != nullptr && own->isValid();
    }
    QWindow* window() const override {
        QAccessibleInterface* own = qts();
        return own ? own->window() : nullptr;
    }
    QString text(QAccessible::Text kind) const override {
        QAccessibleInterface* own = qts();
        return own ? own->text(kind) : QString();
    }
    void setText(QAccessible::Text kind, const QString& text) override {
        if (QAccessibleInterface* own = qts()) own->setText(kind, text);
    }
    QRect rect() const override {
        QAccessibleInterface* own = qts();
        return own ? own->rect() : QRect();
    }
    QAccessible::Role role() const override {
        QAccessibleInterface* own = qts();
        return own ? own->role() : QAccessible::NoRole;
    }

protected:
    // The view, none once it is going: a widget on its way out is no longer
    // one.
    QAbstractItemView* view() const { return qobject_cast<QAbstractItemView*>(view_.data()); }
    // What a reader reads of one that went.
    static QAccessible::State gone() {
        QAccessible::State state;
        state.invalid = true;
        return state;
    }

    QPointer<QObject> view_;
    QAccessible::Id qts_;
    // Compared, never read through: it may be gone.
    const QAccessibleInterface* held_;
};

// One of Qt's children of a view (a cell, a header's cell, the corner),
// registered as a child of its own and read through Qt's.
class ItemViewChild final : public ReadThroughQts,
                            public QAccessibleTableCellInterface,
                            public QAccessibleActionInterface {
public:
    using ReadThroughQts::ReadThroughQts;

    QObject* object() const override { return nullptr; }
    QAccessibleInterface* focusChild() const override { return nullptr; }
    QAccessibleInterface* parent() const override {
        return view() ? QAccessible::queryAccessibleInterface(view()) : nullptr;
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }

    QAccessible::State state() const override {
        QAccessibleInterface* own = qts();
        if (own == nullptr) return gone();
        QAccessible::State state = own->state();
        state.focused = state.focused && view()->hasFocus();
        if (isTreeRow()) {
            const QModelIndex row = treeRow();
            state.expandable = opens(row);
            state.expanded = state.expandable && tree()->isExpanded(row);
        }
        return state;
    }

    void* interface_cast(QAccessible::InterfaceType type) override {
        QAccessibleInterface* own = qts();
        if (own == nullptr) return nullptr;
        if (type == QAccessible::TableCellInterface)
            return own->tableCellInterface() ? static_cast<QAccessibleTableCellInterface*>(this) : nullptr;
        if (type == QAccessible::ActionInterface) {
            const bool acts =
                isTreeRow() ? opens(treeRow()) || choosable() : own->actionInterface() != nullptr;
            return acts ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
        }
        return own->interface_cast(type);
    }

    // A tree's row that holds rows opens and closes by its Toggle; another
    // is pressed to choose it, as a click chooses it. Other cells act as
    // Qt's.
    QStringList actionNames() const override {
        if (isTreeRow()) {
            if (opens(treeRow())) return {toggleAction()};
            return choosable() ? QStringList{pressAction()} : QStringList{};
        }
        QAccessibleActionInterface* actions = ownActions();
        return actions ? actions->actionNames() : QStringList{};
    }
    void doAction(const QString& name) override {
        if (!view() || !view()->isEnabled()) return;
        if (isTreeRow()) {
            const QModelIndex row = treeRow();
            if (name == toggleAction() && opens(row)) {
                tree()->setExpanded(row, !tree()->isExpanded(row));
            } else if (name == pressAction() && !opens(row) && choosable() && !isSelected()) {
                // Qt's Toggle selects a cell that is not.
                if (QAccessibleActionInterface* actions = ownActions()) actions->doAction(toggleAction());
            }
            return;
        }
        if (QAccessibleActionInterface* actions = ownActions()) actions->doAction(name);
    }
    QStringList keyBindingsForAction(const QString& name) const override {
        QAccessibleActionInterface* actions = isTreeRow() ? nullptr : ownActions();
        return actions ? actions->keyBindingsForAction(name) : QStringList{};
    }

    bool isSelected() const override {
        QAccessibleTableCellInterface* cell = ownCell();
        return cell && cell->isSelected();
    }
    QList<QAccessibleInterface*> columnHeaderCells() const override {
        QAccessibleTableCellInterface* cell = ownCell();
        return cell ? ours(cell->columnHeaderCells()) : QList<QAccessibleInterface*>{};
    }
    QList<QAccessibleInterface*> rowHeaderCells() const override {
        QAccessibleTableCellInterface* cell = ownCell();
        return cell ? ours(cell->rowHeaderCells()) : QList<QAccessibleInterface*>{};
    }
    int columnIndex() const override {
        QAccessibleTableCellInterface* cell = ownCell();
        return cell ? cell->columnIndex() : -1;
    }
    int rowIndex() const override {
        QAccessibleTableCellInterface* cell = ownCell();
        return cell ? cell->rowIndex() : -1;
    }
    int columnExtent() const override {
        QAccessibleTableCellInterface* cell = ownCell();
        return cell ? cell->columnExtent() : 0;
    }
    int rowExtent() const override {
        QAccessibleTableCellInterface* cell = ownCell();
        return cell ? cell->rowExtent() : 0;
    }
    QAccessibleInterface* table() const override { return parent(); }

private:
    QAccessibleTableCellInterface* ownCell() const {
        QAccessibleInterface* own = qts();
        return own ? own->tableCellInterface() : nullptr;
    }
    QAccessibleActionInterface* ownActions() const {
        QAccessibleInterface* own = qts();
        return own ? own->actionInterface() : nullptr;
    }
    QList<QAccessibleInterface*> ours(const QList<QAccessibleInterface*>& own) const;

    QTreeView* tree() const { return qobject_cast<QTreeView*>(view_.data()); }
    bool isTreeRow() const { return tree() != nullptr && role() == QAccessible::TreeItem; }
    // The row of a tree's cell: Qt numbers a tree's rows as they show, down
    // its open branches.
    QModelIndex treeRow() const {
        QTreeView* shown = tree();
        QAccessibleTableCellInterface* cell = ownCell();
        if (shown == nullptr || cell == nullptr || shown->model() == nullptr) return {};
        QModelIndex row = shown->model()->index(0, 0, shown->rootIndex());
        for (int below = cell->rowIndex(); below > 0 && row.isValid(); --below)
            row = shown->indexBelow(row);
        return row;
    }
    bool choosable() const {
        QAccessibleInterface* own = qts();
        return own != nullptr && own->state().selectable && ownActions() != nullptr;
    }
    bool opens(const QModelIndex& row) const {
        return row.isValid() && tree()->itemsExpandable() && row.model()->hasChildren(row);
    }
};

// Tells a reader, as the keyboard leaves the view, that its current cell
// no longer has it.
class FocusLeaving final : public QObject {
public:
    explicit FocusLeaving(QAbstractItemView* view) { view->installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // A view on its way out gives the keyboard up too, when it is no
        // longer one.
        if (event->type() == QEvent::FocusOut && QAccessible::isActive())
            if (auto* view = qobject_cast<QAbstractItemView*>(watched)) tell(*view);
        return false;
    }

private:
    static void tell(QAbstractItemView& view) {
        const int cell = itemViewCurrentCellChild(view);
        if (cell < 0) return;
        QAccessible::State changed;
        changed.focused = true;
        QAccessibleStateChangeEvent event(&view, changed);
        event.setChild(cell);
        QAccessible::updateAccessibility(&event);
    }
};

class ItemViewAccessible final : public ReadThroughQts, public QAccessibleTableInterface {
public:
    ItemViewAccessible(QAbstractItemView* view, QAccessibleInterface* qts)
        : ReadThroughQts(view, qts), leaving_(std::make_unique<FocusLeaving>(view)) {}
    ~ItemViewAccessible() override {
        // The cache may have let Qt's interface or a child go first, as it
        // does when it ends.
        for (const auto& [own, child] : children_)
            letGo(child);
        if (QAccessible::accessibleInterface(qts_) == held_) QAccessible::deleteAccessibleInterface(qts_);
    }
    ItemViewAccessible(const ItemViewAccessible&) = delete;
    ItemViewAccessible& operator=(const ItemViewAccessible&) = delete;

    // Ours for one of Qt's children of the view.
    QAccessibleInterface* ours(QAccessibleInterface* own) const {
        if (own == nullptr || own->object() != nullptr || !view()) return own;
        const QAccessible::Id ownId = QAccessible::uniqueId(own);
        if (const auto found = children_.find(ownId); found != children_.end()) {
            if (ItemViewChild* child = held(found->second); child && child->qts() == own) return child;
            letGo(found->second);
        }
        auto* child = new ItemViewChild(view(), own);
        children_[ownId] = {QAccessible::registerAccessibleInterface(child), child};
        return child;
    }
    QList<QAccessibleInterface*> ours(const QList<QAccessibleInterface*>& own) const {
        QList<QAccessibleInterface*> read;
        read.reserve(own.size());
        for (QAccessibleInterface* node : own)
            read << ours(node);
        return read;
    }

    QObject* object() const override { return view_.data(); }
    QList<QPair<QAccessibleInterface*, QAccessible::Relation>>
    relations(QAccessible::Relation match) const override {
        QAccessibleInterface* own = qts();
        return own ? own->relations(match) : QList<QPair<QAccessibleInterface*, QAccessible::Relation>>{};
    }
    QAccessibleInterface* focusChild() const override {
        QAccessibleInterface* own = qts();
        return own && view()->hasFocus() ? ours(own->focusChild()) : nullptr;
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        QAccessibleInterface* own = qts();
        return own ? ours(own->childAt(x, y)) : nullptr;
    }
    QAccessibleInterface* parent() const override {
        QAccessibleInterface* own = qts();
        return own ? own->parent() : nullptr;
    }
    QAccessibleInterface* child(int index) const override {
        QAccessibleInterface* own = qts();
        return own ? ours(own->child(index)) : nullptr;
    }
    int childCount() const override {
        QAccessibleInterface* own = qts();
        return own ? own->childCount() : 0;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        QAccessibleInterface* own = qts();
        if (own == nullptr || child == nullptr) return -1;
        // Qt's reads the child as one of its own kinds.
        if (const auto* mine = dynamic_cast<const ItemViewChild*>(child)) child = mine->qts();
        return child ? own->indexOfChild(child) : -1;
    }
    QAccessible::State state() const override {
        QAccessibleInterface* own = qts();
        return own != nullptr ? own->state() : gone();
    }
    void* interface_cast(QAccessible::InterfaceType type) override {
        QAccessibleInterface* own = qts();
        if (own == nullptr) return nullptr;
        if (type == QAccessible::TableInterface)
            return own->tableInterface() ? static_cast<QAccessibleTableInterface*>(this) : nullptr;
        return own->interface_cast(type);
    }

    QAccessibleInterface* caption() const override {
        QAccessibleTableInterface* table = ownTable();
        return table ? ours(table->caption()) : nullptr;
    }
    QAccessibleInterface* summary() const override {
        QAccessibleTableInterface* table = ownTable();
        return table ? ours(table->summary()) : nullptr;
    }
    QAccessibleInterface* cellAt(int row, int column) const override {
        QAccessibleTableInterface* table = ownTable();
        return table ? ours(table->cellAt(row, column)) : nullptr;
    }
    int selectedCellCount() const override {
        QAccessibleTableInterface* table = ownTable();
        return table ? table->selectedCellCount() : 0;
    }
    QList<QAccessibleInterface*> selectedCells() const override {
        QAccessibleTableInterface* table = ownTable();
        return table ? ours(table->selectedCells()) : QList<QAccessibleInterface*>{};
    }
    QString columnDescription(int column) const override {
        QAccessibleTableInterface* table = ownTable();
        return table ? table->columnDescription(column) : QString();
    }
    QString rowDescription(int row) const override {
        QAccessibleTableInterface* table = ownTable();
        return table ? table->rowDescription(row) : QString();
    }
    int selectedColumnCount() const override {
        QAccessibleTableInterface* table = ownTable();
        return table ? table->selectedColumnCount() : 0;
    }
    int selectedRowCount() const override {
        QAccessibleTableInterface* table = ownTable();
        return table ? table->selectedRowCount() : 0;
    }
    int columnCount() const override {
        QAccessibleTableInterface* table = ownTable();
        return table ? table->columnCount() : 0;
    }
    int rowCount() const override {
        QAccessibleTableInterface* table = ownTable();
        return table ? table->rowCount() : 0;
    }
    QList<int> selectedColumns() const override {
        QAccessibleTableInterface* table = ownTable();
        return table ? table->selectedColumns() : QList<int>{};
    }
    QList<int> selectedRows() const override {
        QAccessibleTableInterface* table = ownTable();
        return table ? table->selectedRows() : QList<int>{};
    }
    bool isColumnSelected(int column) const override {
        QAccessibleTableInterface* table = ownTable();
        return table && table->isColumnSelected(column);
    }
    bool isRowSelected(int row) const override {
        QAccessibleTableInterface* table = ownTable();
        return table && table->isRowSelected(row);
    }
    bool selectRow(int row) override {
        QAccessibleTableInterface* table = ownTable();
        return table && table->selectRow(row);
    }
    bool selectColumn(int column) override {
        QAccessibleTableInterface* table = ownTable();
        return table && table->selectColumn(column);
    }
    bool unselectRow(int row) override {
        QAccessibleTableInterface* table = ownTable();
        return table && table->unselectRow(row);
    }
    bool unselectColumn(int column) override {
        QAccessibleTableInterface* table = ownTable();
        return table && table->unselectColumn(column);
    }
    void modelChange(QAccessibleTableModelChangeEvent* event) override {
        if (QAccessibleTableInterface* table = ownTable()) table->modelChange(event);
        // Qt's lets the cells go that the change took away; ours for them go
        // with them.
        for (auto it = children_.begin(); it != children_.end();) {
            if (ItemViewChild* child = held(it->second); child && child->qts() != nullptr) {
                ++it;
                continue;
            }
            letGo(it->second);
            it = children_.erase(it);
        }
    }

private:
    struct Ours {
        QAccessible::Id id;
        // Compared, never read through: it may be gone.
        const ItemViewChild* child;
    };
    // One of ours, unless it went (the cache lets every interface go as it
    // ends) and its number is another's.
    static ItemViewChild* held(const Ours& ours) {
        QAccessibleInterface* registered = QAccessible::accessibleInterface(ours.id);
        return registered == ours.child ? static_cast<ItemViewChild*>(registered) : nullptr;
    }
    static void letGo(const Ours& ours) {
        if (held(ours) != nullptr) QAccessible::deleteAccessibleInterface(ours.id);
    }
    QAccessibleTableInterface* ownTable() const {
        QAccessibleInterface* own = qts();
        return own ? own->tableInterface() : nullptr;
    }

    std::unique_ptr<FocusLeaving> leaving_;
    // Ours for each of Qt's children asked for, by their ids.
    mutable std::map<QAccessible::Id, Ours> children_;
};

QList<QAccessibleInterface*> ItemViewChild::ours(const QList<QAccessibleInterface*>& own) const {
    const auto* view = dynamic_cast<const ItemViewAccessible*>(parent());
    return view ? view->ours(own) : own;
}

} // namespace

QAccessibleInterface* makeItemViewAccessible(QAbstractItemView* view) {
    if (makingQtsOwn || view == nullptr) return nullptr;
    // Qt's own comes from asking for the view's interface while this
    // factory lets it pass: the cache keeps it under the view until ours,
    // returned from here, takes the view's place, and ours lets it go.
    makingQtsOwn = true;
    QAccessibleInterface* qts = QAccessible::queryAccessibleInterface(view);
    makingQtsOwn = false;
    return qts ? new ItemViewAccessible(view, qts) : nullptr;
}

} // namespace sorvalind
