// A start at the very end of the current song, by any way a user has of
// asking for it (a seek, the media controls' position, another quality at
// the song's end): the song ends as if it had played to its end. The queue
// moves on as at a natural end, repeat rules included, and no error shows,
// whatever the song's format, the quality it streams in, and whether the
// server's stream from there holds any audio. The sound comes from the real
// pipeline on the offline output, from songs the loopback server serves.

#include "controller_fixture.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace sorvalind::testing {
namespace {

using Ids = std::vector<std::string>;

class ControllerSongEndTest : public ControllerTest {
protected:
    bool playingAt(const std::string& id, double seconds) const {
        return currentID() == id && !controller->buffering().value() &&
               controller->position().value() >= seconds;
    }
    // The "timeOffset" of each "stream" request for the song since the
    // requests were last cleared (none for a request without one).
    std::vector<std::optional<std::string>> offsetsOf(const std::string& id) const {
        std::vector<std::optional<std::string>> offsets;
        for (const auto& request : server.requests())
            if (request.restMethod == "stream" && request.param("id") == id)
                offsets.push_back(request.param("timeOffset"));
        return offsets;
    }
};

TEST_F(ControllerSongEndTest, AStartAtTheSongsEndMovesOnAsAtItsNaturalEnd) {
    enum class Ask { seek, seekPast, mediaControls, seekBeforeAStatedEndPastTheAudio };
    enum class Then { nextSong, sameSongAgain, stop };
    struct Case {
        const char* name;
        std::string suffix;
        DownloadQuality quality;
        Ask ask;
        RepeatMode repeat;
        Then then;
        // The server's stream of the song from that second, in whole
        // seconds; none where the song is read by byte ranges.
        std::optional<std::string> timeOffset;
    };
    const Case cases[] = {
        {"an MP3 original", "mp3", DownloadQuality::original, Ask::seek, RepeatMode::off, Then::nextSong,
         "2"},
        {"an MP3 original, past its end", "mp3", DownloadQuality::original, Ask::seekPast, RepeatMode::off,
         Then::nextSong, "2"},
        {"an MP3 original, by the media controls", "mp3", DownloadQuality::original, Ask::mediaControls,
         RepeatMode::off, Then::nextSong, "2"},
        {"an MP3 original whose audio ends before its stated duration", "mp3", DownloadQuality::original,
         Ask::seekBeforeAStatedEndPastTheAudio, RepeatMode::off, Then::nextSong, "2"},
        {"a FLAC song in MP3 320", "flac", DownloadQuality::mp3_320, Ask::seek, RepeatMode::off,
         Then::nextSong, "2"},
        {"a FLAC original", "flac", DownloadQuality::original, Ask::seek, RepeatMode::off, Then::nextSong,
         std::nullopt},
        {"an MP3 original under repeat one", "mp3", DownloadQuality::original, Ask::seek, RepeatMode::one,
         Then::sameSongAgain, "2"},
        {"the last MP3 original", "mp3", DownloadQuality::original, Ask::seek, RepeatMode::off, Then::stop,
         "2"},
    };
    controller->setSupportsTranscodeOffset(true);
    for (std::size_t index = 0; index < std::size(cases); ++index) {
        const Case& c = cases[index];
        SCOPED_TRACE(c.name);
        const std::string a = "a" + std::to_string(index), b = "b" + std::to_string(index);
        controller->setStreamingQuality(c.quality);
        while (controller->queue().value().repeatMode != c.repeat)
            controller->cycleRepeat();
        Song song = servedSong(a, 2, c.suffix);
        double target = 2;
        if (c.ask == Ask::seekBeforeAStatedEndPastTheAudio) {
            song.duration = 2.5;
            target = 2.4;
        }
        std::vector<Song> songs{song};
        if (c.then != Then::stop) songs.push_back(servedSong(b, 1));
        controller->play(songs, std::nullopt, 0, std::nullopt);
        playUntil([&] { return playingAt(a, 0.2); });
        server.clearRequests();

        switch (c.ask) {
        case Ask::seek:
        case Ask::seekBeforeAStatedEndPastTheAudio:
            controller->seek(target);
            break;
        case Ask::seekPast:
            controller->seek(target + 10);
            break;
        case Ask::mediaControls:
            EXPECT_EQ(commands.send(RemoteCommand::changePlaybackPosition, target),
                      RemoteCommandStatus::success);
            break;
        }
        switch (c.then) {
        case Then::nextSong:
            playUntil([&] { return playingAt(b, 0.1) || controller->error().value(); });
            EXPECT_EQ(currentID(), b);
            EXPECT_EQ(songIDs(controller->queue().value().history), Ids{a});
            EXPECT_TRUE(controller->isPlaying().value());
            break;
        case Then::sameSongAgain:
            playUntil([&] {
                return (playingAt(a, 0.1) && controller->position().value() < 1) ||
                       controller->error().value();
            });
            EXPECT_EQ(currentID(), a);
            EXPECT_TRUE(controller->isPlaying().value());
            break;
        case Then::stop:
            playUntil([&] { return !controller->queue().value().current || controller->error().value(); });
            EXPECT_EQ(songIDs(controller->queue().value().history), Ids{a});
            EXPECT_FALSE(controller->isPlaying().value());
            break;
        }
        EXPECT_EQ(controller->error().value(), std::nullopt);
        // The start at the end asked the server for it (under repeat, the
        // song's next round from 0 may have been asked for first).
        if (c.timeOffset) {
            const auto offsets = offsetsOf(a);
            EXPECT_NE(std::find(offsets.begin(), offsets.end(), c.timeOffset), offsets.end());
        }
    }
}

// Another quality chosen at the song's very end, with its last second heard
// and the next song not begun yet, restarts it there: it ends there, and the
// next song plays.
TEST_F(ControllerSongEndTest, AnotherQualityAtTheSongsEndMovesOnToTheNextSong) {
    controller->setSupportsTranscodeOffset(true);
    controller->setStreamingQuality(DownloadQuality::mp3_320);
    controller->play({servedSong("a", 2), servedSong("b", 1)}, std::nullopt, 0, std::nullopt);
    // All of a and b decoded, then a rendered to its last frame alone.
    test::driveUntil(
        main, [&] { return pipeline->node()->scheduledFrames() >= 3 * 48000; }, std::chrono::seconds(60));
    engine->renderOffline(2 * 48000);
    engine->waitForNotifications();
    ASSERT_TRUE(main.runUntil([&] { return currentID() == "a" && controller->position().value() >= 2; }));
    server.clearRequests();

    controller->setStreamingQuality(DownloadQuality::mp3_256);
    playUntil([&] { return playingAt("b", 0.1) || controller->error().value(); });
    EXPECT_EQ(currentID(), "b");
    EXPECT_EQ(songIDs(controller->queue().value().history), Ids{"a"});
    EXPECT_EQ(controller->error().value(), std::nullopt);
    EXPECT_EQ(offsetsOf("a"), (std::vector<std::optional<std::string>>{"2"}));
}

} // namespace
} // namespace sorvalind::testing
