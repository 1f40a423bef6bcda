#pragma once
// The one object through which the rest of the program plays music. It owns
// the play queue, the gapless audio pipeline and the listening reports, and
// publishes what the player bar, the queue panel and the song tables show.
// Every operation edits the queue and the published state and then either
// asks the pipeline for a small change (pause, resume, volume) or runs one
// reload, which turns the queue into pipeline sources (downloaded files
// first, else server streams) and starts the pipeline or replaces its
// upcoming songs. Pipeline events come back tagged with the run's token and
// are dropped unless that token is still the current one. The queue and
// position are saved through one chain of merging saves (the queue's
// entries only when they change, its place at every step) and restored at
// start; the system's now-playing display and remote commands follow.
//
// Main actor only (the executor of Services): every operation, published
// value and callback; it is held by shared_ptr, and its callbacks, posted
// work and remote-command handlers hold it weakly. Source building and the
// store run on the worker pool and the store's own queue; the pipeline's
// resolvers run on its decoder queue with copied values only. No operation
// throws but std::bad_alloc; failures end in `error`. Run shutdown() and let
// it end before the store is closed; the services must outlive the
// controller.

#include "library/download_quality.h"
#include "library/song.h"
#include "playback/audio_pipeline.h"
#include "playback/library_songs.h"
#include "playback/playback_availability.h"
#include "playback/playback_saves.h"
#include "playback/queue_state.h"
#include "playback/shuffle_source.h"
#include "runtime/clock.h"
#include "runtime/executor.h"
#include "runtime/outcome.h"
#include "runtime/published.h"
#include "runtime/task_handle.h"
#include "server/api_client.h"
#include "server/listening_event_reporter.h"
#include "services/now_playing_center.h"
#include "services/preferences.h"
#include "services/remote_command_center.h"
#include "store/library_repository.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

namespace sorvalind {

class PlaybackController : public std::enable_shared_from_this<PlaybackController> {
public:
    struct Services {
        Executor& mainActor;
        // Blocking work: source building (file checks) and the reporter's
        // requests.
        Executor& worker;
        LibraryRepository& repository;
        Preferences& preferences;
        NowPlayingCenter& nowPlaying;
        RemoteCommandCenter& remoteCommands;
        // Where shuffles draw from.
        ShuffleSource random = systemShuffleIndex;
        // The longest a long list waits for its song, started ahead of it,
        // to sound before it is made.
        SteadyDuration headListWait = std::chrono::milliseconds(100);
    };

    // Cover art for the now-playing display: called on the main actor with a
    // song, it calls `deliver` once, from any thread, with the image bytes or
    // none.
    using ArtworkProvider = std::function<void(const Song& song, std::function<void(ArtworkBytes)> deliver)>;

    static constexpr const char* streamingQualityKey = "streamingQuality";
    static constexpr const char* sendListeningEventsKey = "sendListeningEvents";
    static constexpr const char* queueKey = "queue";
    static constexpr const char* positionKey = "position";
    static constexpr const char* queueCursorKey = "queueCursor";

    // Reads the two settings, hands the pipeline the volume and its event
    // handler, and registers the remote commands.
    static std::shared_ptr<PlaybackController> make(Services services,
                                                    std::shared_ptr<AudioPipeline> pipeline);
    // Teardown: removes the remote-command registrations still held and,
    // without a shutdown, the pipeline's event handler.
    ~PlaybackController();
    PlaybackController(const PlaybackController&) = delete;
    PlaybackController& operator=(const PlaybackController&) = delete;

    // Published state.
    const Published<QueueState>& queue() const noexcept { return queue_; }
    const Published<double>& position() const noexcept { return position_; }
    // The user's play/pause intent; true also while a song is prepared.
    const Published<bool>& isPlaying() const noexcept { return isPlaying_; }
    const Published<bool>& buffering() const noexcept { return buffering_; }
    const Published<std::optional<std::string>>& error() const noexcept { return error_; }
    const Published<double>& volume() const noexcept { return volume_; }
    const Published<DownloadQuality>& streamingQuality() const noexcept { return streamingQuality_; }
    const Published<bool>& sendListeningEvents() const noexcept { return sendListeningEvents_; }
    // Announced on every change of the offline flag or the downloaded set.
    const Subject<PlaybackAvailability>& availabilityChanges() const noexcept { return availabilityChanges_; }

