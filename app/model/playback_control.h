#pragma once
// What the model needs of the playback controller: every call the model
// makes on it goes through this one interface, so the controller is wired in
// one place (the environment's playback factory, see app_environment.h).
// Main actor only.

#include "library/download_quality.h"
#include "library/queue_entry.h"
#include "library/song.h"
#include "library/song_positions.h"
#include "runtime/task_handle.h"
#include "services/now_playing_center.h"

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace sorvalind {

class APIClient;
class PlaybackController;

class PlaybackControl {
public:
    // Cover art for the desktop's now-playing display: called on the main
    // actor; `reply` runs on the main actor with the image bytes or null.
    using ArtworkReply = std::function<void(ArtworkBytes)>;
    using ArtworkProvider = std::function<void(const Song&, ArtworkReply reply)>;

    virtual ~PlaybackControl() = default;

    // Brings back the saved queue and position without playing; never fails.
    virtual TaskHandle restore() = 0;
    // Stops playback for good and drops the client and the artwork provider.
    virtual TaskHandle shutdown() = 0;
    virtual void configure(std::shared_ptr<APIClient> api) = 0;
    virtual void setOfflineAvailability(bool isOffline, const std::set<std::string>& downloadedSongIDs) = 0;
    // The start has decided how songs reach the player (with the client
    // configured, or without one): a play that waited for it goes on.
    virtual void setConnectionDecided() = 0;
    virtual void setArtworkProvider(ArtworkProvider provider) = 0;
    virtual void setSupportsTranscodeOffset(bool supported) = 0;
    // The server's abilities could not be read: nothing waits for them.
    virtual void setServerAbilitiesUnread() = 0;
    // The songs are moved on into the queue.
    virtual void play(std::vector<Song> songs, const std::optional<std::string>& startingAt,
                      std::optional<std::size_t> startingIndex,
                      std::optional<DownloadQuality> preferredQuality) = 0;
    // Makes a play's songs on a worker; it may read only what no other
    // thread changes.
    // The songs may be shared with the list they come from.
    using SongsBuilder = std::function<std::vector<SharedSong>()>;
    // The same play for a list too long to copy on the main actor: the songs
    // are made, and the queue built, on a worker. Without a worker to build
    // on, the songs are made at once. A caller that knows the starting
    // song says so, and a long list's song starts before the list is made.
    virtual void playInBackground(SongsBuilder songs, const std::optional<std::string>& startingAt,
                                  std::optional<std::size_t> startingIndex,
                                  std::optional<DownloadQuality> preferredQuality,
                                  std::optional<KnownStart> /*known*/) {
        std::vector<Song> copies;
        for (const SharedSong& song : songs())
            copies.push_back(*song);
        play(std::move(copies), startingAt, startingIndex, preferredQuality);
    }
    // An edited song: queue entries of that id take the new copy.
    virtual void updateMetadata(const Song& song) = 0;
    // The song list the views show now, with its index: a restored queue
    // shares the songs it holds equal instead of keeping copies.
    virtual void shareLibrarySongs(std::shared_ptr<const std::vector<Song>> /*songs*/,
                                   std::shared_ptr<const SongPositions> /*index*/) {}

    // The controller itself, for the views of the queue, the position, the
    // transport and the playback settings; null when this playback has none
    // (a detached model never plays).
    virtual PlaybackController* controller() noexcept = 0;
};

} // namespace sorvalind
