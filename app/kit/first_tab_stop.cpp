/*
 * Walks the focus chain once round from `within`, returning the first enabled, shown descendant
 * that takes Tab.
 */
#include "kit/first_tab_stop.h"

#include <QWidget>

namespace sorvalind {

QWidget* firstTabStop(QWidget& within) {
    for (QWidget* widget = within.nextInFocusChain(); widget && widget != &within;
         widget = widget->nextInFocusChain())
        if (within.isAncestorOf(widget) && (widget->focusPolicy() & Qt::TabFocus) && widget->isEnabled() &&
            widget->isVisibleTo(&within))
            return widget;
    return nullptr;
}

} // namespace sorvalind
