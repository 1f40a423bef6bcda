/*
 * Tells whether a Qt key code is one of the modifier keys listed; any other code, unknown ones
 * included, gives false.
 */
#include "kit/modifier_keys.h"

#include <Qt>

namespace sorvalind {

bool isModifierKey(int key) {
    switch (key) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
        return true;
    default:
        return false;
    }
}

} // namespace sorvalind
