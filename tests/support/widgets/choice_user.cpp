/*
 * Drives a QComboBox to an index the way a user would, by one of the ChoiceWay routes, through
 * real clicks, keys and wheel events. choose() returns false when focus does not arrive, or the
 * list does not open or close, within five seconds. It also returns false when an arrow or wheel
 * step left the list open.
 */
#include "support/widgets/choice_user.h"

#include "support/widgets/gui_wait.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QTest>
#include <QWheelEvent>

#include <algorithm>
#include <cstdlib>

namespace sorvalind::test {
namespace {

// As a click opens it: the list shows over the drop-down.
bool openList(QComboBox& box) {
    box.window()->activateWindow();
    QTest::mouseClick(&box, Qt::LeftButton, Qt::NoModifier, box.rect().center());
    return waitUntil([&] { return box.view()->isVisible(); }, std::chrono::seconds(5));
}

bool listClosed(QComboBox& box) {
    return waitUntil([&] { return !box.view()->isVisible(); }, std::chrono::seconds(5));
}

// The steps from the current choice to `index`: down when positive.
int stepsTo(const QComboBox& box, int index) {
    // No current choice (-1) counts as index 0. Example: current 3 and index 1 give -2, two steps
    // up; current -1 and index 2 give two steps down.
    return index - std::max(box.currentIndex(), 0);
}

bool focus(QComboBox& box) {
    box.window()->activateWindow();
    box.setFocus(Qt::TabFocusReason);
    return waitUntil([&] { return box.hasFocus(); }, std::chrono::seconds(5));
}

void turnWheel(QComboBox& box, bool down) {
    const QPointF at(box.width() / 2.0, box.height() / 2.0);
    // Sends one notch of 120 eighths of a degree; a negative vertical delta turns the wheel down.
    // sendEvent delivers it at once.
    QWheelEvent wheel(at, box.mapToGlobal(at), QPoint(), QPoint(0, down ? -120 : 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&box, &wheel);
}

} // namespace

std::string_view describe(ChoiceWay way) noexcept {
    switch (way) {
    case ChoiceWay::clickInList:
        return "a click on the item in the open list";
    case ChoiceWay::returnInList:
        return "the arrow keys and Return in the open list";
    case ChoiceWay::enterInList:
        return "the arrow keys and keypad Enter in the open list";
    case ChoiceWay::arrowsClosed:
        return "the arrow keys on the closed drop-down";
    case ChoiceWay::wheelFocused:
        return "the wheel on the focused drop-down";
    }
    return "";
}

bool choose(QComboBox& box, int index, ChoiceWay way) {
    switch (way) {
    case ChoiceWay::clickInList: {
        if (!openList(box)) return false;
        QAbstractItemView& list = *box.view();
        // The row is looked up in the box's model column under its root index. scrollTo brings it
        // into view before its rectangle is measured.
        const QModelIndex item = box.model()->index(index, box.modelColumn(), box.rootModelIndex());
        list.scrollTo(item);
        // A hand takes longer than a double click to reach an item: a
        // release sooner, at the opening click's place, would close nothing.
        QTest::qWait(QApplication::doubleClickInterval() + 50);
        const QPoint at = list.visualRect(item).center();
        // The pointer passes over the item on its way, as a hand's does.
        QTest::mouseMove(list.viewport(), at);
        QTest::mouseClick(list.viewport(), Qt::LeftButton, Qt::NoModifier, at);
        return listClosed(box);
    }
    case ChoiceWay::returnInList:
    case ChoiceWay::enterInList: {
        // Steps are counted from the box's current index before the list opens.
        const int steps = stepsTo(box, index);
        if (!openList(box)) return false;
        QAbstractItemView& list = *box.view();
        for (int i = 0; i < std::abs(steps); ++i)
            QTest::keyClick(&list, steps > 0 ? Qt::Key_Down : Qt::Key_Up);
        if (way == ChoiceWay::returnInList)
            QTest::keyClick(&list, Qt::Key_Return);
        else
            QTest::keyClick(&list, Qt::Key_Enter, Qt::KeypadModifier);
        return listClosed(box);
    }
    case ChoiceWay::arrowsClosed: {
        if (!focus(box)) return false;
        const int steps = stepsTo(box, index);
        for (int i = 0; i < std::abs(steps); ++i)
            QTest::keyClick(&box, steps > 0 ? Qt::Key_Down : Qt::Key_Up);
        // The keys go to the closed box itself. After pending events are handled, the choice
        // counts only if no key opened the list.
        processEvents();
        return !box.view()->isVisible();
    }
    case ChoiceWay::wheelFocused: {
        if (!focus(box)) return false;
        const int steps = stepsTo(box, index);
        for (int i = 0; i < std::abs(steps); ++i)
            turnWheel(box, steps > 0);
        processEvents();
        return !box.view()->isVisible();
    }
    }
    return false;
}

} // namespace sorvalind::test
