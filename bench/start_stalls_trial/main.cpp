// Stalls of the GUI thread in the first seconds of a start, as the
// program's own responsiveness probe logs them (SORVALIND_UI_PROBE_LOG):
// the real program on an X server of its own, on a profile signed in to a
// loopback server of a generated library (20,000 songs by default) whose
// store already holds that library and a saved queue of every song. Each
// start runs for 15 s from its spawn with its window focused as soon as it
// shows (the probe counts only while the window is active; no window
// manager does it here), then ends by SIGTERM, and the store is put back
// as it was before, so that every start is the same start. Each start
// prints its stalls over 50 ms and when each began, in seconds from the
// spawn; then the count of starts with one and the longest of all. Goal: no stall over 50 ms.
//   start_stalls_trial <path of sorvalind> [runs (10)] [--songs N]

#include "cold_start_bench/program_arguments.h"
#include "window_queue_trial/trial_world.h"

#include "loopback/generated_library.h"

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <time.h>
#include <utility>
#include <vector>

using namespace sorvalind;
using namespace std::chrono_literals;

namespace {

using Clock = std::chrono::steady_clock;

constexpr double goalMilliseconds = 50;

// Seconds of CLOCK_MONOTONIC, the probe's clock.
double uptime() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

struct Stall {
    double at = 0; // the probe's uptime at its end
    double milliseconds = 0;
};

double field(const std::string& line, std::string_view key) {
    const auto at = line.find(key);
    return at == std::string::npos ? 0 : std::atof(line.c_str() + at + key.size());
}

// The stall lines of a probe log, and how many heartbeats it holds: about
// one a second while the probe sampled the active window.
std::pair<std::vector<Stall>, int> stallsIn(const std::filesystem::path& log) {
    std::vector<Stall> stalls;
    int heartbeats = 0;
    std::ifstream in(log);
    std::string line;
    while (std::getline(in, line)) {
        if (line.find("\"stall\"") != std::string::npos)
            stalls.push_back({field(line, "\"uptime\":"), field(line, "\"duration_ms\":")});
        if (line.find("\"heartbeat\"") != std::string::npos) ++heartbeats;
    }
    return {stalls, heartbeats};
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: start_stalls_trial <sorvalind> [runs] [--songs N]\n");
        return 2;
    }
    const auto arguments = bench::programArguments(argc, argv, {.runs = 10, .songs = 20'000});
    QCoreApplication application(argc, argv);
    bench::TrialWorld world(argv[1], arguments.songs);
    const int songs = world.songs();
    {
        const loopback::GeneratedLibrary library(loopback::GeneratedLibrary::scaled(songs));
        std::vector<std::string> ids;
        ids.reserve(static_cast<std::size_t>(songs));
        for (int i = 0; i < songs; ++i)
            ids.push_back(library.song(i).id);
        world.seeded().saveQueue(ids, 30);
    }
    world.keepStore();
    std::printf("start_stalls_trial: %d songs and a saved queue of every song, %d starts of 15 s\n", songs,
                arguments.runs);

    const auto log = world.profile().root() / "probe.log";
    world.profile().set("SORVALIND_UI_PROBE_LOG", log.string());
    int withStall = 0;
    double longest = 0;
    for (int run = 0; run < arguments.runs; ++run) {
        world.putStoreBack();
        std::filesystem::remove(log);
        const auto spawned = Clock::now();
        const double spawnedUptime = uptime();
        const auto child = world.profile().start();
        unsigned long window = 0;
        while (Clock::now() - spawned < 15s && child->running()) {
            if (!window)
                for (const auto& shown : world.display().topWindows()) {
                    const auto box = shown.shown ? world.display().box(shown.id) : std::nullopt;
                    if (box && box->width >= 600 && box->height >= 400) {
                        window = shown.id;
                        world.display().focus(window);
                    }
                }
            std::this_thread::sleep_for(window ? 100ms : 2ms);
        }
        if (!child->running()) {
            std::printf("  start %d ended early: %s\n", run + 1, child->err().c_str());
            return 1;
        }
        child->signal(SIGTERM);
        child->wait(30s);
        const auto [stalls, heartbeats] = stallsIn(log);
        std::string over;
        double worst = 0;
        for (const Stall& stall : stalls) {
            worst = std::max(worst, stall.milliseconds);
            if (stall.milliseconds <= goalMilliseconds) continue;
            char text[64];
            std::snprintf(text, sizeof text, " %.0f ms at %.1f s;", stall.milliseconds,
                          stall.at - stall.milliseconds / 1000 - spawnedUptime);
            over += text;
        }
        if (!over.empty()) ++withStall;
        longest = std::max(longest, worst);
        std::printf("  start %2d: %d heartbeats, %zu stalls logged, the longest %.1f ms; over %.0f ms:%s\n",
                    run + 1, heartbeats, stalls.size(), worst, goalMilliseconds,
                    over.empty() ? " none" : over.c_str());
        std::fflush(stdout);
    }
    std::printf("  starts with a stall over %.0f ms: %d of %d; the longest %.1f ms (goal: none) %s\n",
                goalMilliseconds, withStall, arguments.runs, longest, withStall == 0 ? "PASS" : "FAIL");
    return 0;
}
