// What the controller makes of the pipeline's events: the queue follows the
// songs the pipeline really plays, the published state follows the sound,
// and the reports, the periodic save and the now-playing display are fed.

#include "playback/playback_controller.h"

#include "platform/crypto/digest.h"

#include <algorithm>
#include <cmath>

namespace sorvalind {

void PlaybackController::receive(const AudioPipeline::Event& event) {
    using Kind = AudioPipeline::Event::Kind;
    const auto& current = queue_.value().current;
    switch (event.kind) {
    case Kind::position: {
        if (!current || current->id != event.entryId) return;
        listeningEvents_.progressed(*current, event.seconds - position_.value(), isPlaying_.value());
        position_.set(event.seconds);
        soundHeard_ = true;
        if (std::fabs(event.seconds - lastSavedPosition_) > 10) persist(false);
        nowPlaying();
        return;
    }
    case Kind::began:
        // The song that started ahead of its list sounds: the list is made.
        if (headEntry_ == event.entryId) releaseHeldList();
        began(event.entryId);
        return;
    case Kind::buffering:
        if (!current || current->id != event.entryId) return;
        if (event.buffering) soundHeard_ = false;
        buffering_.set(event.buffering);
        nowPlaying();
        return;
    case Kind::buffered:
    case Kind::prepared:
        return;
    case Kind::failed:
        releaseHeldList();
        // A song after the one that sounded could not be played: it is
        // where playback stops, so Play tries it again.
        if (!event.entryId.empty()) follow(event.entryId);
        playbackToken_ = randomUUID();
        pipeline_->stop();
        pipelineReady_ = false;
        error_.set(event.message);
        buffering_.set(false);
        isPlaying_.set(false);
        nowPlaying();
        return;
    case Kind::outputChanged:
        // The song goes on at the same second on the new output: a restart
        // the user did not ask for.
        if (pipelineReady_ && current) reload(true, Restart::unasked);
        return;
    case Kind::ended: {
        QueueState queue = queue_.value();
        queue.advance();
        setQueue(std::move(queue));
        position_.set(0);
        reload(true);
        return;
    }
    }
}

void PlaybackController::began(const std::string& id) {
    if (!follow(id)) return;
    // A song that may not play offline sounds: the pipeline had it before
    // the outage's new list reached it. The outage stops it there, as it
    // would have had the news come first; left to play, it would run on
    // into the stale list.
    if (const auto& sounding = queue_.value().current;
        sounding && availability_.offline && !availability_.isDownloaded(*sounding->song))
        return reload(true);
    buffering_.set(false);
    const auto& current = queue_.value().current;
    if (current && artworkID_ != current->song->id) {
        artworkID_ = current->song->id;
        nowPlayingArtwork_.reset();
        requestArtwork(*current->song);
    }
    if (current) listeningEvents_.began(*current, queue_.value().repeatMode == RepeatMode::one);
    nowPlaying();
}

bool PlaybackController::follow(const std::string& id) {
    if (queue_.value().current && queue_.value().current->id == id) return true;
    QueueState queue = queue_.value();
    auto holds = [&](QueueState::Entries entries) {
        return std::any_of(entries.begin(), entries.end(),
                           [&](const QueueEntry& entry) { return entry.id == id; });
    };
    // A song the queue no longer holds was removed as it began, before its
    // start was heard here. The list the removal sent does not hold it
    // either, and the pipeline ends it where that list reaches it, going on
    // with what the queue holds after the song before it. Made current, it
    // would be listed as playing again, and kept after the song before it.
    if (!holds(queue.manual) && !holds(queue.context) && !holds(queue.history)) return false;
    const RepeatMode remembered = queue.repeatMode;
    queue.repeatMode = RepeatMode::all;
    const std::size_t steps = queue.manual.size() + queue.context.size() + queue.history.size() + 2;
    for (std::size_t step = 0; step < steps; ++step) {
        if (queue.current && queue.current->id == id) break;
        queue.advance();
    }
    queue.repeatMode = remembered;
    setQueue(std::move(queue));
    position_.set(0);
    persist(true);
    return true;
}

void PlaybackController::requestArtwork(const Song& song) {
    if (!artworkProvider_) return;
    artworkProvider_(
        song, [weak = weak_from_this(), &mainActor = mainActor_, songID = song.id](ArtworkBytes bytes) {
            mainActor.post([weak, songID, bytes = std::move(bytes)] {
                auto self = weak.lock();
                if (!self || !bytes || bytes->empty()) return;
                const auto& current = self->queue_.value().current;
                // A slow provider never dresses a later song.
                if (!current || current->song->id != songID) return;
                self->nowPlayingArtwork_ = bytes;
                self->nowPlaying();
            });
        });
}

} // namespace sorvalind
