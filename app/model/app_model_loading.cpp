#include "app_model_async.h"

#include "runtime/cancellation.h"
#include "runtime/freed_memory.h"

#include <algorithm>
#include <string_view>

namespace sorvalind {

namespace {

bool startsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

std::optional<std::string> suffixAfter(const std::string& route, std::string_view prefix) {
    if (!startsWith(route, prefix)) return std::nullopt;
    return route.substr(prefix.size());
}

bool hasSongList(const std::string& route, const std::string& query) {
    if (route == "Songs" || route == "Favorites") return true;
    if (route == "Search") return !query.empty();
    for (std::string_view prefix : {"album:", "artist:", "genre:", "playlist:"})
        if (startsWith(route, prefix)) return true;
    return false;
}

template <class T>
bool sameContent(const std::shared_ptr<const std::vector<T>>& a,
                 const std::shared_ptr<const std::vector<T>>& b) {
    if (a == b) return true;
    if (!a || !b) return false;
    return *a == *b;
}

// Appends the item opened from a link when the freshly read list lacks it.
template <class T>
void completeOpened(std::shared_ptr<const std::vector<T>>& list, const std::optional<std::string>& id,
                    const std::map<std::string, T>& opened) {
    if (!id || !list) return;
    auto found = opened.find(*id);
    if (found == opened.end() ||
        std::any_of(list->begin(), list->end(), [&](const T& item) { return item.id == *id; }))
        return;
    auto completed = *list;
    completed.push_back(found->second);
    list = std::make_shared<const std::vector<T>>(std::move(completed));
}

} // namespace

// One pass of load(): its inputs, what it read and what it will publish.
struct AppModel::LoadPass {
    // Every caller's task and stop token: the first caller's, then those
    // of the identical loads that joined it.
    std::vector<std::shared_ptr<TaskSource>> sources;
    std::vector<std::stop_token> stops;
    std::uint64_t token = 0;
    std::string query;
    SongSort sort = SongSort::title;
    std::string route;
    LibraryRevisions revisions;
    std::optional<SongRequest> songRequest;

    bool songsDue = false;
    bool albumsDue = false;
    bool featuredDue = false;
    bool artistsDue = false;
    bool playlistsDue = false;
    bool genresDue = false;
    bool countDue = false;

    SongList newSongs; // null: the song list stays as it is
    AlbumList newAlbums;
    AlbumList featuredLibrary;
    ArtistList newArtists;
    std::optional<std::vector<Playlist>> newPlaylists;
    std::optional<std::vector<std::string>> newGenres;
    std::optional<std::int64_t> count;

    // The song list is compared and indexed on the workers while the store
    // reads the other lists; the last of the two to finish goes on.
    int pendingParts = 0;
    std::exception_ptr failure;
    SongList shownSongs; // what the comparison was made against

    // Worked out off the main actor.
    bool songsChanged = false;
    SongIndex index;
    bool albumsChanged = false;
    bool artistsChanged = false;

