#pragma once
// The "Share" control of every song menu: a submenu titled "Share" with the
// symbol "square.and.arrow.up" and one item per destination, in their
// order, each enabled as `canShare` answers for the songs; the whole
// submenu is disabled while a link is being made. Choosing an item shares
// the songs that way.
//
// Pure data; built and used on the GUI thread.

#include "songs/song_menu.h"

#include "library/song.h"
#include "model/song_share_destination.h"

#include <functional>
#include <vector>

namespace sorvalind {

MenuItem songShareMenu(const std::vector<Song>& songs, bool creatingShare,
                       const std::function<bool(const std::vector<Song>&, SongShareDestination)>& canShare,
                       std::function<void(const std::vector<Song>&, SongShareDestination)> share);
// The same for songs known by their first and made when an item runs.
MenuItem songShareMenu(const SongMenuSongs& songs, bool creatingShare,
                       const std::function<bool(const Song&, bool single, SongShareDestination)>& canShare,
                       std::function<void(const std::vector<Song>&, SongShareDestination)> share);

} // namespace sorvalind
