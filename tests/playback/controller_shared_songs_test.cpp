// A restored queue shares the song values of the library's list, as a queue
// played from that list does, whether the list comes before the restore or
// after it; a song the list lacks, or holds changed, keeps the saved copy.

#include "controller_fixture.h"

#include "library/song_positions.h"
#include "playback/library_songs.h"

#include <atomic>
#include <latch>
#include <memory>
#include <string>
#include <vector>

namespace sorvalind::testing {
namespace {

constexpr std::size_t listLength = 300;

class ControllerSharedSongsTest : public ControllerTest {
protected:
    // The next start of the program on the same store.
    void restart() {
        shutDown(controller);
        controller.reset();
        main.runUntilIdle();
        controller = makeController();
    }

    void restore() {
        TaskHandle restored = controller->restore();
        test::driveUntil(main, [&] { return restored.isFinished(); });
    }

    // A list of `listLength` songs played, paused, and brought back by the
    // next start.
    std::vector<Song> playedAndRestored() {
        std::vector<Song> songs = plainSongs(listLength);
        controller->play(songs, std::nullopt, 0, std::nullopt);
        controller->pause();
        settle();
        restart();
        restore();
        return songs;
    }

    static LibrarySongs libraryOf(std::vector<Song> songs) {
        auto list = std::make_shared<const std::vector<Song>>(std::move(songs));
        return {list, std::make_shared<const SongPositions>(*list)};
    }

    // Waits until every task handed to the workers so far has ended, and
    // then for what they handed back to the main actor.
    void drainWorkers() {
        constexpr std::ptrdiff_t threads = 2; // the fixture's pool
        std::latch all(threads);
        std::atomic<int> ended{0};
        for (std::ptrdiff_t index = 0; index < threads; ++index)
            workers.post([&] {
                all.arrive_and_wait();
                ++ended;
            });
        test::driveUntil(main, [&] { return ended == threads; });
        main.runUntilIdle();
    }

    // Every part of the queue, each entry with whether its song points into
    // `songs`.
    static std::vector<std::pair<std::string, bool>> sharing(const QueueState& queue,
                                                             const LibrarySongs& songs) {
        std::vector<std::pair<std::string, bool>> entries;
        for (const QueueEntry& entry : queue.entries())
            entries.emplace_back(entry.song->id, songs.holds(entry.song));
        return entries;
    }
};

TEST_F(ControllerSharedSongsTest, ARestoredQueueSharesTheListsSongsAndStaysTheSavedQueue) {
    std::vector<Song> songs;
    for (std::size_t index = 0; index < listLength; ++index)
        songs.push_back(plainSong("s" + std::to_string(index), 100 + static_cast<double>(index)));
    // Every part filled: a history, songs queued by hand, shuffle with its
    // original order, repeat all.
    controller->play(songs, std::nullopt, 10, std::nullopt);
    settle();
    controller->next();
    controller->next();
    controller->enqueue({songs[5], songs[7]}, true);
    controller->toggleShuffle();
    controller->cycleRepeat();
    controller->pause();
    settle();
    const QueueState saved = controller->queue().value();
    ASSERT_EQ(saved.manual.size(), 2u);
    ASSERT_TRUE(saved.shuffle);
    const std::optional<std::string> savedText = stored(PlaybackController::queueKey);
    const std::optional<std::string> savedCursor = stored(PlaybackController::queueCursorKey);

    // The library since: one song gone, one retitled.
    std::vector<Song> library = songs;
    library.erase(library.begin() + 20);
    library[30].title = "Retitled";

    // The list before the restore (the window read it first), while it
    // decodes, and after it (the restore came first, as at a start).
    enum class List { before, during, after };
    for (const List when : {List::before, List::during, List::after}) {
        SCOPED_TRACE(static_cast<int>(when));
        restart();
        onStore([&] { repository->savePlayback(savedText, savedCursor, 0); });
        const LibrarySongs shown = libraryOf(library);
        if (when == List::before) controller->shareLibrarySongs(shown);
        TaskHandle restored = controller->restore();
        if (when == List::during) controller->shareLibrarySongs(shown);
        test::driveUntil(main, [&] { return restored.isFinished(); });
        if (when == List::after) controller->shareLibrarySongs(shown);
        test::driveUntil(main, [&] { return shown.holds(controller->queue().value().current->song); });
        const QueueState& queue = controller->queue().value();
        EXPECT_EQ(queue, saved);
        auto expected = sharing(queue, shown);
        for (auto& [id, shared] : expected)
            shared = id != "s20" && id != "s31";
        EXPECT_EQ(sharing(queue, shown), expected);
        // The ones the list lacks kept the saved values.
        for (const QueueEntry& entry : queue.entries()) {
            if (entry.song->id == "s31") {
                EXPECT_EQ(entry.song->title, songs[31].title);
            }
        }

        // The queue plays on as saved: the next song is the saved one.
        const std::string next = saved.upcoming().front().id;
        controller->next();
        settle();
        EXPECT_EQ(controller->queue().value().current->id, next);
    }
}

// A queue that moved on before the list came is shared where it stands.
TEST_F(ControllerSharedSongsTest, AListAfterTheQueueMovedSharesItWhereItStands) {
    const std::vector<Song> songs = playedAndRestored();
    controller->next();
    controller->next();
    settle();
    const QueueState moved = controller->queue().value();
    ASSERT_EQ(moved.history.size(), 2u);

    const LibrarySongs shown = libraryOf(songs);
    controller->shareLibrarySongs(shown);
    test::driveUntil(main, [&] { return shown.holds(controller->queue().value().current->song); });
    EXPECT_EQ(controller->queue().value(), moved);
    EXPECT_EQ(controller->queue().value().history.size(), 2u);
    EXPECT_EQ(controller->queue().value().current->id, moved.current->id);
}

// A song the library holds changed keeps the saved copy, and no later list
// shares it either: once the rest is shared, the next lists leave the queue
// alone instead of passing over it again. A song a list lacks is shared by
// a later list that has it.
TEST_F(ControllerSharedSongsTest, AChangedSongEndsTheSharingOnceTheRestIsShared) {
    const std::vector<Song> songs = playedAndRestored();

    std::vector<Song> library = songs;
    library[40].title = "Retitled";
    // A page's list first: it lacks the later half of the queue.
    const LibrarySongs page = libraryOf({library.begin(), library.begin() + listLength / 2});
    controller->shareLibrarySongs(page);
    test::driveUntil(main, [&] { return page.holds(controller->queue().value().current->song); });
    drainWorkers();
    const LibrarySongs whole = libraryOf(library);
    controller->shareLibrarySongs(whole);
    test::driveUntil(main, [&] { return whole.holds(controller->queue().value().context.back().song); });
    drainWorkers();
    EXPECT_FALSE(whole.holds(controller->queue().value().context[39].song));

    // The same library read again.
    const LibrarySongs again = libraryOf(library);
    controller->shareLibrarySongs(again);
    drainWorkers();
    for (const QueueEntry& entry : controller->queue().value().entries())
        EXPECT_FALSE(again.holds(entry.song)) << entry.song->id;
}

} // namespace
} // namespace sorvalind::testing
