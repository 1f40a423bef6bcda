#pragma once
// The rows of the queue panel's table, read from a queue: titled sections
// for what plays now, what the user queued next and the rest of the
// listening context. The history is never shown. A row points into the
// queue it was read from and is valid while that queue (or a copy) lives.
// Plain values; any thread.

#include "library/queue_entry.h"
#include "playback/queue_state.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace sorvalind {

struct QueueRow {
    // A section title, or else a song row.
    std::optional<std::string> heading;
    const QueueEntry* entry = nullptr;
    bool current = false;

    static QueueRow makeHeading(std::string text) { return {std::move(text), nullptr, false}; }
    static QueueRow makeSong(const QueueEntry& entry, bool current) {
        return {std::nullopt, &entry, current};
    }
    bool isHeading() const noexcept { return heading.has_value(); }

    // The same title, or an equal entry in the same place.
    friend bool operator==(const QueueRow& a, const QueueRow& b) {
        const bool sameEntry = a.entry == b.entry || (a.entry && b.entry && *a.entry == *b.entry);
        return a.heading == b.heading && a.current == b.current && sameEntry;
    }
};

inline constexpr const char* nowPlayingHeading = "Now playing";
inline constexpr const char* nextInQueueHeading = "Next in queue";
inline constexpr const char* contextHeading = "From your listening context";

// Where the sections of a queue's rows are, without reading its entries.
struct QueueRowLayout {
    bool current = false;
    std::size_t manual = 0;
    std::size_t context = 0;

    static QueueRowLayout of(const QueueState& queue) noexcept {
        return {queue.current != nullptr, queue.manual.size(), queue.context.size()};
    }
    std::size_t manualStart() const noexcept { return current ? 2 : 0; }
    std::size_t contextStart() const noexcept { return manualStart() + (manual ? manual + 1 : 0); }
    std::size_t size() const noexcept { return contextStart() + (context ? context + 1 : 0); }
};

// One row of the queue's rows; none past the end.
std::optional<QueueRow> queueRow(const QueueState& queue, std::size_t position);
std::vector<QueueRow> queueRows(const QueueState& queue);
// The entries shown: the current one, then the manual part, then the context.
std::vector<QueueEntry> shownQueueEntries(const QueueState& queue);

} // namespace sorvalind
