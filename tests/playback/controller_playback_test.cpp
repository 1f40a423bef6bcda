// The controller with sound: the real pipeline plays generated songs from
// the loopback server into the offline output while the test renders, and
// the queue, the published state, the store and the server's requests
// follow what is heard.

#include "controller_fixture.h"

#include "errors/api_error.h"
#include "errors/audio_failure.h"
#include "errors/safe_error.h"
#include "library/json_coding.h"
#include "platform/curl/query_item.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <thread>
#include <unordered_set>

namespace sorvalind::testing {
namespace {

using Ids = std::vector<std::string>;

class ControllerPlaybackTest : public ControllerTest {
protected:
    // Every "stream" request's parameters of interest, in order.
    std::vector<std::map<std::string, std::string>> streams() const {
        std::vector<std::map<std::string, std::string>> found;
        for (const auto& request : server.requests()) {
            if (request.restMethod != "stream") continue;
            std::map<std::string, std::string> items;
            for (const char* name : {"id", "format", "maxBitRate", "timeOffset"})
                if (auto value = request.param(name)) items[name] = *value;
            found.push_back(std::move(items));
        }
        return found;
    }
    bool playingAt(const std::string& id, double seconds) const {
        return currentID() == id && !controller->buffering().value() &&
               controller->position().value() >= seconds;
    }
};

TEST_F(ControllerPlaybackTest, AListPlaysThroughGaplesslyIntoTheHistoryAndStops) {
    controller->play({servedSong("a", 1), servedSong("b", 12), servedSong("c", 1)}, std::nullopt, 0,
                     std::nullopt);
    playUntil([&] { return playingAt("a", 0.5); });
    EXPECT_TRUE(controller->isPlaying().value());
    // The display runs the position on once the sound is heard (again, after
    // the decoder of a loaded machine fell behind the render).
    playUntil([&] { return nowPlaying.latest() && nowPlaying.latest()->advancing; });

    // The pipeline chains b itself; the queue follows it.
    playUntil([&] { return currentID() == "b"; });
    EXPECT_EQ(songIDs(controller->queue().value().history), (Ids{"a"}));
    EXPECT_LT(controller->position().value(), 1);
    settle();
    EXPECT_EQ(storedQueue().current->song->id, "b");

    // More than 10 s into b the position is saved on its own.
    playUntil([&] { return playingAt("b", 10.5); });
    settle();
    const double saved = std::stod(*stored("position"));
    EXPECT_GT(saved, 10);
    EXPECT_LE(saved, 10.5);

    playUntil([&] { return !controller->queue().value().current; });
    EXPECT_EQ(songIDs(controller->queue().value().history), (Ids{"a", "b", "c"}));
    EXPECT_FALSE(controller->isPlaying().value());
    EXPECT_EQ(controller->position().value(), 0);
    EXPECT_EQ(controller->error().value(), std::nullopt);
    settle();
    EXPECT_FALSE(nowPlaying.latest());
}

TEST_F(ControllerPlaybackTest, ALongListPlaysThroughPastTheSourcesItsStartBuiltFirst) {
    // A start hands the pipeline the first songs' sources before the rest;
    // the list still plays through, in order, to its end.
    const std::vector<Song> songs = servedSongs(40, 0.5);
    const Ids ids = idsOf(songs);
    controller->play(songs, std::nullopt, 0, std::nullopt);
    playUntil([&] { return !controller->queue().value().current; });
    EXPECT_EQ(songIDs(controller->queue().value().history), ids);
    EXPECT_EQ(controller->error().value(), std::nullopt);
}

TEST_F(ControllerPlaybackTest, SeeksReadRangesOfTheOriginalOrAskTheServerForAnOffset) {
    controller->play({servedSong("f", 4)}, std::nullopt, 0, std::nullopt);
    playUntil([&] { return playingAt("f", 0.2); });
    controller->seek(2.5);
    playUntil([&] { return playingAt("f", 2.5); });
    EXPECT_LT(controller->position().value(), 3);
    for (const auto& stream : streams()) // byte ranges of the stored file, never an offset
        EXPECT_EQ(stream,
                  (std::map<std::string, std::string>{{"id", "f"}, {"format", "raw"}, {"maxBitRate", "0"}}));

    // A transcoded stream starts at the server's whole second, below the bit
    // rate of an MP3 original.
    controller->setSupportsTranscodeOffset(true);
    controller->setStreamingQuality(DownloadQuality::mp3_320);
    controller->play({servedSong("m", 4, "mp3")}, std::nullopt, 0, std::nullopt);
    playUntil([&] { return playingAt("m", 0.2); });
    server.clearRequests();
    controller->seek(1.5);
    playUntil([&] { return playingAt("m", 1.5); });
    EXPECT_LT(controller->position().value(), 2.5);
    ASSERT_FALSE(streams().empty());
    EXPECT_EQ(streams().back(),
              (std::map<std::string, std::string>{
                  {"id", "m"}, {"format", "mp3"}, {"maxBitRate", "127"}, {"timeOffset", "1"}}));
    EXPECT_EQ(controller->error().value(), std::nullopt);

    // A server without offsets refuses a seek the user asked for; the queue
    // and position stay for another try.
    controller->setSupportsTranscodeOffset(false);
    controller->seek(2);
    playUntil([&] { return controller->error().value().has_value(); });
    EXPECT_EQ(*controller->error().value(),
              "Your server cannot seek transcoded audio. Select Original quality or download this song.");
    EXPECT_FALSE(controller->isPlaying().value());
    EXPECT_EQ(currentID(), "m");
    EXPECT_EQ(controller->position().value(), 2);
}

TEST_F(ControllerPlaybackTest, AFailedSongKeepsTheQueueAndPlayRetriesIt) {
    const auto songs = std::vector<Song>{servedSong("a", 1), servedSong("b", 1)};
    server.injectFault(loopback::FakeFault::status(500), 1, "stream");
    controller->play(songs, std::nullopt, 0, std::nullopt);
    playUntil([&] { return controller->error().value().has_value(); });
    EXPECT_FALSE(controller->isPlaying().value());
    EXPECT_FALSE(controller->buffering().value());
    EXPECT_EQ(currentID(), "a");
    EXPECT_EQ(upcomingIDs(), (Ids{"b"}));

    controller->toggle();
    EXPECT_EQ(controller->error().value(), std::nullopt);
    playUntil([&] { return playingAt("a", 0.3); });
}

// Whatever made a song fail (its transfer, the server's answer, the
// decoder, a seek the server refused), nothing of what the failed attempt
// read is read again: each Play after the failure asks the server anew, and
// the song plays once the server gives it. A stream cut short says the song
// came incomplete, not that the network is gone. Each case plays songs of
// its own and its faults answer only its song, so that a request of an
// earlier case that reaches the server late takes none of them.
TEST_F(ControllerPlaybackTest, PlayAfterAFailedStreamAsksTheServerAgain) {
    struct Case {
        const char* name;
        DownloadQuality quality;
        loopback::FakeFault fault;
        // The message shown, or its start where it ends with the decoder's own code.
        std::string message;
        // Where the song fails: from its start, or at a seek to this second
        // after it has begun.
        double seekTo = 0;
    };
    const std::string unexpected = SafeError::message(APIError::response());
    const std::string incomplete = AudioFailure::invalidResponse().what();
    const Case cases[] = {
        {"refused", DownloadQuality::mp3_192, loopback::FakeFault::status(503), unexpected},
        {"cut short", DownloadQuality::mp3_192, loopback::FakeFault::dropAt(1000), incomplete},
        {"cut in half", DownloadQuality::mp3_192, loopback::FakeFault::truncated(), incomplete},
        {"a stream that is not audio", DownloadQuality::mp3_320, loopback::FakeFault::notAudio(), incomplete},
        {"an original that is not audio", DownloadQuality::original, loopback::FakeFault::notAudio(),
         "The native audio decoder could not read this file ("},
        {"an original without byte ranges", DownloadQuality::original, loopback::FakeFault::ignoreRange(),
         AudioFailure::rangeUnavailable().what()},
        {"an original answered by the server's error", DownloadQuality::original,
         loopback::FakeFault::subsonicError(70), unexpected},
        {"a seek refused", DownloadQuality::mp3_320, loopback::FakeFault::subsonicError(0), unexpected, 1.5},
    };
    controller->setSupportsTranscodeOffset(true);
    for (std::size_t index = 0; index < std::size(cases); ++index) {
        const Case& c = cases[index];
        SCOPED_TRACE(c.name);
        const std::string a = "a" + std::to_string(index);
        controller->setStreamingQuality(c.quality);
        // One second of the original is a single block of byte ranges.
        const std::vector<Song> songs{servedSong(a, c.seekTo > 0 ? 3 : 1),
                                      servedSong("b" + std::to_string(index), 1)};
        if (c.seekTo > 0) {
            controller->play(songs, std::nullopt, 0, std::nullopt);
            playUntil([&] { return playingAt(a, 0.2); });
            server.injectFault(c.fault, 1000, "stream", a);
            controller->seek(c.seekTo);
        } else {
            server.injectFault(c.fault, 1000, "stream", a);
            controller->play(songs, std::nullopt, 0, std::nullopt);
        }
        std::size_t asked = 0;
        for (int attempt = 1; attempt <= 2; ++attempt) {
            playUntil([&] { return controller->error().value().has_value(); });
            EXPECT_THAT(controller->error().value().value_or(""), ::testing::StartsWith(c.message));
            EXPECT_FALSE(controller->isPlaying().value());
            EXPECT_EQ(currentID(), a);
            // Refused, the seek keeps its place; a song cut midway may have
            // sounded for a while.
            if (c.seekTo > 0) {
                EXPECT_EQ(controller->position().value(), c.seekTo);
            }
            EXPECT_GT(streamsOf(a), asked) << "attempt " << attempt;
            asked = streamsOf(a);
            if (attempt == 2) server.clearFaults();
            controller->toggle();
        }
        playUntil([&] {
            return controller->error().value().has_value() || currentID() != a ||
                   (playingAt(a, c.seekTo + 0.3) && streamsOf(a) > asked);
        });
        EXPECT_EQ(controller->error().value(), std::nullopt);
        EXPECT_GT(streamsOf(a), asked);
        controller->stop();
        settle();
    }
}

// Under repeat, a list whose songs give no audio at all cannot play: that
// failure too leaves nothing read for Play, which asks the server again.
TEST_F(ControllerPlaybackTest, PlayAfterAListWithoutAudioFailedAsksTheServerAgain) {
    // A WAV file of 16-bit stereo at 48 kHz with no frames: its header alone.
    const std::string noFrames("RIFF\x24\0\0\0WAVEfmt \x10\0\0\0\x01\0\x02\0\x80\xbb\0\0"
                               "\0\xee\x02\0\x04\0\x10\0data\0\0\0\0",
                               44);
    server.setMedia("e", loopback::FakeMedia{noFrames, "audio/wav", {}});
    Song song = Song::make("e", "Song e", "Artist");
    song.duration = 1;
    song.suffix = "wav";
    controller->cycleRepeat();
    ASSERT_EQ(controller->queue().value().repeatMode, RepeatMode::all);
    controller->play({song}, std::nullopt, 0, std::nullopt);
    std::size_t asked = 0;
    for (int attempt = 1; attempt <= 2; ++attempt) {
        playUntil([&] { return controller->error().value().has_value(); });
        EXPECT_EQ(controller->error().value(), AudioFailure::invalidResponse().what());
        EXPECT_GT(streamsOf("e"), asked) << "attempt " << attempt;
        asked = streamsOf("e");
        controller->toggle();
    }
}

TEST_F(ControllerPlaybackTest, AnOutageWithNothingDownloadedAheadPausesOnTheNextSongAndKeepsTheRest) {
    const auto songs =
        std::vector<Song>{servedSong("a", 1), servedSong("b", 1), servedSong("c", 1), servedSong("d", 1)};
    record(songs[0], DownloadQuality::original, fixtures::flac(dir.path(), "a", {48000, 2, 16, 48000}));
    controller->play(songs, std::nullopt, 0, std::nullopt);
    // Only 0.3 s of a is rendered: the outage is told while a plays, however
    // late a loaded machine lets the controller hear the sound. (Heard only
    // once b sounds is a case of its own, with the events.)
    test::driveUntil(
        main, [&] { return pipeline->node()->scheduledFrames() >= 14400; }, std::chrono::seconds(60));
    engine->renderOffline(14400);
    engine->waitForNotifications();
    test::driveUntil(main, [&] { return playingAt("a", 0.2); });

    // The server goes away while the only downloaded song plays: it plays to
    // its end, then the player waits on b instead of running the queue out.
    controller->setOfflineAvailability(true, {"a"});
    playUntil([&] { return controller->error().value() || !controller->queue().value().current; });
    expectStoppedOfflineOn("b", {"c", "d"}, {"a"});

    // Play while still offline changes nothing but the message stays.
    controller->toggle();
    settle();
    EXPECT_EQ(currentID(), "b");
    EXPECT_EQ(upcomingIDs(), (Ids{"c", "d"}));
    EXPECT_FALSE(controller->isPlaying().value());

    // Back online, Play streams b and the list goes on from there.
    controller->setOfflineAvailability(false, {"a"});
    controller->toggle();
    playUntil([&] { return playingAt("b", 0.3); });
    EXPECT_EQ(controller->error().value(), std::nullopt);
    EXPECT_TRUE(controller->isPlaying().value());
    playUntil([&] { return currentID() == "c"; });
    EXPECT_EQ(songIDs(controller->queue().value().history), (Ids{"a", "b"}));
}

// The song an outage paused on is held with its message only while it cannot
// play: the server back or its download finished end both, without a
// reload. A failure of another kind stays until the next reload.
TEST_F(ControllerPlaybackTest, AHeldSongsMessageEndsOnceItMayPlayAgain) {
    const std::string held = "This song is not downloaded. Connect to your server to stream it.";
    struct Case {
        const char* name;
        bool offline;
        std::unordered_set<std::string> downloaded;
        bool ends;
    };
    for (const Case& c : std::vector<Case>{{"the server is back", false, {}, true},
                                           {"it was downloaded", true, {"b"}, true},
                                           {"another song was downloaded", true, {"c"}, false}}) {
        SCOPED_TRACE(c.name);
        controller->setOfflineAvailability(false, {});
        controller->play({servedSong("a", 1), servedSong("b", 2), servedSong("c", 1)}, std::nullopt, 1,
                         std::nullopt);
        playUntil([&] { return playingAt("b", 0.2); });
        controller->setOfflineAvailability(true, {});
        ASSERT_EQ(controller->error().value(), held);
        ASSERT_EQ(currentID(), "b");

        controller->setOfflineAvailability(c.offline, c.downloaded);
        EXPECT_EQ(controller->error().value(), c.ends ? std::nullopt : std::optional<std::string>(held));
        EXPECT_FALSE(controller->isPlaying().value());
        EXPECT_EQ(currentID(), "b");
        settle();
    }

    server.injectFault(loopback::FakeFault::status(500), 1, "stream");
    controller->setOfflineAvailability(false, {});
    controller->play({servedSong("a", 1)}, std::nullopt, 0, std::nullopt);
    playUntil([&] { return controller->error().value().has_value(); });
    const std::optional<std::string> failure = controller->error().value();
    controller->setOfflineAvailability(false, {"a"});
    EXPECT_EQ(controller->error().value(), failure);
}

// Before the start has decided how songs reach the player, a song that
// would stream is not yet unavailable: its Play waits, buffering and with no
// message, and then plays, or says it cannot stream when no client came. A
// downloaded song plays at once.
TEST_F(ControllerPlaybackTest, APlayBeforeTheStartDecidesWaitsForItsDecision) {
    const std::string cannotStream = "This song is not downloaded. Connect to your server to stream it.";
    struct Case {
        const char* name;
        bool downloaded;
        bool clientComes;
    };
    for (const Case& c : std::vector<Case>{{"a client comes", false, true},
                                           {"no client comes", false, false},
                                           {"a downloaded song", true, false}}) {
        SCOPED_TRACE(c.name);
        // The next start, before its connection is configured.
        shutDown(controller);
        controller = makeController();
        const Song song = servedSong("a", 2);
        if (c.downloaded)
            record(song, DownloadQuality::original, fixtures::flac(dir.path(), "a", {48000, 2, 16, 96000}));
        controller->play({song}, std::nullopt, 0, std::nullopt);
        if (c.downloaded) {
            playUntil([&] { return playingAt("a", 0.3); });
            EXPECT_EQ(controller->error().value(), std::nullopt);
            continue;
        }
        settle();
        EXPECT_EQ(controller->error().value(), std::nullopt);
        EXPECT_TRUE(controller->isPlaying().value());
        EXPECT_TRUE(controller->buffering().value());

        if (c.clientComes) controller->configure(api);
        controller->setConnectionDecided();
        if (c.clientComes) {
            playUntil([&] { return playingAt("a", 0.3); });
            EXPECT_EQ(controller->error().value(), std::nullopt);
        } else {
            settle();
            EXPECT_EQ(controller->error().value(), cannotStream);
            EXPECT_FALSE(controller->isPlaying().value());
            EXPECT_FALSE(controller->buffering().value());
        }
    }
}

// The start as the model drives it: the saved queue is read, the download
// records arrive (a change of availability), the client is configured, the
// connection decided, and the server's abilities read from its first answer.
// A Play pressed while the queue is still read plays the song it brings back,
// from its place, once the start knows what that needs; before that nothing
// is requested and nothing is said. A server without offsets streams the song
// from its start and the player discards up to the place.
TEST_F(ControllerPlaybackTest, APlayDuringTheStartPlaysTheSavedSongFromItsPlaceOnceTheStartKnows) {
    using Stream = std::map<std::string, std::string>;
    struct Case {
        const char* name;
        const char* quality;
        const char* suffix;
        double position;
        bool offsets;
        Stream stream;
    };
    for (const Case& c :
         std::vector<Case>{{"a transcoded stream",
                            "mp3_192",
                            "flac",
                            10,
                            true,
                            {{"id", "a"}, {"format", "mp3"}, {"maxBitRate", "192"}, {"timeOffset", "10"}}},
                           {"a transcoded stream in its first second",
                            "mp3_192",
                            "flac",
                            0.4,
                            true,
                            {{"id", "a"}, {"format", "mp3"}, {"maxBitRate", "192"}, {"timeOffset", "0"}}},
                           {"an MP3 original",
                            "original",
                            "mp3",
                            10,
                            true,
                            {{"id", "a"}, {"format", "mp3"}, {"maxBitRate", "127"}, {"timeOffset", "10"}}},
                           {"a transcoded stream from a server without offsets",
                            "mp3_192",
                            "flac",
                            10,
                            false,
                            {{"id", "a"}, {"format", "mp3"}, {"maxBitRate", "192"}}}}) {
        SCOPED_TRACE(c.name);
        shutDown(controller);
        preferences.setString("streamingQuality", c.quality);
        QueueState saved;
        saved.replace({servedSong("a", 12, c.suffix)}, std::nullopt, 0);
        onStore([&] { repository->savePlayback(toJSONText(saved), c.position); });
        server.clearRequests();

        controller = makeController();
        TaskHandle restored = controller->restore();
        controller->toggle(); // before the saved queue is back
        test::driveUntil(main, [&] { return restored.isFinished(); });
        controller->setOfflineAvailability(false, {"elsewhere"});
        settle();
        controller->configure(api);
        controller->setConnectionDecided();
        settle();
        EXPECT_TRUE(controller->isPlaying().value());
        EXPECT_TRUE(controller->buffering().value());
        EXPECT_EQ(controller->error().value(), std::nullopt);
        EXPECT_TRUE(streams().empty());

        // The place the sound started from is the first position it brings.
        // What the controller shows once the test looks is no measure: the
        // test renders on while the pipeline's news waits for a loaded
        // machine's threads, so that may lie seconds later.
        std::optional<double> firstHeard;
        bool subscribed = false;
        auto heard = controller->position().subscribe([&](double seconds) {
            if (subscribed && !firstHeard) firstHeard = seconds;
        });
        subscribed = true;
        controller->setSupportsTranscodeOffset(c.offsets);
        // Waits for that, not for a later place: the song ends 2 s on, and
        // a loaded machine may let the controller hear all of that at once.
        playUntil([&] { return firstHeard.has_value(); });
        EXPECT_EQ(controller->error().value(), std::nullopt);
        ASSERT_TRUE(firstHeard);
        EXPECT_GE(*firstHeard, c.position);
        EXPECT_LT(*firstHeard, c.position + 1);
        EXPECT_EQ(streams(), std::vector<Stream>{c.stream});
    }
}

// When the server does not answer with its abilities, a Play that waited for
// them goes on, and a restored place is reached by discarding the audio
// before it.
TEST_F(ControllerPlaybackTest, APlayThatWaitedForTheServersAbilitiesGoesOnWhenTheyCannotBeRead) {
    shutDown(controller);
    preferences.setString("streamingQuality", "mp3_192");
    QueueState saved;
    saved.replace({servedSong("a", 4)}, std::nullopt, 0);
    onStore([&] { repository->savePlayback(toJSONText(saved), 2.5); });
    controller = makeController();
    TaskHandle restored = controller->restore();
    test::driveUntil(main, [&] { return restored.isFinished(); });
    controller->configure(api);
    controller->setConnectionDecided();
    controller->toggle();
    settle();
    EXPECT_TRUE(controller->buffering().value());
    EXPECT_TRUE(streams().empty());

    controller->setServerAbilitiesUnread();
    playUntil([&] { return playingAt("a", 2.7); });
    EXPECT_EQ(controller->error().value(), std::nullopt);
    EXPECT_EQ(streams(), (std::vector<std::map<std::string, std::string>>{
                             {{"id", "a"}, {"format", "mp3"}, {"maxBitRate", "192"}}}));
}

// A Play pressed while the saved queue is read is for the song it brings
// back; with nothing saved there is nothing to play and nothing plays.
TEST_F(ControllerPlaybackTest, APlayWhileTheSavedQueueIsReadIsForItsSong) {
    for (const bool anythingSaved : {true, false}) {
        SCOPED_TRACE(anythingSaved ? "a saved queue" : "nothing saved");
        shutDown(controller);
        QueueState saved;
        if (anythingSaved) saved.replace({servedSong("a", 4)}, std::nullopt, 0);
        onStore([&] { repository->savePlayback(toJSONText(saved), 1.5); });
        controller = makeController();
        controller->configure(api);
        TaskHandle restored = controller->restore();
        controller->toggle();
        test::driveUntil(main, [&] { return restored.isFinished(); });
        if (anythingSaved) {
            playUntil([&] { return playingAt("a", 1.7); });
            EXPECT_TRUE(controller->isPlaying().value());
        } else {
            settle();
            EXPECT_FALSE(controller->queue().value().current);
            EXPECT_FALSE(controller->isPlaying().value());
            EXPECT_FALSE(controller->buffering().value());
        }
        EXPECT_EQ(controller->error().value(), std::nullopt);
    }
}

// Played before the start has decided on a client, a downloaded song plays at
// once and a streamed one after it is left out for want of a client; once a
// client comes it is planned again, so every song sounds in order.
TEST_F(ControllerPlaybackTest, ASongLeftOutForWantOfAClientStreamsOnceTheStartDecides) {
    shutDown(controller);
    controller = makeController();
    const std::vector<Song> songs{servedSong("a", 1), servedSong("b", 1), servedSong("c", 1)};
    for (const Song& song : {songs[0], songs[2]})
        record(song, DownloadQuality::original, fixtures::flac(dir.path(), song.id, {48000, 2, 16, 48000}));
    Ids heard;
    double heardOfB = 0;
    auto watchQueue = controller->queue().subscribe([&](const QueueState& queue) {
        if (queue.current && (heard.empty() || heard.back() != queue.current->song->id))
            heard.push_back(queue.current->song->id);
    });
    auto watchPosition = controller->position().subscribe([&](double seconds) {
        if (currentID() == "b") heardOfB = std::max(heardOfB, seconds);
    });
    controller->play(songs, std::nullopt, 0, std::nullopt);
    settle();
    EXPECT_EQ(controller->error().value(), std::nullopt);

    controller->configure(api);
    controller->setConnectionDecided();
    settle();
    playUntil([&] { return !controller->queue().value().current; });
    EXPECT_EQ(heard, (Ids{"a", "b", "c"}));
    EXPECT_GE(heardOfB, 0.8) << "b was skipped";
    EXPECT_EQ(songIDs(controller->queue().value().history), (Ids{"a", "b", "c"}));
    // The files are read from disk: b's ranges are the server's only audio.
    const auto requested = streams();
    ASSERT_FALSE(requested.empty());
    for (const auto& stream : requested)
        EXPECT_EQ(stream.at("id"), "b");
    EXPECT_EQ(controller->error().value(), std::nullopt);
}

TEST_F(ControllerPlaybackTest, ADownloadedSongPlaysToItsEndBeforeTheStreamAfterItFails) {
    const auto songs = std::vector<Song>{servedSong("b", 2), servedSong("c", 1), servedSong("d", 1)};
    record(songs[0], DownloadQuality::original, fixtures::flac(dir.path(), "b", {48000, 2, 16, 96000}));
    // The server can no longer stream; b is on disk, c is not.
    server.injectFault(loopback::FakeFault::status(500), 1000, "stream");
    controller->play(songs, std::nullopt, 0, std::nullopt);

    // Every position b reports counts: polling between renders would miss
    // the last ones when they arrive in one batch with the failure.
    double heardOfB = 0;
    auto watch = controller->position().subscribe([&](double seconds) {
        if (currentID() == "b") heardOfB = std::max(heardOfB, seconds);
    });
    playUntil([&] { return controller->error().value().has_value(); });
    EXPECT_GE(heardOfB, 1.8) << "b stopped early";
    // Playback stops on the song that could not be played, with its message.
    EXPECT_EQ(currentID(), "c");
    EXPECT_EQ(upcomingIDs(), (Ids{"d"}));
    EXPECT_EQ(songIDs(controller->queue().value().history), (Ids{"b"}));
    EXPECT_EQ(controller->position().value(), 0);
    EXPECT_FALSE(controller->isPlaying().value());
    EXPECT_FALSE(controller->buffering().value());
    const std::string message = *controller->error().value();
    settle();
    EXPECT_EQ(storedQueue().current->song->id, "c");

    // Play tries c itself again: the same message while the server fails,
    // and c plays once it streams again.
    controller->toggle();
    playUntil([&] { return controller->error().value().has_value(); });
    EXPECT_EQ(controller->error().value(), message);
    EXPECT_EQ(currentID(), "c");
    server.clearFaults();
    controller->toggle();
    playUntil([&] { return playingAt("c", 0.3); });
    EXPECT_EQ(controller->error().value(), std::nullopt);
}

TEST_F(ControllerPlaybackTest, ARestoredStreamResumesOnAServerWithoutOffsetsByDiscarding) {
    // MP3 streaming, and a server that cannot start a stream at an offset.
    preferences.setString("streamingQuality", "mp3_192");
    shutDown(controller);
    Song song = servedSong("a", 4);
    Song long_ = servedSong("long", 4);
    long_.duration = 900; // listed longer than its audio
    for (auto [entry, position] :
         std::vector<std::pair<Song, std::string>>{{song, "2.5"}, {long_, "700.0"}}) {
        QueueState queue;
        queue.replace({entry}, std::nullopt, 0);
        onStore([&] { repository->savePlayback(toJSONText(queue), 0); });
        onStore([&] { repository->setState("position", position); });
        server.clearRequests();
        controller = makeController();
        controller->configure(api);
        controller->setSupportsTranscodeOffset(false);
        TaskHandle restored = controller->restore();
        test::driveUntil(main, [&] { return restored.isFinished(); });

        controller->toggle();
        const double resumed = entry.id == "a" ? 2.5 : 0; // past 600 s the song starts over
        playUntil([&] { return playingAt(entry.id, resumed + 0.2); });
        EXPECT_EQ(controller->error().value(), std::nullopt);
        EXPECT_LT(controller->position().value(), resumed + 1);
        ASSERT_FALSE(streams().empty());
        EXPECT_EQ(streams().back(), (std::map<std::string, std::string>{
                                        {"id", entry.id}, {"format", "mp3"}, {"maxBitRate", "192"}}));
        shutDown(controller);
    }
}

TEST_F(ControllerPlaybackTest, RepeatOneRepeatsTheEntryAndReportsEveryListen) {
    controller->setSendListeningEvents(true);
    controller->cycleRepeat();
    controller->cycleRepeat();
    controller->play({servedSong("a", 1), servedSong("b", 1)}, std::nullopt, 0, std::nullopt);
    const std::string entry = controller->queue().value().current->id;
    auto notices = [&] {
        std::size_t count = 0;
        for (const auto& request : server.requests())
            if (request.restMethod == "scrobble" && request.param("submission") == "false") ++count;
        return count;
    };
    playUntil([&] { return notices() >= 3; });
    EXPECT_EQ(controller->queue().value().current->id, entry);
    EXPECT_TRUE(controller->queue().value().history.empty());
    EXPECT_EQ(upcomingIDs(), (Ids{"b"}));
}

TEST_F(ControllerPlaybackTest, EditsWhilePlayingChangeWhatFollowsWithoutInterrupting) {
    controller->play({servedSong("a", 2), servedSong("b", 1), servedSong("c", 1)}, std::nullopt, 0,
                     std::nullopt);
    playUntil([&] { return playingAt("a", 0.3); });
    const std::string first = controller->queue().value().current->id;
    controller->toggleShuffle(); // the fixed shuffle puts c before b
    controller->enqueue({servedSong("m", 1)}, false);
    EXPECT_EQ(upcomingIDs(), (Ids{"m", "c", "b"}));
    settle();
    EXPECT_EQ(controller->error().value(), std::nullopt);
    playUntil([&] { return currentID() != "a"; });
    EXPECT_EQ(currentID(), "m");
    playUntil([&] { return currentID() != "m"; });
    EXPECT_EQ(currentID(), "c");
    EXPECT_EQ(controller->queue().value().history.front().id, first);

    // Repeat all: after the last song the history plays again.
    controller->cycleRepeat();
    playUntil([&] { return currentID() == "a"; });
    EXPECT_TRUE(controller->isPlaying().value());
}

TEST_F(ControllerPlaybackTest, TheDisplayGetsTheArtworkOfTheSongThatSoundsAndReportsFollowTheSwitch) {
    std::vector<std::pair<std::string, std::function<void(ArtworkBytes)>>> asked;
    controller->setArtworkProvider([&](const Song& song, std::function<void(ArtworkBytes)> deliver) {
        asked.emplace_back(song.id, std::move(deliver));
    });
    auto notices = [&] { return server.requestCount("scrobble"); };
    controller->play({servedSong("a", 1), servedSong("b", 2)}, std::nullopt, 0, std::nullopt);
    playUntil([&] { return playingAt("b", 0.3); });
    ASSERT_EQ(asked.size(), 2u); // once per song, not per event
    EXPECT_EQ(asked[0].first, "a");
    EXPECT_EQ(asked[1].first, "b");

    // A late answer for a song that no longer sounds is dropped.
    auto cover =
        std::make_shared<const std::vector<std::uint8_t>>(std::vector<std::uint8_t>{0xFF, 0xD8, 0xFF});
    std::thread([deliver = asked[0].second, cover] { deliver(cover); }).join();
    main.runUntilIdle();
    EXPECT_FALSE(nowPlaying.latest()->artwork);
    std::thread([deliver = asked[1].second, cover] { deliver(cover); }).join();
    main.runUntilIdle();
    ASSERT_TRUE(nowPlaying.latest()->artwork);
    EXPECT_EQ(*nowPlaying.latest()->artwork, *cover);

    // Switching reports on while a song plays announces it at once.
    EXPECT_EQ(notices(), 0u);
    controller->setSendListeningEvents(true);
    test::driveUntil(main, [&] { return notices() == 1; });
    const auto requests = server.requests();
    const auto scrobble = std::find_if(requests.begin(), requests.end(), [](const loopback::FakeRequest& r) {
        return r.restMethod == "scrobble";
    });
    EXPECT_EQ(scrobble->param("id"), "b");
    EXPECT_EQ(scrobble->param("submission"), "false");
}

TEST_F(ControllerPlaybackTest, NothingOfARunReachesTheControllerAfterShutdown) {
    controller->play({servedSong("a", 4)}, std::nullopt, 0, std::nullopt);
    playUntil([&] { return playingAt("a", 0.5); });
    settle();
    const QueueState savedQueue = storedQueue();
    TaskHandle done = controller->shutdown();
    for (int round = 0; round < 10; ++round) {
        if (engine->isRunning()) engine->renderOffline(4800);
        main.runUntilIdle();
    }
    test::driveUntil(main, [&] { return done.isFinished(); });
    for (int round = 0; round < 10; ++round) {
        if (engine->isRunning()) engine->renderOffline(4800);
        main.runUntilIdle();
    }
    EXPECT_FALSE(controller->queue().value().current);
    EXPECT_EQ(controller->position().value(), 0);
    EXPECT_FALSE(controller->isPlaying().value());
    EXPECT_FALSE(nowPlaying.latest());
    EXPECT_EQ(storedQueue(), savedQueue);
}

} // namespace
} // namespace sorvalind::testing
