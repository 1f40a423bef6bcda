// The queue at library scale tried as a user tries it, through the real
// program's window on an X server of its own, with input only from the
// pointer and the keyboard (XTest): "Songs" from the sidebar, a
// double-click on a row (the whole list becomes the queue), shuffle on and
// off by the player bar's button, Ctrl+Q, and a start again that restores
// the queue. The program runs on a profile signed in to a loopback server
// of a generated library (100,000 songs by default) whose store already
// holds that library, and every song streams one real FLAC.
//
// Each step prints what is read from outside the process: the wall time
// from the input to its visible result (the window's title for "Songs", the
// server's stream request for the double-click and then its playing as
// the desktop's media controls (MPRIS) read it: playing, not buffering,
// past the song's start (they carry the position on from the player's
// last report while it plays), the cursor of the queue
// saved in the store for shuffle), the GUI thread's processor time from the
// input until the whole program went quiet (its workers too, the sound's
// own threads aside) beside what it spends idle over as long (the player
// plays meanwhile) and its most within any 100 ms, the busiest threads, and
// the resident set and its high-water mark then. A picture of the screen
// after each step is written to window-queue-trial-<songs>/ in the working
// folder.
//
// The quit prints its time to the process's exit; the start again its
// time from the spawn to the painted home page and its resident set, and
// whether the restored queue is the saved one: Space plays its current song
// (the stream request names it) and the next track (Ctrl+Right) saves a
// cursor of as many entries at the next entry. Then starts of the same
// store with and without the saved queue, in turns.
//
// Goals: GUI thread < 16 ms per shuffle toggle; stream request < 100 ms;
// start with the queue <= 1.2 times and resident <= +64 MiB of the start
// without; quit within 0.5 s.
//
//   window_queue_trial <path of sorvalind> [runs (3)] [--songs N]

#include "cold_start_bench/program_arguments.h"
#include "store_bench/bench_timing.h"
#include "window_queue_trial/trial_world.h"

#include "playback/playback_saves.h"
#include "real_display/x_display.h"

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using namespace sorvalind;
using namespace std::chrono_literals;

namespace {

using Clock = std::chrono::steady_clock;

double secondsBetween(Clock::time_point begin, Clock::time_point end) {
    return std::chrono::duration<double>(end - begin).count();
}

const char* verdict(bool pass) {
    return pass ? "PASS" : "FAIL";
}

// A result of a step that the trial waits for, named for the printout.
struct Milestone {
    const char* what;
    std::function<bool()> reached;
};

struct StepFigures {
    std::vector<double> toMilestones;
    // The GUI thread's time from the input until the program was quiet for
    // a while after the last milestone, what it spends idle over as long, and its most within
    // any 100 ms of the step.
    double gui = 0;
    double guiIdle = 0;
    double busiest = 0;
};

// The steps on one running program, each after the one before has
// settled.
class Trial {
public:
    Trial(bench::TrialWorld& world, std::filesystem::path pictures)
        : world_(world), pictures_(std::move(pictures)) {}

    // Runs `input`, waits for each milestone in turn and then for the
    // program to go quiet, prints the figures and takes the picture.
    StepFigures step(bench::ProgramRun& run, const char* name, const std::function<void()>& input,
                     const std::vector<Milestone>& milestones) {
        const bench::ProcessMeter& meter = *run.meter;
        // The player ticks meanwhile: quiet is no busier than idle, give or
        // take 2 ms.
        const IdleRates idle = idleRates(meter);
        StepFigures figures;
        const auto threads = meter.threadTimes();
        bench::CpuTrace trace(meter, 500ms, idle.work * 0.5 + 0.002);
        const auto begin = trace.first().at;
        input();
        for (const Milestone& milestone : milestones) {
            while (!milestone.reached()) {
                if (!run.child->running() || Clock::now() - begin > 120s) {
                    std::printf("  %s: %s never came; the program %s\n", name, milestone.what,
                                run.child->running() ? "runs on" : "ended");
                    picture(name);
                    std::exit(1);
                }
                std::this_thread::sleep_for(1ms);
                trace.sample();
            }
            figures.toMilestones.push_back(secondsBetween(begin, Clock::now()));
            trace.markBusy();
        }
        if (!bench::waitQuiet(trace, 300s)) std::printf("  %s: the program never went quiet\n", name);
        figures.gui = trace.last().gui - trace.first().gui;
        figures.guiIdle = idle.gui * secondsBetween(begin, trace.last().at);
        figures.busiest = trace.busiestWithin(100ms);
        std::printf("  %s:\n", name);
        for (std::size_t i = 0; i < milestones.size(); ++i)
            std::printf("    to %s: %s\n", milestones[i].what,
                        bench::duration(figures.toMilestones[i]).c_str());
        std::printf("    GUI thread until the program was quiet for 0.5 s: %s (idle over the same %s: %s), "
                    "at most %s "
                    "within 100 ms\n",
                    bench::duration(figures.gui).c_str(),
                    bench::duration(secondsBetween(begin, trace.last().at)).c_str(),
                    bench::duration(figures.guiIdle).c_str(), bench::duration(figures.busiest).c_str());
        std::printf("    resident %s, high-water %s; the busiest threads:",
                    bench::mebibytes(meter.resident()).c_str(), bench::mebibytes(meter.peak()).c_str());
        const auto busiest = meter.threadsSince(threads);
        for (std::size_t i = 0; i < std::min<std::size_t>(busiest.size(), 4); ++i)
            std::printf(" %s %s%s", busiest[i].name.c_str(), bench::duration(busiest[i].seconds).c_str(),
                        i + 1 < std::min<std::size_t>(busiest.size(), 4) ? "," : "\n");
        std::fflush(stdout);
        picture(name);
        return figures;
    }

