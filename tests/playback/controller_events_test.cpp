// The controller meeting the pipeline's events out of step with the queue:
// a song removed from the queue just as it begins, one that
// neither the queue nor the pipeline knows any more by the time its event
// arrives, an outage heard only once the next song sounds, and two seeks
// before the first one's reload has run. The sound
// comes from the real pipeline on the offline output; the test renders it
// and decides when the main actor hears of it.

#include "controller_fixture.h"

#include "playback_test_support.h"

#include "audio/chunk_source.h"
#include "audio/pcm_decoder.h"
#include "platform/ffmpeg/byte_source.h"
#include "platform/ffmpeg/pcm_buffer.h"

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <ostream>
#include <span>
#include <thread>
#include <vector>

namespace sorvalind::testing {
namespace {

using Ids = std::vector<std::string>;

class ControllerEventsTest : public ControllerTest {
protected:
    bool playingAt(const std::string& id, double seconds) const {
        return currentID() == id && !controller->buffering().value() &&
               controller->position().value() >= seconds;
    }
    std::string upcomingEntry(std::size_t index) const {
        return controller->queue().value().upcoming().at(index).id;
    }
    std::int64_t rendered() const { return pipeline->node()->playerSampleTime().value_or(0); }
    // Runs the main actor, rendering nothing, until the run's songs (`total`
    // frames) are all scheduled.
    void waitScheduled(std::int64_t total) {
        test::driveUntil(
            main, [&] { return pipeline->node()->scheduledFrames() + rendered() >= total; },
            std::chrono::seconds(60));
    }
    // Renders up to frame `until` of the run while the main actor hears
    // nothing: the pipeline's events wait in its queue until the test runs it.
    void renderUnheard(std::int64_t until) {
        ASSERT_LT(rendered(), until);
        engine->renderOffline(static_cast<std::size_t>(until - rendered()));
        engine->waitForNotifications();
    }
    std::size_t notices(const std::string& id) const {
        std::size_t count = 0;
        for (const auto& request : server.requests())
            if (request.restMethod == "scrobble" && request.param("submission") == "false" &&
                request.param("id") == id)
                ++count;
        return count;
    }
};

// Bytes held in memory, read by position or handed out whole: what the
// server served, decoded here as the pipeline decodes it.
class HeldBytes final : public ByteSource, public ChunkSource {
public:
    explicit HeldBytes(const std::string& bytes)
        : bytes_(reinterpret_cast<const std::byte*>(bytes.data()),
                 reinterpret_cast<const std::byte*>(bytes.data()) + bytes.size()) {}

    std::int64_t size() const override { return static_cast<std::int64_t>(bytes_.size()); }
    std::size_t read(std::int64_t position, std::span<std::byte> into) override {
        if (position >= size()) return 0;
        const auto count = std::min(into.size(), bytes_.size() - static_cast<std::size_t>(position));
        std::copy_n(bytes_.begin() + position, count, into.begin());
        return count;
    }
    std::optional<std::vector<std::byte>> next() override {
        if (handedOut_) return std::nullopt;
        handedOut_ = true;
        return bytes_;
    }
    void cancel() noexcept override {}

private:
    std::vector<std::byte> bytes_;
    bool handedOut_ = false;
};

void append(PCMBuffer& into, const PCMBuffer& more) {
    for (std::size_t channel = 0; channel < 2; ++channel)
        into.channels[channel].insert(into.channels[channel].end(), more.channels[channel].begin(),
                                      more.channels[channel].end());
}

struct RemovalCase {
    const char* name;
    DownloadQuality quality;
    // Frames of b rendered, unheard, when the user acts: past its first
    // buffer, whose end the pipeline tells as its start, or not yet.
    std::int64_t into;
    bool paused;
    // Clears Up Next (b and c, queued there) instead of removing b.
    bool clearsUpNext;
};

void PrintTo(const RemovalCase& c, std::ostream* out) {
    *out << c.name;
}

class RemovalAsASongBegins : public ControllerEventsTest, public ::testing::WithParamInterface<RemovalCase> {
protected:
    // Renders while the main actor hears nothing, keeping what sounds.
    void renderKept(std::int64_t until) {
        ASSERT_LT(rendered(), until);
        append(sound, engine->renderOffline(static_cast<std::size_t>(until - rendered())));
        engine->waitForNotifications();
    }
    std::int64_t planned() const { return pipeline->node()->scheduledFrames() + rendered(); }
    // The frames of a served song of `seconds` as the player decodes them in
    // this quality, from `from` to `to` (its end when none).
    static PCMBuffer servedFrames(double seconds, DownloadQuality quality, std::int64_t from = 0,
                                  std::optional<std::int64_t> to = std::nullopt) {
        std::unique_ptr<PCMDecoder> decoder;
        if (quality == DownloadQuality::original)
            decoder = std::make_unique<PCMDecoder>(std::make_shared<HeldBytes>(servedFlac(seconds)), 48000.0);
        else
            decoder = std::make_unique<PCMDecoder>(std::make_shared<HeldBytes>(servedMp3(seconds)), nullptr,
                                                   48000.0);
        PCMBuffer all;
        while (auto buffer = decoder->read(8192))
            append(all, *buffer);
        const auto end = static_cast<std::int64_t>(to.value_or(static_cast<std::int64_t>(all.frameLength())));
        PCMBuffer part;
        for (std::size_t channel = 0; channel < 2; ++channel)
            part.channels[channel].assign(all.channels[channel].begin() + from,
                                          all.channels[channel].begin() + end);
        return part;
    }

