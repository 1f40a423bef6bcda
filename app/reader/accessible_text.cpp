/*
 * Sets a widget's accessible name, description and tooltip only when they differ from what it
 * holds, and asks for a focused control to be retold after each real change. It also makes a line
 * edit with a placeholder tell a reader of a new description each time its text goes from empty to
 * filled or back.
 */
#include "reader/accessible_text.h"

#include "reader/reader_retelling.h"

#include <QAccessible>
#include <QLineEdit>
#include <QObject>
#include <QWidget>

namespace sorvalind {

void updateAccessibleName(QWidget& widget, const QString& name) {
    if (widget.accessibleName() == name) return;
    widget.setAccessibleName(name);
    retellFocusedLater(widget);
}

void updateAccessibleDescription(QWidget& widget, const QString& description) {
    if (widget.accessibleDescription() == description) return;
    widget.setAccessibleDescription(description);
    retellFocusedLater(widget);
}

void updateToolTip(QWidget& widget, const QString& help) {
    if (widget.toolTip() != help) widget.setToolTip(help);
    updateAccessibleDescription(widget, help);
}

void tellPlaceholderDescription(QLineEdit& field) {
    QObject::connect(&field, &QLineEdit::textChanged, &field,
                     [&field, empty = field.text().isEmpty()](const QString& text) mutable {
                         if (text.isEmpty() == empty) return;
                         empty = text.isEmpty();
                         // `empty` follows the text even while no reader is active, so a reader
                         // that starts later is told of the next real crossing only.
                         if (!QAccessible::isActive() || field.placeholderText().isEmpty()) return;
                         QAccessibleEvent described(&field, QAccessible::DescriptionChanged);
                         QAccessible::updateAccessibility(&described);
                     });
}

} // namespace sorvalind
