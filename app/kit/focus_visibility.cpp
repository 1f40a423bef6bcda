#include "kit/focus_visibility.h"

#include "kit/button_keys.h"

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

// A modifier alone is half of a shortcut or of a Ctrl-click, not a move.
bool modifierAlone(int key) {
    switch (key) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Meta:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
        return true;
    default:
        return false;
    }
}

// Watching from the application's start, so that a key pressed before the
// first ring is built still counts. Return's press of the focused button
// starts with it: in the static kit no other file names that filter, and a
// program would be linked without it.
void watchFromStart() {
    FocusVisibility::instance();
    ButtonKeys::instance();
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(watchFromStart)

FocusVisibility* FocusVisibility::instance() {
    QPointer<FocusVisibility>& visibility = current();
    if (!visibility && QCoreApplication::instance() != nullptr)
        visibility = new FocusVisibility(QCoreApplication::instance());
    return visibility.data();
}

FocusVisibility::FocusVisibility(QObject* application) : QObject(application) {
    application->installEventFilter(this);
}

bool FocusVisibility::eventFilter(QObject*, QEvent* event) {
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::ShortcutOverride:
        if (!modifierAlone(static_cast<QKeyEvent*>(event)->key())) setRingsShown(true);
        break;
    case QEvent::Shortcut:
        setRingsShown(true);
        break;
    case QEvent::FocusIn:
        switch (static_cast<QFocusEvent*>(event)->reason()) {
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
    return false;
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