    PCMBuffer sound;
};

// Queue a, b, c. The pipeline moves on to b; before the main actor hears
// that b sounds, the user removes b, or clears Up Next where b and c wait.
// b ends where the list that leaves it out reaches the pipeline (at the end
// of its buffer that plays, or where it stands paused), and what the queue
// holds after a follows there: c, or nothing. a does not play again, and b
// is never listed again, neither as playing nor as coming.
TEST_P(RemovalAsASongBegins, EndsItThereAndItIsNeverListedAgain) {
    const RemovalCase& c = GetParam();
    const std::int64_t lengthA = 48000, lengthB = 36000, lengthC = 60000;
    controller->setStreamingQuality(c.quality);
    // At full volume the songs' samples reach the output as they are.
    controller->setVolume(1);
    const std::vector<Song> songs{servedSong("a", 1), servedSong("b", 0.75), servedSong("c", 1.25)};
    if (c.clearsUpNext) {
        controller->play({songs[0]}, std::nullopt, 0, std::nullopt);
        controller->enqueue({songs[1], songs[2]}, false);
    } else {
        controller->play(songs, std::nullopt, 0, std::nullopt);
    }
    const std::string b = upcomingEntry(0);
    const std::int64_t everything = lengthA + lengthB + lengthC;
    waitScheduled(everything);

    renderKept(lengthA + c.into);
    if (c.paused) controller->pause();
    // c, played anew after b, waits at the server until b's end is known.
    const std::size_t streamsOfC = streamsOf("c");
    server.injectFault(loopback::FakeFault::stallAt(0), 1, "stream", "c");
    if (c.clearsUpNext)
        controller->clearManual();
    else
        controller->remove(b);
    std::vector<std::string> currents;
    bool bListed = false;
    auto watch = controller->queue().subscribe([&](const QueueState& queue) {
        const std::string id = queue.current ? queue.current->song->id : "";
        if (currents.empty() || currents.back() != id) currents.push_back(id);
        auto isB = [&](const QueueEntry& entry) { return entry.id == b; };
        bListed = bListed || (queue.current && isB(*queue.current)) ||
                  std::any_of(queue.manual.begin(), queue.manual.end(), isB) ||
                  std::any_of(queue.context.begin(), queue.context.end(), isB);
    });

    // What was planned after the point where b ends leaves the node.
    test::driveUntil(
        main, [&] { return planned() < everything; }, std::chrono::seconds(60));
    const std::int64_t heardOfB = planned() - lengthA;
    // Paused where it stands, playing at the end of the buffer that plays.
    if (c.paused ? heardOfB != c.into : heardOfB <= c.into || heardOfB > c.into + AudioPipeline::readFrames)
        FAIL() << "b plays on to frame " << heardOfB;
    const bool followed = !c.clearsUpNext;
    if (followed) {
        test::driveUntil(
            main, [&] { return streamsOf("c") > streamsOfC; }, std::chrono::seconds(60));
        server.releaseStalled();
        test::driveUntil(
            main, [&] { return planned() == lengthA + heardOfB + lengthC; }, std::chrono::seconds(60));
    }
    if (c.paused) {
        controller->toggle();
        test::driveUntil(main, [&] { return pipeline->node()->isPlaying(); });
    }
    renderKept(lengthA + heardOfB + (followed ? lengthC : 0) + 9600);
    ASSERT_TRUE(main.runUntil([&] { return !controller->queue().value().current; }));

    PCMBuffer expected = servedFrames(1, c.quality);
    append(expected, servedFrames(0.75, c.quality, 0, heardOfB));
    if (followed) append(expected, servedFrames(1.25, c.quality));
    ASSERT_LE(expected.frameLength(), sound.frameLength());
    for (auto& channel : expected.channels)
        channel.resize(sound.frameLength(), 0.0f);
    const auto differs =
        std::mismatch(expected.channels[0].begin(), expected.channels[0].end(), sound.channels[0].begin());
    EXPECT_TRUE(expected.channels == sound.channels)
        << "what sounded is not a, then b to frame " << heardOfB
        << ", then what follows: it differs from frame " << differs.first - expected.channels[0].begin();

    EXPECT_EQ(currents, followed ? Ids({"a", "c", ""}) : Ids({"a", ""}));
    EXPECT_FALSE(bListed);
    EXPECT_EQ(songIDs(controller->queue().value().history), followed ? Ids({"a", "c"}) : Ids({"a"}));
    EXPECT_EQ(controller->error().value(), std::nullopt);
    settle();
    EXPECT_EQ(storedQueue(), controller->queue().value());
}

INSTANTIATE_TEST_SUITE_P(
    Controller, RemovalAsASongBegins,
    ::testing::Values(
        RemovalCase{"RemovedItsStartUnheard", DownloadQuality::original, 9600, false, false},
        RemovalCase{"RemovedItsStartUnheardStreamed", DownloadQuality::mp3_320, 9600, false, false},
        RemovalCase{"RemovedPausedBeforeItsStartIsTold", DownloadQuality::original, 100, true, false},
        RemovalCase{"UpNextClearedItsStartUnheard", DownloadQuality::original, 9600, false, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ControllerEventsTest, ASongNeitherTheQueueNorThePipelineHoldsChangesNothing) {
    controller->setSendListeningEvents(true);
    controller->play({servedSong("a", 1), servedSong("b", 0.25), servedSong("c", 1)}, std::nullopt, 0,
                     std::nullopt);
    const std::string b = upcomingEntry(0), c = upcomingEntry(1);
    waitScheduled(48000 + 12000 + 48000);
    renderUnheard(9600);
    test::driveUntil(main, [&] { return playingAt("a", 0.1) && notices("a") == 1; });

    // b and then c begin unheard; b leaves the queue, and the pipeline lets
    // go of every entry (as a new run would) before the events arrive.
    renderUnheard(48000 + 12000 + 9600);
    controller->remove(b);
    pipeline->stop();
    // The stop runs on the pipeline's control queue, which reports nothing.
    for (int round = 0; pipeline->entry(b) || pipeline->entry(c); ++round) {
        ASSERT_LT(round, 30000) << "the pipeline never took the stop";
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::vector<std::pair<std::string, bool>> seen; // every queue and buffering change
    auto queueChanges = controller->queue().subscribe([&](const QueueState& queue) {
        seen.emplace_back(queue.current ? queue.current->song->id : "", controller->buffering().value());
    });
    auto bufferingChanges =
        controller->buffering().subscribe([&](bool buffering) { seen.emplace_back(currentID(), buffering); });
    seen.clear();

    // c is still in the queue: its began, which comes after b's, moves the
    // queue to it. b's began before it changed nothing at all.
    ASSERT_TRUE(main.runUntil([&] { return currentID() == "c"; }));
    EXPECT_EQ(seen, (std::vector<std::pair<std::string, bool>>{{"c", false}}));
    EXPECT_EQ(songIDs(controller->queue().value().history), Ids{"a"});
    // Nor was a announced again as if it had begun once more.
    test::driveUntil(main, [&] { return notices("c") == 1; });
    EXPECT_EQ(notices("a"), 1u);
    EXPECT_EQ(notices("b"), 0u);
}

// The outage is told while a plays, but the controller's new list (a alone:
// b, c and d cannot stream offline) is made before it hears that b, opened
// while the server was there, already sounds. b is where playback stops, as
// if the news had come in time: a is not played again, and c and d neither
// play nor leave the queue.
TEST_F(ControllerEventsTest, AnOutageHeardOnceTheNextSongSoundsStopsOnIt) {
    const auto songs =
        std::vector<Song>{servedSong("a", 1), servedSong("b", 1), servedSong("c", 1), servedSong("d", 1)};
    record(songs[0], DownloadQuality::original, fixtures::flac(dir.path(), "a", {48000, 2, 16, 48000}));
    controller->play(songs, std::nullopt, 0, std::nullopt);
    waitScheduled(48000 + 48000);
    std::vector<std::string> currents;
    auto watch = controller->queue().subscribe([&](const QueueState& queue) {
        const std::string id = queue.current ? queue.current->song->id : "";
        if (currents.empty() || currents.back() != id) currents.push_back(id);
    });

    controller->setOfflineAvailability(true, {"a"});
    renderUnheard(48000 + 14400);
    playUntil([&] { return controller->error().value() || !controller->queue().value().current; });
    EXPECT_EQ(currents, (Ids{"a", "b"}));
    expectStoppedOfflineOn("b", {"c", "d"}, {"a"});
}

TEST_F(ControllerEventsTest, OfTwoQuickSeeksOnlyTheSecondStartsThePipeline) {
    controller->setSupportsTranscodeOffset(true);
    controller->setStreamingQuality(DownloadQuality::mp3_320);
    controller->play({servedSong("m", 4, "mp3")}, std::nullopt, 0, std::nullopt);
    playUntil([&] { return playingAt("m", 0.2); });
    server.clearRequests();

    controller->seek(1.5);
    controller->seek(3.2);
    playUntil([&] { return playingAt("m", 3.3); });
    // One stream, from the second seek's whole second; the first seek's
    // reload never reached the pipeline.
    std::vector<std::string> offsets;
    for (const auto& request : server.requests())
        if (request.restMethod == "stream") offsets.push_back(request.param("timeOffset").value_or("none"));
    EXPECT_EQ(offsets, Ids{"3"});
    EXPECT_LT(controller->position().value(), 4);
    EXPECT_EQ(controller->error().value(), std::nullopt);
}

} // namespace
} // namespace sorvalind::testing
