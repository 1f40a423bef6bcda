// A switch of shuffle for a long queue: its random numbers are drawn on the
// main actor, as every other draw of an injected source is (the system's
// source is drawn from on the worker), and the entries are rearranged on a
// worker, so the main actor only swaps the queue in. Calls that act on the
// queue meanwhile wait and follow the switch.

#include "playback/background_start.h"
#include "playback/playback_controller.h"
#include "playback/shuffle_source.h"
#include "runtime/freed_memory.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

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
    // A song rarely ends twice while the worker rearranges: past that the
    // switch is made here.
    constexpr int attempts = 3;
    shuffleOnWorker(attempts);
}

void PlaybackController::shuffleOnWorker(int attempts) {
    // The system's source may be drawn from on any thread: the worker draws
    // (a draw that does not fit the context is made there). An injected
    // source is drawn from here, in the order a switch here would draw.
    const bool systemSource = [&] {
        const auto* function = random_.target<std::size_t (*)(std::size_t)>();
        return function && *function == &systemShuffleIndex;
    }();
    auto drawn = std::make_shared<const std::vector<std::uint32_t>>(
        systemSource ? std::vector<std::uint32_t>() : queue_.value().shuffleDraw(random_));
    pendingShuffle_ = drawn;
    startOnWorker(
        [queue = queue_.value(), drawn]() mutable {
            queue.toggleShuffle(*drawn);
            return std::make_shared<QueueState>(std::move(queue));
        },
        [from = placesOf(queue_.value()), attempts](PlaybackController& self,
                                                    Outcome<std::shared_ptr<QueueState>> switched) {
            self.shuffled(std::move(switched), from, attempts);
        });
}

void PlaybackController::shuffled(Outcome<std::shared_ptr<QueueState>> outcome, const QueuePlaces& from,
                                  int attempts) {
    const bool movedOn = placesOf(queue_.value()) != from;
    if (outcome.hasValue()) {
        if (!movedOn) {
            startPending_ = false;
            pendingShuffle_.reset();
            // The queue it replaces is as long: freed on a worker.
            releaseOn(worker_, queue_.exchange(std::move(*std::move(outcome).get())));
            refreshNextCommand();
            editTail();
            runWaiting();
            return;
        }
        worker_.post([unused = std::move(outcome).get()] {});
        if (attempts > 1) {
            // The song that played ended meanwhile and the queue moved on,
            // which the rearranged copy would take back: rearranged again
            // from where it stands, while the calls that came go on waiting.
            pendingShuffle_.reset();
            return shuffleOnWorker(attempts - 1);
        }
    }
    // The worker could not make it, or the queue kept moving on: switched
    // here instead.
    startPending_ = false;
    finishShuffleNow(pendingShuffle_);
    runWaiting();
}

void PlaybackController::finishShuffleNow(std::shared_ptr<const std::vector<std::uint32_t>>& pending) {
    if (!pending) return;
    const auto drawn = std::move(pending);
    editQueue([&](QueueState& queue) {
        // A draw for another context would not fit it: drawn afresh.
        if (queue.shuffle || drawn->size() == queue.context.size())
            queue.toggleShuffle(*drawn);
        else
            queue.toggleShuffle(random_);
    });
}

} // namespace sorvalind
