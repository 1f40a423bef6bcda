#pragma once
// A user who last pressed a mouse button: the focus rings stay off until a
// key moves the focus, whatever an earlier test of the program pressed.
// GUI thread only.

namespace sorvalind::test {

// Clicks a window of its own, shown for the click and gone after it.
void clickElsewhere();

} // namespace sorvalind::test
