// What a paused player costs the machine: the processor time of this whole
// process (user and system, from /proc/self/stat) over 10 s, with one player
// node on the sound server's output (PulseAudio), in three states:
//  - never played: the engine and node made, no stream (the floor, as a
//    queue restored paused and never played);
//  - playing a tone, for reference;
//  - paused after playing, and stopped after playing.
// Each is printed as a share of one core and with its ratio to the floor.
// Goal: paused and stopped cost no more than 1.3 % of a core.
//
//   scripts/with-pulse paused_output_bench [seconds (10)]

#include "audio/audio_engine.h"
#include "audio/pulse_output.h"
#include "platform/ffmpeg/pcm_buffer.h"

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

using namespace sorvalind;

namespace {

// This process's user and system time in seconds.
double processSeconds() {
    std::ifstream in("/proc/self/stat");
    std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // The fields after the command's name, which is in parentheses.
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    unsigned long long user = 0, system = 0;
    for (int index = 3; fields >> field; ++index) {
        if (index == 14) user = std::stoull(field);
        if (index == 15) {
            system = std::stoull(field);
            break;
        }
    }
    return static_cast<double>(user + system) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// The share of one core this process used over `seconds`.
double coreShare(double seconds) {
    const double before = processSeconds();
    const auto begin = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    return (processSeconds() - before) / wall;
}

std::shared_ptr<const PCMBuffer> tone(std::size_t frames) {
    auto buffer = std::make_shared<PCMBuffer>();
    for (auto& channel : buffer->channels)
        channel.resize(frames);
    for (std::size_t i = 0; i < frames; ++i) {
        const auto value =
            static_cast<float>(0.1 * std::sin(2 * M_PI * 440 * static_cast<double>(i) / 48000));
        buffer->channels[0][i] = value;
        buffer->channels[1][i] = value;
    }
    return buffer;
}

void print(const char* state, double share, double floor) {
    std::printf("  %-28s %6.2f %% of a core", state, share * 100);
    if (floor > 0) std::printf("  (%.1fx the floor)", share / floor);
    std::printf("\n");
}

} // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    if (!std::getenv("PULSE_SERVER")) {
        std::fprintf(stderr, "run it under scripts/with-pulse\n");
        return 2;
    }
    const double seconds = argc > 1 ? std::atof(argv[1]) : 10;
    try {
        AudioEngine engine(std::make_unique<PulseOutput>());
        auto node = engine.makePlayerNode();
        const double floor = coreShare(seconds);

        // Enough tone for the playing window and the pauses after it.
        const auto frames = static_cast<std::size_t>((seconds + 4) * 48000);
        node->scheduleBuffer(tone(frames), 0, false, CompletionPoint::playedBack, {});
        node->play();
        engine.start();
        const double playing = coreShare(seconds / 2);

        node->pause();
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        const double paused = coreShare(seconds);

        node->play();
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        node->stop();
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        const double stopped = coreShare(seconds);
        engine.stop();

        std::printf("paused_output_bench: this process's processor time over %.0f s\n", seconds);
        print("never played (floor)", floor, 0);
        print("playing", playing, floor);
        print("paused after playing", paused, floor);
        print("stopped after playing", stopped, floor);
        const bool met = paused <= 0.013 && stopped <= 0.013;
        std::printf("  goal: paused and stopped within 1.3 %% of a core: %s\n", met ? "met" : "MISSED");
    } catch (const std::exception& error) {
        std::fprintf(stderr, "paused_output_bench: %s\n", error.what());
        return 1;
    }
    return 0;
}
