/*
 * Maps the route string and search text to a page kind, its input and a title. Fixed sidebar names
 * are matched first, then the album:, artist:, playlist: and genre: prefixes. Lookups in the
 * loaded lists only decide whether an artist gets its own page, whether an album shows its header,
 * and which names become titles; a missing item never fails. Search text overrides every route,
 * and Settings counts only with an empty query. The sign-in footer helpers and the sidebar item
 * table sit beside these as standalone values.
 */
#include "library_window/page_route.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace sorvalind {

namespace {

constexpr std::string_view albumPrefix = "album:";
constexpr std::string_view artistPrefix = "artist:";
constexpr std::string_view playlistPrefix = "playlist:";
constexpr std::string_view genrePrefix = "genre:";

// The text after `prefix` when `route` starts with it (case-sensitive).
std::optional<std::string> after(const std::string& route, std::string_view prefix) {
    // The size check comes before compare. For example, "album:42" with "album:" yields "42",
    // while "album:" alone yields an empty string, not nullopt.
    if (route.size() < prefix.size() || route.compare(0, prefix.size(), prefix) != 0) return std::nullopt;
    return route.substr(prefix.size());
}

// Linear search that returns a pointer into the span, or the first match when ids repeat. The
// pointer lives only as long as the span's storage.
template <class Item> const Item* findID(std::span<const Item> items, const std::string& id) {
    const auto found =
        std::find_if(items.begin(), items.end(), [&](const Item& item) { return item.id == id; });
    return found == items.end() ? nullptr : &*found;
}

} // namespace

bool settingsSelected(const std::optional<std::string>& route, const std::string& query) {
    // Settings together with search text falls through to the search page instead.
    return route == std::optional<std::string>("Settings") && query.empty();
}

std::optional<std::string> sidebarRoute(const std::optional<std::string>& route, const std::string& query) {
    if (!query.empty()) return std::string("Search");
    return route;
}

PageChoice choosePage(const std::optional<std::string>& route, const std::string& query,
                      const RouteLists& lists) {
    if (settingsSelected(route, query)) return {PageKind::settings, {}, false};
    if (!query.empty()) return {PageKind::search, {}, false};
    // No route at all means Home.
    const std::string value = route.value_or("Home");
    static const std::array<std::pair<std::string_view, PageKind>, 8> fixed{{
        {"Home", PageKind::home},
        {"Albums", PageKind::albums},
        {"Artists", PageKind::artists},
        {"Genres", PageKind::genres},
        {"Downloads", PageKind::downloads},
        {"Favorites", PageKind::favorites},
        {"Server Statistics", PageKind::statistics},
        {"Songs", PageKind::songs},
    }};
    for (const auto& [name, kind] : fixed)
        if (value == name) return {kind, kind == PageKind::songs ? value : std::string(), false};
    if (auto id = after(value, artistPrefix))
        return {findID(lists.artists, *id) ? PageKind::artist : PageKind::artistSongs, *id, false};
    if (auto id = after(value, albumPrefix)) {
        const bool loaded = findID(lists.albums, *id) != nullptr;
        return {PageKind::album, *id, loaded};
    }
    if (auto id = after(value, playlistPrefix)) return {PageKind::playlist, *id, false};
    if (auto name = after(value, genrePrefix)) return {PageKind::genre, *name, false};
    // An unknown route such as "Jazz Mix" becomes a song list whose input is the route itself.
    return {PageKind::songs, value, false};
}

std::string pageTitle(const std::optional<std::string>& route, const std::string& query,
                      const RouteLists& lists) {
    if (!query.empty()) return "Search";
    if (!route) return "Home";
    if (auto id = after(*route, albumPrefix)) {
        const Album* album = findID(lists.albums, *id);
        // An album, artist or playlist that is not loaded gets a generic title instead of a name.
        return album ? album->name : "Album";
    }
    if (auto id = after(*route, artistPrefix)) {
        const Artist* artist = findID(lists.artists, *id);
        return artist ? artist->name : "Artist";
    }
    if (auto id = after(*route, playlistPrefix)) {
        const Playlist* playlist = findID(lists.playlists, *id);
        return playlist ? playlist->name : "Playlist";
    }
    // Genres take their title straight from the route, with no lookup.
    if (auto name = after(*route, genrePrefix)) return *name;
    // Fixed names, unknown routes and "Settings" serve as their own titles.
    return *route;
}

SignInButton signInButton(bool credentialsMissing, bool credentialsLocked, bool unlockingCredentials) {
    // A missing password wins even when the login is also locked, so (true, true, true) gives
    // signInAgain.
    if (credentialsMissing) return SignInButton::signInAgain;
    if (credentialsLocked) return unlockingCredentials ? SignInButton::unlocking : SignInButton::unlock;
    return SignInButton::none;
}

std::string signInButtonTitle(SignInButton button) {
    switch (button) {
    case SignInButton::signInAgain:
        return "Sign In Again…";
    case SignInButton::unlock:
        return "Unlock Saved Login";
    case SignInButton::unlocking:
        return "Unlocking…";
    case SignInButton::none:
        break;
    }
    return {};
}

std::span<const LibraryItem> libraryItems() {
    // Static storage keeps the returned span valid. "Server Statistics" is routable but not listed
    // here.
    static constexpr std::array<LibraryItem, 7> items{{
        {"Home", "house"},
        {"Albums", "square.grid.2x2"},
        {"Artists", "person.2"},
        {"Songs", "music.note.list"},
        {"Genres", "guitars"},
        {"Favorites", "heart"},
        {"Downloads", "arrow.down.circle"},
    }};
    return items;
}

std::string playlistRoute(const std::string& id) {
    return std::string(playlistPrefix) + id;
}

std::optional<std::string> playlistID(const std::optional<std::string>& route) {
    // This is the inverse of playlistRoute, so playlistID(playlistRoute("9")) gives "9", and any
    // other route gives nullopt.
    return route ? after(*route, playlistPrefix) : std::nullopt;
}

} // namespace sorvalind
