/*
 * Builds song context menus as a plain tree of MenuItem values (kind, title, enabled, action and
 * children) that a view can turn into real menus. songMenu wraps a song vector into a shared
 * source, and songMenuFor builds the sections from it. Each action holds that shared source and
 * its own copy of the callback it needs from SongMenuActions, so the songs are fetched only when
 * an item runs. titles and find read the finished tree back by title.
 */
#include "songs/song_menu.h"

#include "songs/song_share_menu.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace sorvalind {
namespace {

// Items are enabled unless told otherwise; the trailing empty braces are the item's children and
// the last field.
MenuItem item(std::string title, std::function<void()> action, bool enabled = true) {
    return MenuItem{MenuItem::Kind::action, std::move(title), enabled, std::move(action), {}, {}};
}

MenuItem submenu(std::string title, std::vector<MenuItem> items) {
    return MenuItem{MenuItem::Kind::submenu, std::move(title), true, {}, std::move(items), {}};
}

// Every item makes the menu's songs when it runs, from the same source.
using Songs = std::shared_ptr<const std::function<std::vector<Song>()>>;

// Six items, from "No Rating" (value 0) up to "5 stars". Example: "3 stars" calls rate(song, 3)
// once for each song the source yields.
std::vector<MenuItem> ratingItems(const Songs& songs, const SongMenuActions& actions) {
    std::vector<MenuItem> items;
    for (std::int64_t value = 0; value <= 5; ++value) {
        std::string title = value == 0 ? "No Rating" : std::to_string(value) + " stars";
        // The captures hold the shared source and a copy of the rate callback, so an item keeps
        // working after `actions` is gone.
        items.push_back(item(std::move(title), [songs, value, rate = actions.rate] {
            for (const Song& song : (*songs)())
                rate(song, value);
        }));
    }
    return items;
}

} // namespace

// Only the direct children are listed, with each separator shown as "-".
std::vector<std::string> MenuItem::titles() const {
    std::vector<std::string> titles;
    for (const MenuItem& child : items)
        titles.push_back(child.kind == Kind::separator ? "-" : child.title);
    return titles;
}

// The search is depth first: each child is checked before its own children, and an earlier
// sibling's whole subtree before a later sibling. The pointer returned points into this tree.
const MenuItem* MenuItem::find(const std::string& wanted) const {
    for (const MenuItem& child : items) {
        if (child.kind != Kind::separator && child.title == wanted) return &child;
        if (const MenuItem* inner = child.find(wanted)) return inner;
    }
    return nullptr;
}

MenuItem songMenuFor(SongMenuSongs list, bool ratingOnly, const std::vector<Playlist>& playlists,
                     const SongMenuActions& actions) {
    // Every item shares this one copy of `list.all`.
    const Songs songs = std::make_shared<const std::function<std::vector<Song>()>>(list.all);
    MenuItem menu{MenuItem::Kind::submenu, {}, true, {}, {}, {}};
    // A press in the rating column gets only the six rating items, at the top level.
    if (ratingOnly) {
        menu.items = ratingItems(songs, actions);
        return menu;
    }
    std::vector<MenuItem>& items = menu.items;
    if (list.single) {
        items.push_back(
            item("Song Details…", [song = list.first, show = actions.showDetails] { show(song); }));
        items.push_back(MenuItem::separator());
    }
    // A set playInBackground is used as it is, without the menu fetching the songs; otherwise play
    // receives them.
    if (actions.playInBackground)
        items.push_back(item("Play", actions.playInBackground));
    else
        items.push_back(item("Play", [songs, play = actions.play] { play((*songs)()); }));
    // The lambda is called only within this function, so its by-reference capture does not outlive
    // it; true builds "Play Next" and false builds "Add to Queue".
    auto enqueue = [&](bool next) -> std::function<void()> {
        if (actions.enqueueInBackground) return [next, act = actions.enqueueInBackground] { act(next); };
        return [songs, next, act = actions.enqueue] { act((*songs)(), next); };
    };
    items.push_back(item("Play Next", enqueue(true)));
    items.push_back(item("Add to Queue", enqueue(false)));

    // The second argument is true only when creatingShare is set and returns true.
    items.push_back(songShareMenu(list, actions.creatingShare && actions.creatingShare(), actions.canShare,
                                  actions.share));
    items.push_back(MenuItem::separator());

    // The label names what happens to every song: a song already in that
    // state is left alone rather than toggled the other way.
    const bool removing = list.first.starred.has_value();
    items.push_back(item(removing ? "Remove from Favorites" : "Add to Favorites",
                         [songs, removing, favorite = actions.favorite] {
                             for (const Song& song : (*songs)())
                                 if (song.starred.has_value() == removing) favorite(song);
                         }));

    std::vector<MenuItem> download;
    for (const DownloadQuality& quality : DownloadQuality::allCases())
        download.push_back(
            item(quality.label(), [songs, quality, act = actions.download] { act((*songs)(), quality); }));
    items.push_back(submenu("Download", std::move(download)));

    std::vector<MenuItem> playlistItems;
    playlistItems.push_back(item("New Playlist…", [songs, act = actions.newPlaylist] { act((*songs)()); }));
    // The separator appears only when there are playlists to list below it.
    if (!playlists.empty()) {
        playlistItems.push_back(MenuItem::separator());
        for (const Playlist& playlist : playlists)
            playlistItems.push_back(item(playlist.name, [songs, playlist, act = actions.addToPlaylist] {
                act(playlist, (*songs)());
            }));
    }
    items.push_back(submenu("Add to Playlist", std::move(playlistItems)));
    items.push_back(submenu("Rating", ratingItems(songs, actions)));
    return menu;
}

std::optional<MenuItem> songMenu(std::vector<Song> list, bool ratingOnly,
                                 const std::vector<Playlist>& playlists, const SongMenuActions& actions) {
    // An empty list gives no menu at all.
    if (list.empty()) return std::nullopt;
    // The first song is copied before the list is moved into the shared vector.
    Song first = list.front();
    const bool single = list.size() == 1;
    // One list for every item.
    auto songs = std::make_shared<const std::vector<Song>>(std::move(list));
    // Each call of the source returns a fresh copy of the shared vector.
    return songMenuFor(SongMenuSongs{std::move(first), single, [songs] { return *songs; }}, ratingOnly,
                       playlists, actions);
}

} // namespace sorvalind
