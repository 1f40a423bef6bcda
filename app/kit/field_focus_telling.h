#pragma once
// A text field tells a screen reader of its caret and selection only while
// it has the keyboard, and once a reader was told that it has: the focus is
// the first thing a reader hears of the keyboard's move into a field. Qt
// (6.4) moves a field's caret (and selects its text after Tab) in the
// field's own focus-in handler, clears the selection of the field left in
// its focus-out handler, and tells a reader of each at once, and of the
// focus only after both. Orca 43 takes the caret's move for the focus, says
// nothing of it, and then ignores the focus as one it already has; reads a
// selection made or cleared in a field without the keyboard (the one left,
// a dialog's field as the dialog is made) as news; and echoes a key typed
// into a password field aloud until it has taken in that the field has the
// keyboard. It takes in what a program tells only once what has come has
// been queued, a key in between, so every event of the move makes a key
// typed at once after Tab or a click more likely to come before the focus.
// A reader told of a field's focus reads its caret and selection then.
//
// The reader update filter (kit/reader_update_filter.h) asks as each update
// passes. GUI thread only.

class QAccessibleEvent;

namespace sorvalind {

// Watches the application's focus changes; installing it again changes
// nothing.
void orderFieldFocusTelling();
// Whether `event` tells of the caret or selection of a field without the
// keyboard, or of one taking it whose focus has not been told yet, which a
// reader is not told.
bool untoldFieldCaret(const QAccessibleEvent& event);
// After a focus was passed on: the keyboard's move is told.
void fieldFocusTold(const QAccessibleEvent& focus);

} // namespace sorvalind
