// What the system's now-playing display is told: that the song plays as
// soon as the user asked for it, as the window's Play/Pause shows, and the
// position heard, the same the window shows. The display runs the position
// on by itself while it is told that the position runs, so it is told so
// only once the sound is heard, never from the moment audio is scheduled,
// which an output plays only its latency later. The engine here renders only
// when the test asks, so nothing is heard until then.

#include "controller_fixture.h"
#include "playback_test_support.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace sorvalind::testing {
namespace {

class ControllerNowPlayingTest : public ControllerTest {
protected:
    // Runs the main actor, rendering nothing, until the run has scheduled
    // its audio: the song no longer buffers, and nothing of it is heard.
    void awaitScheduled() {
        test::driveUntil(main, [&] {
            return controller->starting().isFinished() && controller->loading().isFinished() &&
                   controller->isPlaying().value() && !controller->buffering().value() && output->isRunning();
        });
    }
    // A song served as a WAV file: its decoder gives buffers of exactly one
    // read's frames, from any start, so that one render of that many
    // frames completes exactly one of them and brings one position.
    Song servedWave(const std::string& id, double seconds) {
        const fixtures::Tone tone{48000, 2, 16, static_cast<std::int64_t>(seconds * 48000)};
        server.setMedia(id,
                        loopback::FakeMedia{fileText(fixtures::wav(dir.path(), id, tone)), "audio/wav", {}});
        Song song = Song::make(id, "Song " + id, "Artist");
        song.duration = seconds;
        song.suffix = "wav";
        return song;
    }
    // Renders one buffer of sound and waits for the position it brings.
    // Pause and resume reach the node on the pipeline's own queue, and the
    // song may tell that it no longer buffers a moment before its audio is
    // on the node: the render waits for the node to play with audio on it.
    void hear() {
        const double before = controller->position().value();
        const auto& node = pipeline->node();
        test::driveUntil(main, [&] { return node->isPlaying() && node->scheduledFrames() > 0; });
        engine->renderOffline(AudioPipeline::readFrames);
        engine->waitForNotifications();
        test::driveUntil(main, [&] { return controller->position().value() > before; });
    }
    // What the display was told from the `from`th publish on.
    std::vector<NowPlayingInfo> toldSince(std::size_t from) const {
        std::vector<NowPlayingInfo> told;
        for (std::size_t index = from; index < nowPlaying.published.size(); ++index)
            if (nowPlaying.published[index]) told.push_back(*nowPlaying.published[index]);
        return told;
    }
};

TEST_F(ControllerNowPlayingTest, TheDisplayPlaysAsAskedAndRunsThePositionOnOnlyFromTheSoundHeard) {
    const Song song = servedWave("a", 4);
    struct Case {
        const char* name;
        std::function<void()> act;
    };
    const Case cases[] = {
        {"a start", [&] { controller->play({song}, std::nullopt, 0, std::nullopt); }},
        {"a seek", [&] { controller->seek(2); }},
        {"a resume after a pause",
         [&] {
             controller->pause();
             controller->toggle();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::size_t mark = nowPlaying.published.size();
        c.act();
        awaitScheduled();
        const double from = controller->position().value();
        // Until the sound is heard the position stands where it starts, and
        // the song plays as the user asked: a Play/Pause from the desktop
        // pauses it then, as the window's does.
        for (const NowPlayingInfo& told : toldSince(mark)) {
            EXPECT_FALSE(told.advancing);
            EXPECT_LE(told.elapsed, from);
        }
        ASSERT_TRUE(nowPlaying.latest());
        EXPECT_TRUE(nowPlaying.latest()->playing);
        EXPECT_EQ(nowPlaying.latest()->elapsed, from);

        // The sound runs the position on, from the position heard. (Should
        // the decoder of a loaded machine fall behind the render, the song
        // runs dry after it and the display stands again.)
        mark = nowPlaying.published.size();
        hear();
        const std::vector<NowPlayingInfo> told = toldSince(mark);
        const auto heard = std::find_if(told.begin(), told.end(),
                                        [&](const NowPlayingInfo& info) { return info.elapsed > from; });
        ASSERT_NE(heard, told.end());
        EXPECT_TRUE(heard->playing);
        EXPECT_TRUE(heard->advancing);
        EXPECT_EQ(heard->elapsed, controller->position().value());
        EXPECT_TRUE(
            std::none_of(told.begin(), heard, [](const NowPlayingInfo& info) { return info.advancing; }));
        EXPECT_TRUE(
            std::all_of(told.begin(), told.end(), [](const NowPlayingInfo& info) { return info.playing; }));
    }
}

} // namespace
} // namespace sorvalind::testing
