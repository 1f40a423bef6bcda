// Reload: the queue becomes the pipeline's sources (a downloaded file where
// one exists, else a server stream) and the pipeline starts, or only hears
// about its new upcoming songs.

#include "playback/playback_controller.h"

#include "errors/api_error.h"
#include "errors/safe_error.h"
#include "platform/crypto/digest.h"
#include "playback/playback_plan.h"
#include "playback/stream_source.h"
#include "runtime/async_call.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <utility>

namespace sorvalind {

namespace {

// What one reload hands its source builder: copies only. The plan is made
// from the queue, and freed, on the worker, so a long queue is neither walked
// nor freed on the main actor.
struct BuildInput {
    std::shared_ptr<const QueueState> queue;
    // What the main actor reads of the plan.
    SharedSong firstSong;
    bool repeatContext = false;
    std::string currentID;
    DownloadsBySong downloads;
    DownloadQuality wanted = DownloadQuality::original;
    DownloadQuality streaming = DownloadQuality::original;
    bool offsetSupported = false;
    bool mayDiscard = false;
    std::shared_ptr<APIClient> client;
    // No client yet, and the start has not decided whether one comes.
    bool clientUndecided = false;
    // The server's abilities are still to be read: `offsetSupported` is
    // not yet known.
    bool abilitiesComing = false;
    // A start builds the first sources alone, so the first song does not
    // wait for those of a library-sized queue; the plan stays for the rest.
    bool startsPipeline = false;
    std::shared_ptr<const PlaybackPlan> plan;
};

// Enough for the current song and the gapless change to the next while the
// rest are built.
constexpr std::size_t firstSources = 16;

struct BuiltSources {
    std::vector<AudioPipeline::Source> sources;
    // The current song plays from the server, not from a download.
    bool currentStreams = false;
    // Whether every entry of the plan has its source (else only the first).
    bool complete = true;
    // The current song would stream, and the client is still to come.
    bool awaitsClient = false;
    // Upcoming songs were left out because the client is still to come.
    bool leftOutForClient = false;
};

AudioPipeline::ResolvedSource resolvedStream(const StreamStart& start) {
    return {start.request, start.serverOffset,
            start.serverOffset ? std::optional<double>(start.streamStart) : std::nullopt};
}

AudioPipeline::Source::Resolver streamResolver(SharedSong song, std::shared_ptr<APIClient> client,
                                               bool offsetSupported, DownloadQuality quality,
                                               bool mayDiscard) {
    return [song = std::move(song), client = std::move(client), offsetSupported, quality,
            mayDiscard](double seconds) {
        return resolvedStream(remoteSource(*song, seconds, *client, offsetSupported, quality, mayDiscard));
    };
}

AudioPipeline::Source::Resolver fileResolver(DownloadRecord record,
                                             AudioPipeline::Source::Resolver fallback) {
    return [record = std::move(record), fallback = std::move(fallback)](double seconds) {
        if (downloadedFileExists(record.path)) return AudioPipeline::ResolvedSource::file(record.path);
        // Deleted since the reload: stream it when a client was at hand.
        if (fallback) return fallback(seconds);
        throw APIError::unavailable(FeatureFailure::missingLocalFile);
    };
}

// What a stream reads: the same quality and offset rule through the same
// client give the same bytes. The client is named by its address, which no
// other client takes while a source holding it lives.
std::shared_ptr<const std::string> streamPlan(const APIClient& client, DownloadQuality quality,
                                              bool offsetSupported) {
    std::ostringstream plan;
    plan << "stream " << quality.rawValue() << (offsetSupported ? " offsets " : " ") << &client;
    return std::make_shared<const std::string>(plan.str());
}

std::shared_ptr<const std::string> filePlan(const DownloadRecord& record) {
    return std::make_shared<const std::string>("file " + record.path);
}

// The sources of the plan's first `limit` entries.
BuiltSources buildSources(const BuildInput& input, const PlaybackPlan& plan, const std::stop_token& stop,
                          std::size_t limit = SIZE_MAX) {
    BuiltSources built;
    std::size_t count = 0;
    for (const QueueState::Entries& run : plan.runs)
        count += run.size();
    built.complete = count <= limit;
    built.sources.reserve(std::min(count, limit));
    std::size_t walked = 0;
    const auto streams =
        input.client ? streamPlan(*input.client, input.streaming, input.offsetSupported) : nullptr;
    for (const QueueState::Entries& run : plan.runs)
        for (const QueueEntry& entry : run) {
            if (walked++ == limit) return built;
            throwIfCancelled(stop);
            const bool isCurrent = entry.id == input.currentID;
            auto records = input.downloads.find(entry.song->id);
            std::optional<DownloadRecord> record;
            if (records != input.downloads.end())
                record = chooseDownload(records->second, input.wanted, downloadedFileExists);
            AudioPipeline::Source::Resolver stream;
            if (input.client)
                stream = streamResolver(entry.song, input.client, input.offsetSupported, input.streaming,
                                        input.mayDiscard);
            if (record) {
                auto read = filePlan(*record);
                built.sources.emplace_back(entry, fileResolver(std::move(*record), std::move(stream)),
                                           std::move(read));
            } else if (stream) {
                built.sources.emplace_back(entry, std::move(stream), streams);
                if (isCurrent) built.currentStreams = true;
            } else if (isCurrent) {
                if (input.clientUndecided) {
                    built.awaitsClient = true;
                    return built;
                }
                throw APIError::unavailable(FeatureFailure::offlineTrack);
            } else if (input.clientUndecided) {
                built.leftOutForClient = true;
            }
        }
    return built;
}

} // namespace

void PlaybackController::reload(bool replacingAudio, Restart restart) {
    // Shut down, a play made meanwhile is only kept.
    if (isShutdown_) return;
    loading_.cancel();
    awaitingStart_.reset();
    // An edit or a change of availability while the pipeline is still to
    // start starts it as the start it supersedes would have.
    if (replacingAudio)
        startRestart_ = restart;
    else if (!pipelineReady_)
        restart = startRestart_;
    if (replacingAudio) {
        playbackToken_ = randomUUID();
        pipeline_->stop();
        pipelineReady_ = false;
        error_.set(std::nullopt);
        heldEntry_.reset();
    }
    // The queue is copied only when it has to move: offline, past a
    // current song that is not downloaded.
    if (const auto& current = queue_.value().current;
        availability_.offline && current && !availability_.isDownloaded(*current->song)) {
        QueueState queue = queue_.value();
        if (!skipToAvailable(queue, availability_)) return holdUnavailable();
        setQueue(std::move(queue));
        position_.set(0);
    }
    // One copy of the queue serves the save and the plan; it shares the
    // entries, so it costs the same for any length.
    auto queue = std::make_shared<const QueueState>(queue_.value());
    if (!queue_.value().current) {
        persist(queue);
        isPlaying_.set(false);
        buffering_.set(false);
        nowPlaying();
        return;
    }
    if (replacingAudio) buffering_.set(true);

    const std::string token = playbackToken_;
    const double start = position_.value();
    auto input = std::make_shared<BuildInput>();
    input->queue = queue;
    input->currentID = queue_.value().current->id;
    input->mayDiscard = restart == Restart::unasked;

    auto source = std::make_shared<TaskSource>();
    loading_ = source->handle();
    const std::stop_token stop = source->stopToken();
    auto weak = weak_from_this();

    auto finish = [source] { source->finish(Outcome<void>::success()); };
    // Step 3, off the main actor: the sources, then back to apply them.
    auto applySources = [weak, token, start, replacingAudio, restart, input, stop,
                         finish](Outcome<BuiltSources> built) mutable {
        auto self = weak.lock();
        if (!self || token != self->playbackToken_ || stop.stop_requested()) return finish();
        if (!built.hasValue()) {
            self->reloadFailed(built.error(), token, replacingAudio);
            return finish();
        }
        double seconds = start;
        const Song& song = *input->firstSong;
        // A start of a stream that only the server's offsets may begin at the
        // position waits for them: not read yet is not "cannot".
        const bool awaitsAbilities = input->startsPipeline && built.get().currentStreams &&
                                     input->abilitiesComing &&
                                     needsDiscardingStart(song, seconds, false, input->streaming);
        if (built.get().awaitsClient || awaitsAbilities) {
            // Buffering meanwhile: what the start tells next runs it again,
            // or runs it now when that came while the sources were built.
            self->awaitingStart_ = AwaitingStart{token, replacingAudio, restart};
            if ((built.get().awaitsClient && !self->clientUndecided()) ||
                (awaitsAbilities && !self->abilitiesComing()))
                self->resumeAwaitingStart();
            return finish();
        }
        if (built.get().currentStreams && input->mayDiscard && seconds > maximumDiscard &&
            needsDiscardingStart(song, seconds, input->offsetSupported, input->streaming)) {
            // Too far to reach by discarding: the song starts over.
            seconds = 0;
            self->position_.set(0);
        }
        auto& pipeline = *self->pipeline_;
        if (!self->pipelineReady_ || replacingAudio) {
            pipeline.start(std::move(built.get().sources), seconds, self->isPlaying_.value(), token,
                           input->repeatContext);
            self->pipelineReady_ = true;
            self->soundHeard_ = false;
        } else {
            pipeline.updateUpcoming(std::move(built.get().sources), token, input->repeatContext);
        }
        self->nowPlaying();
        if (built.get().leftOutForClient) self->planWhenDecided(token);
        if (built.get().complete) return finish();
        // The song plays; the rest of the queue follows it to the pipeline.
        runOn(
            self->worker_, self->mainActor_, stop,
            [input, stop] {
                BuiltSources all = buildSources(*input, *input->plan, stop);
                input->plan.reset();
                return all;
            },
            [weak, token, input, stop, finish](Outcome<BuiltSources> all) {
                auto self = weak.lock();
                if (self && all.hasValue() && token == self->playbackToken_ && !stop.stop_requested()) {
                    self->pipeline_->updateUpcoming(std::move(all.get().sources), token,
                                                    input->repeatContext);
                    if (all.get().leftOutForClient) self->planWhenDecided(token);
                }
                finish();
            });
    };
    // Step 2, on the main actor: the records and the settings of this moment.
    auto withRecords = [weak, token, replacingAudio, input, stop, finish,
                        applySources =
                            std::move(applySources)](Outcome<std::vector<DownloadRecord>> records) mutable {
        auto self = weak.lock();
        if (!self || token != self->playbackToken_ || stop.stop_requested()) return finish();
        if (!records.hasValue()) {
            self->reloadFailed(records.error(), token, replacingAudio);
            return finish();
        }
        input->downloads = groupDownloads(std::move(records.get()));
        input->wanted = self->preferredDownloadQuality_.value_or(self->streamingQuality_.value());
        input->streaming = self->streamingQuality_.value();
        input->offsetSupported = self->supportsTranscodeOffset();
        input->abilitiesComing = self->abilitiesComing();
        if (!self->availability_.offline) input->client = self->api_;
        input->clientUndecided = self->clientUndecided();
        input->startsPipeline = replacingAudio || !self->pipelineReady_;
        runOn(
            self->worker_, self->mainActor_, stop,
            [input, stop] {
                auto plan = std::make_shared<const PlaybackPlan>(planPlayback(*input->queue));
                input->queue.reset();
                if (!plan->runs.empty()) input->firstSong = plan->runs.front().front().song;
                input->repeatContext = plan->repeatContext;
                if (!input->startsPipeline) return buildSources(*input, *plan, stop);
                BuiltSources first = buildSources(*input, *plan, stop, firstSources);
                if (!first.complete) input->plan = std::move(plan);
                return first;
            },
            std::move(applySources));
    };
    // Step 1, on the store's queue: every download record.
    runOn(
        repository_.executor(), mainActor_, stop,
        [&repository = repository_] { return repository.downloads(); }, std::move(withRecords));
    // Saved once the sources are built: the store's queue and the workers
    // serve the song first, then the save (which for a new queue encodes
    // all of it).
    saves_.holdUntil(loading_);
    persist(std::move(queue));
}

void PlaybackController::holdUnavailable() {
    // Nothing ahead is downloaded: the song stays current, paused where it
    // was, and Play streams it once the server is back.
    if (pipelineReady_) {
        playbackToken_ = randomUUID();
        pipeline_->stop();
        pipelineReady_ = false;
    }
    error_.set(SafeError::message(APIError::unavailable(FeatureFailure::offlineTrack)));
    heldEntry_ = queue_.value().current->id;
    isPlaying_.set(false);
    buffering_.set(false);
    persist(true);
    nowPlaying();
}

void PlaybackController::releaseHold() {
    if (!heldEntry_) return;
    const auto& current = queue_.value().current;
    // Another failure since then stands until the next reload.
    if (!current || current->id != *heldEntry_ ||
        error_.value() != SafeError::message(APIError::unavailable(FeatureFailure::offlineTrack))) {
        heldEntry_.reset();
        return;
    }
    const bool streams = !availability_.offline && api_;
    if (!streams && !availability_.isDownloaded(*current->song)) return;
    heldEntry_.reset();
    error_.set(std::nullopt);
}

bool PlaybackController::clientUndecided() const noexcept {
    return !api_ && !availability_.offline && !connectionDecided_;
}

void PlaybackController::setConnectionDecided() {
    connectionDecided_ = true;
    resumeAwaitingStart();
    planLeftOut();
}

void PlaybackController::planWhenDecided(const std::string& token) {
    upcomingAwaitingConnection_ = token;
    // Decided while these sources were built.
    if (!clientUndecided()) planLeftOut();
}

void PlaybackController::planLeftOut() {
    // The song plays on; what was left out streams now, when a client came.
    const auto leftOut = std::exchange(upcomingAwaitingConnection_, std::nullopt);
    if (leftOut && *leftOut == playbackToken_ && pipelineReady_ && api_ && !availability_.offline &&
        !isShutdown_)
        reload(false);
}

void PlaybackController::setSupportsTranscodeOffset(bool supported) {
    transcodeOffset_ = supported;
    abilitiesUnread_ = false;
    resumeAwaitingStart();
}

void PlaybackController::setServerAbilitiesUnread() {
    if (transcodeOffset_) return;
    abilitiesUnread_ = true;
    resumeAwaitingStart();
}

void PlaybackController::resumeAwaitingStart() {
    const auto waiting = std::exchange(awaitingStart_, std::nullopt);
    if (!waiting || waiting->token != playbackToken_ || isShutdown_) return;
    reload(waiting->replacingAudio, waiting->restart);
}

void PlaybackController::reloadFailed(std::exception_ptr failure, const std::string& token,
                                      bool replacingAudio) {
    if (token != playbackToken_) return;
    error_.set(SafeError::message(failure));
    if (replacingAudio || !pipelineReady_) {
        buffering_.set(false);
        isPlaying_.set(false);
    }
    nowPlaying();
}

} // namespace sorvalind
