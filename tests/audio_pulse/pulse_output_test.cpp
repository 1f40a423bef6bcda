// The sound server output against a private PulseAudio daemon with a null
// sink (scripts/with-pulse); skipped when no such daemon was started for it.

#include "audio/audio_engine.h"
#include "audio/pulse_output.h"
#include "errors/audio_failure.h"
#include "errors/safe_error.h"
#include "platform/ffmpeg/pcm_buffer.h"
#include "platform/pulse/pulse_error.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace sorvalind {
namespace {

// What a command printed, or none when it failed.
std::optional<std::string> commandOutput(const std::string& command) {
    // pclose is the deleter, so the early return still closes the pipe. On success the pointer is
    // released and pclose is called by hand to read the command's exit status. A nonzero status
    // gives none even when some output was read.
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    if (!pipe) return std::nullopt;
    std::string text;
    char chunk[256];
    // fread returns 0 at end of output or on a read error, which ends the loop.
    while (auto read = std::fread(chunk, 1, sizeof chunk, pipe.get()))
        text.append(chunk, read);
    if (pclose(pipe.release()) != 0) return std::nullopt;
    return text;
}

// The ids of the playback streams the daemon has.
std::vector<std::string> sinkInputs() {
    std::vector<std::string> ids;
    // The short listing has one line per playback stream, with the id before the first tab. If
    // pactl fails, the result is an empty list, the same as when there are no streams.
    auto listing = commandOutput("pactl list short sink-inputs");
    if (!listing) return ids;
    std::size_t start = 0;
    // Each line is cut at the next newline, or at the end when the last line has none. The empty
    // piece after a trailing newline is skipped, and a line without a tab is taken whole, because
    // find gives npos.
    while (start < listing->size()) {
        auto end = listing->find('\n', start);
        if (end == std::string::npos) end = listing->size();
        auto line = listing->substr(start, end - start);
        if (!line.empty()) ids.push_back(line.substr(0, line.find('\t')));
        start = end + 1;
    }
    return ids;
}

// Builds a 440 Hz sine at amplitude 0.1 for a 48000 Hz rate. `first` is the buffer's frame offset
// within the whole tone, so buffers placed back to back carry on the wave without a jump. For
// example, the second 8000-frame buffer starts at frame 8000, a sixth of a second in. Only
// channels 0 and 1 are written; any other channel stays at the zeros from resize.
std::shared_ptr<const PCMBuffer> tone(std::size_t frames, std::size_t first) {
    auto buffer = std::make_shared<PCMBuffer>();
    for (auto& channel : buffer->channels)
        channel.resize(frames);
    for (std::size_t i = 0; i < frames; ++i) {
        auto value =
            static_cast<float>(0.1 * std::sin(2 * M_PI * 440 * static_cast<double>(first + i) / 48000));
        buffer->channels[0][i] = value;
        buffer->channels[1][i] = value;
    }
    return buffer;
}

// Counts completions and output changes; waits for them with a bound that
// only guards against a hang.
struct Events {
    // Guards ends and outputChanges. waitUntil runs its predicate under this lock.
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<BufferEnd> ends;
    int outputChanges = 0;

    // The callback holds `this`, so the Events object must outlive every buffer scheduled with it.
    // The lock is released before notifying, so a woken waiter does not block on it.
    BufferCompletion completion() {
        return [this](BufferEnd end) {
            {
                std::lock_guard lock(mutex);
                ends.push_back(end);
            }
            changed.notify_all();
        };
    }
    void outputChanged() {
        {
            std::lock_guard lock(mutex);
            ++outputChanges;
        }
        changed.notify_all();
    }
    // Returns false if `done` still fails after 60 seconds, so ASSERT_TRUE ends the test instead
    // of hanging.
    template <class Predicate> bool waitUntil(Predicate done) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(60), done);
    }
};

