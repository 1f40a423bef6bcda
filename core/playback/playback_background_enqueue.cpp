// Play Next and Add to Queue for a list too long to walk on the main actor:
// the songs, shared with the list they come from, their entries and the
// queue with them are made on a worker, so the main actor only swaps the
// queue in. Calls that act on the queue meanwhile wait and follow, as they
// do for a play built there.

#include "playback/background_start.h"
#include "playback/playback_controller.h"

#include "errors/safe_error.h"
#include "runtime/freed_memory.h"

#include <memory>
#include <utility>

namespace sorvalind {

struct PlaybackController::BuiltEnqueue {
    QueueState queue;
    // Nothing was added (offline: no song downloaded).
    bool empty = false;
    // The queue had nothing current and now starts its first upcoming song.
    bool starts = false;
};

void PlaybackController::enqueueInBackground(SongsBuilder songs, bool next) {
    if (startPending_) return waitForStart([this, songs, next] { enqueueInBackground(songs, next); });
    // A song rarely ends twice while the worker makes the queue: past that
    // the entries are put in here.
    constexpr int attempts = 3;
    enqueueOnWorker(std::move(songs), next, attempts);
}

void PlaybackController::enqueueOnWorker(SongsBuilder songs, bool next, int attempts) {
    startOnWorker(
        [songs, next, availability = availability_.forFiltering(), queue = queue_.value()]() mutable {
            auto built = std::make_shared<BuiltEnqueue>();
            auto added = freshEntries(availability.availableSongs(songs()));
            built->empty = added.empty();
            built->starts = queue.enqueueEntries(std::move(added), next);
            built->queue = std::move(queue);
            return built;
        },
        [songs, next, attempts, from = placesOf(queue_.value())](
            PlaybackController& self, Outcome<std::shared_ptr<BuiltEnqueue>> built) mutable {
            self.enqueued(std::move(built), from, std::move(songs), next, attempts);
        });
}

void PlaybackController::enqueued(Outcome<std::shared_ptr<BuiltEnqueue>> outcome, const QueuePlaces& from,
                                  SongsBuilder songs, bool next, int attempts) {
    if (!outcome.hasValue()) {
        startPending_ = false;
        error_.set(SafeError::message(outcome.error()));
        return runWaiting();
    }
    auto built = std::move(outcome).get();
    if (placesOf(queue_.value()) != from) {
        releaseOn(worker_, std::move(built));
        // The song that played ended meanwhile and the queue moved on,
        // which the queue made there would take back: made again from
        // where it stands, while the calls that came go on waiting.
        if (attempts > 1) return enqueueOnWorker(std::move(songs), next, attempts - 1);
        startPending_ = false;
        enqueueEntries(freshEntries(availability_.availableSongs(songs())), next);
        return runWaiting();
    }
    startPending_ = false;
    // Offline, a list with nothing downloaded changes nothing.
    if (!(built->empty && availability_.offline)) takeEnqueued(std::move(built->queue), built->starts);
    runWaiting();
}

} // namespace sorvalind
