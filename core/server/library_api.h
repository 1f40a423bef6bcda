#pragma once
// What the synchronisation engine reads of the server's library: a page of
// the whole library, the playlists, one playlist with its songs. APIClient
// is the real implementation; tests may script their own.
// Calls block the calling thread (never the main actor: APIClient refuses
// such a call with OwnExecutorWaitError) and may throw APIError, URLError,
// DecodingError or CancellationError.

#include "library/playlist.h"
#include "library/search_page.h"

#include <memory>
#include <stop_token>
#include <string>
#include <vector>

namespace sorvalind {

// A library page as fetched, its items not yet decoded: the counts are what
// the next page's offsets need, and decode() may run later on another
// thread, so that one page is decoded while the next is being fetched.
class FetchedPage {
public:
    virtual ~FetchedPage() = default;
    // The page; called once. Throws DecodingError (or what page() throws).
    virtual SearchPage decode() = 0;

    int artists = 0;
    int albums = 0;
    int songs = 0;
};

class LibraryAPI {
public:
    virtual ~LibraryAPI() = default;

    // One page of the library listing: `count` items of each kind from the
    // three independent offsets.
    virtual SearchPage page(int artists, int albums, int songs, int count, std::stop_token stop) = 0;
    // The same page with its decoding left to the caller; by default
    // page(), decoded at once.
    virtual std::unique_ptr<FetchedPage> fetchPage(int artists, int albums, int songs, int count,
                                                   std::stop_token stop);
    virtual std::vector<Playlist> playlists(std::stop_token stop) = 0;
    virtual Playlist playlist(const std::string& id, std::stop_token stop) = 0;
};

inline std::unique_ptr<FetchedPage> LibraryAPI::fetchPage(int artists, int albums, int songs, int count,
                                                          std::stop_token stop) {
    class Decoded final : public FetchedPage {
    public:
        explicit Decoded(SearchPage page) : page_(std::move(page)) {
            artists = page_.artist ? static_cast<int>(page_.artist->size()) : 0;
            albums = page_.album ? static_cast<int>(page_.album->size()) : 0;
            songs = page_.song ? static_cast<int>(page_.song->size()) : 0;
        }
        SearchPage decode() override { return std::move(page_); }

    private:
        SearchPage page_;
    };
    return std::make_unique<Decoded>(page(artists, albums, songs, count, std::move(stop)));
}

} // namespace sorvalind