    // The reload in flight and the newest save, for whoever must wait for
    // them (a finished handle when there is none).
    const TaskHandle& loading() const noexcept { return loading_; }
    const TaskHandle& persistence() const noexcept { return saves_.last(); }

    std::optional<Song> current() const;
    // Seconds; 0 without a current song or a known duration.
    double duration() const;
    bool canGoNext() const;

    // Settings.
    void setStreamingQuality(DownloadQuality quality);
    void setSendListeningEvents(bool send);
    // Clamped to 0...1; a value that is not a number leaves the volume.
    void setVolume(double volume);
    // What the server said of starting a transcoded stream at an offset;
    // false while it has not been read.
    bool supportsTranscodeOffset() const noexcept { return transcodeOffset_.value_or(false); }
    // The server's abilities, read once a client is configured. Until then
    // a start whose current song streams from a position only an offset can
    // reach (past 0 s in MP3, or an MP3 or AAC original) waits for them,
    // buffering and with no message, and runs when they come.
    void setSupportsTranscodeOffset(bool supported);
    // They could not be read (the server did not answer): what waited for
    // them goes on as for a server without offsets.
    void setServerAbilitiesUnread();
    void setArtworkProvider(ArtworkProvider provider) { artworkProvider_ = std::move(provider); }

    // Transport.
    // From this many entries a new queue or a switch of shuffle is made on
    // a worker; below, it costs less than the hop there and back.
    static constexpr std::size_t backgroundQueueEntries = 4096;
    // From this many songs a play's song starts before the rest of its
    // list is made: their entries take longer than the song's start.
    static constexpr std::size_t headStartEntries = backgroundQueueEntries;
    // The songs are moved into the queue: a caller that hands over its list
    // spares the copy of every song. A long list plays as playInBackground()
    // plays it.
    void play(std::vector<Song> songs, std::optional<std::string> startingAt,
              std::optional<std::int64_t> startingIndex, std::optional<DownloadQuality> preferredQuality);
    // Makes a play's songs on a worker; it may read only what no other
    // thread changes.
    // The songs may be shared with the list they come from.
    using SongsBuilder = std::function<std::vector<SharedSong>()>;
    // The same play for a list too long to walk on the main actor: the
    // songs and their queue entries are made on a worker, and the main
    // actor then only swaps the queue in. Until then
    // the calls that act on the queue or the transport wait and follow it
    // in the order they came; a newer play replaces it. A long list's song
    // starts once the worker has its place; when the caller knows the song
    // at `startingIndex`, at once (offline, where the list may be filtered,
    // still from the worker), and then the list is made once that song
    // sounds, fails or a call waits for it, or after `headListWait`.
    void playInBackground(SongsBuilder songs, std::optional<std::string> startingAt,
                          std::optional<std::int64_t> startingIndex,
                          std::optional<DownloadQuality> preferredQuality,
                          std::optional<KnownStart> known = std::nullopt);
    // The play being built in the background (a finished handle when none).
    const TaskHandle& starting() const noexcept { return starting_; }
    void shuffleAndPlay(const std::vector<Song>& songs);
    void toggle();
    void pause();
    void seek(double seconds);
    void next();
    void previous();
    void enqueue(const std::vector<Song>& songs, bool next);
    // The same for a list too long to walk on the main actor (a table's
    // selection may be a whole library): the songs, their entries and the
    // queue with them are made on a worker, and calls meanwhile wait and
    // follow, as for playInBackground(). A play that comes first replaces
    // the queue they would have gone into, and they are dropped.
    void enqueueInBackground(SongsBuilder songs, bool next);
    void remove(const std::string& id);
    void clearManual();
    void move(const std::string& id, const std::string& before);
    void toggleShuffle();
    void cycleRepeat();
    // Stops and resets the position to 0; the queue stays and is saved.
    void stop();