// Schedules `buffers` buffers of `bufferFrames` frames of the tone back to
// back from frame 0, each reported to `events` once played back.
void scheduleTone(PlayerNode& node, Events& events, std::size_t bufferFrames, std::size_t buffers) {
    // Buffer i starts at frame i × bufferFrames. With 8000 frames and 12 buffers, the starts run
    // from 0 to 88000 and the tone ends at frame 96000.
    for (std::size_t i = 0; i < buffers; ++i)
        node.scheduleBuffer(tone(bufferFrames, i * bufferFrames), static_cast<std::int64_t>(i * bufferFrames),
                            false, CompletionPoint::playedBack, events.completion());
}

class PulseOutputTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Without PULSE_SERVER every test of this fixture is skipped. Only the no-server test
        // below runs anywhere.
        if (!std::getenv("PULSE_SERVER"))
            GTEST_SKIP() << "needs a private sound server: run under scripts/with-pulse";
    }
};

TEST_F(PulseOutputTest, PlaysTwoSecondsThroughTheSoundServer) {
    Events events;
    auto output = std::make_unique<PulseOutput>();
    // The engine takes ownership of the output. This raw pointer stays valid while `engine` lives
    // and lets the test read the output's counters.
    auto* pulse = output.get();
    AudioEngine engine(std::move(output));
    auto node = engine.makePlayerNode();
    constexpr std::size_t bufferFrames = 8000;
    // 12 × 8000 = 96000 frames.
    constexpr std::size_t buffers = 12; // 2 s at 48000 Hz
    scheduleTone(*node, events, bufferFrames, buffers);
    node->play();
    engine.start();
    EXPECT_TRUE(engine.isRunning());
    EXPECT_EQ(engine.latencyFrames(), 2400);

    // The first completion shows the stream is running, so the daemon's list of streams is read
    // while it is open.
    ASSERT_TRUE(events.waitUntil([&] { return !events.ends.empty(); }));
    EXPECT_EQ(sinkInputs().size(), 1u) << "the daemon plays our stream";
    ASSERT_TRUE(events.waitUntil([&] { return events.ends.size() == buffers; }));
    for (auto end : events.ends)
        EXPECT_EQ(end, BufferEnd::completed);
    EXPECT_GE(pulse->framesWritten(), static_cast<std::int64_t>(buffers * bufferFrames));
    // A missing sample time counts as 0, which fails against the 96000 frames played.
    EXPECT_GE(node->playerSampleTime().value_or(0), static_cast<std::int64_t>(buffers * bufferFrames));
    // The whole run used a single stream.
    EXPECT_EQ(pulse->streamsOpened(), 1);

    engine.stop();
    EXPECT_FALSE(engine.isRunning());
    // Stopping the engine must remove the stream from the daemon, not just silence it.
    EXPECT_TRUE(sinkInputs().empty()) << "stopping closes the stream";
}

// Whether the daemon's one playback stream is corked; none without one.
std::optional<bool> corked() {
    // Reads the verbose listing and finds the first "Corked: ", so the answer is only meaningful
    // with a single stream. The three characters after that 8-character label are compared with
    // "yes". A failed pactl or no stream gives none, which fails a comparison with true or false.
    auto listing = commandOutput("pactl list sink-inputs");
    if (!listing) return std::nullopt;
    auto at = listing->find("Corked: ");
    if (at == std::string::npos) return std::nullopt;
    return listing->compare(at + 8, 3, "yes") == 0;
}

// Polls `done` for up to ten seconds (a bound against a hang, not a timing).
template <class Predicate> bool eventually(Predicate done) {
    // 1000 polls, 10 ms apart, bound the wait at about ten seconds. The last check after the final
    // sleep is returned as it stands.
    for (int i = 0; i < 1000; ++i) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return done();
}

