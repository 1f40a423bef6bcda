// Saving and restoring the queue and position, stopping, and shutting down
// in order.

#include "playback/playback_controller.h"

#include "library/json_coding.h"
#include "platform/crypto/digest.h"
#include "runtime/async_call.h"
#include "runtime/freed_memory.h"
#include "store/state_snapshot.h"

#include <memory>
#include <span>
#include <string_view>
#include <vector>

namespace sorvalind {

void PlaybackController::persist(bool withQueue) {
    // A copy shares the entries: no longer for a long queue.
    persist(withQueue ? std::make_shared<const QueueState>(queue_.value()) : nullptr);
}

void PlaybackController::persist(std::shared_ptr<const QueueState> queue) {
    // A song that started ahead of its list plays in a queue not stored
    // yet: its position beside the stored queue would put that queue's song
    // at this one's second. Its list saves both once it has come.
    if (headEntry_) return;
    if (queue) savedPlace_ = SavedPlace::of(*queue);
    lastSavedPosition_ = position_.value();
    saves_.save(std::move(queue), position_.value());
}

PlaybackController::SavedPlace PlaybackController::SavedPlace::of(const QueueState& queue) noexcept {
    return {placesOf(queue), queue.repeatMode, queue.shuffle};
}

TaskHandle PlaybackController::restore() {
    struct Stored {
        std::optional<QueueState> queue;
        std::optional<std::string> position;
        // The list the decode shared songs with.
        std::shared_ptr<const std::vector<Song>> sharedWith;
    };
    auto done = std::make_shared<TaskSource>();
    restored_ = done->handle();
    // The queue as the start left it: a play, an edit or a switch made while
    // the restore decodes is newer than anything stored, and is kept.
    const QueueState& before = queue_.value();
    restoring_ = true;
    auto apply = [weak = weak_from_this(), done, places = placesOf(before), repeatMode = before.repeatMode,
                  shuffle = before.shuffle](Outcome<Stored> outcome) {
        auto self = weak.lock();
        if (self) self->restoring_ = false;
        const auto untouched = [&] {
            const QueueState& live = self->queue_.value();
            return !self->startPending_ && placesOf(live) == places && live.repeatMode == repeatMode &&
                   live.shuffle == shuffle;
        };
        if (self && outcome.hasValue() && !self->isShutdown_ && untouched()) {
            const Stored& stored = outcome.get();
            if (stored.queue) {
                // The queue it replaces may be as long: freed on a worker.
                releaseOn(self->worker_, self->queue_.exchange(*stored.queue));
                self->refreshNextCommand();
                // Decoded before the library's list was there, or beside
                // another list: shared once one comes, or now with one that
                // came meanwhile.
                self->sharePending_ = true;
                if (self->librarySongs_.list != stored.sharedWith)
                    self->shareLibrarySongs(self->librarySongs_);
            }
            if (stored.position) {
                if (auto seconds = parsePosition(*stored.position)) {
                    const auto& current = self->queue_.value().current;
                    self->position_.set(
                        clampPosition(*seconds, current ? current->song->duration : std::nullopt));
                }
            }
            // What the store holds: saved again only once it changes.
            self->savedPlace_ = SavedPlace::of(self->queue_.value());
            self->lastSavedPosition_ = self->position_.value();
        }
        if (self && !self->isShutdown_) self->playPressedWhileRestoring();
        done->finish(Outcome<void>::success());
    };
    // Read on a worker through the store's reader, on a connection of its
    // own, not on the store's queue: the library's first reads of a start
    // go on meanwhile instead of waiting for a long queue's text.
    runOn(
        worker_, mainActor_,
        [reader = repository_.stateReader(), songs = librarySongs_] {
            Stored stored;
            stored.sharedWith = songs.list;
            std::optional<std::string> cursor;
            try {
                StateSnapshot state = reader.open();
                // A read that fails counts as no value.
                try {
                    cursor = state.text(queueCursorKey);
                } catch (...) {
                }
                try {
                    stored.position = state.text(positionKey);
                } catch (...) {
                }
                // Decoded as it is read: a long queue's entries stand
                // beside a piece of its text, never the whole.
                try {
                    state.readPieces(
                        queueKey, [&](const TextPieces& read) { stored.queue = readQueueText(read, songs); });
                } catch (...) {
                    // Not a queue, or not read: the queue stays as it is.
                    stored.queue.reset();
                }
            } catch (...) {
                // The store cannot be opened for reading: nothing is read.
            }
            // Where the queue stood at the last save, when it was written
            // for these entries; a queue saved without one stands as saved.
            try {
                if (stored.queue && cursor) fromJSONText<QueueCursor>(*cursor).applyTo(*stored.queue);
            } catch (...) {
            }
            return stored;
        },
        std::move(apply));
    return done->handle();
}

void PlaybackController::playPressedWhileRestoring() {
    // Nothing started since the press: a play or an enqueue meanwhile
    // started its own songs, and a background play sets its state itself.
    if (!isPlaying_.value() || pipelineReady_ || buffering_.value() || startPending_) return;
    if (!queue_.value().current) {
        isPlaying_.set(false);
        return;
    }
    // Where the saved song was, as a Play after the restore would start it.
    reload(true, Restart::unasked);
    nowPlaying();
}

void PlaybackController::shareLibrarySongs(LibrarySongs songs) {
    librarySongs_ = std::move(songs);
    if (!sharePending_ || sharing_ || isShutdown_ || librarySongs_.empty()) return;
    if (queue_.value().entries().empty()) {
        sharePending_ = false;
        return;
    }
    sharing_ = true;
    struct Shared {
        QueueState queue;
        std::size_t own = 0;
    };
    const QueueState& from = queue_.value();
    runOn(
        worker_, mainActor_,
        [queue = from, songs = librarySongs_]() mutable {
            auto shared = std::make_shared<Shared>();
            shared->own = queue.shareLibrarySongs(songs);
            shared->queue = std::move(queue);
            return shared;
        },
        [weak = weak_from_this(), order = from.order(),
         list = from.entries().data()](Outcome<std::shared_ptr<Shared>> outcome) {
            auto self = weak.lock();
            if (!self) return;
            self->sharing_ = false;
            const QueueState& live = self->queue_.value();
            // A queue edited meanwhile (or being replaced) is shared at the
            // next list; the shared copy is let go of on the worker.
            if (!outcome.hasValue() || self->isShutdown_ || self->startPending_ || live.order() != order ||
                live.entries().data() != list) {
                if (outcome.hasValue()) releaseOn(self->worker_, std::move(outcome).get());
                return;
            }
            auto shared = std::move(outcome).get();
            self->sharePending_ = shared->own > 0;
            QueueState next = std::move(shared->queue);
            // Stepped meanwhile: the same entries stand where the live ones do.
            next.place(live.history.size(), live.current != nullptr, live.manual.size());
            next.repeatMode = live.repeatMode;
            next.shuffle = live.shuffle;
            // The copies it replaces are freed on a worker.
            releaseOn(self->worker_, self->queue_.exchangeStorage(std::move(next)), std::move(shared));
            self->refreshNextCommand();
        });
}

void PlaybackController::stop() {
    if (startPending_) return waitForStart([this] { stop(); });
    stop(true);
}

void PlaybackController::stop(bool resetPosition) {
    loading_.cancel();
    playbackToken_ = randomUUID();
    pipeline_->stop();
    pipelineReady_ = false;
    isPlaying_.set(false);
    buffering_.set(false);
    if (resetPosition) {
        position_.set(0);
        persist(true);
    }
    nowPlaying();
}

TaskHandle PlaybackController::shutdown() {
    auto done = std::make_shared<TaskSource>();
    if (isShutdown_) {
        // Once is enough: a second call ends with the first.
        shutdownDone_.whenFinished(mainActor_,
                                   [done](const Outcome<void>&) { done->finish(Outcome<void>::success()); });
        return done->handle();
    }
    shutdownDone_ = done->handle();
    // The sound stops first: where it was heard is the place kept.
    stop(false);
    // Nothing starts again: no reload, no event, no command.
    isShutdown_ = true;
    listeningEvents_.setEnabled(false);
    api_.reset();
    listeningEvents_.setApi(std::shared_ptr<APIClient>());
    artworkProvider_ = nullptr;
    pipeline_->setEventHandler({});
    removeMediaCommands();
    // A play being built is the queue the user last made, with what the
    // user did to it meanwhile: it is made now, without its song starting,
    // and kept.
    releaseHeldList();
    afterStarts([weak = weak_from_this(), done] {
        auto self = weak.lock();
        if (!self) return done->finish(Outcome<void>::success());
        // The restore's reader goes before the store closes; a queue it
        // brings now is not taken.
        TaskHandle::allFinished({self->loading_, self->restored_})
            .whenFinished(self->mainActor_, [weak, done](const Outcome<void>&) {
                auto self = weak.lock();
                if (!self) return done->finish(Outcome<void>::success());
                self->saveAtShutdown();
                self->saves_.last().whenFinished(self->mainActor_, [weak, done](const Outcome<void>&) {
                    if (auto self = weak.lock()) {
                        // In memory only: the store keeps the last save for
                        // the next start.
                        self->pendingShuffle_.reset();
                        self->supersededShuffle_.reset();
                        self->setQueue(QueueState());
                        self->position_.set(0);
                        // A play taken meanwhile asked to play.
                        self->isPlaying_.set(false);
                        self->nowPlayingArtwork_.reset();
                        self->artworkID_.reset();
                        self->nowPlaying();
                    }
                    done->finish(Outcome<void>::success());
                });
            });
    });
    return done->handle();
}

void PlaybackController::afterStarts(std::function<void()> then) {
    if (!startPending_) return then();
    // A start may end in another (a play's switch of shuffle made after it).
    starting_.whenFinished(mainActor_,
                           [weak = weak_from_this(), then = std::move(then)](const Outcome<void>&) mutable {
                               auto self = weak.lock();
                               if (!self) return then();
                               // One that could not finish never will: nothing more waits for it.
                               if (self->startPending_ && self->starting_.isFinished()) {
                                   self->cancelStart();
                                   self->waitingForStart_.clear();
                               }
                               self->afterStarts(std::move(then));
                           });
}

void PlaybackController::saveAtShutdown() {
    // The queue and the position heard, once, unless the store holds them
    // already: a start that never restored its queue (a quit while the
    // store was read) keeps the stored one, and one that only browsed
    // writes nothing.
    const bool queueChanged = SavedPlace::of(queue_.value()) != savedPlace_;
    if (!queueChanged && position_.value() == lastSavedPosition_) return;
    // The queue only when it changed since its last save: a long one takes
    // a second or more to write, which the quit would wait for.
    persist(queueChanged);
}

} // namespace sorvalind