    // From the application model.
    // A song held because the player went offline (paused with the text that
    // it is not downloaded) is let go of, text and all, once it may play
    // again: the server is back or it was downloaded.
    void setOfflineAvailability(bool isOffline, std::unordered_set<std::string> downloadedSongIDs);
    void configure(std::shared_ptr<APIClient> api);
    // The start has decided how songs reach the player: a client configured,
    // or none (offline, no saved login, a server address awaiting consent).
    // Until then a song with no download is not known to be unavailable: a
    // reload whose current song would stream waits for this, and runs now;
    // upcoming songs left out for want of a client are planned again.
    void setConnectionDecided();
    void updateMetadata(const Song& song);

    // Brings back the saved queue and position without playing; ends on the
    // main actor. A queue played, edited or switched while it reads is
    // newer than the saved one and stays, with its position. A Play
    // pressed while it reads plays the song it brings back, from its place.
    TaskHandle restore();
    // The song list the library's views show now. A restored queue's songs
    // point into it where it holds them equal, whether the list came before
    // the restore or after it (then on a worker, and only while the queue is
    // as restored or edited since, never while a play is being built).
    void shareLibrarySongs(LibrarySongs songs);
    // Stops for good, in order: the sound stops, reporter off, client and
    // artwork dropped, events and remote commands disconnected; then it
    // waits for a play being built (its queue is taken, its song does not
    // start), the last reload and the restore's read, saves the queue and
    // the position heard once, unless the store holds them already, waits
    // for that save and empties the queue in memory only. Ends on the main
    // actor; a second call ends with the first.
    TaskHandle shutdown();

private:
    PlaybackController(Services services, std::shared_ptr<AudioPipeline> pipeline);
    void configurePipeline();
    void installMediaCommands();
    void removeMediaCommands() noexcept;

    // How a reload that replaces the audio reaches the position. A user's
    // seek keeps the server's own rules; a restart the user did not ask for
    // may stream from 0 and discard up to the position.
    enum class Restart : std::uint8_t { asked, unasked };