TEST_F(PulseOutputTest, APausedNodeCorksTheStreamAndPlaysOnWhereItStood) {
    Events events;
    auto output = std::make_unique<PulseOutput>();
    auto* pulse = output.get();
    AudioEngine engine(std::move(output));
    auto node = engine.makePlayerNode();
    // 10 × 4800 = 48000 frames.
    constexpr std::size_t bufferFrames = 4800;
    constexpr std::size_t buffers = 10; // 1 s
    scheduleTone(*node, events, bufferFrames, buffers);
    node->play();
    engine.start();
    // Two completions show playback is under way before the pause.
    ASSERT_TRUE(events.waitUntil([&] { return events.ends.size() >= 2; }));
    EXPECT_FALSE(pulse->isResting());

    node->pause();
    // Once what the node gave before the pause has been heard, the stream
    // stops: the server asks for nothing and the output writes nothing.
    ASSERT_TRUE(eventually([&] { return pulse->isResting(); })) << "a paused player keeps its stream running";
    EXPECT_EQ(corked(), true);
    // Snapshots taken once the output rests. After 300 ms, neither the frame count nor the
    // completions may have moved.
    const auto written = pulse->framesWritten();
    const auto heard = events.ends.size();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(pulse->framesWritten(), written);
    EXPECT_EQ(events.ends.size(), heard);
    EXPECT_TRUE(engine.isRunning());
    EXPECT_EQ(pulse->streamsOpened(), 1);

    // Play goes on through the same stream, with every buffer heard whole.
    node->play();
    // Checked right after play() with no wait, so resuming has to wake the output at once.
    EXPECT_FALSE(pulse->isResting());
    ASSERT_TRUE(events.waitUntil([&] { return events.ends.size() == buffers; }));
    for (auto end : events.ends)
        EXPECT_EQ(end, BufferEnd::completed);
    EXPECT_EQ(corked(), false);
    EXPECT_EQ(pulse->streamsOpened(), 1);

    // Stopped, the node rests the stream too, and a new start wakes it.
    node->stop();
    ASSERT_TRUE(eventually([&] { return pulse->isResting(); }));
    // After the stop, a new buffer at time 0 must play through the same engine. It is the eleventh
    // completion, buffers + 1.
    node->scheduleBuffer(tone(bufferFrames, 0), 0, false, CompletionPoint::playedBack, events.completion());
    node->play();
    ASSERT_TRUE(events.waitUntil([&] { return events.ends.size() == buffers + 1; }));
    EXPECT_EQ(events.ends.back(), BufferEnd::completed);
}

TEST_F(PulseOutputTest, AStreamMovedToAnotherDeviceReportsAnOutputChange) {
    Events events;
    auto output = std::make_unique<PulseOutput>();
    auto* pulse = output.get();
    AudioEngine engine(std::move(output));
    engine.setConfigurationChangeHandler([&events] { events.outputChanged(); });
    auto node = engine.makePlayerNode();
    // The node plays with nothing scheduled, so the stream is open but silent when the device goes
    // away.
    node->play();
    engine.start();

    // The device goes; the server moves the stream to the one that is left.
    ASSERT_TRUE(commandOutput("pactl load-module module-null-sink sink_name=spare"));
    // awk picks the index of the null-sink module whose argument is sink_name=null, from column 1
    // where column 2 is the module name and column 3 its argument, and xargs unloads it.
    ASSERT_TRUE(commandOutput("pactl list short modules | awk '$2 == \"module-null-sink\" && $3 == "
                              "\"sink_name=null\" { print $1 }' | xargs pactl unload-module"));
    // Exactly one change: the move is reported once.
    ASSERT_TRUE(events.waitUntil([&] { return events.outputChanges == 1; }));
    EXPECT_TRUE(engine.isRunning());
    // Still one stream, so the move was followed and the stream was not opened again.
    EXPECT_EQ(pulse->streamsOpened(), 1);

    // Scheduled 4800 frames after the player's current time, so the tone falls in the moved
    // stream's future. It is the first completion of this test.
    node->scheduleBuffer(tone(4800, 0), node->playerSampleTime().value_or(0) + 4800, false,
                         CompletionPoint::playedBack, events.completion());
    ASSERT_TRUE(events.waitUntil([&] { return events.ends.size() == 1; }));
    EXPECT_EQ(events.ends.back(), BufferEnd::completed);
}

