/*
 * Maps a flat row position onto a queue's three sections, each a heading followed by its entries,
 * using QueueRowLayout so one row is found without building the others.
 */
#include "songs/queue_rows.h"

namespace sorvalind {

std::optional<QueueRow> queueRow(const QueueState& queue, std::size_t position) {
    const QueueRowLayout layout = QueueRowLayout::of(queue);
    // With a current song, position 0 is its heading and 1 the song itself, marked current.
    if (layout.current && position < 2)
        return position == 0 ? QueueRow::makeHeading(nowPlayingHeading)
                             : QueueRow::makeSong(*queue.current, true);
    // With a current song and three manual entries, manualStart is 2 and contextStart 6, so
    // position 3 gives at 1, the first manual entry.
    if (layout.manual && position < layout.contextStart()) {
        const std::size_t at = position - layout.manualStart();
        return at == 0 ? QueueRow::makeHeading(nextInQueueHeading)
                       : QueueRow::makeSong(queue.manual[at - 1], false);
    }
    // Only the context section remains, so a position at or past size() has no row.
    if (position >= layout.size()) return std::nullopt;
    const std::size_t at = position - layout.contextStart();
    return at == 0 ? QueueRow::makeHeading(contextHeading) : QueueRow::makeSong(queue.context[at - 1], false);
}

std::vector<QueueRow> queueRows(const QueueState& queue) {
    const std::size_t count = QueueRowLayout::of(queue).size();
    std::vector<QueueRow> rows;
    rows.reserve(count);
    for (std::size_t position = 0; position < count; ++position)
        rows.push_back(*queueRow(queue, position));
    return rows;
}

std::vector<QueueEntry> shownQueueEntries(const QueueState& queue) {
    std::vector<QueueEntry> entries;
    entries.reserve(queue.manual.size() + queue.context.size() + 1);
    if (queue.current) entries.push_back(*queue.current);
    entries.insert(entries.end(), queue.manual.begin(), queue.manual.end());
    entries.insert(entries.end(), queue.context.begin(), queue.context.end());
    return entries;
}

} // namespace sorvalind
