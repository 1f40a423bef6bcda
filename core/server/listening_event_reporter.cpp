/*
 * Reports listening to the server through a scrobble callback made from an APIClient: a "now
 * playing" report when an entry begins, and one submission once its heard time reaches half its
 * duration or 30 seconds, whichever is less. Heard time is summed per queue entry from progress
 * calls, each capped at one second. Each request runs on the worker through runOn with its own
 * stop source, kept in the shared State until the completion on the main actor removes it. The
 * completion holds only a weak pointer, so it does nothing once the reporter is gone, and
 * disabling or destruction stops every request still running.
 */
#include "server/listening_event_reporter.h"

#include "runtime/async_call.h"
#include "server/api_client.h"

#include <algorithm>
#include <utility>

namespace sorvalind {

namespace {

// A seek or a stall can make one report span much more than real listening
// time; no report counts for more than a second.
double clampedInterval(double elapsed) noexcept {
    if (!(elapsed > 0)) return 0; // negative, zero or not a number
    return std::min(elapsed, 1.0);
}

constexpr double maximumThreshold = 30;

} // namespace

// Every running request is told to stop before the keys are dropped; completions arriving later
// find no key to erase.
void ListeningEventReporter::State::cancelPending() noexcept {
    for (auto& [key, stop] : pending)
        stop.request_stop();
    pending.clear();
}

ListeningEventReporter::ListeningEventReporter(Executor& mainActor, Executor& worker)
    : mainActor_(mainActor), worker_(worker), state_(std::make_shared<State>()) {}

ListeningEventReporter::~ListeningEventReporter() {
    state_->cancelPending();
}

void ListeningEventReporter::setEnabled(bool enabled) {
    State& state = *state_;
    if (state.enabled == enabled) return;
    state.enabled = enabled;
    state.listened.clear();
    state.submitted.clear();
    // The first progress call after enabling is dropped, so an interval reaching back to before
    // reports were on is not counted; disabling also clears the sums, so re-enabling starts from
    // zero.
    state.discardNextInterval = enabled;
    state.cancelPending();
}

// The callback holds its own reference to the client, so a request already running keeps using
// that client even after a later setApi swaps or clears it.
void ListeningEventReporter::setApi(std::shared_ptr<APIClient> client) {
    if (!client) {
        state_->api = nullptr;
        return;
    }
    state_->api = [client = std::move(client)](const std::string& songID, bool submission,
                                               std::stop_token stop) {
        client->scrobble(songID, submission, stop);
    };
}

// Sums are keyed by queue entry, but reports carry the song's id; a repeat resets that entry's sum
// and submitted mark so it can be submitted again.
void ListeningEventReporter::began(const QueueEntry& entry, bool repeating) {
    State& state = *state_;
    if (!state.enabled) return;
    if (repeating) {
        state.submitted.erase(entry.id);
        state.listened[entry.id] = 0;
    }
    send(entry.song->id, false);
}

void ListeningEventReporter::progressed(const QueueEntry& entry, double elapsed, bool isPlaying) {
    State& state = *state_;
    if (!state.enabled || !isPlaying) return;
    if (state.discardNextInterval) {
        state.discardNextInterval = false;
        return;
    }
    // operator[] creates the entry at zero on its first progress call.
    const double total = state.listened[entry.id] += clampedInterval(elapsed);

    const std::optional<double>& duration = entry.song->duration;
    if (!duration || !(*duration > 0)) return;
    // For example, a 40-second song reaches its threshold at 20 seconds heard and a 300-second
    // song at 30; a missing or non-positive duration never submits.
    const double threshold = std::min(*duration / 2, maximumThreshold);
    // Marked before the answer: a refused submission is not sent again.
    if (total >= threshold && state.submitted.insert(entry.id).second) send(entry.song->id, true);
}

double ListeningEventReporter::listened(const std::string& entryID) const {
    const auto it = state_->listened.find(entryID);
    return it == state_->listened.end() ? 0 : it->second;
}

bool ListeningEventReporter::submitted(const std::string& entryID) const {
    return state_->submitted.contains(entryID);
}

void ListeningEventReporter::send(const std::string& songID, bool submission) {
    State& state = *state_;
    if (!state.enabled || !state.api) return;

    // Keys only increase, so each request has its own stop source even when the same song is sent
    // twice.
    const std::uint64_t key = state.nextKey++;
    const std::stop_token stop = state.pending[key].get_token();
    runOn(
        worker_, mainActor_, stop,
        [api = state.api, songID, submission, stop] { api(songID, submission, stop); },
        [weak = std::weak_ptr<State>(state_), key](const Outcome<void>&) {
            // Sent, refused or cancelled alike: nothing is retried.
            if (const std::shared_ptr<State> state = weak.lock()) state->pending.erase(key);
        });
}

} // namespace sorvalind
