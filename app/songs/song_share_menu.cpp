#include "songs/song_share_menu.h"

#include <memory>
#include <string>
#include <utility>

namespace sorvalind {

MenuItem songShareMenu(const std::vector<Song>& songs, bool creatingShare,
                       const std::function<bool(const std::vector<Song>&, SongShareDestination)>& canShare,
                       std::function<void(const std::vector<Song>&, SongShareDestination)> share) {
    return songShareMenu(std::make_shared<const std::vector<Song>>(songs), creatingShare, canShare,
                         std::move(share));
}

MenuItem songShareMenu(std::shared_ptr<const std::vector<Song>> songs, bool creatingShare,
                       const std::function<bool(const std::vector<Song>&, SongShareDestination)>& canShare,
                       std::function<void(const std::vector<Song>&, SongShareDestination)> share) {
    MenuItem menu{MenuItem::Kind::submenu, "Share", !creatingShare, {}, {}, "square.and.arrow.up"};
    for (SongShareDestination destination : allSongShareDestinations)
        menu.items.push_back(MenuItem{MenuItem::Kind::action,
                                      std::string(label(destination)),
                                      canShare && canShare(*songs, destination),
                                      [songs, destination, share] {
                                          if (share) share(*songs, destination);
                                      },
                                      {},
                                      {}});
    return menu;
}

} // namespace sorvalind
