// Stalls of the GUI thread in the real main window (real song table, album
// grid, player bar and pages) over the loopback server with a synchronised
// library of the given size: a change to every route, several visits each,
// and the start of an album download of 10 songs and of a playlist download
// of 100. The GUI thread is sampled as the responsiveness probe samples it
// (a 1/120 s timerfd, its own stall and heartbeat arithmetic), and each step
// prints the longest interval and the 99th percentile of the intervals
// measured while it ran, beside the idle window's (the floor), and the most
// processor time the GUI thread itself spent within one interval ("busiest"),
// which a busy machine's waits for a processor do not inflate. A loaded
// machine still slows the thread's own work now and then (a shared core, the
// interrupts it serves), so a route visited several times also prints the
// median over its visits of each visit's busiest interval ("typical").
// A virtual machine's host also stops the whole guest now and then (about
// 150 ms every 40 s was seen on an idle machine), and a stopped guest's
// clocks, the thread's processor clock included, run on. A watcher thread
// that only sleeps 2 ms at a time sees each such pause, so every step also
// prints its longest interval and its busiest less the time the watcher saw
// the machine stand still within them ("own").
// Last, the GUI thread's processor time on each grid page left idle, with
// the queue panel closed and open, beside idle Home's.
// Goal: no interval of the thread's own above 50 ms at 3,000 songs.
// With "queue" as the third argument it takes the queue's steps instead of
// the routes: Songs, a double-click on a row (the whole list becomes the
// queue), shuffle on and off by the player bar's button and a restore of
// the saved queue, each with the GUI thread's processor time for the step
// and the resident memory after it; then a double-click while the library
// is refreshed. Each double-click also prints the wall time from the press
// to the server's stream request, at the moment the server read it (goal:
// under 100 ms).
// With "search" as the third argument it types searches into the window's
// search field instead, a key every 150 ms as a user types (each pause
// outlasts the field's wait, so every prefix starts a load), from Home with
// the field empty, and then clears it by Escape: each search and each clear
// prints the same figures as a route.
//   window_stalls_bench [songs (3000)] [visits per route (3)] [queue|search]

#include "shell/app_windows.h"
#include "shell/library_root.h"
#include "shell/main_content.h"
#include "shell/main_window_factory.h"
#include "shell/probe_sampler.h"
#include "shell/shell_views.h"
#include "shell/ui_responsiveness_probe.h"

#include "support/widgets/gui_model_world.h"

#include "library_window/library_search_field.h"
#include "library_window/library_window.h"
#include "model/app_coordinator.h"
#include "playback/playback_controller.h"
#include "songs/song_list_table.h"
#include "songs/song_table_columns.h"
#include "songs/song_table_view.h"

#include <QApplication>
#include <QEventLoop>
#include <QLabel>
#include <QMainWindow>
#include <QSocketNotifier>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <sys/timerfd.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

using namespace sorvalind;
using namespace std::chrono_literals;

