#pragma once
// What the program lets a screen reader hear of the accessibility updates Qt
// (6.4) sends, ahead of the desktop's bridge, which would pass them on as
// they come.
//
// - A password field's text events carry its mask, never its characters:
//   Qt puts each typed character into the field's text-inserted event, and a
//   reader echoes it aloud, though the field's text reads empty. A reader
//   still hears that a key went in (the mask's character), as it does in
//   other toolkits' password fields.
// - A cell of an item view is told as the focus only while its view has the
//   keyboard: Qt tells a reader that the current cell is focused whenever
//   the current index moves, the keyboard elsewhere too (the queue follows
//   the song that plays), and a reader takes it for the keyboard moving.
// - A window's activation and deactivation reach a reader from the bridge
//   alone, once each, with the window's new state: Qt's own word of them
//   reads the state from before the change (on Qt 6.4) and comes as a menu
//   opens or closes over a window that stays active, and a reader would
//   read the window's frame after the menu's first item.
// - A text field tells its caret and selection only while it has the
//   keyboard, once its focus has been told (kit/field_focus_telling.h).
// - A notice told only when asked (a status line) is no news as it shows
//   with its window (kit/notice_label.h).
//
// Installed ahead of the handler that was there, which it passes every
// update on to; installing it again while it is there changes nothing.
//
// GUI thread only.

namespace sorvalind {

void installReaderUpdateFilter();

} // namespace sorvalind
