/*
 * Reads the program's saved play queue and its cursor from its store, opening a fresh snapshot on
 * each call. cursor() swallows DatabaseError and returns none, while queue() lets it reach the
 * caller. queue() parses the stored queue, then applies any saved cursor to it.
 */
#include "window_queue_trial/stored_queue.h"

#include "errors/database_error.h"
#include "library/json_coding.h"
#include "store/state_snapshot.h"

#include <memory>
#include <span>
#include <string>

namespace sorvalind::bench {

std::optional<QueueCursor> StoredQueue::cursor() const {
    try {
        StateSnapshot state(file_.string());
        if (const auto text = state.text("queueCursor")) return fromJSONText<QueueCursor>(*text);
    } catch (const DatabaseError&) {
        // Not there yet, or busy past the snapshot's own wait: asked again.
    }
    return std::nullopt;
}

std::optional<QueueState> StoredQueue::queue() const {
    StateSnapshot state(file_.string());
    std::string text;
    // The callback receives the stored value's size and returns the buffer to fill, so the text is
    // sized to fit before it is copied.
    if (!state.read("queue", [&](std::size_t size) {
            text.resize(size);
            return std::span<char>(text);
        }))
        return std::nullopt;
    QueueState queue = fromJSONText<QueueState>(text);
    if (const auto cursor = state.text("queueCursor")) fromJSONText<QueueCursor>(*cursor).applyTo(queue);
    return queue;
}

} // namespace sorvalind::bench
