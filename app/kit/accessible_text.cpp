/*
 * Each setter reads the widget's current text first and writes only when it differs, and
 * updateToolTip also copies the help text into the accessible description.
 */
#include "kit/accessible_text.h"

#include <QWidget>

namespace sorvalind {

void updateAccessibleName(QWidget& widget, const QString& name) {
    if (widget.accessibleName() != name) widget.setAccessibleName(name);
}

void updateAccessibleDescription(QWidget& widget, const QString& description) {
    if (widget.accessibleDescription() != description) widget.setAccessibleDescription(description);
}

void updateToolTip(QWidget& widget, const QString& help) {
    if (widget.toolTip() != help) widget.setToolTip(help);
    updateAccessibleDescription(widget, help);
}

} // namespace sorvalind
