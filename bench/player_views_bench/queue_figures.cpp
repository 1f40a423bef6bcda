// The queue panel over a queue of 100,000 songs:
//  - the GUI thread's time from a queue publication (the next track; an
//    edit of a queued song) to the painted panel, against a bare loop of
//    the panel's reload rule (the shown entries compared with the rows on
//    screen) and the building of the new rows;
//  - the size hints the view asks for, against the rows it paints;
//  - covers while scrolling from the top to the end a page at a time, each
//    page's answers arriving once the next page shows: loads started
//    against rows painted, and what became of answers for rows scrolled
//    away.

#include "player_views_bench/bench_world.h"
#include "player_views_bench/counting_delegate.h"
#include "player_views_bench/figures.h"
#include "store_bench/bench_timing.h"

#include "songs/queue_cell_delegate.h"
#include "songs/queue_panel.h"
#include "songs/queue_rows.h"
#include "songs/queue_table_view.h"

#include "playback/playback_controller.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>

#include <cstdio>
#include <set>
#include <stdexcept>

namespace sorvalind::bench {
namespace {

// The floor of one publication: the reload rule's comparison of the new
// queue's shown entries with the rows shown, then the new rows.
std::size_t bareReload(const QueueState& queue, const std::vector<QueueRow>& shown) {
    // Walks the shown rows in step with the queue's entries (current, then manual, then context),
    // skipping headings; after the first mismatch it stops comparing. Returns 0 when every entry
    // matched and no row was left over, otherwise the number of freshly built rows.
    std::size_t at = 0;
    bool same = true;
    auto compare = [&](const QueueEntry& entry, bool current) {
        while (at < shown.size() && shown[at].isHeading())
            ++at;
        if (!same) return;
        if (at >= shown.size() || shown[at].current != current || !(*shown[at].entry == entry)) same = false;
        ++at;
    };
    if (queue.current) compare(*queue.current, true);
    for (const QueueEntry& entry : queue.manual)
        compare(entry, false);
    for (const QueueEntry& entry : queue.context)
        compare(entry, false);
    // Rows left on screen past the last entry also count as a change, so a shorter queue is
    // rebuilt.
    if (same && at == shown.size()) return 0;
    const std::vector<QueueRow> rows = queueRows(queue);
    return rows.size();
}

// A named way to make the controller publish a new queue, run once per round.
struct Publication {
    const char* name;
    std::function<void()> publish;
};

void publicationFigures(BenchWorld& world, QueuePanel& panel, CountingDelegate& counting) {
    PlaybackController& controller = *world.model()->playback().controller();
    QueueTableView& table = panel.table();
    // Flipped on each call, so every edit differs from the queue before and never publishes an
    // equal one.
    bool starred = false;
    const std::vector<Publication> publications{
        {"next track", [&] { controller.next(); }},
        {"edit of a queued song",
         [&] {
             // A song on screen, its favourite mark flipped.
             const QueueState& queue = controller.queue().value();
             // A copy of the fourth context song; the context must hold at least four songs, or
             // at() throws.
             Song song = *queue.context.at(3).song;
             starred = !starred;
             // Any set value marks the song starred; nullopt clears the mark.
             song.starred = starred ? std::optional<std::string>("2026-01-01T00:00:00Z") : std::nullopt;
             controller.updateMetadata(song);
         }},
    };
    // The printed length is the context plus the current entry; manual entries are not counted.
    std::printf("Queue of %zu: GUI time per publication to painted panel (median of samples; floor = the "
                "reload rule's comparison + building the rows)\n",
                controller.queue().value().context.size() + 1);
    for (const Publication& publication : publications) {
        Samples gui;
        Samples floor;
        std::size_t hints = 0;
        std::size_t painted = 0;
        for (int round = 0; round < 15; ++round) {
            // Each round first lets pending work land and flushes the panel, so the timed span
            // holds only this publication's work.
            spinFor(20);
            panel.flush();
            QApplication::processEvents();
            // Taken before publish(), so bareReload compares the new queue with the rows as they
            // were on screen.
            const std::vector<QueueRow> before = queueRows(controller.queue().value());
            publication.publish();
            // Reset after publish(), so the counts cover only the flush and the repaint.
            counting.reset();
            QElapsedTimer timer;
            timer.start();
            panel.flush();
            // A synchronous repaint of the viewport ends the timed span with the panel painted.
            table.viewport()->repaint();
            gui.add(elapsedSeconds(timer));
            hints += counting.sizeHints;
            painted += counting.paints;
            const QueueState after = controller.queue().value();
            QElapsedTimer bare;
            bare.start();
            const std::size_t built = bareReload(after, before);
            floor.add(elapsedSeconds(bare));
            if (built == 0) std::printf("  (the %s published an equal queue)\n", publication.name);
        }
        std::printf("  %-22s %s, floor %s, ratio %s (goal 1.5x); size hints asked %zu for %zu rows painted\n",
                    publication.name, duration(gui.median()).c_str(), duration(floor.median()).c_str(),
                    ratio(gui.median(), floor.median()).c_str(), hints, painted);
    }
}

// Starts from cold covers: answers and forgets every held picture so each row asks again, retries
// missing covers, returns to the top and paints, then notes the loads already started.
void artworkFigures(BenchWorld& world, QueuePanel& panel, CountingDelegate& counting) {
    QueueTableView& table = panel.table();
    HeldArtwork& artwork = world.artwork();
    artwork.deliver();
    artwork.forget();
    table.cellDelegate().retryMissingCovers();
    QScrollBar& bar = *table.verticalScrollBar();
    bar.setValue(0);
    table.viewport()->repaint();
    counting.reset();
    const std::size_t startedBefore = artwork.started();

    std::string arriving;
    std::size_t delivered = 0;
    std::size_t away = 0;
    std::size_t keptAway = 0;
    std::size_t applied = 0;
    std::set<std::string> onScreen;
    // Collects the cover identifiers of rows now in the viewport; rowAt gives -1 below the last
    // row, so a list shorter than the viewport runs to the model's last row.
    auto shownCovers = [&] {
        onScreen.clear();
        const int first = table.rowAt(0);
        int last = table.rowAt(table.viewport()->height() - 1);
        if (last < 0) last = table.model()->rowCount() - 1;
        for (int row = std::max(first, 0); row <= last; ++row)
            if (const std::optional<QueueRow> shown = table.rows().row(row); shown && !shown->isHeading())
                if (shown->entry->song->coverArt) onScreen.insert(*shown->entry->song->coverArt);
    };
    // Counts each cover the delegate applies; when the identifier deliver named last is not on
    // screen, the cover went to a row already scrolled away.
    const auto connection = QObject::connect(&table.cellDelegate(), &QueueCellDelegate::coverArrived, [&] {
        ++applied;
        if (!onScreen.contains(arriving)) ++keptAway;
    });
    std::size_t pages = 0;
    QElapsedTimer timer;
    timer.start();
    table.viewport()->repaint();
    // Each pass scrolls one page, then answers the requests made while the page before showed, so
    // those answers find their rows off screen; the pass that starts at the maximum scrolls no
    // further, delivers once more and ends.
    while (true) {
        const bool end = bar.value() >= bar.maximum();
        if (!end) bar.setValue(bar.value() + bar.pageStep());
        shownCovers();
        delivered += artwork.deliver([&](const std::string& id) {
            arriving = id;
            if (!onScreen.contains(id)) ++away;
        });
        table.viewport()->repaint();
        ++pages;
        if (end) break;
    }
    const double spent = elapsedSeconds(timer);
    QObject::disconnect(connection);
    // Only the loads started during the scroll, counted from after the cold start above.
    const std::size_t started = artwork.started() - startedBefore;
    std::printf("Queue artwork, scrolling end to end a page at a time (%zu pages, %.2f s):\n", pages, spent);
    std::printf("  loads started %zu, rows painted %zu (%zu paints): %s\n", started,
                counting.paintedRows.size(), counting.paints,
                started <= counting.paintedRows.size() ? "never more" : "MORE THAN PAINTED");
    std::printf("  answers %zu: for rows scrolled away %zu, of which applied %zu and dropped %zu; applied in "
                "all %zu\n",
                delivered, away, keptAway, away - std::min(away, keptAway), applied);
}

} // namespace

void queueFigures(BenchWorld& world, std::vector<Song> songs) {
    PlaybackController* controller = world.model()->playback().controller();
    if (!controller) throw std::runtime_error("the model has no playback controller");
    // The whole list becomes the queue, paused at once so the measurements run without playback
    // moving on.
    controller->play(std::move(songs), std::nullopt, 0, std::nullopt);
    controller->pause();
    // spinUntil gives up after its default 300 s.
    if (!spinUntil([&] { return controller->queue().value().current != nullptr; }))
        throw std::runtime_error("the queue never filled");
    {
        QueuePanel panel(world.model());
        panel.resize(360, 760);
        panel.show();
        spinFor(50);
        panel.flush();
        QApplication::processEvents();
        // From here the counting delegate stands before the table's own, after the panel has
        // settled, so the first paints are not counted.
        CountingDelegate counting(panel.table());
        publicationFigures(world, panel, counting);
        artworkFigures(world, panel, counting);
    }
    // The block has ended, so the panel and its counting delegate are gone before playback stops.
    controller->stop();
    spinFor(50);
}

} // namespace sorvalind::bench
