/*
 * Builds the "Share" submenu from either a song list or a SongMenuSongs. The list overload wraps
 * its list as a SongMenuSongs, adapts the per-list `canShare` to the first-and-single form and
 * delegates. The second overload makes one item per destination and asks each item's enabling as
 * it builds.
 */
#include "songs/song_share_menu.h"

#include <string>
#include <utility>

namespace sorvalind {

MenuItem songShareMenu(const std::vector<Song>& songs, bool creatingShare,
                       const std::function<bool(const std::vector<Song>&, SongShareDestination)>& canShare,
                       std::function<void(const std::vector<Song>&, SongShareDestination)> share) {
    // The list answers for itself.
    const SongMenuSongs known{songs.empty() ? Song{} : songs.front(), songs.size() <= 1,
                              [songs] { return songs; }};
    return songShareMenu(
        known, creatingShare,
        [&](const Song&, bool, SongShareDestination destination) {
            // The second overload calls this only inside its own loop and keeps no copy, so the
            // captured references are live at every call. With no `canShare`, every item is
            // disabled.
            return canShare && canShare(songs, destination);
        },
        std::move(share));
}

MenuItem songShareMenu(const SongMenuSongs& songs, bool creatingShare,
                       const std::function<bool(const Song&, bool single, SongShareDestination)>& canShare,
                       std::function<void(const std::vector<Song>&, SongShareDestination)> share) {
    MenuItem menu{MenuItem::Kind::submenu, "Share", !creatingShare, {}, {}, "square.and.arrow.up"};
    for (SongShareDestination destination : allSongShareDestinations)
        menu.items.push_back(MenuItem{MenuItem::Kind::action,
                                      std::string(label(destination)),
                                      canShare && canShare(songs.first, songs.single, destination),
                                      [all = songs.all, destination, share] {
                                          // `all` runs only when the item is chosen, so the songs
                                          // are made then; with no `share`, the item does nothing.
                                          if (share) share(all(), destination);
                                      },
                                      {},
                                      {}});
    return menu;
}

} // namespace sorvalind
