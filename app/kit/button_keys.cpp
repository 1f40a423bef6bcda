#include "kit/button_keys.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QPointer>
#include <QRadioButton>
#include <QWidget>

namespace sorvalind {

namespace {

QPointer<ButtonKeys>& currentButtonKeys() {
    static QPointer<ButtonKeys> keys;
    return keys;
}

bool isPressKey(const QKeyEvent& event) {
    // Enter comes from the keypad, with its modifier; any other held key
    // makes it another shortcut.
    return (event.key() == Qt::Key_Return || event.key() == Qt::Key_Enter) &&
           (event.modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

// A box is toggled by Space, not pressed: Return in a form submits the form.
bool pressedByReturn(const QAbstractButton& button) {
    return !qobject_cast<const QCheckBox*>(&button) && !qobject_cast<const QRadioButton*>(&button);
}

} // namespace

ButtonKeys* ButtonKeys::instance() {
    QPointer<ButtonKeys>& keys = currentButtonKeys();
    if (!keys && QCoreApplication::instance() != nullptr) keys = new ButtonKeys(QCoreApplication::instance());
    return keys.data();
}

ButtonKeys::ButtonKeys(QObject* application) : QObject(application) {
    application->installEventFilter(this);
}

bool ButtonKeys::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    if (!isPressKey(*key)) return false;
    auto* button = qobject_cast<QAbstractButton*>(QApplication::focusWidget());
    if (!button || !pressedByReturn(*button)) return false;
    // The press reaches the button first and its parents only when the
    // button ignored it: here at a parent, the button had no answer.
    auto* parent = qobject_cast<QWidget*>(watched);
    if (!parent || parent == button || !parent->isAncestorOf(button)) return false;
    // Held down, the key presses once, as Space does.
    if (!key->isAutoRepeat() && button->isEnabled()) button->click();
    key->accept();
    return true;
}

} // namespace sorvalind