    void picture(const std::string& name) {
        char number[16];
        std::snprintf(number, sizeof number, "%02d-", ++picturesTaken_);
        std::string file = number + name;
        for (char& c : file)
            if (c == ' ' || c == '/') c = '-';
        if (!world_.display().grab(pictures_ / (file + ".png")))
            std::printf("  (no picture of %s)\n", name.c_str());
    }

private:
    // The GUI thread's time and the program's work a second while nothing
    // is asked of them.
    struct IdleRates {
        double gui = 0;
        double work = 0;
    };
    static IdleRates idleRates(const bench::ProcessMeter& meter) {
        const double gui = meter.guiSeconds();
        const double work = meter.workSeconds();
        const auto begin = Clock::now();
        std::this_thread::sleep_for(2s);
        const double seconds = secondsBetween(begin, Clock::now());
        return {(meter.guiSeconds() - gui) / seconds, (meter.workSeconds() - work) / seconds};
    }

    bench::TrialWorld& world_;
    std::filesystem::path pictures_;
    int picturesTaken_ = 0;
};

// Ctrl+Q in the window; the seconds to the process's exit, or none when it
// did not end well.
std::optional<double> quit(bench::TrialWorld& world, bench::ProgramRun& run) {
    world.display().focus(run.window);
    const auto begin = Clock::now();
    world.display().typeKey(test::XKey::letterQ, true);
    const auto status = run.child->wait(30s);
    const double seconds = secondsBetween(begin, Clock::now());
    if (status != 0) {
        std::printf("  the quit did not end well (%s): %s\n",
                    status ? std::to_string(*status).c_str() : "running", run.child->err().c_str());
        return std::nullopt;
    }
    return seconds;
}

// A start's figures once it settled: the resident set then and its
// high-water mark.
struct StartFigures {
    double toPaint = 0;
    std::size_t residentAtPaint = 0;
    std::size_t resident = 0;
    std::size_t peak = 0;
};

StartFigures settled(const bench::ProgramRun& run) {
    bench::CpuTrace trace(*run.meter, 500ms, 0.005);
    bench::waitQuiet(trace, 300s);
    return {run.toPaint, run.residentAtPaint, run.meter->resident(), run.meter->peak()};
}

void printStart(const char* what, const StartFigures& figures) {
    std::printf("  %s: painted home %s; resident at paint %s, settled %s, high-water %s\n", what,
                bench::duration(figures.toPaint).c_str(), bench::mebibytes(figures.residentAtPaint).c_str(),
                bench::mebibytes(figures.resident).c_str(), bench::mebibytes(figures.peak).c_str());
}

std::size_t streamRequests(bench::TrialWorld& world) {
    return world.server().requestCount("stream");
}

// Whether the player says, through the desktop's media controls, that it
// plays and has passed the start of its song. Asked at most every 10 ms:
// each question is a process and a call the program answers.
bool soundsPastStart() {
    static auto asked = std::chrono::steady_clock::now() - 1s;
    static bool sounds = false;
    if (std::chrono::steady_clock::now() - asked < 10ms) return sounds;
    asked = std::chrono::steady_clock::now();
    const auto answer = [](const char* property) {
        std::string command = "dbus-send --session --print-reply --dest=org.mpris.MediaPlayer2.sorvalind "
                              "/org/mpris/MediaPlayer2 org.freedesktop.DBus.Properties.Get "
                              "string:org.mpris.MediaPlayer2.Player string:";
        command += property;
        command += " 2>/dev/null";
        std::string text;
        if (FILE* pipe = ::popen(command.c_str(), "r")) {
            char chunk[256];
            while (const std::size_t read = std::fread(chunk, 1, sizeof chunk, pipe))
                text.append(chunk, read);
            ::pclose(pipe);
        }
        return text;
    };
    const std::string status = answer("PlaybackStatus");
    if (status.find("\"Playing\"") == std::string::npos) return sounds = false;
    const std::string position = answer("Position");
    const auto at = position.find("int64 ");
    sounds = at != std::string::npos && std::atoll(position.c_str() + at + 6) > 0;
    return sounds;
}

// The song of the last stream request.
std::string lastStreamed(bench::TrialWorld& world) {
    std::string id;
    for (const auto& request : world.server().requests())
        if (request.restMethod == "stream") id = request.param("id").value_or("");
    return id;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: window_queue_trial <sorvalind> [runs] [--songs N]\n");
        return 2;
    }
    const auto arguments = bench::programArguments(argc, argv, {.runs = 3, .songs = 100'000});
    QCoreApplication application(argc, argv);
    const auto pictures =
        std::filesystem::current_path() / ("window-queue-trial-" + std::to_string(arguments.songs));
    std::filesystem::create_directories(pictures);
    bench::TrialWorld world(argv[1], arguments.songs);
    const int songs = world.songs();
    Trial trial(world, pictures);
    std::printf("window_queue_trial: %d songs, the real program on its own X server, input by XTest\n",
                songs);
    std::printf("  pictures in %s\n", pictures.c_str());

    bench::ProgramRun run = world.start();
    printStart("first start, no queue", settled(run));
    trial.picture("home");
    test::XDisplay& display = world.display();
    display.focus(run.window);
    const auto box = display.box(run.window);
    if (!box) return 1;

    // Where the pictures show the controls in the window's default size,
    // with the tests' fonts: "Songs" in the sidebar, a row of the song
    // table (right of the sidebar, below its header) and the player bar's
    // shuffle button, left of the transport buttons centred in the bar.
    // The window lies at the screen's origin: no window manager moves it.
    const int sidebar = 210;
    const std::pair<int, int> songsItem{66, 178};
    const std::pair<int, int> row{box->width * 3 / 5, box->height / 3};
    const std::pair<int, int> shuffle{(sidebar + box->width) / 2 - 94, box->height - 79};

    display.point(run.window, songsItem.first, songsItem.second);
    trial.step(run, "Songs", [&] { display.pressButton(); },
               {{"the title Songs", [&] { return world.title(run) == "Songs"; }}});

    display.point(run.window, row.first, row.second);
    const std::size_t streamsBefore = streamRequests(world);
    const auto doubleClick =
        trial.step(run, "double-click a row", [&] { display.pressButton(2); },
                   {{"the stream request", [&] { return streamRequests(world) > streamsBefore; }},
                    {"playing, as the media controls read it", [] { return soundsPastStart(); }},
                    {"the saved queue of every song", [&] {
                         const auto cursor = world.stored().cursor();
                         return cursor && cursor->entries == static_cast<std::size_t>(songs);
                     }}});

    display.point(run.window, shuffle.first, shuffle.second);
    std::vector<double> shuffleGui, shuffleBusiest;
    for (const bool on : {true, false}) {
        const auto figures =
            trial.step(run, on ? "shuffle on" : "shuffle off", [&] { display.pressButton(); },
                       {{on ? "the saved queue shuffled" : "the saved queue in order", [&] {
                             const auto cursor = world.stored().cursor();
                             return cursor && cursor->shuffle == on;
                         }}});
        shuffleGui.push_back(figures.gui - figures.guiIdle);
        shuffleBusiest.push_back(figures.busiest);
    }
    const std::string playing = lastStreamed(world);

    const auto quitTime = quit(world, run);
    if (quitTime) std::printf("  Ctrl+Q to the exit: %s\n", bench::duration(*quitTime).c_str());
    world.keepStore();
    const auto saved = world.stored().queue();
    if (!saved || !saved->current) {
        std::printf("  no queue was saved\n");
        return 1;
    }

    // Again, on the profile the quit left.
    run = world.start();
    const StartFigures restart = settled(run);
    printStart("start again with the saved queue", restart);
    trial.picture("start again");
    // Space plays the restored queue's current song; pressed again while
    // the program still restores it (the key is taken once it has).
    display.focus(run.window);
    const std::size_t streamed = streamRequests(world);
    int presses = 0;
    for (; presses < 20 && streamRequests(world) == streamed; ++presses) {
        display.typeKey(test::XKey::space);
        for (int wait = 0; wait < 300 && streamRequests(world) == streamed; ++wait)
            std::this_thread::sleep_for(10ms);
    }
    const std::string resumed = lastStreamed(world);
    trial.picture("Space after the start again");
    // The next track saves where the queue stands: the restored queue's
    // length and its next entry; and the next song plays.
    const std::string next = saved->context.empty() ? std::string() : saved->context.front().id;
    const std::string nextSong = saved->context.empty() ? std::string() : saved->context.front().song->id;
    std::optional<QueueCursor> cursor;
    display.typeKey(test::XKey::right, true);
    for (int wait = 0; wait < 3000; ++wait) {
        cursor = world.stored().cursor();
        if (cursor && cursor->current == next) break;
        std::this_thread::sleep_for(10ms);
    }
    for (int wait = 0; wait < 1000 && lastStreamed(world) != nextSong; ++wait)
        std::this_thread::sleep_for(10ms);
    trial.picture("next track");
    // Whether it plays on shows in the player bar's position a while later.
    std::this_thread::sleep_for(3s);
    trial.picture("next track 3 s later");
    const bool sameSong = !resumed.empty() && resumed == playing && resumed == saved->current->song->id;
    const bool allEntries = cursor && cursor->current == next && cursor->entries == saved->entries().size() &&
                            cursor->entries == static_cast<std::size_t>(songs);
    std::printf("  restored queue: Space pressed %d times, current song %s (before the quit %s) %s; the next "
                "track's save: %zu entries at the next entry %s; the next song %s streamed %s\n",
                presses, resumed.empty() ? "not played" : resumed.c_str(), playing.c_str(),
                sameSong ? "same" : "DIFFERENT", cursor ? cursor->entries : 0,
                cursor && cursor->current == next ? "yes" : "NO", nextSong.c_str(),
                lastStreamed(world) == nextSong ? "yes" : "NO");
    // The restored queue's songs are shared with the library's list once
    // the song table has loaded it.
    display.point(run.window, songsItem.first, songsItem.second);
    trial.step(run, "Songs after the start again", [&] { display.pressButton(); },
               {{"the title Songs", [&] { return world.title(run) == "Songs"; }}});
    quit(world, run);

    // Starts of the same store with and without the saved queue, in turns.
    bench::Samples withPaint, withoutPaint;
    std::vector<StartFigures> with, without;
    for (int round = 0; round < arguments.runs; ++round) {
        for (const bool queued : {false, true}) {
            world.putStoreBack();
            if (!queued) world.seeded().saveQueue({}, 0);
            run = world.start();
            const StartFigures figures = settled(run);
            (queued ? withPaint : withoutPaint).add(figures.toPaint);
            (queued ? with : without).push_back(figures);
            quit(world, run);
        }
    }
    // The settled resident sets, by their median start.
    const auto medianOf = [](std::vector<StartFigures> figures) {
        std::sort(figures.begin(), figures.end(),
                  [](const StartFigures& a, const StartFigures& b) { return a.resident < b.resident; });
        return figures[figures.size() / 2];
    };
    StartFigures withMedian = medianOf(with);
    StartFigures withoutMedian = medianOf(without);
    withMedian.toPaint = withPaint.median();
    withoutMedian.toPaint = withoutPaint.median();
    std::printf("  starts in turns, %d each, medians:\n", arguments.runs);
    printStart("  no saved queue", withoutMedian);
    printStart("  saved queue", withMedian);

    const double shuffleWorst = std::max(shuffleGui[0], shuffleGui[1]);
    const double extra =
        static_cast<double>(withMedian.resident) - static_cast<double>(withoutMedian.resident);
    std::printf("  goals:\n");
    std::printf("    stream request %s (goal < 100 ms) %s\n",
                bench::duration(doubleClick.toMilestones[0]).c_str(),
                verdict(doubleClick.toMilestones[0] < 0.1));
    std::printf("    GUI thread per shuffle toggle less idle: on %+.1f ms, off %+.1f ms; at most %s and %s "
                "within 100 ms (goal < 16 ms) %s\n",
                shuffleGui[0] * 1000, shuffleGui[1] * 1000, bench::duration(shuffleBusiest[0]).c_str(),
                bench::duration(shuffleBusiest[1]).c_str(), verdict(shuffleWorst < 0.016));
    std::printf("    start with the queue / without: %s (goal <= 1.2x) %s\n",
                bench::ratio(withPaint.median(), withoutPaint.median()).c_str(),
                verdict(withPaint.median() <= 1.2 * withoutPaint.median()));
    std::printf("    resident with the queue: %+.1f MiB (goal <= +64 MiB) %s\n", extra / (1 << 20),
                verdict(extra <= 64.0 * (1 << 20)));
    std::printf("    quit %s (goal within 0.5 s) %s\n",
                quitTime ? bench::duration(*quitTime).c_str() : "failed",
                verdict(quitTime && *quitTime <= 0.5));
    std::printf("    restored queue: %d entries, same current song %s\n", songs,
                verdict(sameSong && allEntries));
    return 0;
}
