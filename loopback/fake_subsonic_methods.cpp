// The REST methods FakeSubsonicServer answers out of the box.
#include "loopback/fake_subsonic_server.h"

#include "loopback/fake_library.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <charconv>

namespace sorvalind::loopback {

namespace {

// A missing parameter gives the fallback. Text from_chars cannot parse also leaves the fallback,
// while "5x" reads as 5.
int intParam(const FakeRequest& request, std::string_view name, int fallback) {
    std::optional<std::string> text = request.param(name);
    if (!text) return fallback;
    int value = fallback;
    std::from_chars(text->data(), text->data() + text->size(), value);
    return value;
}

// Folds ASCII capitals only, so "song" matches "Song 1", but an accented capital never matches its
// lowercase form.
bool containsFolded(const std::string& haystack, const std::string& needle) {
    auto fold = [](std::string text) {
        for (char& c : text)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
        return text;
    };
    return fold(haystack).find(fold(needle)) != std::string::npos;
}

// One page of `records` whose "name"/"title" contains the query (all for an empty query).
nlohmann::json page(const std::vector<nlohmann::json>& records, const std::string& key,
                    const std::string& query, int offset, int count) {
    nlohmann::json out = nlohmann::json::array();
    int index = 0;
    for (const auto& record : records) {
        if (!query.empty() && !containsFolded(record.value(key, std::string()), query)) continue;
        // The offset counts matches, not records. With offset 2 and count 3, the third to fifth
        // matches are returned. A zero or negative count returns nothing, and a negative offset
        // skips nothing.
        if (index++ < offset) continue;
        if (static_cast<int>(out.size()) >= count) break;
        out.push_back(record);
    }
    return out;
}

} // namespace

void FakeSubsonicServer::addStandardMethods() {
    // Shared by the handlers below: error 10 when a required parameter is missing, error 70 when
    // the id names nothing.
    auto missing = [this](httplib::Response& res) {
        failedResponse(res, 10, "Required parameter is missing.");
    };
    auto notFound = [this](httplib::Response& res) { failedResponse(res, 70, "Data not found"); };

    methods_["ping"] = [this](const FakeRequest&, httplib::Response& res) { okResponse(res); };

    methods_["getOpenSubsonicExtensions"] = [this, notFound](const FakeRequest&, httplib::Response& res) {
        // The 404 switch only matters when OpenSubsonic is off. Then the method fails with 404 and
        // an "Unknown method" body; otherwise it fails with error 70.
        if (!options_.openSubsonic && options_.unknownMethodIs404) {
            failedResponse(res, 0, "Unknown method");
            res.status = 404;
            return;
        }
        if (!options_.openSubsonic) return notFound(res);
        nlohmann::json list = nlohmann::json::array();
        for (const auto& [name, versions] : options_.extensions)
            list.push_back({{"name", name}, {"versions", versions}});
        okResponse(res, {{"openSubsonicExtensions", list}});
    };

    methods_["search3"] = [this](const FakeRequest& request, httplib::Response& res) {
        // A missing query reads as empty, which matches every record.
        std::string query = request.param("query").value_or("");
        // Clients send '""' for "everything" as well as the empty text.
        if (query == "\"\"") query.clear();
        nlohmann::json result = nlohmann::json::object();
        std::lock_guard lock(mutex_);
        // Each kind is paged by its own offset and count parameters, with a default count of 20. A
        // kind with no results is left out of the object instead of appearing as an empty array.
        auto add = [&](const char* key, const std::vector<nlohmann::json>& records, const char* nameKey,
                       const char* countName, const char* offsetName) {
            nlohmann::json items = page(records, nameKey, query, intParam(request, offsetName, 0),
                                        intParam(request, countName, 20));
            if (!items.empty()) result[key] = std::move(items);
        };
        add("artist", library_->artists, "name", "artistCount", "artistOffset");
        add("album", library_->albums, "name", "albumCount", "albumOffset");
        add("song", library_->songs, "title", "songCount", "songOffset");
        okResponse(res, {{"searchResult3", result}});
    };

    methods_["getPlaylists"] = [this](const FakeRequest&, httplib::Response& res) {
        nlohmann::json list = nlohmann::json::array();
        std::lock_guard lock(mutex_);
        // The map is ordered by id text, so "pl-10" is listed before "pl-2".
        for (const auto& [id, playlist] : library_->playlists) {
            nlohmann::json summary = playlist;
            // The list is a summary. The song entries are only returned by getPlaylist.
            summary.erase("entry");
            list.push_back(std::move(summary));
        }
        okResponse(res, {{"playlists", {{"playlist", list}}}});
    };

    methods_["getPlaylist"] = [this, missing, notFound](const FakeRequest& request, httplib::Response& res) {
        std::optional<std::string> id = request.param("id");
        if (!id) return missing(res);
        std::lock_guard lock(mutex_);
        auto found = library_->playlists.find(*id);
        if (found == library_->playlists.end()) return notFound(res);
        okResponse(res, {{"playlist", found->second}});
    };

    methods_["getSong"] = [this, missing, notFound](const FakeRequest& request, httplib::Response& res) {
        std::optional<std::string> id = request.param("id");
        if (!id) return missing(res);
        std::lock_guard lock(mutex_);
        nlohmann::json* song = library_->song(*id);
        if (!song) return notFound(res);
        okResponse(res, {{"song", *song}});
    };

    methods_["getUser"] = [this, missing, notFound](const FakeRequest& request, httplib::Response& res) {
        std::optional<std::string> name = request.param("username");
        if (!name) return missing(res);
        // Only the configured user is known; any other name fails with error 70.
        if (*name != options_.user) return notFound(res);
        okResponse(res, {{"user",
                          {{"username", options_.user},
                           {"scrobblingEnabled", true},
                           {"adminRole", false},
                           {"streamRole", true},
                           {"downloadRole", true},
                           {"playlistRole", true},
                           {"coverArtRole", true},
                           {"shareRole", options_.shareRole},
                           {"folder", {1}}}}});
    };

    methods_["getArtistInfo2"] = [this, missing, notFound](const FakeRequest& request,
                                                           httplib::Response& res) {
        std::optional<std::string> id = request.param("id");
        if (!id) return missing(res);
        std::lock_guard lock(mutex_);
        nlohmann::json* artist = library_->artist(*id);
        if (!artist) return notFound(res);
        // The biography, identifier and link are generated from the artist's name and id, not
        // stored in the library.
        okResponse(res, {{"artistInfo2",
                          {{"biography", (*artist)["name"].get<std::string>() + " makes generated music."},
                           {"musicBrainzId", "mbid-" + *id},
                           {"lastFmUrl", "https://last.fm.invalid/music/" + *id}}}});
    };

    methods_["getAlbum"] = [this, missing, notFound](const FakeRequest& request, httplib::Response& res) {
        std::optional<std::string> id = request.param("id");
        if (!id) return missing(res);
        std::lock_guard lock(mutex_);
        nlohmann::json* album = library_->album(*id);
        if (!album) return notFound(res);
        // Answers with a copy of the album plus every song whose "albumId" matches, in library
        // order. The stored album gains no "song" field.
        nlohmann::json answer = *album;
        answer["song"] = nlohmann::json::array();
        for (const auto& song : library_->songs)
            if (song.value("albumId", std::string()) == *id) answer["song"].push_back(song);
        okResponse(res, {{"album", answer}});
    };

    methods_["getArtist"] = [this, missing, notFound](const FakeRequest& request, httplib::Response& res) {
        std::optional<std::string> id = request.param("id");
        if (!id) return missing(res);
        std::lock_guard lock(mutex_);
        nlohmann::json* artist = library_->artist(*id);
        if (!artist) return notFound(res);
        // Same pattern as getAlbum: a copy of the artist plus the albums whose "artistId" matches.
        nlohmann::json answer = *artist;
        answer["album"] = nlohmann::json::array();
        for (const auto& album : library_->albums)
            if (album.value("artistId", std::string()) == *id) answer["album"].push_back(album);
        okResponse(res, {{"artist", answer}});
    };

    // Builds the star and unstar handlers. Ids are gathered from "id", "albumId" and "artistId"
    // alike, since setStarred searches every kind.
    auto annotate = [this, missing, notFound](bool starred) {
        return [this, missing, notFound, starred](const FakeRequest& request, httplib::Response& res) {
            std::vector<std::string> ids = request.paramValues("id");
            for (const char* name : {"albumId", "artistId"})
                for (auto& id : request.paramValues(name))
                    ids.push_back(id);
            if (ids.empty()) return missing(res);
            std::lock_guard lock(mutex_);
            // When repeated stars are refused, every id is checked before any is changed, so one
            // starred item rejects the whole request. Unstarring an unstarred item is always
            // accepted.
            if (starred && options_.refuseRepeatedStar)
                for (const auto& id : ids) {
                    nlohmann::json* record = library_->song(id);
                    if (!record) record = library_->album(id);
                    if (!record) record = library_->artist(id);
                    if (record && record->contains("starred"))
                        return failedResponse(res, 0, "Item already starred");
                }
            // Ids are applied in order. An unknown id stops the loop with error 70, but the ids
            // before it stay changed.
            for (const auto& id : ids)
                if (!library_->setStarred(id, starred)) return notFound(res);
            okResponse(res);
        };
    };
    methods_["star"] = annotate(true);
    methods_["unstar"] = annotate(false);

    methods_["setRating"] = [this, missing, notFound](const FakeRequest& request, httplib::Response& res) {
        std::optional<std::string> id = request.param("id");
        // The fallback of -1 makes an unparsable rating fail as invalid. A rating of 0 passes and
        // clears the stored rating.
        if (!id || !request.param("rating")) return missing(res);
        int rating = intParam(request, "rating", -1);
        if (rating < 0 || rating > 5) return failedResponse(res, 0, "Invalid rating");
        std::lock_guard lock(mutex_);
        if (!library_->setRating(*id, rating)) return notFound(res);
        okResponse(res);
    };

    methods_["createPlaylist"] = [this, missing, notFound](const FakeRequest& request,
                                                           httplib::Response& res) {
        std::optional<std::string> playlistId = request.param("playlistId");
        std::optional<std::string> name = request.param("name");
        // Either an existing playlistId (replacing its songs) or a name for a new playlist is
        // required. Songs come from repeated songId parameters.
        if (!playlistId && !name) return missing(res);
        std::lock_guard lock(mutex_);
        std::optional<nlohmann::json> playlist =
            library_->createPlaylist(playlistId, name.value_or(""), request.paramValues("songId"));
        if (!playlist) return notFound(res);
        (*playlist)["owner"] = options_.user;
        library_->playlists[(*playlist)["id"]]["owner"] = options_.user;
        okResponse(res, {{"playlist", *playlist}});
    };

    methods_["updatePlaylist"] = [this, missing, notFound](const FakeRequest& request,
                                                           httplib::Response& res) {
        std::optional<std::string> id = request.param("playlistId");
        if (!id) return missing(res);
        std::lock_guard lock(mutex_);
        auto found = library_->playlists.find(*id);
        if (found == library_->playlists.end()) return notFound(res);
        // An unknown song refuses the whole update, as one transaction would.
        std::vector<nlohmann::json> additions;
        // Every added song is checked before anything changes, so a failed update leaves name,
        // comment and entries as they were.
        for (const auto& songId : request.paramValues("songIdToAdd")) {
            nlohmann::json* song = library_->song(songId);
            if (!song) return notFound(res);
            additions.push_back(*song);
        }
        nlohmann::json& playlist = found->second;
        if (auto name = request.param("name")) playlist["name"] = *name;
        if (auto comment = request.param("comment")) playlist["comment"] = *comment;
        // Only the exact text "true" makes a playlist public; any other value makes it private.
        if (auto visible = request.param("public")) playlist["public"] = *visible == "true";
        std::vector<int> removals;
        for (const auto& text : request.paramValues("songIndexToRemove"))
            removals.push_back(std::stoi(text));
        // Removing from the highest index down keeps the lower indices valid. From [a, b, c, d],
        // removing 1 and 3 erases d, then b, leaving [a, c]. Indices outside the list are ignored.
        std::sort(removals.rbegin(), removals.rend());
        for (int index : removals)
            if (index >= 0 && index < static_cast<int>(playlist["entry"].size()))
                playlist["entry"].erase(static_cast<std::size_t>(index));
        // Additions come after removals, so removal indices always refer to the playlist as it was
        // before this update.
        for (auto& song : additions)
            playlist["entry"].push_back(std::move(song));
        library_->refreshPlaylist(playlist);
        okResponse(res);
    };

    methods_["deletePlaylist"] = [this, missing, notFound](const FakeRequest& request,
                                                           httplib::Response& res) {
        std::optional<std::string> id = request.param("id");
        if (!id) return missing(res);
        std::lock_guard lock(mutex_);
        // erase returns the number of playlists removed, so 0 means the id was unknown.
        if (library_->playlists.erase(*id) == 0) return notFound(res);
        okResponse(res);
    };

    methods_["scrobble"] = [this, missing](const FakeRequest& request, httplib::Response& res) {
        std::vector<std::string> ids = request.paramValues("id");
        if (ids.empty()) return missing(res);
        // Every value except the exact text "false" counts as a submission, and the parameter
        // defaults to true when absent.
        bool submission = request.param("submission").value_or("true") != "false";
        std::lock_guard lock(mutex_);
        // Scrobbles are recorded as sent, without checking that the ids exist. Each one keeps the
        // optional "time" text unchanged.
        for (const auto& id : ids)
            library_->scrobbles.push_back({id, submission, request.param("time")});
        okResponse(res);
    };

    methods_["createShare"] = [this, missing, notFound](const FakeRequest& request, httplib::Response& res) {
        std::vector<std::string> ids = request.paramValues("id");
        if (ids.empty()) return missing(res);
        std::lock_guard lock(mutex_);
        // Shares accept song and album ids but not artist ids. All ids are checked before anything
        // is recorded.
        for (const auto& id : ids)
            if (!library_->song(id) && !library_->album(id)) return notFound(res);
        library_->shares.push_back(ids);
        // The share id is the new number of shares, so the first share is "sh-1".
        std::string shareId = "sh-" + std::to_string(library_->shares.size());
        nlohmann::json entries = nlohmann::json::array();
        for (const auto& id : ids)
            if (nlohmann::json* song = library_->song(id)) entries.push_back(*song);
        okResponse(res, {{"shares",
                          {{"share",
                            {{{"id", shareId},
                              {"url", baseUrl() + "/share/" + shareId},
                              {"username", options_.user},
                              {"created", "2024-05-06T07:08:09Z"},
                              {"visitCount", 0},
                              {"entry", entries}}}}}}});
    };
}

} // namespace sorvalind::loopback
