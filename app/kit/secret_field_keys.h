#pragma once
// Keys typed into a password field reach the field without passing the
// keyboard listeners of the accessibility bus, so that no character of a
// password reaches a screen reader, however fast it is typed. Qt (6.4)
// hands every key to those listeners first, its character with it, and
// gives it to the window once they answered. Orca 43 speaks each key aloud
// unless it has taken in that a password field has the keyboard, and it
// takes in what a program tells only between keys: a key typed at once
// after Tab or a click into the field comes before the field's focus, and
// is spoken.
//
// What still reaches the listeners from a password field: a modifier key
// alone (Ctrl stops speech), the reader's own modifier (Insert or Caps
// Lock) and every key while it is held (the reader's commands), the
// keypad's keys without a character (its review commands), and Tab,
// Shift+Tab, Return, Enter and Escape, which leave or end the field. Keys
// typed while a Tab that may put the keyboard in a password field is with
// the listeners wait until it has moved the keyboard, and then go to where
// it put it, past the listeners.
//
// The filter keeps itself ahead of Qt's, which the bridge installs again
// whenever a reader comes.
//
// GUI thread only.

namespace sorvalind {

// Installed once for the whole application; installing it again changes
// nothing.
void keepSecretFieldKeysFromReaders();

} // namespace sorvalind
