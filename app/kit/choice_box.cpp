#include "kit/choice_box.h"

#include "kit/focus_ring.h"
#include "reader/accessible_factory.h"
#include "reader/reader_retelling.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QItemSelectionModel>
#include <QMetaObject>
#include <QSignalBlocker>
#include <QWheelEvent>

namespace sorvalind {
namespace {

class ChoiceBoxAccessible final : public QAccessibleWidget {
public:
    explicit ChoiceBoxAccessible(ChoiceBox* box) : QAccessibleWidget(box, QAccessible::ComboBox) {}

    QString text(QAccessible::Text type) const override {
        if (type == QAccessible::Value) return box()->currentText();
        // Orca 43 says neither a drop-down's value nor its list's selected
        // item as the drop-down takes the focus, but it says its
        // description: that holds the choice, before any description of
        // its own.
        if (type == QAccessible::Description) {
            const QString own = box()->accessibleDescription();
            return own.isEmpty() ? box()->currentText() : box()->currentText() + QStringLiteral(". ") + own;
        }
        const QString text = QAccessibleWidget::text(type);
        if (type == QAccessible::Name && text.isEmpty()) return box()->currentText();
        return text;
    }
    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.expandable = true;
        state.expanded = box()->view()->isVisible();
        return state;
    }

    // The list of choices, as Qt's own drop-down has it.
    int childCount() const override { return 1; }
    QAccessibleInterface* child(int index) const override {
        return index == 0 ? QAccessible::queryAccessibleInterface(box()->view()) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        return child != nullptr && child->object() == box()->view() ? 0 : -1;
    }

    QStringList actionNames() const override {
        // The first action is the one a screen reader takes by default.
        QStringList names;
        if (box()->isEnabled()) names << showMenuAction() << pressAction();
        return names + QAccessibleWidget::actionNames();
    }
    void doAction(const QString& name) override {
        if ((name == showMenuAction() || name == pressAction()) && box()->isEnabled()) {
            if (box()->view()->isVisible())
                box()->hidePopup();
            else
                box()->showPopup();
            return;
        }
        QAccessibleWidget::doAction(name);
    }

private:
    ChoiceBox* box() const { return static_cast<ChoiceBox*>(widget()); }
};

} // namespace

ChoiceBox::ChoiceBox(QWidget* parent) : QComboBox(parent) {
    installAccessibleOnce<ChoiceBox, ChoiceBoxAccessible>();
    // Focus by click or Tab, never by the wheel.
    setFocusPolicy(Qt::StrongFocus);
    // The style's focus is a faint frame of the accent's tint.
    new FocusRing(this, this, 4);
    connect(this, &QComboBox::currentIndexChanged, this, [this] {
        markCurrent(view()->isVisible());
        if (QAccessible::isActive()) {
            QAccessibleEvent described(this, QAccessible::DescriptionChanged);
            QAccessible::updateAccessibility(&described);
        }
        // A choice made with the keys on the closed drop-down.
        retellFocusedLater(*this);
    });
}

void ChoiceBox::markCurrent(bool open) {
    // Qt marks the choice in the list only as it opens, and a screen reader
    // reads a closed drop-down's choice from its list.
    QItemSelectionModel* selection = view()->selectionModel();
    if (!selection) return;
    // Quietly while the list is closed: the list would tell a reader that
    // its item took the focus, wherever the keyboard is.
    const QSignalBlocker quiet(open ? nullptr : selection);
    const QModelIndex current = model()->index(currentIndex(), modelColumn(), rootModelIndex());
    if (!current.isValid()) {
        selection->clear();
        return;
    }
    if (open) {
        selection->setCurrentIndex(current, QItemSelectionModel::ClearAndSelect);
        return;
    }
    // Selected but not current: a list's current item reads as focused, and
    // a closed list has no focus.
    selection->select(current, QItemSelectionModel::ClearAndSelect);
    selection->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
}

void ChoiceBox::showPopup() {
    if (QAccessibleInterface* read = QAccessible::queryAccessibleInterface(this))
        view()->setAccessibleName(read->text(QAccessible::Name));
    QComboBox::showPopup();
    open_ = view()->isVisible();
}

void ChoiceBox::hidePopup() {
    open_ = false;
    QComboBox::hidePopup();
    // Not now: a click or Return in the open list closes it first and only
    // then takes the list's current item as the choice. Once that is done the
    // closed list keeps the choice as selected, not current. The list may
    // still fade out then: closed all the same, unless it opened again.
    QMetaObject::invokeMethod(
        this, [this] { markCurrent(open_); }, Qt::QueuedConnection);
}

void ChoiceBox::wheelEvent(QWheelEvent* event) {
    if (!hasFocus()) {
        // Left to the parent, so the page around it scrolls.
        event->ignore();
        return;
    }
    QComboBox::wheelEvent(event);
}

} // namespace sorvalind
