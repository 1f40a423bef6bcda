#pragma once
// The saves of the play queue and position. The queue is stored in two
// parts: its entries (the queue's own JSON, long for a long queue), written
// only when the entries' list changed since the last one written, and a
// small cursor (which entry plays, how many are history and queued by hand,
// repeat and shuffle), written at every save that carries the queue. A step
// through the queue, a pause or a position thus writes a few hundred bytes
// whatever the queue's length. Saves do not queue up: one write runs at a
// time on the writer, and the saves requested meanwhile merge into the next
// one, which carries the newest queue and position; an overtaken save is
// dropped, never written after a newer one. The entries' text is made on the
// encoder, off the writer. A failed encoding or write is dropped too: the
// next save carries the queue again.
//
// Main actor only (the executor given): save() and last(). `write` runs on
// `writer`; the executors must accept posts until last() has ended.
// Nothing here throws but std::bad_alloc.

#include "library/json_types.h"
#include "playback/queue_state.h"
#include "runtime/executor.h"
#include "runtime/task_handle.h"
#include "store/pieced_text.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace sorvalind {

// Where a stored queue stands: read with the entries it was written after.
// The stored form: an object with "entries", "history" and "manual"
// (counts), "current" (the current entry's identifier; absent when none),
// "repeatMode" and "shuffle"; all but "current" required.
struct QueueCursor {
    std::size_t entries = 0;
    std::size_t history = 0;
    std::size_t manual = 0;
    std::optional<std::string> current;
    RepeatMode repeatMode = RepeatMode::off;
    bool shuffle = false;

    static QueueCursor of(const QueueState& queue);
    // Moves `queue` (as decoded from the stored entries) to this cursor;
    // false, and the queue unchanged, when the cursor does not fit its
    // entries (written for other entries).
    bool applyTo(QueueState& queue) const;

    static QueueCursor decode(const JSONElement& json);
    nlohmann::json encode() const;
};

class PlaybackSaves {
public:
    // Writes the entries' JSON text and the cursor's when given, then the
    // position.
    // The entries' text comes in pieces, which the write may free as it goes.
    using Write = std::function<void(std::optional<PiecedText> queueJSON,
                                     const std::optional<std::string>& cursorJSON, double position)>;

    // `encoder` makes the entries' text, `writer` runs `write`.
    PlaybackSaves(Executor& mainActor, Executor& encoder, Executor& writer, Write write);

    // Saves the position, and the queue when given (a copy of this
    // moment's queue: a copy shares the entries).
    void save(std::shared_ptr<const QueueState> queue, double position);
    // No write starts before `handle` has ended (the save of a new queue
    // waits for the work that makes it sound); saves merge meanwhile.
    void holdUntil(TaskHandle handle) noexcept;
    // Ends once everything saved so far is written (or dropped).
    const TaskHandle& last() const noexcept { return last_; }

private:
    struct State;
    static void startWrite(const std::shared_ptr<State>& state);

    std::shared_ptr<State> state_;
    TaskHandle last_;
};

// A stored position as a number: the decimal text written for it (any
// floating-point text reads, as the platform's number parser reads it);
// none for anything else, NaN included.
std::optional<double> parsePosition(const std::string& text) noexcept;

// A position brought back into the current song: at least 0 and at most
// its duration, where an unknown duration counts as 0.
double clampPosition(double seconds, std::optional<double> duration) noexcept;

} // namespace sorvalind
