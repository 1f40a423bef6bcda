#pragma once
// A person making a choice in a drop-down, each way one can: through the
// real list it opens (a click on the item, or the arrow keys in it and Return
// or keypad Enter), or on the closed drop-down (the arrow keys, the wheel
// while it has the focus). GUI thread only.

#include <string_view>

class QComboBox;

namespace sorvalind::test {

enum class ChoiceWay { clickInList, returnInList, enterInList, arrowsClosed, wheelFocused };

inline constexpr ChoiceWay everyChoiceWay[] = {ChoiceWay::clickInList, ChoiceWay::returnInList,
                                               ChoiceWay::enterInList, ChoiceWay::arrowsClosed,
                                               ChoiceWay::wheelFocused};

std::string_view describe(ChoiceWay way) noexcept;

// Chooses the item at `index` the given way and waits for the list to close;
// false when the list would not open or close. The drop-down must be shown.
bool choose(QComboBox& box, int index, ChoiceWay way);

} // namespace sorvalind::test