    // Stopped once no caller wants it any more.
    bool stopped() const {
        return std::all_of(stops.begin(), stops.end(),
                           [](const std::stop_token& s) { return s.stop_requested(); });
    }
    // Whether a load of these inputs reads and publishes what this one does.
    bool reads(const std::string& otherQuery, SongSort otherSort, const std::string& otherRoute,
               const LibraryRevisions& other) const {
        return query == otherQuery && sort == otherSort && route == otherRoute &&
               revisions.songs == other.songs && revisions.albums == other.albums &&
               revisions.artists == other.artists && revisions.playlists == other.playlists &&
               revisions.genres == other.genres;
    }
    void finish() {
        for (const auto& source : sources)
            source->finish(Outcome<void>::success());
    }
    // Lets go of the lists the pass read and compared against on `workers`.
    // The pass often holds the last of them: the list a search replaced
    // once the worker freeing it let go first, or a superseded search's
    // whole result, never published. A hundred thousand songs take tens of
    // milliseconds to free.
    void releaseLists(Executor& workers) {
        releaseOn(workers, std::move(newSongs), std::move(shownSongs), std::move(index), std::move(newAlbums),
                  std::move(featuredLibrary), std::move(newArtists));
    }
};

std::string AppModel::effectiveRoute() const {
    if (!query_.value().empty()) return "Search";
    return route_.value().value_or("Home");
}

std::optional<std::string> AppModel::loadedSongRoute() const {
    if (!loadedSongRequest_) return std::nullopt;
    return loadedSongRequest_->route;
}

bool AppModel::songsMatchRoute() const {
    return loadedSongRequest_ && loadedSongRequest_->route == effectiveRoute() &&
           loadedSongRequest_->query == query_.value();
}

bool AppModel::songsFailedForRoute() const {
    return failedSongRequest_ && failedSongRequest_->route == effectiveRoute() &&
           failedSongRequest_->query == query_.value() && !songsMatchRoute();
}

bool AppModel::albumsFailedForQuery() const {
    return failedAlbumQuery_ && *failedAlbumQuery_ == query_.value();
}

bool AppModel::awaitsFirstRead() const {
    return !loadedQuery() && !albumsFailedForQuery();
}

std::optional<std::string> AppModel::loadedQuery() const {
    if (!loadedAlbumRequest_) return std::nullopt;
    return loadedAlbumRequest_->query;
}

std::span<const std::size_t> AppModel::songPositions(const std::string& id) const {
    if (!songIndexesByID_ || !songs_.value()) return {};
    return songIndexesByID_->find(*songs_.value(), id);
}

const Song* AppModel::song(const std::string& id) const {
    const auto positions = songPositions(id);
    if (positions.empty()) return nullptr;
    return &(*songs_.value())[positions.front()];
}

TaskHandle AppModel::load(std::stop_token stop) {
    auto source = std::make_shared<TaskSource>();
    TaskHandle handle = source->handle();
    if (isShuttingDown_) {
        source->finish(Outcome<void>::success());
        return handle;
    }
    after(updateFavoriteDownloads(), [source, stop](AppModel& self, const Outcome<void>&) {
        const std::string route = self.effectiveRoute();
        const LibraryRevisions now = self.repository_->revisions();
        if (const auto& running = self.runningLoad_;
            running && self.queryToken_ == running->token && !running->stopped() &&
            running->reads(self.query_.value(), self.sort_.value(), route, now)) {
            running->sources.push_back(source);
            running->stops.push_back(stop);
            return;
        }
        auto pass = std::make_shared<LoadPass>();
        pass->sources.push_back(source);
        pass->stops.push_back(stop);
        pass->token = self.nextToken();
        self.queryToken_ = pass->token;
        self.runningLoad_ = pass;
        self.loading_.set(true);
        pass->query = self.query_.value();
        pass->sort = self.sort_.value();
        pass->route = route;
        pass->revisions = now;
        const LibraryRevisions& revisions = pass->revisions;

        if (hasSongList(pass->route, pass->query))
            pass->songRequest = SongRequest{pass->route, pass->query, pass->sort, revisions.songs,
                                            startsWith(pass->route, "playlist:") ? revisions.playlists : 0};
        if (pass->songRequest != self.loadedSongRequest_) {
            if (pass->songRequest) {
                pass->songsDue = true;
                // Tried again: the page waits for it.
                self.failedSongRequest_.reset();
            } else
                pass->newSongs = std::make_shared<const std::vector<Song>>();
        }
        pass->albumsDue = self.loadedAlbumRequest_ != CollectionRequest{pass->query, revisions.albums};
        if (pass->albumsDue) self.failedAlbumQuery_.reset();
        pass->featuredDue = self.loadedFeaturedAlbumRevision_ != revisions.albums;
        pass->artistsDue = self.loadedArtistRequest_ !=
                           ArtistRequest{pass->query, revisions.artists, revisions.albums, revisions.songs};
        pass->playlistsDue = self.loadedPlaylistRevision_ != revisions.playlists;
        pass->genresDue = self.loadedGenreRevision_ != revisions.genres;
        pass->countDue = self.countedSongRevision_ != revisions.songs;
        self.loadRead(std::move(pass));
    });
    return handle;
}

void AppModel::loadRead(std::shared_ptr<LoadPass> pass) {
    LibraryRepository* repository = repository_.get();
    onStore(
        [repository, pass] {
            if (!pass->songsDue) return;
            const std::string& route = pass->route;
            std::vector<Song> read;
            if (auto id = suffixAfter(route, "playlist:"))
                read = repository->playlistSongs(*id);
            else if (auto album = suffixAfter(route, "album:"))
                read = repository->songs(pass->query, pass->sort, false, *album);
            else if (auto artist = suffixAfter(route, "artist:"))
                read = repository->songs(pass->query, pass->sort, false, std::nullopt, *artist);
            else if (auto genre = suffixAfter(route, "genre:"))
                read = repository->songs(pass->query, pass->sort, false, std::nullopt, std::nullopt, *genre);
            else
                read = repository->songs(pass->query, pass->sort, route == "Favorites");
            pass->newSongs = std::make_shared<const std::vector<Song>>(std::move(read));
        },
        [pass](AppModel& self, Outcome<void> songs) {
            if (!songs.hasValue()) return self.loadEnd(pass, songs.error());
            if (self.queryToken_ != pass->token || pass->stopped()) return self.loadEnd(pass, nullptr);
            const auto partDone = [](AppModel& self, const std::shared_ptr<LoadPass>& pass,
                                     const std::exception_ptr& failure) {
                if (failure && !pass->failure) pass->failure = failure;
                if (--pass->pendingParts > 0) return;
                if (pass->failure) return self.loadEnd(pass, pass->failure);
                self.loadPublish(pass);
            };
            pass->pendingParts = 2;
            // Comparing and indexing thousands of songs stays off the main
            // actor, and overlaps the store's next reads.
            pass->shownSongs = self.songs_.value();
            self.onWorkers(
                [pass] {
                    const SongList& next = pass->newSongs;
                    const SongList& shown = pass->shownSongs;
                    if (!next || (next->empty() && shown->empty()) || sameContent(next, shown)) return;
                    pass->index = std::make_shared<const SongPositions>(*next);
                    pass->songsChanged = true;
                },
                [pass, partDone](AppModel& self, Outcome<void> worked) {
                    partDone(self, pass, worked.hasValue() ? nullptr : worked.error());
                });
            self.onStore(
                [repository = self.repository_.get(), pass] {
                    const bool search = !pass->query.empty();
                    if (pass->albumsDue)
                        pass->newAlbums = std::make_shared<const std::vector<Album>>(
                            repository->albums(pass->query, AlbumSort::artist));
                    // The banner picks from the whole library, not the search results.
                    if (pass->featuredDue && search)
                        pass->featuredLibrary = std::make_shared<const std::vector<Album>>(
                            repository->albums("", AlbumSort::artist));
                    if (pass->artistsDue)
                        pass->newArtists =
                            std::make_shared<const std::vector<Artist>>(repository->artists(pass->query));
                    if (pass->playlistsDue) pass->newPlaylists = repository->playlists();
                    if (pass->genresDue) pass->newGenres = repository->genres();
                    if (pass->countDue) pass->count = repository->songCount();
                },
                [pass, partDone](AppModel& self, Outcome<void> lists) {
                    partDone(self, pass, lists.hasValue() ? nullptr : lists.error());
                });
        });
}

void AppModel::loadPublish(std::shared_ptr<LoadPass> pass) {
    // An album or artist opened from a link keeps its page even when the
    // fresh list lacks it.
    completeOpened(pass->newAlbums, suffixAfter(pass->route, "album:"), detailAlbums_);
    if (pass->featuredDue && !pass->featuredLibrary)
        pass->featuredLibrary = pass->newAlbums ? pass->newAlbums : albums_.value();
    completeOpened(pass->newArtists, suffixAfter(pass->route, "artist:"), detailArtists_);

    // Comparing thousands of albums and artists stays off the main actor.
    onWorkers(
        [pass, shownAlbums = albums_.value(), shownArtists = artists_.value()] {
            if (pass->newAlbums) pass->albumsChanged = !sameContent(pass->newAlbums, shownAlbums);
            if (pass->newArtists) pass->artistsChanged = !sameContent(pass->newArtists, shownArtists);
        },
        [pass](AppModel& self, Outcome<void> worked) {
            if (!worked.hasValue()) return self.loadEnd(pass, worked.error());
            // A newer load supersedes this one. An edit that patched the shown
            // list meanwhile does not: dropping the pass would leave the page
            // on the previous search's lists with nothing to reload them.
            if (self.queryToken_ != pass->token || pass->stopped()) return self.loadEnd(pass, nullptr);

            if (pass->songsChanged) {
                // The replaced list and index may hold a hundred thousand
                // songs: they are freed on a worker, not here.
                auto replaced = std::make_pair(self.songs_.value(), std::move(self.songIndexesByID_));
                self.songIndexesByID_ = pass->index;
                self.songs_.set(pass->newSongs);
                self.playback_->shareLibrarySongs(pass->newSongs, pass->index);
                releaseOn(self.environment_.workers, std::move(replaced));
                self.songsRevision_.set(self.songsRevision_.value() + 1);
                ++self.songDataVersion_;
            }
            // Replaced lists are freed on a worker too: the whole library's
            // albums and artists cost milliseconds to free, as when a
            // search replaces them.
            std::vector<std::shared_ptr<const void>> replaced;
            if (pass->albumsChanged) {
                replaced.push_back(self.albums_.value());
                self.albums_.set(pass->newAlbums);
            }
            if (pass->featuredDue) {
                replaced.push_back(self.featuredAlbumLibrary_.value());
                self.featuredAlbumLibrary_.set(pass->featuredLibrary);
                FeaturedAlbums featured = self.featuredAlbums_.value();
                featured.update(*pass->featuredLibrary, self.environment_.shuffle);
                self.featuredAlbums_.set(std::move(featured));
                self.loadedFeaturedAlbumRevision_ = pass->revisions.albums;
            }
            if (pass->artistsChanged) {
                replaced.push_back(self.artists_.value());
                self.artists_.set(pass->newArtists);
            }
            if (!replaced.empty()) releaseOn(self.environment_.workers, std::move(replaced));
            if (pass->newPlaylists) self.playlists_.set(std::move(*pass->newPlaylists));
            if (pass->newGenres) self.genres_.set(std::move(*pass->newGenres));
            if (pass->count) self.librarySongCount_.set(*pass->count);

            const LibraryRevisions& revisions = pass->revisions;
            self.loadedSongRequest_ = pass->songRequest;
            self.failedSongRequest_.reset();
            self.failedAlbumQuery_.reset();
            self.loadedAlbumRequest_ = CollectionRequest{pass->query, revisions.albums};
            self.loadedArtistRequest_ =
                ArtistRequest{pass->query, revisions.artists, revisions.albums, revisions.songs};
            self.loadedPlaylistRevision_ = revisions.playlists;
            self.loadedGenreRevision_ = revisions.genres;
            self.countedSongRevision_ = revisions.songs;
            if (self.runningLoad_ == pass) self.runningLoad_.reset();
            self.loading_.set(false);
            pass->finish();
            pass->releaseLists(self.environment_.workers);
        });
}

void AppModel::loadEnd(const std::shared_ptr<LoadPass>& pass, std::exception_ptr failure) {
    if (runningLoad_ == pass) runningLoad_.reset();
    // A superseded load leaves `loading` to the newer one.
    if (queryToken_ == pass->token) {
        if (failure && pass->songsDue) failedSongRequest_ = pass->songRequest;
        if (failure && pass->albumsDue) failedAlbumQuery_ = pass->query;
        if (failure && !isShuttingDown_) reportError(failure);
        loading_.set(false);
    }
    pass->finish();
    pass->releaseLists(environment_.workers);
}

} // namespace sorvalind
