// Cold start: the program launched on a profile whose store already holds a
// large generated library (100,000 songs at the default size) and whose
// settings name its server, from the spawn to the first paint of the home
// page with the library's rows (the program's bench-only switch
// SORVALIND_EXIT_AFTER_FIRST_PAINT prints the moment and ends the process).
// Against, in the same run and interleaved with it, on the same profile:
//   (a) a bare Qt program painting an empty 1180 x 780 window, and
//   (b) the application's model, headless, up to the end of its first load.
// Goal: the program's start within 1.2 times (a) + (b). Every figure is the
// steady clock's moment the child prints less the moment before its spawn.
//
// Then one run of the switch's tour: the resident set at the first paint,
// after the "Albums" page painted and after the search "a" painted.
//
// Last, quitting: the program painted its home page (the switch's "stay"),
// then SIGTERM, to the process's exit, on this profile, whose log holds
// what a library-sized sync leaves there each time, and on one with a
// demo-sized library (100 songs), in turns. Goal: within 0.5 s at either
// size, which is what the quit's bound must not turn into a wait.
//
// With --queue, instead: the program's start to its painted home page on
// a profile whose store also holds a saved queue of every song (paused in
// its middle, as a play of the whole list leaves it), against the same
// profile without it, in turns. Goal: within 1.2 times.
//
//   cold_start_bench <path of sorvalind> [runs] [--songs N] [--queue]

#include "cold_start_bench/first_paint_line.h"
#include "cold_start_bench/program_arguments.h"
#include "store_bench/bench_timing.h"
#include "support/child_process.h"
#include "support/program_profile.h"

#include "library/json_coding.h"
#include "loopback/generated_library.h"
#include "model/app_model.h"
#include "platform/qt_main_actor.h"
#include "platform/qt_preferences.h"
#include "playback/playback_saves.h"
#include "playback/queue_state.h"
#include "runtime/async_call.h"
#include "runtime/thread_executor.h"
#include "server/server_configuration.h"
#include "store/library_repository.h"

#include <QCoreApplication>

#include <nlohmann/json.hpp>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace sorvalind;
using namespace std::chrono_literals;