    // The queue changes only through this, so the next-track command follows.
    void setQueue(QueueState queue);
    void refreshNextCommand();
    // A queue edit, then the song that plays goes on with the new songs
    // after it, or the queue is saved.
    void editQueue(const std::function<void(QueueState&)>& edit);
    void editTail();
    void reload(bool replacingAudio, Restart restart = Restart::asked);
    // No client, online, and the start has not decided whether one comes.
    bool clientUndecided() const noexcept;
    // The server's abilities are still to be read.
    bool abilitiesComing() const noexcept { return !transcodeOffset_ && !abilitiesUnread_; }
    // Runs the reload that waited, once it need wait no longer.
    void resumeAwaitingStart();
    // Remembers that the run of `token` left songs out for want of a
    // client, and plans them again at once when the start has decided.
    void planWhenDecided(const std::string& token);
    void planLeftOut();
    // At the end of the restore: plays the song brought back when Play was
    // pressed while it was read.
    void playPressedWhileRestoring();
    // A play built in the background.
    struct BuiltPlay;
    void startBuilt(Outcome<std::shared_ptr<BuiltPlay>> built,
                    std::optional<DownloadQuality> preferredQuality);
    // A long list's song, started alone while the rest of its list is made
    // (`ticket`: the play it is for).
    void startHead(const std::shared_ptr<const bool>& ticket, QueueEntry entry,
                   std::optional<DownloadQuality> preferredQuality);
    void releaseReplacedByHead();
    // What became of that song by the time its list is made.
    enum class HeadPlay { none, playing, ended, failed };
    HeadPlay headPlay(const std::optional<std::string>& head, const QueueState& built) const;
    // While a play is being built (`startPending_`): keeps `call` for after
    // it.
    void waitForStart(std::function<void()> call);
    // Puts entries made for Play Next or Add to Queue into the queue.
    void enqueueEntries(std::vector<QueueEntry> added, bool next);
    // The queue with them in; `starts` when it had nothing current and now
    // plays its first upcoming song.
    void takeEnqueued(QueueState queue, bool starts);
    // Drops the play or switch of shuffle being made; what waited for it
    // runs now. A switch nothing waited for is kept (`supersededShuffle_`)
    // for the play that supersedes it: that play takes its setting
    // (shuffleAfterSupersededSwitch) and drops it, or makes it when it
    // plays nothing.
    void supersedeStart();
    // The play or switch being made never reaches the queue: its work ends
    // as cancelled, and its song started ahead of it is forgotten.
    void cancelStart();
    // Whether the queue is shuffled once a superseded switch counts.
    bool shuffleAfterSupersededSwitch() const noexcept;
    // A switch of shuffle rearranged on a worker (`startPending_` meanwhile).
    // Where the queue stands: its list and the places of its parts.
    struct QueuePlaces {
        std::uint64_t order = 0;
        std::size_t history = 0;
        bool hasCurrent = false;
        std::size_t manual = 0;
        friend bool operator==(const QueuePlaces&, const QueuePlaces&) = default;
    };
    static QueuePlaces placesOf(const QueueState& queue) noexcept;
    // Rearranges on a worker from where the queue stands; a queue that
    // moved on meanwhile is rearranged again there, up to `attempts` times.
    void shuffleOnWorker(int attempts);
    void shuffled(Outcome<std::shared_ptr<QueueState>> switched, const QueuePlaces& from, int attempts);
    // Play Next or Add to Queue made on a worker from where the queue
    // stands; a queue that moved on meanwhile is made again there, up to
    // `attempts` times, and then here.
    struct BuiltEnqueue;
    void enqueueOnWorker(SongsBuilder songs, bool next, int attempts);
    void enqueued(Outcome<std::shared_ptr<BuiltEnqueue>> built, const QueuePlaces& from, SongsBuilder songs,
                  bool next, int attempts);
    // A start's work held back until open(), or its bound on the worker's
    // clock (background_start.h).
    class HeldStart;
    template <class Work, class Done> void startOnWorker(Work work, Done done, bool held = false);
    // Lets the held list of the play being built be made now.
    void releaseHeldList();
    // Makes a switch of shuffle on the main actor with its draw, and drops
    // it; none: nothing.
    void finishShuffleNow(std::shared_ptr<const std::vector<std::uint32_t>>& pending);
    void runWaiting();
    void reloadFailed(std::exception_ptr failure, const std::string& token, bool replacingAudio);
    // Offline with no downloaded song from the current one on: pauses there.
    void holdUnavailable();
    // Ends the hold of a held song that may play now.
    void releaseHold();
    // Saves the position, and with `withQueue` where the queue stands (its
    // entries only when they changed since the last save).
    void persist(bool withQueue);
    // The same with the queue given: a copy of this moment's queue.
    void persist(std::shared_ptr<const QueueState> queue);
    void stop(bool resetPosition);
    // Runs `then` once no play, enqueue or switch of shuffle is being built.
    void afterStarts(std::function<void()> then);
    void saveAtShutdown();
    void nowPlaying();
    void receive(const AudioPipeline::Event& event);
    void began(const std::string& id);
    // Makes the entry the pipeline names current when it is not: the queue
    // follows the pipeline. False when the queue does not hold the entry.
    bool follow(const std::string& id);
    void requestArtwork(const Song& song);
    template <class F> void onMain(F f);

    Executor& mainActor_;
    Executor& worker_;
    LibraryRepository& repository_;
    Preferences& preferences_;
    NowPlayingCenter& nowPlayingCenter_;
    RemoteCommandCenter& remoteCommands_;
    ShuffleSource random_;
    SteadyDuration headListWait_;
    std::shared_ptr<AudioPipeline> pipeline_;

    Published<QueueState> queue_;
    Published<double> position_{0};
    Published<bool> isPlaying_{false};
    Published<bool> buffering_{false};
    Published<std::optional<std::string>> error_;
    Published<double> volume_{0.8};
    Published<DownloadQuality> streamingQuality_{DownloadQuality::original};
    Published<bool> sendListeningEvents_{false};
    Subject<PlaybackAvailability> availabilityChanges_;

