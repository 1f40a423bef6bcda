// The controller's transport and queue operations, the offline rules, the
// settings, the remote commands, and saving, restoring and shutting down.
// Nothing here renders audio: what is checked is the queue, the published
// state, the store and the system services.

#include "controller_fixture.h"

#include "library/json_coding.h"
#include "playback_test_support.h"

#include <cmath>

namespace sorvalind::testing {
namespace {

using Ids = std::vector<std::string>;

class ControllerQueueTest : public ControllerTest {
protected:
    // Builds one served song per id, in the order given; a repeated id gives a repeated song.
    std::vector<Song> served(std::initializer_list<const char*> ids) {
        std::vector<Song> songs;
        for (const char* id : ids)
            songs.push_back(servedSong(id));
        return songs;
    }
    // Looks in the manual part before the context part, so if an id sits in both, the manual entry
    // is returned. Callers use the entry's id for move and remove. An id in neither part throws
    // and fails the test.
    const QueueEntry& upcomingEntry(const std::string& songID) {
        for (const auto& entry : controller->queue().value().manual)
            if (entry.song->id == songID) return entry;
        for (const auto& entry : controller->queue().value().context)
            if (entry.song->id == songID) return entry;
        throw std::logic_error("no such entry");
    }
};

TEST_F(ControllerQueueTest, PlayFromARowReplacesTheQueueSavesItAndShowsTheSong) {
    // Start index 2 picks "c" out of a to e: the songs before it go to the history and the songs
    // after it become the upcoming context.
    controller->play(served({"a", "b", "c", "d", "e"}), std::nullopt, 2, std::nullopt);
    EXPECT_EQ(currentID(), "c");
    EXPECT_EQ(songIDs(controller->queue().value().history), (Ids{"a", "b"}));
    EXPECT_EQ(upcomingIDs(), (Ids{"d", "e"}));
    EXPECT_TRUE(controller->isPlaying().value());
    // Buffering is already true right after play, because the song is not yet ready when the call
    // returns.
    EXPECT_TRUE(controller->buffering().value());
    // Lets the pending save and display work finish, so the store and the now-playing info can be
    // read.
    settle();
    EXPECT_EQ(storedQueue(), controller->queue().value());
    // The position is stored as text, so a fresh play reads as "0.0".
    EXPECT_EQ(stored("position"), "0.0");
    ASSERT_TRUE(nowPlaying.latest());
    EXPECT_EQ(nowPlaying.latest()->title, "Song c");
    EXPECT_EQ(nowPlaying.latest()->duration, 4);
    // Next track is enabled here because "d" and "e" still follow the current song.
    EXPECT_TRUE(commands.isEnabled(RemoteCommand::nextTrack));

    // An empty list empties the queue and plays nothing.
    controller->play({}, std::nullopt, std::nullopt, std::nullopt);
    settle();
    EXPECT_FALSE(controller->queue().value().current);
    EXPECT_TRUE(controller->queue().value().history.empty());
    EXPECT_FALSE(controller->isPlaying().value());
    EXPECT_FALSE(controller->buffering().value());
    EXPECT_FALSE(nowPlaying.latest());
    EXPECT_FALSE(commands.isEnabled(RemoteCommand::nextTrack));
}

TEST_F(ControllerQueueTest, NextAndPreviousFollowTheRepeatModeAndTheThreeSecondRule) {
    controller->play(served({"a", "b", "c"}), std::nullopt, 0, std::nullopt);
    controller->previous(); // no history: the song restarts, the queue stays
    EXPECT_EQ(currentID(), "a");
    controller->next();
    EXPECT_EQ(currentID(), "b");

    // Starting from off, two cycles reach repeat one; the other tests show one more cycle returns
    // to off, and a single cycle gives repeat all.
    controller->cycleRepeat();
    controller->cycleRepeat();
    ASSERT_EQ(controller->queue().value().repeatMode, RepeatMode::one);
    controller->next(); // moves on and keeps repeat one
    EXPECT_EQ(currentID(), "c");
    EXPECT_EQ(controller->queue().value().repeatMode, RepeatMode::one);
    // Repeat one does not make the last song count as having a next one.
    EXPECT_FALSE(controller->canGoNext());
    controller->next(); // nowhere to go: nothing happens
    EXPECT_EQ(currentID(), "c");

    // At exactly 3.0 s, previous still goes back a song. At 3.01 s it restarts the song instead,
    // so the limit is inclusive.
    controller->seek(3.0);
    controller->previous(); // at 3 s: back to the song before
    EXPECT_EQ(currentID(), "b");
    EXPECT_EQ(controller->position().value(), 0);
    controller->seek(3.01);
    controller->previous(); // past 3 s: the song restarts
    EXPECT_EQ(currentID(), "b");
    EXPECT_EQ(controller->position().value(), 0);
    settle();
}

TEST_F(ControllerQueueTest, SeeksStayWithinTheSong) {
    Song noDuration = servedSong("n");
    noDuration.duration.reset();
    controller->play({servedSong("a"), noDuration}, std::nullopt, 0, std::nullopt);
    struct Case {
        double asked;
        double reached;
    };
    // Each case pairs an asked time with the time reached. -5 becomes 0, 10000 is held to the
    // song's 4 s, NaN becomes 0, and 2.5 in range is kept.
    for (const Case& c : std::vector<Case>{{-5, 0}, {10000, 4}, {std::nan(""), 0}, {2.5, 2.5}}) {
        controller->seek(c.asked);
        // Printing the asked value shows which case failed, which matters for NaN.
        EXPECT_EQ(controller->position().value(), c.reached) << c.asked;
    }
    // Moves on to "n", the copy whose duration was reset.
    controller->next();
    controller->seek(2);
    EXPECT_EQ(controller->position().value(), 0); // no duration: always the start
    settle();
}

TEST_F(ControllerQueueTest, TheManualPartPlaysNextAndItsEditsAreSaved) {
    // Into an empty player under repeat one, an added song starts.
    controller->cycleRepeat();
    controller->cycleRepeat();
    // A false flag appends: into an empty player "a" starts at once and "b" waits in the manual
    // part.
    controller->enqueue(served({"a", "b"}), false);
    EXPECT_EQ(currentID(), "a");
    EXPECT_TRUE(controller->isPlaying().value());
    EXPECT_EQ(controller->queue().value().repeatMode, RepeatMode::one);
    controller->cycleRepeat(); // off

    controller->enqueue(served({"m1", "m2"}), false);
    // True puts "n" first, ahead of "b", which was queued earlier.
    controller->enqueue(served({"n"}), true);
    EXPECT_EQ(upcomingIDs(), (Ids{"n", "b", "m1", "m2"}));
    // Moving "m2" onto "n" places "m2" just before "n". The entry ids come from upcomingEntry, not
    // from the song ids.
    controller->move(upcomingEntry("m2").id, upcomingEntry("n").id);
    EXPECT_EQ(upcomingIDs(), (Ids{"m2", "n", "b", "m1"}));
    controller->remove(upcomingEntry("m1").id);
    EXPECT_EQ(upcomingIDs(), (Ids{"m2", "n", "b"}));
    // Everything upcoming was added by enqueue, so clearing the manual part empties it all.
    controller->clearManual();
    EXPECT_EQ(upcomingIDs(), (Ids{}));
    settle();
    EXPECT_EQ(storedQueue(), controller->queue().value());

    // A new metadata copy replaces the queued ones and is saved.
    controller->enqueue(served({"a"}), false);
    Song edited = servedSong("a");
    edited.title = "Edited";
    controller->updateMetadata(edited);
    settle();
    EXPECT_EQ(controller->queue().value().current->song->title, "Edited");
    EXPECT_EQ(controller->queue().value().manual.at(0).song->title, "Edited");
    EXPECT_EQ(storedQueue().current->song->title, "Edited");
}

TEST_F(ControllerQueueTest, AnEmptyListStartsAnIdleQueueThatHasSomethingToPlay) {
    // A queue played to its end: no current entry, the songs in the history.
    QueueState ended;
    // Starting at index 0 and advancing twice runs past both songs. That leaves no current entry,
    // with "a" and "b" in the history.
    ended.replace(served({"a", "b"}), std::nullopt, 0);
    ended.advance();
    ended.advance();
    ASSERT_FALSE(ended.current);
    // Writes the ended queue to the store before the new controller is made, so restore reads it.
    onStore([&] { repository->savePlayback(toJSONText(ended), 0); });
    shutDown(controller);
    controller = makeController();
    controller->configure(api);
    TaskHandle restored = controller->restore();
    test::driveUntil(main, [&] { return restored.isFinished(); });
    controller->cycleRepeat(); // all: the history plays again

    // Offline with nothing downloaded nothing changes.
    controller->setOfflineAvailability(true, {});
    // Offline with nothing downloaded, an empty enqueue does not restart the history.
    controller->enqueue({}, false);
    EXPECT_FALSE(controller->queue().value().current);
    EXPECT_FALSE(controller->isPlaying().value());

    controller->setOfflineAvailability(false, {});
    // Online under repeat all, an empty enqueue replays the history from its start: "a" plays and
    // "b" follows.
    controller->enqueue({}, false);
    EXPECT_EQ(currentID(), "a");
    EXPECT_EQ(upcomingIDs(), (Ids{"b"}));
    EXPECT_TRUE(controller->isPlaying().value());
    settle();
    EXPECT_EQ(controller->error().value(), std::nullopt);
    EXPECT_EQ(storedQueue(), controller->queue().value());
}

TEST_F(ControllerQueueTest, OfflineOnlyDownloadedSongsEnterTheQueue) {
    const auto songs = served({"a", "b", "c", "d", "e"});
    const auto file = fixtures::flac(dir.path(), "d", {48000, 2, 16, 48000});
    record(songs[3], DownloadQuality::original, file);
    // "b" and "d" are listed as downloaded, but only "d" has a recorded file.
    controller->setOfflineAvailability(true, {"b", "d"});

    // Index 2 is "c", which is not downloaded, so play leaves the queue empty rather than picking
    // another song.
    controller->play(songs, std::nullopt, 2, std::nullopt); // c is not downloaded: nothing
    EXPECT_FALSE(controller->queue().value().current);
    // Only listed songs are kept. "b" becomes the history, and "e" is dropped, so nothing is
    // upcoming.
    controller->play(songs, std::nullopt, 3, std::nullopt);
    EXPECT_EQ(currentID(), "d");
    EXPECT_EQ(songIDs(controller->queue().value().history), (Ids{"b"}));
    settle();
    EXPECT_EQ(controller->error().value(), std::nullopt); // plays the downloaded file

    controller->enqueue({songs[0], songs[2]}, false);
    EXPECT_EQ(upcomingIDs(), (Ids{}));
    // From the five songs only "b" and "d" enter, in list order, and ahead of any other upcoming
    // entries.
    controller->enqueue(songs, true);
    EXPECT_EQ(upcomingIDs(), (Ids{"b", "d"}));

    // Listed as downloaded but its file is gone, and no client offline.
    controller->play(songs, std::nullopt, 1, std::nullopt);
    EXPECT_EQ(currentID(), "b");
    settle();
    EXPECT_EQ(controller->error().value(),
              "This song is not downloaded. Connect to your server to stream it.");
    EXPECT_FALSE(controller->isPlaying().value());
    EXPECT_FALSE(controller->buffering().value());
    EXPECT_EQ(currentID(), "b"); // the queue stays
}

TEST_F(ControllerQueueTest, GoingOfflineSkipsToTheNextDownloadedSong) {
    const auto songs = served({"a", "b", "c"});
    record(songs[2], DownloadQuality::original, fixtures::flac(dir.path(), "c", {48000, 2, 16, 48000}));
    controller->play(songs, std::nullopt, 0, std::nullopt);
    controller->seek(2);
    settle();
    // Going offline moves from "a", which is not downloaded, past "b" to "c", and the position is
    // reset from 2 to 0.
    controller->setOfflineAvailability(true, {"c"});
    EXPECT_EQ(currentID(), "c");
    EXPECT_EQ(controller->position().value(), 0);
    settle();
    EXPECT_EQ(controller->error().value(), std::nullopt);
    EXPECT_TRUE(controller->isPlaying().value());

    // With nothing downloaded the song stays, paused, and says why.
    controller->setOfflineAvailability(true, {});
    settle();
    EXPECT_EQ(currentID(), "c");
    EXPECT_EQ(songIDs(controller->queue().value().history), (Ids{"a", "b"}));
    EXPECT_FALSE(controller->isPlaying().value());
    EXPECT_FALSE(controller->buffering().value());
    EXPECT_EQ(controller->error().value(),
              "This song is not downloaded. Connect to your server to stream it.");
}

TEST_F(ControllerQueueTest, StopKeepsTheQueueAndStartsOverFromZero) {
    controller->play(served({"a", "b"}), std::nullopt, 1, std::nullopt);
    controller->seek(2.5);
    // Stop keeps "b" as the current song, but resets and saves the position.
    controller->stop();
    settle();
    EXPECT_EQ(currentID(), "b");
    EXPECT_EQ(controller->position().value(), 0);
    EXPECT_FALSE(controller->isPlaying().value());
    EXPECT_EQ(stored("position"), "0.0");
    EXPECT_EQ(storedQueue(), controller->queue().value());
}

TEST_F(ControllerQueueTest, RestoreBringsBackTheQueueAndAClampedPositionWithoutPlaying) {
    controller->play(served({"a", "b"}), std::nullopt, 1, std::nullopt);
    controller->seek(2.5);
    // Pausing is what saves the 2.5 s position, as the store check right after shows.
    controller->toggle(); // pause: saves queue and position
    settle();
    EXPECT_EQ(stored("position"), "2.5");
    const QueueState saved = controller->queue().value();
    // Shutting down clears the queue, the now-playing display and every remote command target in
    // memory. The stored copy stays for the next start.
    shutDown(controller);
    // In memory the queue is gone; the store keeps it for the next start.
    EXPECT_FALSE(controller->queue().value().current);
    EXPECT_EQ(controller->position().value(), 0);
    EXPECT_FALSE(nowPlaying.latest());
    EXPECT_EQ(commands.targetCount(), 0u);
    EXPECT_EQ(storedQueue(), saved);

    struct Case {
        std::optional<std::string> queue; // none: as saved
        std::string position;
        double restored;
        bool hasQueue;
    };
    // Positions are held between 0 and the song's 4 s. Text that does not parse, such as "soon",
    // gives 0. A broken queue "{" gives no queue, and then the stored 2.0 is not used either.
    const std::vector<Case> cases = {
        {std::nullopt, "2.5", 2.5, true},    {std::nullopt, "500.0", 4, true},
        {std::nullopt, "-1.0", 0, true},     {std::nullopt, "soon", 0, true},
        {std::string("{"), "2.0", 0, false},
    };
    const std::string savedText = *stored("queue");
    for (const auto& c : cases) {
        // Seeds the stored queue and position that each new controller restores.
        onStore([&] { repository->savePlayback(c.queue.value_or(savedText), 0); });
        onStore([&] { repository->setState("position", c.position); });
        controller = makeController();
        TaskHandle restored = controller->restore();
        test::driveUntil(main, [&] { return restored.isFinished(); });
        // Restore never starts playing, whatever the stored values are.
        EXPECT_EQ((controller->queue().value().current != nullptr), c.hasQueue) << c.position;
        if (c.hasQueue) {
            EXPECT_EQ(controller->queue().value(), saved);
        }
        EXPECT_EQ(controller->position().value(), c.restored) << c.position;
        EXPECT_FALSE(controller->isPlaying().value());
        // Nothing plays yet, so the system's display shows nothing yet.
        EXPECT_FALSE(nowPlaying.latest()) << c.position;
        shutDown(controller);
    }
}

TEST_F(ControllerQueueTest, RemoteCommandsDriveTheTransportAndTheDisplayFollows) {
    controller->play(served({"a", "b"}), std::nullopt, 0, std::nullopt);
    settle();
    ASSERT_TRUE(nowPlaying.latest());
    // Playing as asked, but rate 1 only once the sound is heard, not while
    // the song is prepared nor while its first audio waits for the output:
    // nothing is rendered.
    EXPECT_TRUE(nowPlaying.latest()->playing);
    // Playing is reported as asked for, but not as advancing, because no audio is rendered here.
    EXPECT_FALSE(nowPlaying.latest()->advancing);

    // Play while already playing changes nothing.
    commands.send(RemoteCommand::play); // already playing: nothing
    main.runUntilIdle();
    EXPECT_TRUE(controller->isPlaying().value());
    commands.send(RemoteCommand::togglePlayPause);
    main.runUntilIdle();
    EXPECT_FALSE(controller->isPlaying().value());
    commands.send(RemoteCommand::changePlaybackPosition, 1.5);
    main.runUntilIdle();
    EXPECT_EQ(controller->position().value(), 1.5);
    // A position change sent without a value is refused.
    EXPECT_EQ(commands.send(RemoteCommand::changePlaybackPosition), RemoteCommandStatus::commandFailed);
    commands.send(RemoteCommand::nextTrack);
    main.runUntilIdle();
    EXPECT_EQ(currentID(), "b");
    EXPECT_FALSE(commands.isEnabled(RemoteCommand::nextTrack)); // the last song, repeat off
    // Repeat all gives the last song a next song, so the next-track command is enabled again.
    controller->cycleRepeat();
    EXPECT_TRUE(commands.isEnabled(RemoteCommand::nextTrack));
    settle();
}

TEST_F(ControllerQueueTest, SettingsAreReadAtStartAndWrittenOnEveryChange) {
    shutDown(controller);
    // Preferences are only read when a controller is made, so they are set before makeController.
    preferences.setString("streamingQuality", "mp3_256");
    preferences.setBool("sendListeningEvents", true);
    controller = makeController();
    EXPECT_EQ(controller->streamingQuality().value(), DownloadQuality::mp3_256);
    EXPECT_TRUE(controller->sendListeningEvents().value());
    shutDown(controller);

    preferences.setString("streamingQuality", "MP3_256"); // not a raw value
    controller = makeController();
    // A stored value that matches no quality falls back to original.
    EXPECT_EQ(controller->streamingQuality().value(), DownloadQuality::original);
    controller->setStreamingQuality(DownloadQuality::mp3_192);
    EXPECT_EQ(preferences.stringValue("streamingQuality"), "mp3_192");
    controller->setSendListeningEvents(false);
    EXPECT_EQ(preferences.boolValue("sendListeningEvents"), false);

    EXPECT_EQ(controller->volume().value(), 0.8);
    for (auto [asked, kept] :
         std::vector<std::pair<double, double>>{{1.5, 1}, {-1, 0}, {std::nan(""), 0}, {0.3, 0.3}}) {
        controller->setVolume(asked);
        EXPECT_EQ(controller->volume().value(), kept) << asked;
    }
}

} // namespace
} // namespace sorvalind::testing
