#pragma once
// A modifier key's press that the accessibility bus's keyboard listeners
// give back is not taken for a new press. Qt (6.4) looks a key up as a
// shortcut the moment the window system gives it, and only then hands it to
// the listeners; once they answered, the window gets a copy, and Qt looks
// that copy up again. The menu bar watches that lookup for Alt pressed
// alone: it took Alt, given back after the chord it began had already gone
// back a page (Alt let go of before Left, as a quick hand does), for a new
// Alt, and Alt's release, given back next, for Alt let go of alone, and
// opened on File; Alt alone, opened on its own release, closed again on the
// copies.
//
// The copy of a modifier's press goes to the focus without the second
// lookup; one whose chord went on with another key while it was with the
// listeners does not go at all (the menu Alt+F opened would close on it).
//
// GUI thread only.

namespace sorvalind {

// Installed once for the whole application; installing it again changes
// nothing.
void keepGivenBackModifiersFromShortcuts();

} // namespace sorvalind
