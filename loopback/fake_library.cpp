/*
 * Builds the deterministic library from a FakeLibraryShape and applies the server's edits to it.
 * The constructor numbers artists, albums and songs in nested loops with running counters, so
 * album and song numbers continue across artists. Genre, year and duration are derived from those
 * numbers. Playlists are then built through createPlaylist, the same path the edit methods take.
 * Lookups scan a vector linearly by "id" and return a pointer into it. Starring and rating try
 * songs, then albums, then artists.
 */
#include "loopback/fake_library.h"

namespace sorvalind::loopback {

namespace {

// Indexed by albumNumber % 4, so genres repeat every four albums in library order.
const char* const genres[] = {"Rock", "Jazz", "Electronic", "Folk"};
// Every generated record and every playlist change carries this one fixed timestamp, so responses
// are identical between runs.
constexpr const char* created = "2024-01-02T03:04:05Z";

std::string numbered(const char* prefix, int n) {
    return std::string(prefix) + std::to_string(n);
}

nlohmann::json* findById(std::vector<nlohmann::json>& records, const std::string& id) {
    for (auto& record : records)
        if (record["id"] == id) return &record;
    return nullptr;
}

} // namespace

FakeLibrary::FakeLibrary(FakeLibraryShape shape) {
    int albumNumber = 0;
    int songNumber = 0;
    for (int a = 1; a <= shape.artists; ++a) {
        std::string artistId = numbered("ar-", a);
        std::string artistName = numbered("Artist ", a);
        artists.push_back({{"id", artistId},
                           {"name", artistName},
                           {"coverArt", artistId},
                           {"albumCount", shape.albumsPerArtist}});
        for (int b = 1; b <= shape.albumsPerArtist; ++b) {
            ++albumNumber;
            std::string albumId = numbered("al-", albumNumber);
            std::string albumName = numbered("Album ", albumNumber);
            // Album 1 gets genres[1], "Jazz", and year 1991. Album 4 wraps to "Rock". Years cycle
            // through 1990 to 2019.
            const char* genre = genres[albumNumber % 4];
            int year = 1990 + albumNumber % 30;
            int albumDuration = 0;
            for (int t = 1; t <= shape.songsPerAlbum; ++t) {
                ++songNumber;
                // Song durations run from 120 to 299 seconds: song 1 is 121 seconds long, so its
                // "size" is 12,100,000.
                int duration = 120 + songNumber % 180;
                albumDuration += duration;
                songs.push_back({{"id", numbered("so-", songNumber)},
                                 {"parent", albumId},
                                 {"isDir", false},
                                 {"title", numbered("Song ", songNumber)},
                                 {"album", albumName},
                                 {"artist", artistName},
                                 {"track", t},
                                 {"discNumber", 1},
                                 {"year", year},
                                 {"genre", genre},
                                 {"coverArt", albumId},
                                 {"size", duration * 100000},
                                 {"contentType", "audio/flac"},
                                 {"suffix", "flac"},
                                 {"duration", duration},
                                 {"bitRate", 880},
                                 {"path", artistName + "/" + albumName + "/" + std::to_string(t) + ".flac"},
                                 {"created", created},
                                 {"albumId", albumId},
                                 {"artistId", artistId},
                                 {"type", "music"},
                                 {"isVideo", false}});
            }
            // The album's "duration" is the sum of its songs' durations, which the inner loop has
            // just accumulated.
            albums.push_back({{"id", albumId},
                              {"name", albumName},
                              {"artist", artistName},
                              {"artistId", artistId},
                              {"coverArt", albumId},
                              {"songCount", shape.songsPerAlbum},
                              {"duration", albumDuration},
                              {"year", year},
                              {"genre", genre},
                              {"created", created}});
        }
    }
    for (int p = 1; p <= shape.playlists; ++p) {
        std::vector<std::string> ids;
        // Playlist p takes every second song, starting at index p-1 and wrapping around. With the
        // default 24 songs, playlist 1 holds so-1, so-3 and so-5, and playlist 2 holds so-2, so-4
        // and so-6. The empty check avoids a modulo by zero, leaving playlists without entries.
        for (int i = 0; i < shape.songsPerPlaylist && !songs.empty(); ++i)
            ids.push_back(songs[static_cast<std::size_t>((p - 1 + i * 2)) % songs.size()]["id"]);
        // Passing no id makes createPlaylist allocate a new one, so generated playlists take pl-1,
        // pl-2 and so on in order.
        createPlaylist(std::nullopt, numbered("Playlist ", p), ids);
    }
}

nlohmann::json* FakeLibrary::song(const std::string& id) {
    return findById(songs, id);
}
nlohmann::json* FakeLibrary::album(const std::string& id) {
    return findById(albums, id);
}
nlohmann::json* FakeLibrary::artist(const std::string& id) {
    return findById(artists, id);
}

// Songs are searched before albums and artists, so the first kind holding the id wins. Starring
// always writes the same fixed timestamp.
bool FakeLibrary::setStarred(const std::string& id, bool starred) {
    nlohmann::json* record = song(id);
    if (!record) record = album(id);
    if (!record) record = artist(id);
    if (!record) return false;
    if (starred)
        (*record)["starred"] = "2024-05-06T07:08:09Z";
    else
        record->erase("starred");
    return true;
}

bool FakeLibrary::setRating(const std::string& id, int rating) {
    nlohmann::json* record = song(id);
    if (!record) record = album(id);
    if (!record) record = artist(id);
    if (!record) return false;
    // Any rating of 0 or below removes the field instead of storing it. Range checks are left to
    // the caller.
    if (rating > 0)
        (*record)["userRating"] = rating;
    else
        record->erase("userRating");
    return true;
}

// Entries without a "duration" count as 0. "changed" is reset to the fixed timestamp rather than
// the time of the change.
void FakeLibrary::refreshPlaylist(nlohmann::json& playlist) {
    int duration = 0;
    for (const auto& entry : playlist["entry"])
        duration += entry.value("duration", 0);
    playlist["songCount"] = playlist["entry"].size();
    playlist["duration"] = duration;
    playlist["changed"] = created;
}

std::optional<nlohmann::json> FakeLibrary::createPlaylist(const std::optional<std::string>& playlistId,
                                                          const std::string& name,
                                                          const std::vector<std::string>& songIds) {
    // Entries are copies of the song records, so stars or ratings set on a song afterwards do not
    // appear in playlists built before.
    nlohmann::json entries = nlohmann::json::array();
    for (const auto& id : songIds) {
        nlohmann::json* record = song(id);
        // One unknown song rejects the whole call before any playlist is created or the id counter
        // moves.
        if (!record) return std::nullopt;
        entries.push_back(*record);
    }
    std::string id;
    if (playlistId) {
        if (!playlists.count(*playlistId)) return std::nullopt;
        id = *playlistId;
    } else {
        // The counter only moves forward, so an id freed by deleting a playlist is never handed
        // out again.
        id = numbered("pl-", nextPlaylist_++);
        playlists[id] = {{"id", id}, {"public", false}, {"created", created}};
    }
    nlohmann::json& playlist = playlists[id];
    // An empty name leaves an existing playlist's name alone, and gives a new playlist no "name"
    // field at all.
    if (!name.empty()) playlist["name"] = name;
    playlist["entry"] = std::move(entries);
    refreshPlaylist(playlist);
    // Returns a copy: callers that change it must also write to playlists[id] for the change to
    // stick.
    return playlist;
}

} // namespace sorvalind::loopback
