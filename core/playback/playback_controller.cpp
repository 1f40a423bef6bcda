/*
 * Builds the playback controller and wires it to the audio pipeline, the system's remote commands
 * and the now-playing display, and holds its settings and read-only views of the queue. make
 * constructs it, then configures the pipeline and installs the commands, which capture
 * weak_from_this and so cannot run inside the constructor, before a shared pointer owns the
 * object. Pipeline events and remote commands are reposted to the main actor through a weak
 * pointer, so a released controller receives nothing.
 */
#include "playback/playback_controller.h"

#include "platform/crypto/digest.h"

#include <algorithm>
#include <cmath>

namespace sorvalind {

std::shared_ptr<PlaybackController> PlaybackController::make(Services services,
                                                             std::shared_ptr<AudioPipeline> pipeline) {
    std::shared_ptr<PlaybackController> controller(
        new PlaybackController(std::move(services), std::move(pipeline)));
    controller->configurePipeline();
    controller->installMediaCommands();
    return controller;
}

PlaybackController::PlaybackController(Services services, std::shared_ptr<AudioPipeline> pipeline)
    : mainActor_(services.mainActor), worker_(services.worker), repository_(services.repository),
      preferences_(services.preferences), nowPlayingCenter_(services.nowPlaying),
      remoteCommands_(services.remoteCommands), random_(std::move(services.random)),
      headListWait_(services.headListWait), pipeline_(std::move(pipeline)), playbackToken_(randomUUID()),
      listeningEvents_(services.mainActor, services.worker),
      saves_(services.mainActor, services.worker, services.repository.executor(),
             [&repository = services.repository](
                 std::optional<PiecedText> queueJSON, const std::optional<std::string>& cursorJSON,
                 double position) { repository.savePlayback(std::move(queueJSON), cursorJSON, position); }) {
    // No stored string, or one that names no quality, falls back to original; the setter also
    // writes the chosen quality back to preferences.
    const auto storedQuality = preferences_.stringValue(streamingQualityKey);
    const auto quality = storedQuality ? DownloadQuality::fromRaw(*storedQuality) : std::nullopt;
    setStreamingQuality(quality.value_or(DownloadQuality::original));
    setSendListeningEvents(preferences_.boolValue(sendListeningEventsKey).value_or(false));
    listeningEvents_.setEnabled(sendListeningEvents_.value());
    // Nothing read yet: a shutdown before the restore saves nothing over the
    // stored queue.
    savedPlace_ = SavedPlace::of(queue_.value());
}

PlaybackController::~PlaybackController() {
    // Released without a shutdown: nothing may reach the dead controller.
    if (!isShutdown_) pipeline_->setEventHandler({});
    removeMediaCommands();
}

// Runs f on the main actor only if the controller is still alive when the task runs; holding a
// weak pointer keeps the posted task from extending its life.
template <class F> void PlaybackController::onMain(F f) {
    mainActor_.post([weak = weak_from_this(), f = std::move(f)]() mutable {
        if (auto self = weak.lock()) f(*self);
    });
}

// Read-only values ---------------------------------------------------------------

std::optional<Song> PlaybackController::current() const {
    const auto& current = queue_.value().current;
    if (!current) return std::nullopt;
    return *current->song;
}

double PlaybackController::duration() const {
    const auto& current = queue_.value().current;
    // A song with no known duration reports 0.
    if (!current || !current->song->duration) return 0;
    return *current->song->duration;
}

bool PlaybackController::canGoNext() const {
    return sorvalind::canGoNext(queue_.value(), availability_);
}

// Settings -----------------------------------------------------------------------

void PlaybackController::setStreamingQuality(DownloadQuality quality) {
    preferences_.setString(streamingQualityKey, quality.rawValue());
    const bool changed = streamingQuality_.value() != quality;
    streamingQuality_.set(quality);
    // The song goes on at the same second in the new quality: a restart the
    // user did not ask for.
    if (changed && queue_.value().current) reload(true, Restart::unasked);
}

void PlaybackController::setSendListeningEvents(bool send) {
    preferences_.setBool(sendListeningEventsKey, send);
    const bool changed = sendListeningEvents_.value() != send;
    sendListeningEvents_.set(send);
    listeningEvents_.setEnabled(send);
    // Turning sending on while a song plays reports the current entry as begun; turning it on
    // while paused, or turning it off, sends nothing here.
    if (changed && send && isPlaying_.value() && queue_.value().current)
        listeningEvents_.began(*queue_.value().current, false);
}

void PlaybackController::setVolume(double volume) {
    // NaN passes through std::clamp unchanged, so it is ignored and the volume stays; other values
    // are held to 0 through 1, so 1.7 becomes 1.
    if (std::isnan(volume)) return;
    const double clamped = std::clamp(volume, 0.0, 1.0);
    volume_.set(clamped);
    pipeline_->volume(static_cast<float>(clamped));
}

void PlaybackController::configure(std::shared_ptr<APIClient> api) {
    api_ = api;
    listeningEvents_.setApi(std::move(api));
}

// Pipeline and the system's display -----------------------------------------------

void PlaybackController::configurePipeline() {
    // The pipeline starts at the stored volume before any event handler is set.
    pipeline_->volume(static_cast<float>(volume_.value()));
    pipeline_->setEventHandler([weak = weak_from_this(), &mainActor = mainActor_](
                                   const AudioPipeline::Token& token, const AudioPipeline::Event& event) {
        // Compared when the task runs: every event of a run replaced in the
        // meantime is dropped.
        mainActor.post([weak, token, event] {
            auto self = weak.lock();
            // Events are also dropped once the controller is gone or shut down.
            if (!self || self->isShutdown_ || token != self->playbackToken_) return;
            self->receive(event);
        });
    });
}

void PlaybackController::installMediaCommands() {
    // Each handler posts its action to the main actor and reports success at once, before the
    // action runs; its token is kept so removeMediaCommands can remove it.
    auto command = [this](RemoteCommand which, void (*action)(PlaybackController&)) {
        commands_.push_back(remoteCommands_.addTarget(
            which, [weak = weak_from_this(), &mainActor = mainActor_, action](const RemoteCommandEvent&) {
                mainActor.post([weak, action] {
                    if (auto self = weak.lock()) action(*self);
                });
                return RemoteCommandStatus::success;
            }));
    };
    command(RemoteCommand::togglePlayPause, [](PlaybackController& c) { c.toggle(); });
    command(RemoteCommand::play, [](PlaybackController& c) {
        // Play toggles only when paused, so a repeated play command never pauses.
        if (!c.isPlaying_.value()) c.toggle();
    });
    command(RemoteCommand::pause, [](PlaybackController& c) { c.pause(); });
    command(RemoteCommand::nextTrack, [](PlaybackController& c) { c.next(); });
    command(RemoteCommand::previousTrack, [](PlaybackController& c) { c.previous(); });
    command(RemoteCommand::stop, [](PlaybackController& c) { c.stop(); });
    commands_.push_back(remoteCommands_.addTarget(
        RemoteCommand::changePlaybackPosition,
        [weak = weak_from_this(), &mainActor = mainActor_](const RemoteCommandEvent& event) {
            // A position change without a time fails at once instead of posting.
            if (event.command != RemoteCommand::changePlaybackPosition || !event.positionTime)
                return RemoteCommandStatus::commandFailed;
            mainActor.post([weak, seconds = *event.positionTime] {
                if (auto self = weak.lock()) self->seek(seconds);
            });
            return RemoteCommandStatus::success;
        }));
    // Next starts enabled only if canGoNext holds for the queue at hand.
    refreshNextCommand();
}

void PlaybackController::removeMediaCommands() noexcept {
    for (RemoteCommandToken token : commands_)
        remoteCommands_.removeTarget(token);
    commands_.clear();
}

void PlaybackController::refreshNextCommand() {
    // The system's next button is enabled exactly when canGoNext holds for the current queue and
    // availability, so it is rerun after the queue is swapped.
    remoteCommands_.setEnabled(RemoteCommand::nextTrack, canGoNext());
}

void PlaybackController::setQueue(QueueState queue) {
    queue_.set(std::move(queue));
    refreshNextCommand();
}

void PlaybackController::nowPlaying() {
    const auto& current = queue_.value().current;
    if (!current) {
        // With nothing current the display is cleared.
        nowPlayingCenter_.publish(std::nullopt);
        return;
    }
    NowPlayingInfo info;
    info.entryID = current->id;
    info.title = current->song->title;
    info.artist = current->song->artistNames();
    // A missing album or duration shows as empty text and 0.
    info.album = current->song->album.value_or("");
    info.duration = current->song->duration.value_or(0);
    info.elapsed = position_.value();
    info.playing = isPlaying_.value();
    // Shown as advancing only while playing, not buffering and with sound already heard, so a play
    // that has not yet produced sound is shown as not advancing.
    info.advancing = isPlaying_.value() && !buffering_.value() && soundHeard_;
    info.artwork = nowPlayingArtwork_;
    nowPlayingCenter_.publish(info);
}

} // namespace sorvalind
