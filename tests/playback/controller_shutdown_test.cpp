// What a shutdown (the program's quit) keeps for the next start: the song
// that plays and the position heard when it stopped, saved once; nothing
// over a stored queue that the start never read back; and the periodic
// save of the position counts its ten seconds from the last save, a new
// song's start included, so that a program that ends without its shutdown
// loses no more than that.

#include "controller_fixture.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace sorvalind::testing {
namespace {

using Ids = std::vector<std::string>;

class ControllerShutdownTest : public ControllerTest {
protected:
    std::optional<double> storedPosition() {
        const auto text = stored(PlaybackController::positionKey);
        if (!text) return std::nullopt;
        return std::stod(*text);
    }
    // Plays until the song `id` has been heard past `seconds`.
    void playTo(const std::string& id, double seconds) {
        playUntil([&] {
            return currentID() == id && !controller->buffering().value() &&
                   controller->position().value() > seconds;
        });
    }
};

TEST_F(ControllerShutdownTest, KeepsTheSongThatPlaysAtThePositionHeard) {
    struct Case {
        const char* name;
        // Brings the player to the moment of the quit.
        std::function<void()> play;
        std::string song;
    };
    const std::vector<Song> songs{servedSong("a", 16), servedSong("b", 16)};
    const Case cases[] = {
        // Past the periodic save, and short of the next one.
        {"12.7 s into a song", [&] { playTo("a", 12.7); }, "a"},
        {"into the next song, after a long one",
         [&] {
             playTo("a", 10.5);
             controller->next();
             playTo("b", 5);
         },
         "b"},
        {"after a seek",
         [&] {
             playTo("a", 1);
             controller->seek(9);
             playTo("a", 9.2);
         },
         "a"},
        {"paused",
         [&] {
             playTo("a", 3.5);
             controller->pause();
         },
         "a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        shutDown(controller);
        controller = makeController();
        controller->configure(api);
        controller->setSupportsTranscodeOffset(false);
        controller->play(songs, std::nullopt, 0, std::nullopt);
        c.play();
        // The shutdown stops the sound where this test's main actor stands:
        // no position comes in between.
        const double heard = controller->position().value();
        const std::string entry = controller->queue().value().current->id;
        shutDown(controller);
        EXPECT_EQ(storedPosition(), heard);
        const QueueState queue = storedQueue();
        ASSERT_TRUE(queue.current);
        EXPECT_EQ(queue.current->id, entry);
        EXPECT_EQ(queue.current->song->id, c.song);
        EXPECT_EQ(songIDs(queue.entries()), (Ids{"a", "b"}));

        // The next start brings them back.
        controller = makeController();
        TaskHandle restored = controller->restore();
        test::driveUntil(main, [&] { return restored.isFinished(); });
        EXPECT_EQ(currentID(), c.song);
        EXPECT_EQ(controller->position().value(), heard);
    }
}

// A program that ends without its shutdown keeps the last periodic save:
// ten seconds of play after the last save, whatever saved it, even where the
// song before had been saved further on.
TEST_F(ControllerShutdownTest, ThePeriodicSaveCountsFromTheLastSaveAlsoAtANewSong) {
    controller->play({servedSong("a", 16), servedSong("b", 16)}, std::nullopt, 0, std::nullopt);
    playTo("a", 10.5);
    settle();
    ASSERT_GT(storedPosition().value_or(0), 10);
    controller->next();
    playTo("b", 10.5);
    settle();
    EXPECT_EQ(storedQueue().current->song->id, "b");
    EXPECT_GT(storedPosition().value_or(0), 10) << "b's place was saved only at its start";
}

// A shutdown while the start still reads the stored queue: the reader is done
// before the shutdown ends (the store can close with no second connection
// open), and the stored queue and position stay as they were, not replaced by
// the empty queue of a start that never read them back.
TEST_F(ControllerShutdownTest, DuringTheRestoreKeepsTheStoredQueueAndEndsAfterItsRead) {
    controller->play(plainSongs(20000), std::nullopt, 7, std::nullopt);
    controller->seek(42);
    controller->pause();
    settle();
    shutDown(controller);
    const QueueState saved = storedQueue();
    ASSERT_EQ(saved.entries().size(), 20000u);
    ASSERT_EQ(storedPosition(), 42);

    controller = makeController();
    TaskHandle restored = controller->restore();
    TaskHandle done = controller->shutdown();
    test::driveUntil(
        main, [&] { return done.isFinished(); }, std::chrono::seconds(60));
    EXPECT_TRUE(restored.isFinished()) << "the shutdown ended while the store was still read";
    EXPECT_EQ(storedQueue(), saved);
    EXPECT_EQ(storedPosition(), 42);

    // Closed now, the store leaves no log beside its file.
    const std::string file = (dir.path() / "Library.sqlite").string();
    onStore([&] { repository->close(); });
    EXPECT_FALSE(std::filesystem::exists(file + "-wal"));
    EXPECT_FALSE(std::filesystem::exists(file + "-shm"));
    controller.reset();
    main.runUntilIdle();
    repository = std::make_unique<LibraryRepository>(file, main);
    controller = makeController();
}

} // namespace
} // namespace sorvalind::testing
