#pragma once
// While the keyboard moves from or to a text field, the fields tell a screen
// reader nothing of their caret and selection; the focus is the first and
// only thing a reader hears of the move. Qt (6.4) moves a field's caret (and
// selects its text after Tab) in the field's own focus-in handler, clears
// the selection of the field left in its focus-out handler, and tells a
// reader of each at once, and of the focus only after both. Orca 43 takes
// the caret's move for the focus, says nothing of it, and then ignores the
// focus as one it already has; reads the selection cleared out as news
// ("unselected") of the field it still holds focused; and echoes a key
// typed into a password field aloud until it has taken in that the field
// has the keyboard. It takes in what a program tells only once what has
// come has been queued, a key in between, so every event of the move makes
// a key typed at once after Tab or a click more likely to come before the
// focus. A reader told of a field's focus reads its caret and selection
// then.
//
// The reader update filter (kit/reader_update_filter.h) asks as each update
// passes. GUI thread only.

class QAccessibleEvent;

namespace sorvalind {

// Watches the application's focus changes; installing it again changes
// nothing.
void orderFieldFocusTelling();
// Whether `event` tells of the caret or selection of a field the keyboard is
// moving from or to, which a reader is not told.
bool untoldFieldCaret(const QAccessibleEvent& event);
// After a focus was passed on: the keyboard's move is told.
void fieldFocusTold(const QAccessibleEvent& focus);

} // namespace sorvalind