    std::shared_ptr<APIClient> api_;
    PlaybackAvailability availability_;
    TaskHandle loading_;
    TaskHandle starting_;
    std::uint64_t startID_ = 0;
    bool startPending_ = false;
    // The draw of a switch of shuffle being made on a worker.
    std::shared_ptr<const std::vector<std::uint32_t>> pendingShuffle_;
    // The draw of a switch a play superseded before it was made.
    std::shared_ptr<const std::vector<std::uint32_t>> supersededShuffle_;
    std::vector<std::function<void()>> waitingForStart_;
    LibrarySongs librarySongs_;
    // The queue may still hold songs of its own that the library's list
    // holds too: true from a restore until every entry shares the list's.
    bool sharePending_ = false;
    bool sharing_ = false;
    std::string playbackToken_;
    bool pipelineReady_ = false;
    // The sound has been heard since it last started, resumed or ran dry
    // (a position event came): the system's display runs the position on
    // only from then. Audio is scheduled an output's latency before it is
    // heard: run on from then, the display would run that far ahead of the
    // position heard.
    bool soundHeard_ = false;
    bool connectionDecided_ = false;
    // What the server said of transcode offsets: none until read.
    std::optional<bool> transcodeOffset_;
    // Their reading failed: nothing waits for them.
    bool abilitiesUnread_ = false;
    // How the start of the pipeline in progress reaches its position: a
    // reload that supersedes it before the pipeline runs starts it so.
    Restart startRestart_ = Restart::asked;
    // A reload whose current song waits for what the start has not told yet.
    struct AwaitingStart {
        std::string token;
        bool replacingAudio = false;
        Restart restart = Restart::asked;
    };
    std::optional<AwaitingStart> awaitingStart_;
    // The run whose upcoming songs were left out for want of a client the
    // start had not decided on: planned again once it has.
    std::optional<std::string> upcomingAwaitingConnection_;
    // The saved queue is being read: a Play meanwhile is for its song.
    bool restoring_ = false;
    // The entry holdUnavailable() paused on, while its text stands.
    std::optional<std::string> heldEntry_;
    std::optional<DownloadQuality> preferredDownloadQuality_;
    // The play being built whose song may start ahead of its list, and the
    // entry that started so; nothing is saved meanwhile, so that the stored
    // queue is never a list's first song alone, nor stored beside that
    // song's position.
    std::shared_ptr<const bool> headTicket_;
    std::optional<std::string> headEntry_;
    // The queue that song replaced, let go of once its list has come: freed
    // at once, a library-sized queue would hold up the song's own plan on
    // the workers.
    std::optional<QueueState> replacedByHead_;
    // That song's list, made once the song first sounds (or fails, or a call
    // waits for the list): made at once, its entries' fresh memory slows the
    // song's first audio. Bounded, for a song that never gets there.
    std::shared_ptr<HeldStart> heldList_;
    ListeningEventReporter listeningEvents_;
    // What the last save carried of the queue (or the restore read back):
    // where it stood and its modes. A shutdown saves only a state that
    // differs from it or from the last position saved.
    struct SavedPlace {
        QueuePlaces places;
        RepeatMode repeatMode = RepeatMode::off;
        bool shuffle = false;
        static SavedPlace of(const QueueState& queue) noexcept;
        friend bool operator==(const SavedPlace&, const SavedPlace&) = default;
    };
    SavedPlace savedPlace_;
    // The position the last save carried: the periodic save comes 10 s of
    // play from it, whatever saved it (a new song, a seek, a pause).
    double lastSavedPosition_ = 0;
    std::vector<RemoteCommandToken> commands_;
    ArtworkProvider artworkProvider_;
    ArtworkBytes nowPlayingArtwork_;
    std::optional<std::string> artworkID_;
    PlaybackSaves saves_;
    // The restore's read, while it runs.
    TaskHandle restored_;
    TaskHandle shutdownDone_;
    bool isShutdown_ = false;
};

} // namespace sorvalind
