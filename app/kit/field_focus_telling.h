#pragma once
// A text field that takes the keyboard is told to a screen reader as
// focused once more after it told where its caret went. Qt moves a field's
// caret (and selects its text after Tab) in the field's own focus-in
// handler and tells a reader of the focus only after that handler ran; Orca
// 43 takes the caret's move for the focus, says nothing of it, and then
// ignores the focus as one it already has, so Tab into a field and Ctrl+F
// into the search field were silent. Qt tells a caret on each focus-in, moved
// or not, so a field that took the keyboard is told afresh
// (kit/reader_retelling.h), which Orca reads whole. Installed once for the
// whole application.
//
// GUI thread only.

namespace sorvalind {

void retellFocusedFields();

} // namespace sorvalind
