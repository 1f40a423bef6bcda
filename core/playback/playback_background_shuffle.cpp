// A switch of shuffle for a long queue: its random numbers are drawn on the
// main actor, as every other draw of the controller's source is, and the
// entries are rearranged on a worker, so the main actor only swaps the queue
// in. Calls that act on the queue meanwhile wait and follow the switch.

#include "playback/background_start.h"
#include "playback/playback_controller.h"

namespace sorvalind {

PlaybackController::QueuePlaces PlaybackController::placesOf(const QueueState& queue) noexcept {
    return {queue.order(), queue.history.size(), queue.current != nullptr, queue.manual.size()};
}

void PlaybackController::toggleShuffle() {
    if (startPending_) return waitForStart([this] { toggleShuffle(); });
    if (queue_.value().context.size() < backgroundQueueEntries) {
        editQueue([this](QueueState& queue) { queue.toggleShuffle(random_); });
        return;
    }
    auto drawn = std::make_shared<const std::vector<std::uint32_t>>(queue_.value().shuffleDraw(random_));
    pendingShuffle_ = drawn;
    startOnWorker(
        [queue = queue_.value(), drawn]() mutable {
            queue.toggleShuffle(*drawn);
            return std::make_shared<QueueState>(std::move(queue));
        },
        [from = placesOf(queue_.value())](PlaybackController& self,
                                          Outcome<std::shared_ptr<QueueState>> switched) {
            self.shuffled(std::move(switched), from);
        });
}

void PlaybackController::shuffled(Outcome<std::shared_ptr<QueueState>> outcome, const QueuePlaces& from) {
    startPending_ = false;
    auto drawn = std::move(pendingShuffle_);
    if (placesOf(queue_.value()) != from) {
        // The song that played ended meanwhile and the queue moved on: the
        // rearranged copy would take it back.
        editQueue([this](QueueState& queue) { queue.toggleShuffle(random_); });
    } else if (outcome.hasValue()) {
        // The queue it replaces is as long: freed on a worker.
        worker_.post([replaced = queue_.exchange(std::move(*std::move(outcome).get()))] {});
        refreshNextCommand();
        editTail();
    } else {
        // The worker could not make it: switched here instead.
        editQueue([&](QueueState& queue) { queue.toggleShuffle(*drawn); });
    }
    runWaiting();
}

void PlaybackController::finishShuffleNow() {
    if (!pendingShuffle_) return;
    auto drawn = std::move(pendingShuffle_);
    editQueue([&](QueueState& queue) { queue.toggleShuffle(*drawn); });
}

} // namespace sorvalind
