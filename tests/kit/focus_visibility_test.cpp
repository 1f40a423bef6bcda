// Which input turns the focus rings on and off, one input after another as
// a user gives them: keys that move or act turn them on, a modifier alone
// does not; any pointer input turns them off; a focus that the program
// moves leaves them as they were, one that Tab, Backtab or a shortcut moves
// shows them.

#include "kit/focus_visibility.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPoint>
#include <QPointF>
#include <QSignalSpy>
#include <QWheelEvent>
#include <QWidget>

#include <functional>
#include <memory>

namespace sorvalind::test {
namespace {

std::unique_ptr<QEvent> keyPress(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    return std::make_unique<QKeyEvent>(QEvent::KeyPress, key, modifiers);
}

std::unique_ptr<QEvent> mouse(QEvent::Type type) {
    return std::make_unique<QMouseEvent>(type, QPointF(4, 4), QPointF(4, 4), Qt::LeftButton, Qt::LeftButton,
                                         Qt::NoModifier);
}

std::unique_ptr<QEvent> wheel() {
    return std::make_unique<QWheelEvent>(QPointF(4, 4), QPointF(4, 4), QPoint(), QPoint(0, -120),
                                         Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
}

std::unique_ptr<QEvent> focusIn(Qt::FocusReason reason) {
    return std::make_unique<QFocusEvent>(QEvent::FocusIn, reason);
}

TEST(FocusVisibility, KeysShowTheRingsAndThePointerHidesThem) {
    FocusVisibility* visibility = FocusVisibility::instance();
    ASSERT_NE(visibility, nullptr);
    QWidget widget;
    const auto deliver = [&](const std::unique_ptr<QEvent>& event) {
        QApplication::sendEvent(&widget, event.get());
    };
    deliver(mouse(QEvent::MouseButtonPress));
    ASSERT_FALSE(focusRingsShown());
    QSignalSpy changed(visibility, &FocusVisibility::changed);

    struct Case {
        const char* what;
        std::function<std::unique_ptr<QEvent>()> input;
        bool shown;
    };
    const Case cases[] = {
        {"Shift alone", [] { return keyPress(Qt::Key_Shift, Qt::ShiftModifier); }, false},
        {"Ctrl alone, as before a Ctrl-click", [] { return keyPress(Qt::Key_Control, Qt::ControlModifier); },
         false},
        {"an arrow", [] { return keyPress(Qt::Key_Down); }, true},
        {"a mouse press", [] { return mouse(QEvent::MouseButtonPress); }, false},
        {"Space", [] { return keyPress(Qt::Key_Space); }, true},
        {"the wheel", [] { return wheel(); }, false},
        {"a focus the program moves", [] { return focusIn(Qt::OtherFocusReason); }, false},
        {"a focus a shortcut moves", [] { return focusIn(Qt::ShortcutFocusReason); }, true},
        {"a double click", [] { return mouse(QEvent::MouseButtonDblClick); }, false},
        {"a focus Backtab moves", [] { return focusIn(Qt::BacktabFocusReason); }, true},
        {"a focus the window's activation moves", [] { return focusIn(Qt::ActiveWindowFocusReason); }, true},
    };
    int flips = 0;
    bool shown = false;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        deliver(c.input());
        EXPECT_EQ(focusRingsShown(), c.shown);
        if (c.shown != shown) ++flips;
        shown = c.shown;
        EXPECT_EQ(changed.count(), flips) << "told once per change";
    }
}

} // namespace
} // namespace sorvalind::test
