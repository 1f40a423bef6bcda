/*
 * Coalesces retellings per widget through a dynamic property and queues at most one per turn of
 * the event loop. When it runs, it drops the cached accessible interface of the widget, or of its
 * focused item, and sends a Focus event so a reader gets a freshly made one.
 */
#include "reader/reader_retelling.h"

#include "reader/accessible_items.h"

#include <QAccessible>
#include <QMetaObject>
#include <QPointer>
#include <QVariant>
#include <QWidget>

namespace sorvalind {
namespace {

// Set while a retelling waits, so that the changes of one turn are told once.
constexpr const char* pendingProperty = "sorvalindRetellPending";

void retellNow(QWidget& widget) {
    // The flag is cleared first, so a later change can queue again even when this call returns
    // early.
    widget.setProperty(pendingProperty, QVariant());
    if (!widget.hasFocus() || !widget.isVisible() || !QAccessible::isActive()) return;
    QAccessibleInterface* read = QAccessible::queryAccessibleInterface(&widget);
    if (read == nullptr) return;
    const auto* items = dynamic_cast<const AccessibleItems*>(&widget);
    // An index of -1 means the widget itself is told.
    const int index = items != nullptr ? items->accessibleFocusedItem() : -1;
    QAccessibleInterface* told = index >= 0 ? read->child(index) : read;
    if (told != nullptr) QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(told));
    // Made anew as the event asks for it.
    QAccessibleEvent focus(&widget, QAccessible::Focus);
    if (index >= 0) focus.setChild(index);
    QAccessible::updateAccessibility(&focus);
}

} // namespace

void retellFocusedLater(QWidget& widget) {
    // Nothing is queued without the keyboard, without an active bridge, or while one retelling
    // already waits.
    if (!widget.hasFocus() || !QAccessible::isActive() || widget.property(pendingProperty).toBool()) return;
    widget.setProperty(pendingProperty, true);
    QMetaObject::invokeMethod(
        &widget,
        [held = QPointer<QWidget>(&widget)] {
            // The QPointer is null if the widget was destroyed before the queued call ran.
            if (held) retellNow(*held);
        },
        Qt::QueuedConnection);
}

} // namespace sorvalind