TEST_F(PulseOutputTest, ALostConnectionIsOpenedAgainAndReportedAsAnOutputChange) {
    std::string server = std::getenv("PULSE_SERVER");
    // rfind at position 0 checks that the address starts with "unix:". The next line drops those 5
    // characters to leave the socket path.
    ASSERT_EQ(server.rfind("unix:", 0), 0u) << "with-pulse serves a unix socket";
    auto socket = server.substr(5);
    auto spare = socket + ".spare";
    // Prefix for pactl calls that reach the daemon through the spare socket, which stays served
    // while the main one is gone.
    auto throughSpare = "env PULSE_SERVER=unix:" + spare + " pactl ";

    Events events;
    auto output = std::make_unique<PulseOutput>();
    auto* pulse = output.get();
    AudioEngine engine(std::move(output));
    engine.setConfigurationChangeHandler([&events] { events.outputChanged(); });
    auto node = engine.makePlayerNode();
    node->scheduleBuffer(tone(4800, 0), 0, false, CompletionPoint::playedBack, events.completion());
    node->play();
    engine.start();
    // One buffer must have played through the first connection before it is cut.
    ASSERT_TRUE(events.waitUntil([&] { return events.ends.size() == 1; }));

    // The server drops every client of our socket, then serves it again
    // while the output is still trying.
    ASSERT_TRUE(
        commandOutput("pactl load-module module-native-protocol-unix auth-anonymous=1 socket=" + spare));
    // Matches the module line containing "socket=<path>" followed by a tab. The tab keeps the
    // spare module, whose argument socket=<path>.spare begins with the same text, from being
    // matched and unloaded.
    ASSERT_TRUE(commandOutput(throughSpare +
                              "list short modules | awk '$2 == \"module-native-protocol-unix\" && "
                              "index($0, \"socket=" +
                              socket + "\t\") { print $1 }' | xargs " + throughSpare + "unload-module"));
    // Serving the original socket again lets the output's retries reach the daemon.
    ASSERT_TRUE(commandOutput(throughSpare +
                              "load-module module-native-protocol-unix auth-anonymous=1 socket=" + socket));
    ASSERT_TRUE(events.waitUntil([&] { return events.outputChanges >= 1; }));
    EXPECT_TRUE(engine.isRunning());
    // Two streams: the reconnection opened a new one rather than keeping the old one.
    EXPECT_EQ(pulse->streamsOpened(), 2);

    // The new stream plays what comes next.
    node->scheduleBuffer(tone(4800, 0), node->playerSampleTime().value_or(0) + 4800, false,
                         CompletionPoint::playedBack, events.completion());
    ASSERT_TRUE(events.waitUntil([&] { return events.ends.size() == 2; }));
    EXPECT_EQ(events.ends.back(), BufferEnd::completed);
}

// A plain test, not the fixture, so it runs even with no private daemon.
TEST(PulseOutputFailure, NoServerFailsToStartWithPulseAudiosReason) {
    PulseOutput::Options options;
    options.server = "unix:/nonexistent/sorvalind-no-server";
    AudioEngine engine(std::make_unique<PulseOutput>(options));
    try {
        engine.start();
        // Reached only if start() returns instead of throwing.
        FAIL() << "started without a server";
    } catch (const AudioFailure& failure) {
        EXPECT_EQ(failure.kind(), AudioFailure::Case::outputUnavailable);
        EXPECT_EQ(SafeError::message(failure),
                  "No sound output is available. Check that your desktop’s sound server is running.");
        try {
            // Rethrows the PulseError nested inside the AudioFailure. If there is none, it returns
            // and the next line fails.
            std::rethrow_if_nested(failure);
            FAIL() << "PulseAudio's reason is not kept";
        } catch (const PulseError& error) {
            EXPECT_NE(error.code(), 0);
            EXPECT_NE(std::string(error.what()).find("PulseAudio could not connect to the sound server"),
                      std::string::npos)
                << error.what();
        }
    }
    // A start that threw leaves the engine stopped.
    EXPECT_FALSE(engine.isRunning());
}

} // namespace
} // namespace sorvalind
