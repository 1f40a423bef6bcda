// What the server sees of a streamed list while the set of downloaded songs
// changes: every change plans the songs ahead again, but a song planned the
// same way keeps what it has read, so each of its blocks is asked for once;
// a song that became downloaded plays from its file instead. Seeks in the
// playing song start its run again and keep the same: the song after it is
// asked for once, in the original by blocks and transcoded as one stream,
// and the playing song's blocks are not asked for again.

#include "controller_fixture.h"

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

namespace sorvalind::testing {
namespace {

using Ids = std::vector<std::string>;

class ControllerStreamFetchesTest : public ControllerTest {
protected:
    // The first byte of every "stream" request of each song, in order.
    std::map<std::string, std::vector<std::int64_t>> streamStarts() const {
        std::map<std::string, std::vector<std::int64_t>> starts;
        for (const auto& request : server.requests()) {
            if (request.restMethod != "stream") continue;
            std::int64_t first = 0;
            if (auto range = request.header("Range"); range && range->starts_with("bytes="))
                first = std::stoll(range->substr(6));
            starts[request.param("id").value_or("")].push_back(first);
        }
        return starts;
    }

    // A download of a song outside the queue finishes: the downloaded set
    // changes while nothing the queue plays does.
    void finishOtherDownload() {
        const std::string id = "other" + std::to_string(downloaded.size());
        record(plainSong(id), DownloadQuality::original, dir.path() / (id + ".flac"));
        downloaded.insert(id);
        controller->setOfflineAvailability(false, downloaded);
    }

    bool playingAt(const std::string& id, double seconds) const {
        return currentID() == id && !controller->buffering().value() &&
               controller->position().value() >= seconds;
    }

    // Seeks in `id` to each place in turn, playing a little after each,
    // once the server has been asked for `opened`: meanwhile the song is
    // paused, so that however slowly the decoder runs, `id` is still
    // playing when it is.
    void seekAround(const std::string& id, const std::string& opened, std::initializer_list<double> places) {
        controller->pause();
        playUntil([&] { return streamsOf(opened) > 0; });
        controller->toggle();
        playUntil([&] { return playingAt(id, 0.1); });
        for (const double place : places) {
            controller->seek(place);
            playUntil([&] { return playingAt(id, place + 0.2); });
        }
    }

