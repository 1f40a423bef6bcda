// Saving and restoring the queue and position, stopping, and shutting down
// in order.

#include "playback/playback_controller.h"

#include "library/json_coding.h"
#include "platform/crypto/digest.h"
#include "runtime/async_call.h"

#include <memory>

namespace sorvalind {

void PlaybackController::persist(bool withQueue) {
    // A copy shares the entries: no longer for a long queue.
    persist(withQueue ? std::make_shared<const QueueState>(queue_.value()) : nullptr);
}

void PlaybackController::persist(std::shared_ptr<const QueueState> queue) {
    saves_.save(std::move(queue), position_.value());
}

TaskHandle PlaybackController::restore() {
    struct Texts {
        std::optional<std::string> queue, cursor, position;
    };
    struct Stored {
        std::optional<QueueState> queue;
        std::optional<std::string> position;
    };
    auto done = std::make_shared<TaskSource>();
    auto apply = [weak = weak_from_this(), done](Outcome<Stored> outcome) {
        auto self = weak.lock();
        if (self && outcome.hasValue() && !self->isShutdown_) {
            const Stored& stored = outcome.get();
            if (stored.queue) self->setQueue(*stored.queue);
            if (stored.position) {
                if (auto seconds = parsePosition(*stored.position)) {
                    const auto& current = self->queue_.value().current;
                    self->position_.set(
                        clampPosition(*seconds, current ? current->song->duration : std::nullopt));
                }
            }
        }
        done->finish(Outcome<void>::success());
    };
    // The store's queue only reads the texts: the library's first reads of
    // a start follow at once instead of waiting for a long queue's decode.
    runOn(
        repository_.executor(), mainActor_,
        [&repository = repository_] {
            Texts texts;
            // A read that fails counts as no value.
            try {
                texts.queue = repository.state(queueKey);
                if (texts.queue) texts.cursor = repository.state(queueCursorKey);
            } catch (...) {
            }
            try {
                texts.position = repository.state(positionKey);
            } catch (...) {
            }
            return texts;
        },
        [weak = weak_from_this(), done, apply](Outcome<Texts> texts) mutable {
            auto self = weak.lock();
            if (!self || !texts.hasValue() || self->isShutdown_)
                return done->finish(Outcome<void>::success());
            runOn(
                self->worker_, self->mainActor_,
                [texts = std::move(texts).get()]() mutable {
                    Stored stored;
                    stored.position = std::move(texts.position);
                    try {
                        if (texts.queue) stored.queue = fromJSONText<QueueState>(*texts.queue);
                    } catch (...) {
                        // Not a queue: the queue stays as it is.
                    }
                    // The text goes before the entries are placed: a long
                    // queue's text and entries are not held longer than
                    // the decode needs both.
                    texts.queue.reset();
                    // Where the queue stood at the last save, when it was
                    // written for these entries; a queue saved without one
                    // stands as saved.
                    try {
                        if (stored.queue && texts.cursor)
                            fromJSONText<QueueCursor>(*texts.cursor).applyTo(*stored.queue);
                    } catch (...) {
                    }
                    return stored;
                },
                std::move(apply));
        });
    return done->handle();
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
    // A play still being built never starts, nor what waited for it.
    startPending_ = false;
    starting_.cancel();
    pendingShuffle_.reset();
    supersededShuffle_.reset();
    waitingForStart_.clear();
    stop(false);
    listeningEvents_.setEnabled(false);
    api_.reset();
    listeningEvents_.setApi(std::shared_ptr<APIClient>());
    artworkProvider_ = nullptr;
    isShutdown_ = true;
    pipeline_->setEventHandler({});
    removeMediaCommands();

    auto done = std::make_shared<TaskSource>();
    TaskHandle::allFinished({loading_, starting_, saves_.last()})
        .whenFinished(mainActor_, [weak = weak_from_this(), done](const Outcome<void>&) {
            if (auto self = weak.lock()) {
                // In memory only: the store keeps the last save for the
                // next start.
                self->setQueue(QueueState());
                self->position_.set(0);
                self->nowPlayingArtwork_.reset();
                self->artworkID_.reset();
                self->nowPlaying();
            }
            done->finish(Outcome<void>::success());
        });
    return done->handle();
}

} // namespace sorvalind
