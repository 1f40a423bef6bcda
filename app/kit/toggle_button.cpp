#include "kit/toggle_button.h"

#include "reader/accessible_factory.h"

#include <QAccessible>
#include <QAccessibleWidget>

namespace sorvalind {
namespace {

// Qt reads a button as checkable only when it toggles itself on a click;
// this one leaves its state to its owner, so its reading is its own. It is
// read as Qt reads its own checkable buttons, as a check box: the desktop's
// screen readers say whether a check box is checked, not a push button.
class ToggleButtonAccessible final : public QAccessibleWidget {
public:
    explicit ToggleButtonAccessible(ToggleButton* button)
        : QAccessibleWidget(button, QAccessible::CheckBox) {}

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.checkable = true;
        state.checked = button()->isOn();
        return state;
    }
    QStringList actionNames() const override {
        // The first action is the one a screen reader takes by default.
        QStringList names;
        if (button()->isEnabled()) names << pressAction() << toggleAction();
        return names + QAccessibleWidget::actionNames();
    }
    void doAction(const QString& name) override {
        if ((name == pressAction() || name == toggleAction()) && button()->isEnabled())
            button()->click();
        else
            QAccessibleWidget::doAction(name);
    }

private:
    ToggleButton* button() const { return static_cast<ToggleButton*>(widget()); }
};

} // namespace

ToggleButton::ToggleButton(QWidget* parent) : QToolButton(parent) {
    installAccessibleOnce<ToggleButton, ToggleButtonAccessible>();
}

void ToggleButton::setOn(bool on) {
    if (on == on_) return;
    on_ = on;
    if (QAccessible::isActive()) {
        QAccessible::State changed;
        changed.checked = true;
        QAccessibleStateChangeEvent event(this, changed);
        QAccessible::updateAccessibility(&event);
    }
}

} // namespace sorvalind
