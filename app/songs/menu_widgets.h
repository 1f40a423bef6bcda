#pragma once
// Shows a song menu's data as Qt menus: titles as plain text (an "&" stays
// an ampersand, not a mnemonic), symbols in the menu's text colour,
// enabling, separators and submenus; an item runs its action when chosen.
//
// GUI thread only.

#include "songs/menu_spec.h"

class QMenu;

namespace sorvalind {

// Appends the items of `spec` to `menu`.
void fillMenu(QMenu& menu, const MenuSpec& spec);
// Appends `submenu` as one submenu of `menu` and returns it.
QMenu* addSubmenu(QMenu& menu, const MenuSpec& submenu);

} // namespace sorvalind
