#pragma once
// Internal to the playback controller's sources: the one way a queue is made
// on a worker while the calls that act on it wait (`startPending_`).

#include "playback/playback_controller.h"
#include "runtime/async_call.h"
#include "runtime/task.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>

namespace sorvalind {

// Opened from the main actor or by its bound on a worker, whichever comes
// first; the work runs once.
class PlaybackController::HeldStart {
public:
    explicit HeldStart(Task work) : work_(std::move(work)) {}

    void open() {
        Task work;
        {
            std::lock_guard lock(mutex_);
            work = std::move(work_);
        }
        if (work) work();
    }

private:
    std::mutex mutex_;
    Task work_; // guarded by mutex_
};

// Runs `work` on the worker as the pending start; `done(self, outcome)`
// runs on the main actor unless a newer start or a play came first (a
// shutdown takes the queue it makes). A `held` one waits in `heldList_`
// until that opens, at most `headListWait_`.
template <class Work, class Done> void PlaybackController::startOnWorker(Work work, Done done, bool held) {
    auto source = std::make_shared<TaskSource>();
    starting_ = source->handle();
    startPending_ = true;
    const std::uint64_t id = ++startID_;
    auto run = [&worker = worker_, &mainActor = mainActor_, stop = source->stopToken(),
                work = std::move(work), weak = weak_from_this(), id, source,
                done = std::move(done)]() mutable {
        runOn(worker, mainActor, std::move(stop), std::move(work),
              [weak = std::move(weak), id, source, done = std::move(done)](auto outcome) mutable {
                  auto self = weak.lock();
                  if (self && self->startPending_ && self->startID_ == id) done(*self, std::move(outcome));
                  source->finish(Outcome<void>::success());
              });
    };
    if (!held) {
        run();
        return;
    }
    heldList_ = std::make_shared<HeldStart>(std::move(run));
    worker_.postAfter(headListWait_, [held = heldList_] { held->open(); });
}

} // namespace sorvalind