namespace {

// The calling thread's processor time, in seconds.
double threadCpu() {
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// The times the whole machine stood still, as a thread that does nothing
// but sleep 2 ms at a time sees them: any wake-up more than 20 ms late.
class MachineWatch {
public:
    MachineWatch()
        : thread_([this](std::stop_token stop) {
              double last = UIResponsivenessProbe::uptime();
              while (!stop.stop_requested()) {
                  const timespec nap{0, 2'000'000};
                  ::nanosleep(&nap, nullptr);
                  const double now = UIResponsivenessProbe::uptime();
                  const std::lock_guard lock(mutex_);
                  if (now - last > 0.020) pauses_.emplace_back(last + 0.002, now);
                  seen_ = last = now;
              }
          }) {}

    // How long the machine stood still between `from` and `to` (uptime s).
    // After a pause the watcher may wake a little after the GUI thread, so
    // this waits until it has looked at `to` (for a second at most).
    double pausedWithin(double from, double to) const {
        for (int wait = 0; wait < 1000 && seenUpTo() < to; ++wait)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const std::lock_guard lock(mutex_);
        double paused = 0;
        for (const auto& [start, end] : pauses_)
            paused += std::max(0.0, std::min(end, to) - std::max(start, from));
        return paused;
    }
    std::pair<std::size_t, double> countAndLongest() const {
        const std::lock_guard lock(mutex_);
        double longest = 0;
        for (const auto& [start, end] : pauses_)
            longest = std::max(longest, end - start);
        return {pauses_.size(), longest * 1000};
    }

private:
    double seenUpTo() const {
        const std::lock_guard lock(mutex_);
        return seen_;
    }

    mutable std::mutex mutex_;
    std::vector<std::pair<double, double>> pauses_;
    double seen_ = 0;
    std::jthread thread_;
};

// The probe's timer and arithmetic, counting always, keeping every interval.
class Sampling {
public:
    explicit Sampling(const MachineWatch& watch) : watch_(watch) {
        restart();
        timer_ = ::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
        itimerspec period{};
        period.it_interval.tv_nsec = 1'000'000'000L / 120;
        period.it_value.tv_nsec = 1'000'000'000L / 120;
        ::timerfd_settime(timer_, 0, &period, nullptr);
        notifier_ = std::make_unique<QSocketNotifier>(timer_, QSocketNotifier::Read);
        QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] {
            std::uint64_t expirations = 0;
            if (::read(timer_, &expirations, sizeof expirations) <= 0) return;
            const double now = UIResponsivenessProbe::uptime();
            const double cpu = threadCpu();
            if (last_ > 0) {
                intervals_.push_back((now - last_) * 1000);
                busy_.push_back((cpu - lastCpu_) * 1000);
                spans_.emplace_back(last_, now);
            }
            last_ = now;
            lastCpu_ = cpu;
            sampler_->tick(now, true);
        });
    }
    ~Sampling() {
        notifier_.reset();
        ::close(timer_);
    }
    void restart() {
        intervals_.clear();
        busy_.clear();
        spans_.clear();
        lines_.clear();
        last_ = UIResponsivenessProbe::uptime();
        lastCpu_ = threadCpu();
        sampler_.emplace(last_, [this](std::string line) { lines_.push_back(std::move(line)); });
    }
    const std::vector<double>& intervals() const { return intervals_; }
    // The GUI thread's own processor time within each interval: on a busy
    // machine an interval can be long while the thread waited for a
    // processor, and this tells the thread's own work from that wait.
    const std::vector<double>& busy() const { return busy_; }
    // Each interval, and the thread's processor time in it, less the time
    // the machine stood still within it.
    std::vector<double> ownIntervals() const { return lessPauses(intervals_); }
    std::vector<double> ownBusy() const { return lessPauses(busy_); }
    std::size_t stallLines() const {
        return static_cast<std::size_t>(
            std::count_if(lines_.begin(), lines_.end(), [](const std::string& line) {
                return line.find("\"stall\"") != std::string::npos;
            }));
    }

private:
    std::vector<double> lessPauses(const std::vector<double>& values) const {
        std::vector<double> own;
        own.reserve(values.size());
        for (std::size_t index = 0; index < values.size(); ++index)
            own.push_back(std::max(
                0.0, values[index] - watch_.pausedWithin(spans_[index].first, spans_[index].second) * 1000));
        return own;
    }

    const MachineWatch& watch_;
    int timer_ = -1;
    std::unique_ptr<QSocketNotifier> notifier_;
    std::optional<ProbeSampler> sampler_;

    std::vector<double> intervals_;
    std::vector<double> busy_;
    std::vector<std::pair<double, double>> spans_;
    std::vector<std::string> lines_;
    double last_ = 0;
    double lastCpu_ = 0;
};

struct Figures {
    double longest = 0;
    double p99 = 0;
    std::size_t stalls = 0;
    // The most processor time the GUI thread spent within one interval.
    double busiest = 0;
    // The median over visits of each visit's busiest interval.
    std::optional<double> typical;
    // The longest interval and the busiest, less the machine's pauses.
    double ownLongest = 0;
    double ownBusiest = 0;
};

