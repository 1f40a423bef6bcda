#include "kit/focus_home.h"

#include <QWidget>

namespace sorvalind {

namespace {

bool holdsFocus(const QWidget& leaving) {
    // The window's own focus widget, so that a window in the background
    // keeps where its focus will be when it comes back.
    const QWidget* focus = leaving.window()->focusWidget();
    return focus != nullptr && (focus == &leaving || leaving.isAncestorOf(focus));
}

} // namespace

bool surrenderFocus(QWidget& leaving) {
    if (!holdsFocus(leaving)) return false;
    for (QWidget* up = leaving.parentWidget(); up != nullptr;
         up = up->isWindow() ? nullptr : up->parentWidget())
        if (auto* home = dynamic_cast<FocusHome*>(up)) {
            home->takeFocusFrom(leaving);
            return true;
        }
    return false;
}

} // namespace sorvalind
