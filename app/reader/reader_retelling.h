#pragma once
// Tells a screen reader afresh what a control that has the keyboard now
// reads, once its meaning changed under the keyboard (Play became Pause, a
// drop-down took a new choice, a link a new artist). Qt 6.4's bridge sends a
// new name or description as the object rather than its text, and Orca 43
// says nothing of it; a control it is told of as newly focused it reads
// whole. So the control's accessible object (or, in a widget whose items
// read as objects of their own, the focused item's) is let go, and the focus
// is told of its new one, after the changes of this turn of the event loop,
// once. Nothing is told of a control without the keyboard: a reader reads it
// afresh when the keyboard comes to it.
//
// GUI thread only.

class QWidget;

namespace sorvalind {

void retellFocusedLater(QWidget& widget);

} // namespace sorvalind
