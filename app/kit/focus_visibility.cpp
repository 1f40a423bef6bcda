#include "kit/focus_visibility.h"

#include "kit/key_rules.h"
#include "kit/modifier_keys.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QPointer>
#include <QWidget>

namespace sorvalind {

namespace {

QPointer<FocusVisibility>& current() {
    static QPointer<FocusVisibility> visibility;
    return visibility;
}

// A modifier alone is half of a shortcut or of a Ctrl-click, not a move;
// nor is a lock key.
bool modifierAlone(int key) {
    return isModifierKey(key) || key == Qt::Key_CapsLock || key == Qt::Key_NumLock;
}

} // namespace

FocusVisibility* FocusVisibility::instance() {
    QPointer<FocusVisibility>& visibility = current();
    if (!visibility && QCoreApplication::instance() != nullptr) {
        visibility = new FocusVisibility(QCoreApplication::instance());
        // The rule that tells it of the input.
        KeyRules::instance();
    }
    return visibility.data();
}

FocusVisibility::FocusVisibility(QObject* application) : QObject(application) {}

void FocusVisibility::noteInput(const QEvent& event) {
    switch (event.type()) {
    case QEvent::KeyPress:
    case QEvent::ShortcutOverride:
        if (!modifierAlone(static_cast<const QKeyEvent&>(event).key())) setRingsShown(true);
        break;
    case QEvent::Shortcut:
        setRingsShown(true);
        break;
    case QEvent::FocusIn:
        switch (static_cast<const QFocusEvent&>(event).reason()) {
        case Qt::TabFocusReason:
        case Qt::BacktabFocusReason:
        case Qt::ShortcutFocusReason:
            setRingsShown(true);
            break;
        default:
            break;
        }
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::TouchBegin:
    case QEvent::TabletPress:
        setRingsShown(false);
        break;
    default:
        break;
    }
}

void FocusVisibility::setRingsShown(bool shown) {
    if (shown == ringsShown_) return;
    ringsShown_ = shown;
    // Only the focus widget paints a ring; an item view paints it in its
    // viewport.
    if (QWidget* focus = QApplication::focusWidget()) {
        focus->update();
        if (auto* area = qobject_cast<QAbstractScrollArea*>(focus)) area->viewport()->update();
    }
    emit changed();
}

bool focusRingsShown() {
    const FocusVisibility* visibility = FocusVisibility::instance();
    return visibility != nullptr && visibility->ringsShown();
}

} // namespace sorvalind
