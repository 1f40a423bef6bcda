/*
 * Decides whether the model counts as offline and rewires the API client, playback and downloads
 * to match. A path monitor, the client's success and failure callbacks and a periodic tick feed
 * `offlineState_`. Each tick applies that state; a change either refreshes data (going online) or
 * cancels network work (going offline), and it reconfigures the clients in both cases. Covers for
 * downloaded songs are fetched one step at a time through shared `CoverFetch` and `Backfill`
 * records. Each record's continuation runs the next step, and its task source is finished on
 * completion or cancellation.
 */
#include "app_model_async.h"

#include "detached_parts.h"

#include "errors/safe_error.h"
#include "http/network_security.h"

#include <utility>

namespace sorvalind {

namespace {

// Fetches the covers one after another, stopping between them once cancelled.
struct CoverFetch {
    // The song's own cover comes first, then the album's cover. The album's cover is skipped only
    // when it equals that first entry.
    std::vector<std::string> ids;
    std::size_t next = 0;
    std::weak_ptr<ArtworkSource> artwork;
    std::shared_ptr<APIClient> client;
    TaskSource source;
};

// Handles one id per call, and the data callback calls it again, so the callback's shared pointer
// keeps the record alive until it finishes. Example: with ids {"a","b"}, the first call fetches
// "a" (next=1), the second fetches "b" (next=2), and the third finishes with success. Empty ids
// finish at once.
void fetchNextCover(const std::shared_ptr<CoverFetch>& fetch) {
    auto artwork = fetch->artwork.lock();
    // A stop request, or an artwork cache that no longer exists, ends the fetch with
    // CancellationError.
    if (fetch->source.stopToken().stop_requested() || !artwork) {
        fetch->source.finish(Outcome<void>::failure(std::make_exception_ptr(CancellationError())));
        return;
    }
    if (fetch->next == fetch->ids.size()) {
        fetch->source.finish(Outcome<void>::success());
        return;
    }
    const std::string id = fetch->ids[fetch->next++];
    // The answer only fills the cache; it is not needed here. A cancelled
    // download gives its cover up at once: waiting out a stalled request
    // would hold the download's place for the request's whole timeout.
    artwork->cancellableData(id, fetch->client, fetch->source.stopToken(),
                             [fetch](const ArtworkBytes&) { fetchNextCover(fetch); });
}

// Prepares the covers of the downloaded songs one song at a time, at most
// once per (album, cover) pair.
struct Backfill {
    std::vector<Song> songs;
    std::size_t next = 0;
    // Songs with the same album and cover are prepared once. Songs lacking both share the key
    // (nullopt, nullopt), so only the first such song is prepared.
    std::set<std::pair<std::optional<std::string>, std::optional<std::string>>> seen;
    DownloadManager::PrepareArtwork prepare;
    Executor* mainActor = nullptr;
    TaskSource source;
};

// Duplicates are skipped inside the loop without waiting. Each new song starts one prepare and
// returns, and that prepare's completion resumes the loop on the main actor. A failed prepare is
// ignored, so one bad cover does not stop the rest.
void backfillNext(const std::shared_ptr<Backfill>& backfill) {
    while (backfill->next < backfill->songs.size()) {
        const Song& song = backfill->songs[backfill->next++];
        if (!backfill->seen.insert({song.albumId, song.coverArt}).second) continue;
        if (backfill->source.stopToken().stop_requested()) {
            backfill->source.finish(Outcome<void>::failure(std::make_exception_ptr(CancellationError())));
            return;
        }
        backfill->prepare(song).whenFinished(*backfill->mainActor,
                                             [backfill](const Outcome<void>&) { backfillNext(backfill); });
        return;
    }
    backfill->source.finish(Outcome<void>::success());
}

} // namespace

bool AppModel::isSongAvailable(const Song& song) const {
    // While online every song counts as available; offline, only downloaded ones do.
    return !isOffline_.value() || downloadedSongIDs_.value().count(song.id) > 0;
}

void AppModel::setApi(std::shared_ptr<APIClient> api) {
    // The old client's callbacks are cleared before the new client is wired.
    auto old = std::exchange(api_, std::move(api));
    if (old) {
        old->setOnValidResponse(nullptr);
        old->setOnConnectionFailure(nullptr);
    }
    if (!api_) return;
    api_->setNetworkAccessEnabled(!forceOfflineMode_.value());
    // A replaced client's late answers must not move this model.
    auto current = [weak = weak(), client = std::weak_ptr<APIClient>(api_)]() -> std::shared_ptr<AppModel> {
        auto self = weak.lock();
        auto calling = client.lock();
        return self && calling && self->api_ == calling ? self : nullptr;
    };
    api_->setOnConnectionFailure([current] {
        if (auto self = current()) self->connectionFailed();
    });
    api_->setOnValidResponse([current] {
        if (auto self = current()) self->connectionRecovered();
    });
}

void AppModel::setForceOfflineMode(bool forced) {
    forceOfflineMode_.set(forced);
    preferences_.setBool("forceOfflineMode", forced);
    if (api_) api_->setNetworkAccessEnabled(!forced);
    applyOfflineState();
}

void AppModel::startConnectivityMonitoring() {
    // `pathMonitor_` acts as the started flag, so a second call does nothing.
    if (pathMonitor_) return;
    downloadObservation_ =
        downloads_->records().subscribe([weak = weak()](const std::vector<DownloadRecord>& records) {
            if (auto self = weak.lock()) self->downloadRecordsChanged(records);
        });
    pathMonitor_ = environment_.makePathMonitor ? environment_.makePathMonitor() : nullptr;
    // Without a factory, or when the factory returns null, the path always counts as available.
    if (!pathMonitor_) pathMonitor_ = std::make_unique<AlwaysAvailablePathMonitor>();
    pathMonitor_->start([weak = weak(), &mainActor = main()](bool available) {
        // Path changes are posted to the main actor so that `pathChanged` runs there.
        mainActor.post([weak, available] {
            if (auto self = weak.lock()) self->pathChanged(available);
        });
    });
    connectivityTask_ =
        std::make_unique<TaskLoop>(main(), tickInterval, [weak = weak(), counter = 0]() mutable {
            auto self = weak.lock();
            if (!self) return;
            self->tick();
            // With probeEveryTicks = 3, probes happen on the 3rd, 6th and later ticks (counter
            // values 2, 5, …).
            if ((counter + 1) % probeEveryTicks == 0) self->probeConnectionIfNeeded();
            ++counter;
        });
}

void AppModel::pathChanged(bool available) {
    // The next tick applies it.
    pathAvailable_ = available;
    // Only `offlineState_` changes here; `isOffline_` follows on the next tick.
    offlineState_.connectionChanged(available, main().clock().now());
}

void AppModel::tick() {
    offlineState_.update(main().clock().now());
    applyOfflineState();
}

void AppModel::downloadRecordsChanged(const std::vector<DownloadRecord>& records) {
    std::set<std::string> ids;
    for (const auto& record : records)
        ids.insert(record.song.id);
    downloadedSongIDs_.set(ids);
    playback_->setOfflineAvailability(isOffline_.value(), ids);
}

void AppModel::applyOfflineState() {
    const bool offline = forceOfflineMode_.value() || offlineState_.isOffline();
    // An unchanged state returns early, so repeated ticks do not reconfigure anything.
    if (offline == isOffline_.value()) return;
    isOffline_.set(offline);
    if (!offline) {
        configureClients();
        // A synchronisation cancelled by going offline may still be ending:
        // it starts the next one itself.
        if (syncing_.value())
            refreshAfterCancellation_ = true;
        else
            refresh();
        return;
    }
    // Going offline cancels synchronisation, the probe and sharing, then removes the client from
    // playback and downloads.
    syncTask_.cancel();
    connectionProbe_.cancel();
    sharingTask_.cancel();
    configureClients();
    status_.set(offlineStatus);
}

void AppModel::configureClients() {
    if (isShuttingDown_) return;
    const bool offline = isOffline_.value();
    // Offline, playback and downloads are configured with a null client.
    std::shared_ptr<APIClient> client = offline ? nullptr : api_;
    playback_->configure(client);
    downloads_->setOfflineMode(offline);
    downloads_->configure(client);
    playback_->setOfflineAvailability(offline, downloadedSongIDs_.value());
    playback_->setArtworkProvider(artworkProvider(client));
    downloads_->setPrepareArtwork(prepareArtwork(client));
    // Every reconfiguration cancels the running backfill; a new one starts only when a client is
    // present.
    artworkBackfill_.cancel();
    if (client) startArtworkBackfill(client);
}

PlaybackControl::ArtworkProvider AppModel::artworkProvider(std::shared_ptr<APIClient> client) {
    return [artwork = std::weak_ptr<ArtworkSource>(artwork_), client](const Song& song,
                                                                      PlaybackControl::ArtworkReply reply) {
        auto cache = artwork.lock();
        // A song without a cover, or a cache that no longer exists, gets a null reply.
        if (!song.coverArt || !cache) {
            reply(nullptr);
            return;
        }
        cache->data(*song.coverArt, client, std::move(reply));
    };
}

DownloadManager::PrepareArtwork AppModel::prepareArtwork(std::shared_ptr<APIClient> client) {
    // The store outlives the download manager, which alone calls this.
    return [artwork = std::weak_ptr<ArtworkSource>(artwork_), client, repository = repository_.get(),
            &mainActor = main()](const Song& song) -> TaskHandle {
        // The album look-up runs on the repository's executor, and its result continues on the
        // main actor.
        auto fetch = std::make_shared<CoverFetch>();
        fetch->artwork = artwork;
        fetch->client = client;
        TaskHandle handle = fetch->source.handle();
        if (song.coverArt) fetch->ids.push_back(*song.coverArt);
        if (!song.albumId) {
            fetchNextCover(fetch);
            return handle;
        }
        runOn(
            repository->executor(), mainActor,
            [repository, id = *song.albumId] { return repository->album(id); },
            [fetch](Outcome<std::optional<Album>> album) {
                // A failed look-up only leaves the album's cover out.
                if (album.hasValue() && album.get() && album.get()->coverArt) {
                    const std::string& cover = *album.get()->coverArt;
                    if (fetch->ids.empty() || fetch->ids.front() != cover) fetch->ids.push_back(cover);
                }
                fetchNextCover(fetch);
            });
        return handle;
    };
}

void AppModel::startArtworkBackfill(std::shared_ptr<APIClient> client) {
    auto backfill = std::make_shared<Backfill>();
    // Takes a snapshot of the current records; songs downloaded later are not included.
    for (const auto& record : downloads_->records().value())
        backfill->songs.push_back(record.song);
    backfill->prepare = prepareArtwork(std::move(client));
    backfill->mainActor = &main();
    artworkBackfill_ = backfill->source.handle();
    // Posting defers the first step until `artworkBackfill_` holds this backfill's handle.
    main().post([backfill] { backfillNext(backfill); });
}

void AppModel::probeConnectionIfNeeded() {
    // A probe is skipped when offline mode is forced, when no path exists, when the connection is
    // already up, when a probe is running or when there is no client.
    if (forceOfflineMode_.value() || !pathAvailable_ || offlineState_.connectionAvailable() ||
        connectionProbe_ || !api_)
        return;
    auto source = std::make_shared<TaskSource>();
    connectionProbe_ = source->handle();
    // Its answer works through the client's callbacks alone.
    onWorkers(
        [client = api_, stop = source->stopToken()] {
            // The reply and any exception are discarded; the client's callbacks from `setApi`
            // carry the outcome.
            try {
                (void)client->request("ping", {}, stop);
            } catch (...) {
            }
        },
        [source](AppModel& self, Outcome<void>) {
            // Clearing the handle lets a later tick start the next probe.
            self.connectionProbe_ = {};
            source->finish(Outcome<void>::success());
        });
}

void AppModel::connectionFailed() {
    if (forceOfflineMode_.value()) return;
    offlineState_.connectionChanged(false, main().clock().now());
}

void AppModel::connectionRecovered() {
    if (forceOfflineMode_.value()) return;
    // A success while no network path exists does not mark the connection back.
    if (pathAvailable_) offlineState_.connectionChanged(true, main().clock().now());
    connected_.set(true);
    // The error is cleared only if the shown error is the one recorded as a connection error.
    if (connectionError_ && error_.value() == connectionError_) showError(std::nullopt);
    if (status_.value() == failedStatus) status_.set(recoveredStatus);
}

void AppModel::reportError(std::exception_ptr failure) {
    const bool transient = NetworkSecurity::isTransientConnectionError(failure);
    if (transient) connectionFailed();
    showError(SafeError::message(failure));
    // This must come after `showError`, because `showError` resets `connectionError_`.
    if (transient) connectionError_ = error_.value();
}

void AppModel::showError(std::optional<std::string> text) {
    // The copy is kept because `text` is moved into `error_` on the next line.
    const std::optional<std::string> shown = text;
    error_.set(std::move(text));
    connectionError_.reset();
    if (shown) errorShown_.send(*shown);
}

} // namespace sorvalind