namespace {

// The lines "first-paint <what> <ns> <bytes>" a child printed, by what.
struct Mark {
    long long nanoseconds = 0;
    std::size_t resident = 0;
};

std::map<std::string, Mark> marks(const std::string& out) {
    std::map<std::string, Mark> found;
    std::istringstream lines(out);
    std::string word, what;
    while (lines >> word) {
        if (word != "first-paint") continue;
        Mark mark;
        lines >> what >> mark.nanoseconds >> mark.resident;
        found[what] = mark;
    }
    return found;
}

const ServerConfiguration configuration("https://music.invalid", "bench", false);

std::filesystem::path libraryFile(const test::ProgramProfile& profile) {
    return AppModel::serverFolder(profile.root() / "data", configuration) / "Library.sqlite";
}

// The saved server (never reached: no password is kept, so the program
// stays offline) and a library of `songs` in the store.
void seed(const test::ProgramProfile& profile, int songs) {
    {
        QtPreferences preferences(profile.root() / "config" / "sorvalind", "nl.pwelkin.sorvalind");
        const std::string json = configuration.encode().dump();
        preferences.setData("server", PreferenceData(json.begin(), json.end()));
    }
    std::filesystem::create_directories(libraryFile(profile).parent_path());
    QtMainActor main;
    WorkerPool workers{1, "bench-store"};
    const loopback::GeneratedLibrary library(loopback::GeneratedLibrary::scaled(songs));
    LibraryRepository repository(libraryFile(profile).string(), main);
    callSync(workers, [&] {
        for (int page = 0; page < library.pageCount(); ++page)
            repository.ingest(library.page(page), "bench");
        repository.finishSync("bench");
    });
}

// Stores a queue of every song in the library, as a play of the whole list
// from its middle saves it, or removes the stored one.
void storeQueue(const test::ProgramProfile& profile, bool stored) {
    QtMainActor main;
    WorkerPool workers{1, "bench-store"};
    LibraryRepository repository(libraryFile(profile).string(), main);
    callSync(workers, [&] {
        std::vector<Song> songs = stored ? repository.songs("", SongSort::title, false) : std::vector<Song>();
        const auto middle = static_cast<std::int64_t>(songs.size() / 2);
        QueueState queue;
        queue.replace(std::move(songs), std::nullopt, middle);
        repository.savePlayback(queue.encodeText(), toJSONText(QueueCursor::of(queue)), 12.5);
    });
}

// What a sync of a large library leaves in the store's log, not yet copied
// into the file, for the program's quit to find: 32 MiB of pages, new at
// each `run`.
void leaveSyncLog(const test::ProgramProfile& profile, int run) {
    QtMainActor main;
    WorkerPool workers{1, "bench-store"};
    LibraryRepository repository(libraryFile(profile).string(), main);
    callSync(workers, [&] {
        repository.setState("bench-log", std::string(32 << 20, static_cast<char>('a' + run % 26)));
    });
}

// Starts the program on `profile`, waits for its painted home page, and
// returns the seconds from SIGTERM to its exit.
double quitTime(const std::filesystem::path& program, const test::ProgramProfile& profile) {
    auto environment = profile.environment();
    environment.emplace_back("SORVALIND_EXIT_AFTER_FIRST_PAINT", "stay");
    test::ChildProcess child(program, {}, environment, profile.root());
    const auto deadline = std::chrono::steady_clock::now() + 120s;
    while (child.out().find("first-paint home") == std::string::npos) {
        if (!child.running() || std::chrono::steady_clock::now() > deadline) {
            std::fprintf(stderr, "the program painted no home page: %s\n", child.err().c_str());
            std::exit(1);
        }
        std::this_thread::sleep_for(10ms);
    }
    const auto begin = bench::Clock::now();
    child.signal(SIGTERM);
    if (child.wait(30s) != 0) {
        std::fprintf(stderr, "the program did not quit well: %s\n", child.err().c_str());
        std::exit(1);
    }
    return bench::secondsSince(begin);
}

long long steadyNow() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: cold_start_bench <sorvalind> [runs] [--songs N] [--queue]\n");
        return 2;
    }
    const std::filesystem::path program = argv[1];
    const auto arguments = bench::programArguments(argc, argv, {.runs = 7, .songs = 100'000});
    const int runs = arguments.runs;
    const int songs = arguments.songs;
    const bool withQueue = arguments.queue;
    QCoreApplication application(argc, argv);
    const test::ProgramProfile profile(program);
    seed(profile, songs);

    // Runs `path` once on the profile; the time from spawn to its mark.
    const auto timed = [&](const std::filesystem::path& path, const std::string& what,
                           const test::ProgramProfile::Environment& extra = {}) {
        auto environment = profile.environment();
        environment.insert(environment.end(), extra.begin(), extra.end());
        const long long start = steadyNow();
        test::ChildProcess child(path, {}, environment, profile.root());
        if (child.wait(60s) != 0) {
            std::fprintf(stderr, "%s did not end well: %s\n", path.c_str(), child.err().c_str());
            std::exit(1);
        }
        const auto found = marks(child.out());
        const auto mark = found.find(what);
        if (mark == found.end()) {
            std::fprintf(stderr, "%s printed no first paint of %s: %s\n", path.c_str(), what.c_str(),
                         child.err().c_str());
            std::exit(1);
        }
        return static_cast<double>(mark->second.nanoseconds - start) * 1e-9;
    };
    const test::ProgramProfile::Environment home{{"SORVALIND_EXIT_AFTER_FIRST_PAINT", "home"}};
    const std::filesystem::path bare = SORVALIND_BARE_WINDOW;
    const std::filesystem::path headless = SORVALIND_HEADLESS_MODEL;

    if (withQueue) {
        // In turns, each after one run of its own to fill the page cache.
        bench::Samples without, with;
        storeQueue(profile, false);
        timed(program, "home", home);
        storeQueue(profile, true);
        timed(program, "home", home);
        for (int run = 0; run < runs; ++run) {
            storeQueue(profile, false);
            without.add(timed(program, "home", home));
            storeQueue(profile, true);
            with.add(timed(program, "home", home));
        }
        std::printf("cold_start_bench: %d songs, %d runs each, medians\n", songs, runs);
        std::printf("  spawn to painted home page, no queue stored: %s (p99 %s)\n",
                    bench::duration(without.median()).c_str(), bench::duration(without.p99()).c_str());
        std::printf("  the same with a queue of every song stored: %s (p99 %s)\n",
                    bench::duration(with.median()).c_str(), bench::duration(with.p99()).c_str());
        std::printf("  ratio: %s (goal <= 1.2x)\n", bench::ratio(with.median(), without.median()).c_str());
        return 0;
    }

    // One of each first, so every later run finds the files in the page cache.
    timed(bare, "bare");
    timed(headless, "model");
    timed(program, "home", home);
    bench::Samples window, model, start, sum;
    for (int run = 0; run < runs; ++run) {
        const double a = timed(bare, "bare");
        const double b = timed(headless, "model");
        window.add(a);
        model.add(b);
        sum.add(a + b);
        start.add(timed(program, "home", home));
    }
    std::printf("cold_start_bench: %d songs, %d runs each, medians\n", songs, runs);
    std::printf("  (a) bare Qt window, spawn to first paint: %s\n", bench::duration(window.median()).c_str());
    std::printf("  (b) headless model, spawn to first load's end: %s\n",
                bench::duration(model.median()).c_str());
    std::printf("  program, spawn to first painted home page: %s (p99 %s)\n",
                bench::duration(start.median()).c_str(), bench::duration(start.p99()).c_str());
    std::printf("  ratio to (a) + (b) = %s: %s (goal <= 1.2x)\n", bench::duration(sum.median()).c_str(),
                bench::ratio(start.median(), sum.median()).c_str());

    auto environment = profile.environment();
    environment.emplace_back("SORVALIND_EXIT_AFTER_FIRST_PAINT", "tour");
    test::ChildProcess tour(program, {}, environment, profile.root());
    if (tour.wait(120s) != 0) {
        std::fprintf(stderr, "the tour did not end well: %s\n", tour.err().c_str());
        return 1;
    }
    const auto found = marks(tour.out());
    std::printf("  resident set:");
    for (const char* what : {"home", "albums", "search"}) {
        const auto mark = found.find(what);
        std::printf(" %s %s;",
                    what == std::string("search")   ? "after searching \"a\""
                    : what == std::string("albums") ? "after Albums"
                                                    : "at first paint",
                    mark == found.end() ? "missing" : bench::mebibytes(mark->second.resident).c_str());
    }
    std::printf("\n");

    constexpr int demoSongs = 100;
    const test::ProgramProfile demo(program);
    seed(demo, demoSongs);
    bench::Samples large, small;
    quitTime(program, demo);
    for (int run = 0; run < runs; ++run) {
        leaveSyncLog(profile, run);
        large.add(quitTime(program, profile));
        small.add(quitTime(program, demo));
    }
    std::printf("  quit, SIGTERM to exit: %d songs %s (p99 %s), %d songs %s (p99 %s)\n", songs,
                bench::duration(large.median()).c_str(), bench::duration(large.p99()).c_str(), demoSongs,
                bench::duration(small.median()).c_str(), bench::duration(small.p99()).c_str());
    std::printf("  quit at %d songs / at %d songs: %s (goal: both within 0.5 s) %s\n", songs, demoSongs,
                bench::ratio(large.median(), small.median()).c_str(),
                large.p99() <= 0.5 && small.p99() <= 0.5 ? "PASS" : "FAIL");
    return 0;
}