// What one step measured, over all its visits.
struct StepSamples {
    std::vector<double> intervals;
    std::vector<double> busy;
    std::vector<double> ownIntervals;
    std::vector<double> ownBusy;
    std::size_t stalls = 0;

    void add(const Sampling& sampling) {
        const auto append = [](std::vector<double>& to, const std::vector<double>& from) {
            to.insert(to.end(), from.begin(), from.end());
        };
        append(intervals, sampling.intervals());
        append(busy, sampling.busy());
        append(ownIntervals, sampling.ownIntervals());
        append(ownBusy, sampling.ownBusy());
        stalls += sampling.stallLines();
    }
};

double largest(const std::vector<double>& values) {
    return values.empty() ? 0 : *std::max_element(values.begin(), values.end());
}

Figures figuresOf(const StepSamples& samples) {
    if (samples.intervals.empty()) return {};
    std::vector<double> intervals = samples.intervals;
    std::sort(intervals.begin(), intervals.end());
    const auto index =
        std::min(intervals.size() - 1, static_cast<std::size_t>(double(intervals.size()) * 0.99));
    return {intervals.back(),        intervals[index], samples.stalls,
            largest(samples.busy),   std::nullopt,     largest(samples.ownIntervals),
            largest(samples.ownBusy)};
}

Figures figuresOf(const Sampling& sampling) {
    StepSamples samples;
    samples.add(sampling);
    return figuresOf(samples);
}

// Serves the GUI thread's events for `span`, sleeping in the event loop
// between them as the program's own loop does.
void spinFor(std::chrono::milliseconds span) {
    QEventLoop loop;
    QTimer::singleShot(span, &loop, &QEventLoop::quit);
    loop.exec();
}

// Serves events until `done` holds, looking every 5 ms; false after `bound`.
bool serveUntil(const std::function<bool()>& done, std::chrono::milliseconds bound = 120s) {
    const auto end = std::chrono::steady_clock::now() + bound;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= end) return false;
        spinFor(5ms);
    }
    return true;
}

double median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

void print(const std::string& step, const Figures& figures, const Figures& floor) {
    const std::string typical =
        figures.typical ? "  typical " + std::to_string(int(std::lround(*figures.typical))) + " ms" : "";
    std::printf(
        "%-34s longest %7.1f ms  p99 %6.1f ms  stalls %3zu  busiest %6.1f ms%s  own: longest %6.1f ms  "
        "busiest %6.1f ms  (floor: longest %.1f, p99 %.1f)\n",
        step.c_str(), figures.longest, figures.p99, figures.stalls, figures.busiest, typical.c_str(),
        figures.ownLongest, figures.ownBusiest, floor.longest, floor.p99);
    std::fflush(stdout);
}

// The same fixed work timed again and again on the GUI thread, between
// short rests: how far this machine stretches the processor time of one
// unchanged burst (a core shared with another thread, a host that takes the
// processor away, the interrupts the thread serves). A "busiest" figure far
// above its route's "typical" is this spread, not the page's work.
void printMachineSpread() {
    std::vector<double> taken;
    volatile std::uint64_t sink = 0;
    for (int repetition = 0; repetition < 100; ++repetition) {
        const double before = threadCpu();
        std::uint64_t value = 0;
        for (std::uint64_t step = 0; step < 3'000'000; ++step)
            value += (step * step) ^ (value >> 3);
        sink = sink + value;
        taken.push_back((threadCpu() - before) * 1000);
        spinFor(5ms);
    }
    std::sort(taken.begin(), taken.end());
    std::printf("%-34s median %.1f ms  p90 %.1f ms  max %.1f ms (the machine's own spread)\n",
                "fixed work, same each time", taken[taken.size() / 2], taken[taken.size() * 9 / 10],
                taken.back());
    std::fflush(stdout);
}

// The resident set now, in MiB (VmRSS).
double residentMiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::atof(line.c_str() + 6) / 1024;
    return 0;
}

QLabel* standIn(const char* name, QWidget* parent) {
    return new QLabel(QString::fromLatin1(name), parent);
}

} // namespace

