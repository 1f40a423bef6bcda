#pragma once
// Internal to the playback controller's sources: the one way a queue is made
// on a worker while the calls that act on it wait (`startPending_`).

#include "playback/playback_controller.h"
#include "runtime/async_call.h"

#include <cstdint>
#include <memory>
#include <utility>

namespace sorvalind {

// Runs `work` on the worker as the pending start; `done(self, outcome)`
// runs on the main actor unless a newer start, a play or a shutdown came
// first.
template <class Work, class Done> void PlaybackController::startOnWorker(Work work, Done done) {
    auto source = std::make_shared<TaskSource>();
    starting_ = source->handle();
    startPending_ = true;
    const std::uint64_t id = ++startID_;
    runOn(worker_, mainActor_, source->stopToken(), std::move(work),
          [weak = weak_from_this(), id, source, done = std::move(done)](auto outcome) mutable {
              auto self = weak.lock();
              if (self && !self->isShutdown_ && self->startPending_ && self->startID_ == id)
                  done(*self, std::move(outcome));
              source->finish(Outcome<void>::success());
          });
}

} // namespace sorvalind
