#pragma once
// A window at rest, for a picture of it: none of its animations that end
// (the player bar's fade and slide, a cross-fade, a scroll) is running. Two
// grabs alike tell nothing of that: on a loaded machine an animation's timer
// may not fire between them. A busy indicator never ends and is left out.
// GUI thread only.

#include <chrono>

class QWidget;

namespace sorvalind::test {

// Whether an animation of `window` or of anything in it that ends is running.
bool animating(const QWidget& window);

// Runs the event loop until no such animation of `window` runs and what the
// last ones moved is laid out; false when they did not end within `bound`.
bool waitUntilStill(QWidget& window, std::chrono::milliseconds bound = std::chrono::seconds(30));

} // namespace sorvalind::test