int main(int argc, char** argv) {
    const int songs = argc > 1 ? std::atoi(argv[1]) : 3000;
    const int visits = argc > 2 ? std::atoi(argv[2]) : 3;
    if (!std::getenv("DISPLAY")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication application(argc, argv);

    // Ten songs an album, ten albums an artist; a playlist of 100.
    const int artists = std::max(1, songs / 100);
    test::GuiModelWorld world({.artists = artists,
                               .albumsPerArtist = 10,
                               .songsPerAlbum = 10,
                               .playlists = 1,
                               .songsPerPlaylist = 100});
    WorkerPool rowWorkers{2, "window-stalls-bench"};
    ShellViews views{
        .signInForm = [](std::shared_ptr<AppCoordinator>,
                         QWidget* parent) { return standIn("signIn", parent); },
        .startupFailure = [](std::shared_ptr<AppCoordinator>,
                             QWidget* parent) { return standIn("failure", parent); },
        .settingsPage = [](std::shared_ptr<AppModel>, std::shared_ptr<AppCoordinator>,
                           QWidget* parent) { return standIn("settings", parent); },
        .help = [](QWidget* parent) { return standIn("help", parent); },
    };
    views.songRowWorker = &rowWorkers;
    auto windows =
        std::make_unique<AppWindows>(world.sharedCoordinator(), world.mainActor(), std::move(views), [] {});
    windows->showMain();
    windows->mainWindow()->resize(AppWindows::mainWidth, AppWindows::mainHeight);

    const auto started = std::chrono::steady_clock::now();
    const TaskHandle launch = world.coordinator().launch();
    serveUntil([&] { return launch.isFinished(); });
    const TaskHandle signIn = world.coordinator().connect(world.server().baseUrl(), "alice", "sesame", true);
    if (!serveUntil([&] { return signIn.isFinished(); }, 120s) ||
        !serveUntil([&] { return world.current() && !world.current()->syncing().value(); }, 600s)) {
        std::fprintf(stderr, "the library did not synchronise\n");
        return 1;
    }
    const auto model = world.current();
    if (!serveUntil([&]() -> bool {
            const LibraryRoot* root = windows->content()->libraryRoot();
            return root && root->model() == model && root->factory()->window();
        })) {
        std::fprintf(stderr, "no library window\n");
        return 1;
    }
    LibraryWindow* window = windows->content()->libraryRoot()->factory()->window();
    std::printf("%d songs synchronised in %.1f s\n", songs,
                std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
    spinFor(1500ms);

    const MachineWatch watch;
    Sampling sampling(watch);
    auto measure = [&](auto&& step, std::chrono::milliseconds after) {
        sampling.restart();
        step();
        // The page's own load has ended, then its covers and rows settle.
        serveUntil([&] { return !window->pageLoad().isLoading() && !model->loading().value(); }, 120s);
        spinFor(after);
    };
    measure([] {}, 1000ms);
    const Figures floor = figuresOf(sampling);
    print("idle window", floor, floor);
    printMachineSpread();

    if (argc > 3 && std::string(argv[3]) == "queue") {
        PlaybackController* controller = model->playback().controller();
        auto settled = [&] {
            return controller->starting().isFinished() && controller->loading().isFinished() &&
                   controller->persistence().isFinished();
        };
        auto step = [&](const std::string& name, auto&& action, const std::function<bool()>& done) {
            const double before = residentMiB();
            const double cpu = threadCpu();
            sampling.restart();
            action();
            serveUntil([&] { return done() && settled(); }, 300s);
            spinFor(500ms);
            print(name, figuresOf(sampling), floor);
            std::printf("%-34s GUI thread %.1f ms in all; resident %.0f MiB (%+.0f MiB)\n", "",
                        (threadCpu() - cpu) * 1000, residentMiB(), residentMiB() - before);
            std::fflush(stdout);
        };
        step(
            "route Songs", [&] { model->setRoute(std::string("Songs")); },
            [&] { return !window->pageLoad().isLoading() && !model->loading().value(); });
        SongTableView* songsView = nullptr;
        serveUntil([&] {
            songsView = window->findChild<SongTableView*>();
            return songsView && songsView->isVisible() && songsView->table().model()->rowCount() >= 10;
        });
        if (!songsView || songsView->table().model()->rowCount() < 10) {
            std::fprintf(stderr, "no song table\n");
            return 1;
        }
        QWidget* viewport = songsView->table().viewport();
        // A double-click on the row at `index`, as the desktop sends it:
        // press, release, double click, release. The wall time from the
        // press to the server's stream request, the one the play starts.
        auto doubleClick = [&](int index) {
            const QPoint at =
                songsView->table()
                    .visualRect(songsView->table().model()->index(index, static_cast<int>(SongColumn::title)))
                    .center();
            world.server().clearRequests();
            const auto begin = std::chrono::steady_clock::now();
            QTest::mouseClick(viewport, Qt::LeftButton, {}, at);
            QTest::mouseDClick(viewport, Qt::LeftButton, {}, at);
            QTest::mouseRelease(viewport, Qt::LeftButton, {}, at);
            // The server's own moment: this thread may be busy with the
            // window's work when the request arrives, and sees it late.
            std::optional<std::chrono::steady_clock::time_point> received;
            serveUntil(
                [&] {
                    const auto requests = world.server().requests();
                    const auto stream =
                        std::find_if(requests.begin(), requests.end(),
                                     [](const auto& request) { return request.restMethod == "stream"; });
                    if (stream != requests.end()) received = stream->received;
                    return received.has_value();
                },
                60s);
            if (received)
                std::printf("%-34s to the stream request %.1f ms\n", "",
                            std::chrono::duration<double, std::milli>(*received - begin).count());
        };
        step(
            "double-click a row", [&] { doubleClick(5); },
            [&] { return controller->queue().value().context.size() > 10; });
        std::printf("queue of %zu entries\n", controller->queue().value().entries().size());
        QToolButton* shuffle = nullptr;
        for (QToolButton* button : window->findChildren<QToolButton*>())
            if (button->accessibleName().startsWith(QStringLiteral("Shuffle")) && button->isVisible())
                shuffle = button;
        if (!shuffle) {
            std::fprintf(stderr, "no shuffle button\n");
            return 1;
        }
        for (const bool on : {true, false})
            step(
                on ? "shuffle on" : "shuffle off", [&] { shuffle->click(); },
                [&] { return controller->queue().value().shuffle == on; });
        TaskHandle restoring;
        step(
            "restore of the saved queue", [&] { restoring = controller->restore(); },
            [&] { return restoring.isFinished(); });
        // A double-click while the library is refreshed.
        model->refresh();
        serveUntil([&] { return model->syncing().value(); });
        step(
            "double-click during a refresh", [&] { doubleClick(7); },
            [&] { return controller->queue().value().current && !model->syncing().value(); });
        return 0;
    }

    if (argc > 3 && std::string(argv[3]) == "search") {
        LibrarySearchField* field = window->searchField();
        const auto settle = [&] {
            serveUntil([&] { return !window->pageLoad().isLoading() && !model->loading().value(); }, 120s);
            spinFor(700ms);
        };
        // Words of the generated titles, a letter most titles hold, the
        // library's own name for its songs, and nothing at all.
        for (const std::string text : {"lov", "lum", "a", "Song 1", "Midnight", "xyzzy"}) {
            StepSamples typing, clearing;
            for (int visit = 0; visit < visits; ++visit) {
                model->setRoute(std::string("Home"));
                settle();
                field->setFocus();
                sampling.restart();
                for (const char letter : text) {
                    QTest::keyClick(field, letter);
                    spinFor(150ms);
                }
                settle();
                typing.add(sampling);
                sampling.restart();
                QTest::keyClick(field, Qt::Key_Escape);
                settle();
                clearing.add(sampling);
            }
            print("search \"" + text + "\" typed", figuresOf(typing), floor);
            print("  then cleared", figuresOf(clearing), floor);
        }
        return 0;
    }

    const std::vector<std::string> routes{"Home",       "Albums",      "Artists",       "Genres",
                                          "Songs",      "Favorites",   "Downloads",     "Server Statistics",
                                          "album:al-2", "artist:ar-1", "playlist:pl-1", "genre:Rock"};
    for (const std::string& route : routes) {
        StepSamples samples;
        std::vector<double> visitBusiest;
        for (int visit = 0; visit < visits; ++visit) {
            // From Home to the route, so that each visit builds its page.
            model->setRoute(route == "Home" ? std::string("Albums") : std::string("Home"));
            serveUntil([&] { return !window->pageLoad().isLoading() && !model->loading().value(); }, 120s);
            spinFor(300ms);
            measure([&] { model->setRoute(route); }, 700ms);
            samples.add(sampling);
            if (!sampling.busy().empty()) visitBusiest.push_back(largest(sampling.busy()));
        }
        Figures figures = figuresOf(samples);
        if (visitBusiest.size() > 1) figures.typical = median(visitBusiest);
        print("route " + route, figures, floor);
    }
    {
        StepSamples samples;
        for (int visit = 0; visit < visits; ++visit) {
            model->setRoute(std::string("Home"));
            spinFor(300ms);
            measure([&] { model->setQuery("Song 1"); }, 700ms);
            samples.add(sampling);
            model->setQuery("");
        }
        print("search \"Song 1\"", figuresOf(samples), floor);
    }

    // The GUI thread's processor time while nothing happens, on each grid
    // page with the queue panel closed and open (the panel narrows the
    // page): a layout that does not settle keeps the thread busy for as
    // long as the page is shown.
    const auto idleCpu = [&] {
        spinFor(1000ms);
        const double before = threadCpu();
        spinFor(2000ms);
        return (threadCpu() - before) / 2 * 1000;
    };
    model->setRoute(std::string("Home"));
    const double idleFloor = idleCpu();
    std::printf("%-34s %6.1f ms a second\n", "idle Home, queue closed", idleFloor);
    for (const bool queue : {false, true}) {
        model->setQueuePresented(queue);
        for (const std::string route : {"Albums", "Artists", "Genres", "artist:ar-1"}) {
            model->setRoute(route);
            serveUntil([&] { return !window->pageLoad().isLoading() && !model->loading().value(); }, 120s);
            const double busy = idleCpu();
            std::printf("%-34s %6.1f ms a second  (%.2f x idle Home)\n",
                        ("idle " + route + (queue ? ", queue open" : ", queue closed")).c_str(), busy,
                        busy / std::max(idleFloor, 0.01));
        }
    }
    model->setQueuePresented(false);

    // Download starts with their pages shown, as from the header's menu.
    model->setRoute(std::string("album:al-3"));
    serveUntil([&] { return !window->pageLoad().isLoading() && !model->loading().value(); }, 120s);
    spinFor(500ms);
    const Album* album = nullptr;
    if (const auto albums = model->albums().value())
        for (const Album& each : *albums)
            if (each.id == "al-3") album = &each;
    if (!album) {
        std::fprintf(stderr, "no album al-3\n");
        return 1;
    }
    const Album albumCopy = *album;
    measure([&] { model->downloadAlbum(albumCopy, DownloadQuality::original); }, 2000ms);
    print("album download of 10 songs", figuresOf(sampling), floor);

    model->setRoute(std::string("playlist:pl-1"));
    serveUntil([&] { return !window->pageLoad().isLoading() && !model->loading().value(); }, 120s);
    spinFor(500ms);
    const std::vector<Playlist> playlists = model->playlists().value();
    const auto playlist = std::find_if(playlists.begin(), playlists.end(),
                                       [](const Playlist& each) { return each.id == "pl-1"; });
    if (playlist == playlists.end()) {
        std::fprintf(stderr, "no playlist pl-1\n");
        return 1;
    }
    measure([&] { model->downloadPlaylist(*playlist, DownloadQuality::original); }, 2000ms);
    print("playlist download of 100 songs", figuresOf(sampling), floor);

    const auto [pauses, longestPause] = watch.countAndLongest();
    std::printf("%-34s %zu, the longest %.1f ms\n", "the machine stood still", pauses, longestPause);

    model->downloads().cancelAll();
    spinFor(500ms);
    windows.reset();
    return 0;
}