    std::unordered_set<std::string> downloaded;
};

TEST_F(ControllerStreamFetchesTest, SeeksInTheOriginalAskForNoBlockTwice) {
    // An 11-second song of several blocks, wholly decoded ahead with the
    // next one before the first seek: the one after them is asked for only
    // once the next one has been read to its end.
    controller->play({servedSong("a", 11), servedSong("b", 3), servedSong("c", 1)}, std::nullopt, 0,
                     std::nullopt);
    seekAround("a", "c", {8, 2, 6.5, 9});
    playUntil([&] { return !controller->queue().value().current; });
    EXPECT_EQ(songIDs(controller->queue().value().history), (Ids{"a", "b", "c"}));
    EXPECT_EQ(controller->error().value(), std::nullopt);

    const auto starts = streamStarts();
    for (const char* id : {"a", "b"}) {
        SCOPED_TRACE(id);
        ASSERT_TRUE(starts.count(id));
        const auto& firsts = starts.at(id);
        EXPECT_GT(firsts.size(), 1u) << "a song of one block shows nothing";
        EXPECT_EQ(std::set<std::int64_t>(firsts.begin(), firsts.end()).size(), firsts.size())
            << "a block asked for twice: " << ::testing::PrintToString(firsts);
    }
}

TEST_F(ControllerStreamFetchesTest, SeeksInATranscodedSongAskForTheNextSongOnce) {
    controller->setSupportsTranscodeOffset(true);
    controller->setStreamingQuality(DownloadQuality::mp3_192);
    controller->play({servedSong("a", 6), servedSong("b", 3)}, std::nullopt, 0, std::nullopt);
    seekAround("a", "b", {4, 1.5, 3});
    double heardOfB = 0;
    playUntil([&] {
        if (currentID() == "b") heardOfB = std::max(heardOfB, controller->position().value());
        return !controller->queue().value().current;
    });
    EXPECT_EQ(songIDs(controller->queue().value().history), (Ids{"a", "b"}));
    EXPECT_EQ(controller->error().value(), std::nullopt);
    EXPECT_GT(heardOfB, 2.5) << "b was not heard to its end";
    EXPECT_EQ(streamsOf("a"), 4u) << "its start and one stream from each seek's offset";
    EXPECT_EQ(streamsOf("b"), 1u);
}

TEST_F(ControllerStreamFetchesTest, EachBlockOfAStreamedListIsFetchedOnceWhileOtherDownloadsFinish) {
    // More songs than a start hands the pipeline before the rest, each of a
    // few blocks, streamed in the original quality.
    const std::vector<Song> songs = servedSongs(18, 3);
    const Ids ids = idsOf(songs);
    controller->play(songs, std::nullopt, 0, std::nullopt);
    // A download finishes about every half second of sound, so changes land
    // while songs ahead are being opened, decoded, or wait decoded.
    while (controller->queue().value().current) {
        finishOtherDownload();
        const std::string at = currentID();
        const double from = controller->position().value();
        playUntil([&] {
            return !controller->queue().value().current || currentID() != at ||
                   controller->position().value() >= from + 0.5;
        });
    }
    EXPECT_EQ(songIDs(controller->queue().value().history), ids);
    EXPECT_EQ(controller->error().value(), std::nullopt);
    EXPECT_GT(downloaded.size(), ids.size());

    const auto starts = streamStarts();
    for (const auto& id : ids) {
        SCOPED_TRACE(id);
        auto found = starts.find(id);
        ASSERT_NE(found, starts.end());
        const auto& firsts = found->second;
        EXPECT_EQ(std::count(firsts.begin(), firsts.end(), 0), 1) << "asked for again from its first byte";
        EXPECT_EQ(std::set<std::int64_t>(firsts.begin(), firsts.end()).size(), firsts.size())
            << "a block asked for twice";
    }
}

TEST_F(ControllerStreamFetchesTest, ASongDownloadedWhileItWaitsAheadPlaysFromItsFile) {
    controller->play({servedSong("a", 2), servedSong("b", 2), servedSong("c", 2)}, std::nullopt, 0,
                     std::nullopt);
    playUntil([&] { return currentID() == "a" && controller->position().value() >= 0.2; });
    // c, already opened from the server, finishes downloading: the file (one
    // second long, so it shows) takes its place; a and b go on as they were.
    record(plainSong("c"), DownloadQuality::original, fixtures::flac(dir.path(), "c", {48000, 2, 16, 48000}));
    downloaded.insert("c");
    controller->setOfflineAvailability(false, downloaded);
    settle();
    const auto before = streamStarts();

    double heardOfC = 0;
    playUntil([&] {
        if (currentID() == "c") heardOfC = std::max(heardOfC, controller->position().value());
        return !controller->queue().value().current;
    });
    EXPECT_EQ(songIDs(controller->queue().value().history), (Ids{"a", "b", "c"}));
    EXPECT_EQ(controller->error().value(), std::nullopt);
    EXPECT_GT(heardOfC, 0.5);
    EXPECT_LE(heardOfC, 1.0 + 1e-9) << "c played from the server, not from its file";

    const auto after = streamStarts();
    EXPECT_EQ(after.count("c") ? after.at("c") : std::vector<std::int64_t>{},
              before.count("c") ? before.at("c") : std::vector<std::int64_t>{})
        << "c streamed after its download";
    for (const char* id : {"a", "b"}) {
        ASSERT_TRUE(after.count(id)) << id;
        EXPECT_EQ(std::count(after.at(id).begin(), after.at(id).end(), 0), 1) << id;
    }
}

// Skips past songs whose streams the server is slow to start: a skip lets
// go at once of the streams the songs it left had opened, so the song it
// moves to is asked for at once, however long what an ended run read would
// wait for a run that takes it.
TEST_F(ControllerStreamFetchesTest, ASkipNeverWaitsOnTheStreamsOfTheSongsItLeft) {
    holdEndedReadsFor(std::chrono::hours(1));
    controller->setStreamingQuality(DownloadQuality::mp3_192);
    // a's and b's streams trickle in for minutes: too slow for either to
    // sound before the skip, never idle long enough to time out.
    server.injectFault(loopback::FakeFault::throttle(100), 2, "stream");
    controller->play({servedSong("a", 2), servedSong("b", 2), servedSong("c", 2)}, std::nullopt, 0,
                     std::nullopt);
    ASSERT_TRUE(main.runUntil([&] { return streamsOf("a") == 1; }, std::chrono::seconds(60)));
    controller->next();
    ASSERT_TRUE(main.runUntil([&] { return streamsOf("b") == 1; }, std::chrono::seconds(60)));
    controller->next();
    // A bound against a hang only: held, the streams of a and b would keep
    // both transfers for minutes.
    ASSERT_TRUE(main.runUntil([&] { return streamsOf("c") == 1; }, std::chrono::seconds(60)))
        << "c was not asked for while the streams of the songs left were held";
    playUntil([&] { return playingAt("c", 0.3); });
    EXPECT_EQ(controller->error().value(), std::nullopt);
    EXPECT_EQ(streamsOf("a"), 1u);
    EXPECT_EQ(streamsOf("b"), 1u);
    EXPECT_EQ(streamsOf("c"), 1u);
}

} // namespace
} // namespace sorvalind::testing
