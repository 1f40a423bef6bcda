// The REST operations of APIClient: one per server method, each a thin layer
// over request() and the envelope's result.

#include "server/api_client.h"

#include "errors/api_error.h"
#include "http/network_security.h"
#include "http/url_redaction.h"
#include "library/json_coding.h"
#include "library/json_element.h"
#include "platform/text/text.h"
#include "runtime/decimal_text.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <optional>

namespace sorvalind {
namespace {

using json_element::typeName;

// A value that is not an array fails with the path and the type found; otherwise every element is
// decoded with T::decode, inside withinKey for `path`.
template <class T> std::vector<T> decodeList(const JSONElement& json, const char* path) {
    if (!json.is_array())
        throw DecodingError(path, std::string("expected an array, found ") + typeName(json));
    return withinKey(path, [&] {
        return json_element::decodeElements<T>(json,
                                               [](const JSONElement& element) { return T::decode(element); });
    });
}

// An optional member: absent or null gives none; another type than the
// expected one fails the decoding.
std::optional<JSONElement> optionalMember(const JSONElement& object, const char* key) {
    // A non-object fails with an empty path; the key's type is left for the caller to check.
    if (!object.is_object())
        throw DecodingError("", std::string("expected an object, found ") + typeName(object));
    std::optional<JSONElement> found = json_element::member(object, key);
    // A present null is folded into none, so callers treat it like a missing key.
    if (found && found->is_null()) return std::nullopt;
    return found;
}

// The value under `key`, decoded with T::decode.
template <class T> T value(const APIEnvelope& envelope, std::string_view key) {
    // result() throws APIError::response for a missing, null or scalar value before T::decode sees
    // it.
    return T::decode(envelope.result(key));
}

} // namespace

// The ping runs first, so a server that cannot be reached or refuses the login fails there. Server
// errors 70 and 0 from the extension request count as a plain Subsonic server and give an empty
// list; any other error is rethrown.
std::vector<APIExtension> APIClient::validate(std::stop_token stop) {
    request("ping", {}, stop);
    // Held in an optional so the envelope outlives the try block; a decoding error in the list
    // below is thrown to the caller, not matched against the plain-server case.
    std::optional<APIEnvelope> answer;
    try {
        answer.emplace(request("getOpenSubsonicExtensions", {}, stop));
    } catch (const APIError& error) {
        // A plain Subsonic server has no extension list.
        if (error.kind() == APIError::Case::server && (error.code() == 70 || error.code() == 0)) return {};
        throw;
    }
    return decodeList<APIExtension>(answer->result("openSubsonicExtensions"), "openSubsonicExtensions");
}

SearchPage APIClient::page(int artists, int albums, int songs, int count, std::stop_token stop) {
    return fetchPage(artists, albums, songs, count, std::move(stop))->decode();
}

std::unique_ptr<FetchedPage> APIClient::fetchPage(int artists, int albums, int songs, int count,
                                                  std::stop_token stop) {
    // Counts are taken from the array sizes without decoding any item; a missing or non-array key
    // counts 0, so the next offsets can be worked out before decode() runs.
    class Answer final : public FetchedPage {
    public:
        explicit Answer(APIEnvelope envelope) : envelope_(std::move(envelope)) {
            const JSONElement result = envelope_.result("searchResult3");
            if (!result.is_object()) return; // decode() names the fault
            auto sizeOf = [&](const char* key) {
                std::optional<JSONElement> found = json_element::member(result, key);
                if (!found || !found->is_array()) return 0;
                return static_cast<int>(found->get_array().value_unsafe().size());
            };
            artists = sizeOf("artist");
            albums = sizeOf("album");
            songs = sizeOf("song");
        }
        SearchPage decode() override { return value<SearchPage>(envelope_, "searchResult3"); }

    private:
        APIEnvelope envelope_;
    };
    // One count serves all three kinds and the empty query lists the whole library; for example,
    // offsets 500/200/0 with count 500 ask for the next 500 of each kind.
    std::string countText = decimalText(count);
    return std::make_unique<Answer>(request("search3",
                                            {{"query", ""},
                                             {"artistCount", countText},
                                             {"albumCount", countText},
                                             {"songCount", countText},
                                             {"artistOffset", decimalText(artists)},
                                             {"albumOffset", decimalText(albums)},
                                             {"songOffset", decimalText(songs)}},
                                            stop));
}

std::vector<Playlist> APIClient::playlists(std::stop_token stop) {
    APIEnvelope answer = request("getPlaylists", {}, stop);
    // "playlists" itself must be present, but a missing or null "playlist" inside it means the
    // server has none and gives an empty list.
    std::optional<JSONElement> items = optionalMember(answer.result("playlists"), "playlist");
    if (!items) return {};
    return decodeList<Playlist>(*items, "playlist");
}

Playlist APIClient::playlist(const std::string& id, std::stop_token stop) {
    return value<Playlist>(request("getPlaylist", {{"id", id}}, stop), "playlist");
}

Song APIClient::song(const std::string& id, std::stop_token stop) {
    Song song = value<Song>(request("getSong", {{"id", id}}, stop), "song");
    // A song whose id differs from the one asked for counts as a bad answer.
    if (song.id != id) throw APIError::response();
    return song;
}

ArtistInfo APIClient::artistInfo(const std::string& id, std::stop_token stop) {
    // A count of "0" asks getArtistInfo2 for no similar artists; only the biography is read.
    return value<ArtistInfo>(request("getArtistInfo2", {{"id", id}, {"count", "0"}}, stop), "artistInfo2");
}

bool APIClient::sharingEnabled(std::stop_token stop) {
    APIEnvelope answer = request("getUser", {{"username", configuration_.username()}}, stop);
    // A missing or null shareRole means sharing is off; a value other than a Boolean fails the
    // decoding.
    std::optional<JSONElement> role = optionalMember(answer.result("user"), "shareRole");
    if (!role) return false;
    if (!role->is_bool()) throw DecodingError("shareRole", "expected a Boolean");
    return json_element::boolOf(*role);
}

Url APIClient::createShare(const std::vector<std::string>& songIDs, std::stop_token stop) {
    // An empty list, or any empty id, is refused before a request is sent.
    if (songIDs.empty() ||
        std::any_of(songIDs.begin(), songIDs.end(), [](const auto& id) { return id.empty(); }))
        throw APIError::configuration();
    Parameters parameters;
    for (const auto& id : songIDs)
        parameters.push_back({"id", id});
    APIEnvelope answer = request("createShare", parameters, stop);

    // Every share must carry a string url, yet only the first one is returned.
    std::optional<JSONElement> list = optionalMember(answer.result("shares"), "share");
    if (!list) throw APIError::response();
    if (!list->is_array()) throw DecodingError("share", "expected an array");
    std::vector<std::string> urls;
    for (JSONElement share : json_element::arrayOf(*list)) {
        std::optional<JSONElement> url = optionalMember(share, "url");
        if (!url || !url->is_string()) throw DecodingError("share.url", "expected a string");
        urls.emplace_back(json_element::stringOf(*url));
    }
    if (urls.empty()) throw APIError::response();

    // The link must parse, pass isHTTP, have a written host and carry no user info or fragment;
    // otherwise the answer counts as bad. A query item with a credential name throws unsafeRequest
    // instead.
    auto link = Url::tryParse(urls.front());
    if (!link || !link->isHTTP() || !NetworkSecurity::writtenHost(*link) ||
        NetworkSecurity::hasCredentialsOrFragment(*link))
        throw APIError::response();
    for (const QueryItem& item : link->queryItems())
        if (isCredentialQueryName(item.name)) throw APIError::unsafeRequest();
    return *link;
}

void APIClient::scrobble(const std::string& id, bool submission, std::stop_token stop) {
    // Milliseconds since the epoch of the injected wall clock.
    auto milliseconds =
        std::chrono::duration_cast<std::chrono::milliseconds>(wallClock_.now().time_since_epoch()).count();
    request("scrobble",
            {{"id", id}, {"submission", submission ? "true" : "false"}, {"time", decimalText(milliseconds)}},
            stop);
}

// With an id, the songs are sent by createPlaylist and the name is then sent again by
// updatePlaylist; if the first request throws, the rename is never sent.
void APIClient::savePlaylist(const std::optional<std::string>& id, const std::string& name,
                             const std::vector<std::string>& songIDs, std::stop_token stop) {
    Parameters parameters = {{"name", name}};
    if (id) parameters.push_back({"playlistId", *id});
    for (const auto& songID : songIDs)
        parameters.push_back({"songId", songID});
    request("createPlaylist", parameters, stop);
    if (id) renamePlaylist(*id, name, stop);
}

void APIClient::renamePlaylist(const std::string& id, const std::string& name, std::stop_token stop) {
    request("updatePlaylist", {{"playlistId", id}, {"name", name}}, stop);
}

void APIClient::appendToPlaylist(const std::string& id, const std::vector<std::string>& songIDs,
                                 std::stop_token stop) {
    // An empty list sends no request.
    if (songIDs.empty()) return;
    Parameters parameters = {{"playlistId", id}};
    for (const auto& songID : songIDs)
        parameters.push_back({"songIdToAdd", songID});
    request("updatePlaylist", parameters, stop);
}

void APIClient::deletePlaylist(const std::string& id, std::stop_token stop) {
    request("deletePlaylist", {{"id", id}}, stop);
}

void APIClient::annotate(const std::string& id, bool favorite, LibraryItemKind target, std::stop_token stop) {
    // Albums and artists take their own parameter name, any other kind the plain id; for example,
    // unfavouriting an album sends unstar with albumId.
    const char* name = target == LibraryItemKind::album    ? "albumId"
                       : target == LibraryItemKind::artist ? "artistId"
                                                           : "id";
    request(favorite ? "star" : "unstar", {{name, id}}, stop);
}

void APIClient::rate(const std::string& id, int rating, std::stop_token stop) {
    // For example, a rating of 7 is sent as 5 and -2 as 0.
    request("setRating", {{"id", id}, {"rating", decimalText(std::clamp(rating, 0, 5))}}, stop);
}

HttpRequest APIClient::streamRequest(const std::string& id, DownloadQuality quality) const {
    // A bitrate asks for MP3 at that rate; none asks for the raw file with maxBitRate 0.
    auto bitrate = quality.bitrate();
    return authenticatedRequest(
        "stream",
        {{"id", id}, {"format", bitrate ? "mp3" : "raw"}, {"maxBitRate", decimalText(bitrate.value_or(0))}});
}

HttpRequest APIClient::offsetStreamRequest(const std::string& id, double seconds, DownloadQuality quality,
                                           std::optional<std::int64_t> sourceMP3BitRate) const {
    // The bounds keep std::trunc and the cast to int64 below defined; NaN, infinities or values
    // outside plus or minus 2^63 throw APIError::configuration.
    if (!std::isfinite(seconds) || seconds >= 0x1p63 || seconds < -0x1p63) throw APIError::configuration();
    // With no bitrate from the quality, the cap is 320.
    std::int64_t cap = quality.bitrate().value_or(320);
    std::int64_t maxBitRate = cap;
    // For example, a 256 kbit/s MP3 source, cap 320 and 12.7 seconds give maxBitRate 255; below
    // one second, or with no known source rate, the cap is sent.
    if (sourceMP3BitRate && *sourceMP3BitRate > 1 && seconds >= 1 && *sourceMP3BitRate - 1 < cap)
        maxBitRate = *sourceMP3BitRate - 1;
    Parameters parameters = {{"id", id}, {"format", "mp3"}, {"maxBitRate", decimalText(maxBitRate)}};
    // Fractions are cut, not rounded: 12.7 sends 12, and 0.4 sends 0.
    if (seconds > 0)
        parameters.push_back({"timeOffset", decimalText(static_cast<std::int64_t>(std::trunc(seconds)))});
    return authenticatedRequest("stream", parameters);
}

HttpRequest APIClient::downloadRequest(const std::string& id, DownloadQuality quality) const {
    // Only the original quality uses the download method; every other quality is a stream request.
    if (quality == DownloadQuality::original) return authenticatedRequest("download", {{"id", id}});
    return streamRequest(id, quality);
}

} // namespace sorvalind
