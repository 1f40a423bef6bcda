/*
 * Hands a scroll area's keyboard focus to its content's controls.
 */
#include "kit/scroll_area_focus.h"

#include <QAbstractScrollArea>

namespace sorvalind {

void leaveFocusToContent(QAbstractScrollArea& area) {
    area.setFocusPolicy(Qt::NoFocus);
}

} // namespace sorvalind
