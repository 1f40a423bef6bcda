#include "support/widgets/still_window.h"

#include "support/widgets/gui_wait.h"

#include <QAbstractAnimation>
#include <QWidget>

namespace sorvalind::test {

bool animating(const QWidget& window) {
    for (const QAbstractAnimation* animation : window.findChildren<QAbstractAnimation*>())
        if (animation->state() == QAbstractAnimation::Running && animation->totalDuration() >= 0) return true;
    return false;
}

bool waitUntilStill(QWidget& window, std::chrono::milliseconds bound) {
    const bool ended = waitUntil([&] { return !animating(window); }, bound);
    // An animation's end hands the widgets their last place and size; their
    // layouts follow a turn later.
    for (int i = 0; i < 4; ++i)
        processEvents();
    return ended;
}

} // namespace sorvalind::test
