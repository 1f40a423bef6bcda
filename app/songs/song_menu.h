#pragma once
// A song menu as plain data: titles, enabling, separators, submenus and the
// action each item runs. The table builds one for every right click or
// rating click and shows it; tests read it. The menu holds the songs it acts
// on, fixed when it is built: the first of them, and the means to make all
// of them when an item runs.
//
// Built and used on the GUI thread; the actions call the model there.

#include "library/playlist.h"
#include "library/song.h"
#include "model/song_share_destination.h"

#include "library/download_quality.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace sorvalind {

struct MenuItem {
    enum class Kind { action, separator, submenu };
    Kind kind = Kind::action;
    // Plain text: an "&" is an ampersand, not a mnemonic.
    std::string title;
    bool enabled = true;
    std::function<void()> action;
    std::vector<MenuItem> items;
    // The symbol shown beside the title; empty for none.
    std::string symbol;

    static MenuItem separator() { return MenuItem{Kind::separator, {}, true, {}, {}, {}}; }

    // The titles of the items, "-" for a separator (for reading in tests and logs).
    std::vector<std::string> titles() const;
    // The first item with this title, searched depth first; null when none.
    const MenuItem* find(const std::string& title) const;
};

// What a song menu acts through: the model's and the player's operations.
struct SongMenuActions {
    std::function<void(const Song&)> showDetails;
    std::function<void(const std::vector<Song>&)> play;
    // Plays the menu's songs as they are made on a worker, where the caller
    // can make them there (a table's selection may be a whole library);
    // none: `play`.
    std::function<void()> playInBackground;
    std::function<void(const std::vector<Song>&, bool next)> enqueue;
    // Play Next (`next`) or Add to Queue with the songs made on a worker, as
    // for `playInBackground`; none: `enqueue`.
    std::function<void(bool next)> enqueueInBackground;
    // Whether the songs that begin with `first` (the only one when `single`)
    // may be shared there.
    std::function<bool(const Song& first, bool single, SongShareDestination)> canShare;
    std::function<void(const std::vector<Song>&, SongShareDestination)> share;
    // Whether a share link is being made now; none: never.
    std::function<bool()> creatingShare;
    std::function<void(const Song&)> favorite;
    std::function<void(const std::vector<Song>&, const DownloadQuality&)> download;
    std::function<void(const std::vector<Song>&)> newPlaylist;
    std::function<void(const Playlist&, const std::vector<Song>&)> addToPlaylist;
    std::function<void(const Song&, std::int64_t rating)> rate;
};

// A menu's songs as it opens: what its items' titles and enabling depend on,
// and the rest made only when an item runs (a table's selection may be a
// whole library).
struct SongMenuSongs {
    // The first song in display order.
    Song first;
    // Whether `first` is the only song.
    bool single = true;
    // Makes every song, `first` first; called by the item that runs.
    std::function<std::vector<Song>()> all;
};

// The context menu for `songs`, or with `ratingOnly` the six rating items
// alone. The share items' enabling is asked now.
MenuItem songMenuFor(SongMenuSongs songs, bool ratingOnly, const std::vector<Playlist>& playlists,
                     const SongMenuActions& actions);
// The same for a list at hand; none when it is empty.
std::optional<MenuItem> songMenu(std::vector<Song> songs, bool ratingOnly,
                                 const std::vector<Playlist>& playlists, const SongMenuActions& actions);

} // namespace sorvalind
