#pragma once
// Shows a song menu's data as Qt menus: titles as plain text (an "&" stays
// an ampersand, not a mnemonic), symbols in the menu's text colour,
// enabling, separators and submenus; an item runs its action when chosen.
//
// GUI thread only.

#include "songs/song_menu.h"

class QMenu;

namespace sorvalind {

// Appends the items of `content` to `menu`.
void fillMenu(QMenu& menu, const MenuItem& content);
// Appends `submenu` as one submenu of `menu` and returns it.
QMenu* addSubmenu(QMenu& menu, const MenuItem& submenu);

} // namespace sorvalind
