// The song table of the "Songs" page over the application model with the
// real playback controller (on a silent output), its store filled as a
// synchronisation fills it. The "Songs" page opened from Home, from the
// route's change to the painted table of every song: the list read from the
// store, compared and indexed, the rows prepared and shown, as a visit to
// the page does (best and worst of five, and the processor time of all the
// threads a visit). GUI-thread figures:
//  - Ctrl+A on every row, then a sort change: the table's update pass that
//    restores the selection in the new order, against one `select` of one
//    range over every row (the least a restore can ask of Qt);
//  - a double click that plays a row: the click's handling, the time until
//    the queue is in place and the GUI thread's work until the pipeline has
//    the songs, against the same play with its list copied and its queue
//    built on the GUI thread.
// Figures are printed with their ratios; nothing here asserts a time.

#include "song_table_bench/model_table.h"

#include "songs/song_list_table.h"
#include "songs/song_table_model.h"
#include "songs/song_table_view.h"

#include "audio/null_output.h"
#include "http/network_security.h"
#include "kit/gui_executor.h"
#include "loopback/generated_library.h"
#include "model/app_model.h"
#include "model/controller_playback.h"
#include "playback/playback_controller.h"
#include "runtime/async_call.h"
#include "runtime/thread_executor.h"
#include "services/in_memory_preferences.h"
#include "support/recording_now_playing.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <stdexcept>

#include <time.h>
#include <unistd.h>

namespace sorvalind::bench {
namespace {

class BenchPaths final : public AppPaths {
public:
    explicit BenchPaths(std::filesystem::path base) : base_(std::move(base)) {}
    std::filesystem::path applicationSupport() const override { return base_; }
    std::filesystem::path caches() const override { return base_ / "cache"; }

private:
    std::filesystem::path base_;
};

class NoPasteboard final : public Pasteboard {
public:
    void setString(const std::string&) override {}
};

class NoWorkspace final : public Workspace {
public:
    bool openFolder(const std::filesystem::path&) override { return false; }
    bool openURL(const std::string&) override { return false; }
};

bool spinUntil(const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::seconds(300)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

double milliseconds(const QElapsedTimer& timer) {
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

// The CPU time this thread has used.
double threadMilliseconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// The CPU time all this process's threads have used.
double processMilliseconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// The table's update pass after a new preparation: from the model's reset
// to the view's `updated`.
double sortChangeUpdate(SongTableView& view, SongTableSort sort) {
    QElapsedTimer timer;
    double pass = -1;
    const auto reset = QObject::connect(&view.tableModel(), &QAbstractItemModel::modelAboutToBeReset,
                                        [&] { timer.start(); });
    const auto updated = QObject::connect(&view, &SongTableView::updated, [&] {
        if (timer.isValid() && pass < 0) pass = milliseconds(timer);
    });
    view.setSortOrder(comparators(sort));
    spinUntil([&] { return pass >= 0 && view.preparedIsCurrent(); });
    QObject::disconnect(reset);
    QObject::disconnect(updated);
    return pass;
}

} // namespace

void modelTableFigures(int count) {
    const auto base =
        std::filesystem::temp_directory_path() / ("sorvalind-song-table-bench-" + std::to_string(getpid()));
    const auto folder = AppModel::serverFolder(base, std::nullopt);
    std::filesystem::create_directories(folder);
    WorkerPool workers{2, "song-table-model"};
    InMemoryPreferences preferences;
    BenchPaths paths{base};
    NoPasteboard pasteboard;
    NoWorkspace workspace;
    RecordingNowPlayingCenter nowPlaying;
    RecordingRemoteCommandCenter commands;
    {
        const loopback::GeneratedLibrary library(loopback::GeneratedLibrary::scaled(count));
        LibraryRepository repository((folder / "Library.sqlite").string(), guiExecutor());
        callSync(workers, [&] {
            for (int page = 0; page < library.pageCount(); ++page)
                repository.ingest(library.page(page), "bench");
            repository.finishSync("bench");
        });
    }
    const AppEnvironment environment{
        .mainActor = guiExecutor(),
        .workers = workers,
        .wallClock = systemWallClock(),
        .makeSession = [] { return NetworkSecurity::session(); },
        .credentialLoader = [](const std::string&, bool) -> std::string { throw std::runtime_error("none"); },
        .preferences = preferences,
        .paths = paths,
        .makePathMonitor = {},
        .pasteboard = pasteboard,
        .workspace = workspace,
        .nowPlaying = &nowPlaying,
        .remoteCommands = &commands,
        .makePlayback = makeControllerPlaybackFactory({
            .mainActor = guiExecutor(),
            .workers = workers,
            .makeOutput = [] { return std::make_unique<NullOutput>(guiExecutor()); },
            .makeSession = [] { return NetworkSecurity::session(); },
            .nowPlaying = nowPlaying,
            .remoteCommands = commands,
        }),
        .makeArtwork = {},
    };
    std::shared_ptr<AppModel> model;
    AppModel::make(environment, std::nullopt,
                   [&](Outcome<std::shared_ptr<AppModel>> made) { model = made.get(); });
    spinUntil([&] { return model != nullptr; });
    {
        double best = 1e18;
        double worst = 0;
        // The processor time of all the program's threads, which a loaded
        // machine's waits for a processor do not inflate.
        const double cpuBefore = processMilliseconds();
        for (int visit = 0; visit < 5; ++visit) {
            model->setRoute("Home");
            const TaskHandle home = model->load();
            spinUntil([&] { return home.isFinished(); });
            QElapsedTimer timer;
            timer.start();
            model->setRoute("Songs");
            const TaskHandle loaded = model->load();
            SongTableView view(model, workers);
            view.resize(1100, 700);
            view.show();
            spinUntil([&] {
                return loaded.isFinished() && view.preparedIsCurrent() &&
                       view.data().prepared().size() == static_cast<std::size_t>(count);
            });
            view.table().viewport()->repaint();
            best = std::min(best, milliseconds(timer));
            worst = std::max(worst, milliseconds(timer));
        }
        std::printf(
            "The Songs page opened from Home, %d songs: %.0f-%.0f ms, processor time %.0f ms a visit\n",
            count, best, worst, (processMilliseconds() - cpuBefore) / 5);
    }
    model->setRoute("Songs");
    const TaskHandle loaded = model->load();
    spinUntil(
        [&] { return loaded.isFinished() && model->songs().value() && !model->songs().value()->empty(); });
    {
        SongTableView view(model, workers);
        view.resize(1100, 700);
        view.show();
        spinUntil([&] { return view.preparedIsCurrent(); });
        QApplication::processEvents();
        SongListTable& table = view.table();
        const std::size_t rows = view.data().prepared().size();
        std::printf("Over the application model, %zu songs:\n", rows);

        // Ctrl+A, then sort changes that restore the whole selection.
        table.setFocus();
        QElapsedTimer timer;
        timer.start();
        QTest::keyClick(&table, Qt::Key_A, Qt::ControlModifier);
        const double selectAll = milliseconds(timer);
        std::printf("  Ctrl+A: %.1f ms (%zu selected)\n", selectAll, view.selection().size());
        double restore = 1e9;
        for (SongTableSort sort : {SongTableSort::artist, SongTableSort::title, SongTableSort::album})
            restore = std::min(restore, sortChangeUpdate(view, sort));
        // A selection model of its own, so no view follows its changes.
        QItemSelectionModel selection(&view.tableModel());
        const QItemSelection everything(view.tableModel().index(0, 0),
                                        view.tableModel().index(static_cast<int>(rows) - 1, 7));
        double floor = 1e9;
        for (int i = 0; i < 3; ++i) {
            selection.clearSelection();
            QElapsedTimer once;
            once.start();
            selection.select(everything, QItemSelectionModel::ClearAndSelect);
            floor = std::min(floor, milliseconds(once));
        }
        std::printf(
            "  sort change after Ctrl+A, update pass with the selection restored: %.2f ms, one select "
            "of one range %.1f us, ratio %.0f (%zu selected after)\n",
            restore, floor * 1e3, restore / floor, view.selection().size());

        // A double click that plays a row in the middle of the viewport,
        // against the same play with the list copied and the queue built on
        // the GUI thread (as a play of a short list is). The GUI thread's
        // time is its CPU time from the click until the controller has
        // handed the sources to the pipeline, so the waits for the workers
        // count for nothing, less what the loop spends over the same span
        // with no play; a timer wakes the loop should no event come.
        table.clearSelection();
        QApplication::processEvents();
        PlaybackController& controller = *model->playback().controller();
        const auto playing = [&](int row) {
            const auto& current = controller.queue().value().current;
            return current &&
                   current->song->id == view.data().prepared().rows()[static_cast<std::size_t>(row)].song->id;
        };
        QTimer wake;
        wake.start(100);
        // What the loop does with no play, per millisecond of waiting.
        const auto idleRate = [&] {
            QElapsedTimer idle;
            idle.start();
            const double cpuBefore = threadMilliseconds();
            while (milliseconds(idle) < 2000)
                QApplication::processEvents(QEventLoop::WaitForMoreEvents);
            return (threadMilliseconds() - cpuBefore) / milliseconds(idle);
        }();
        struct Range {
            double low = 1e18;
            double high = 0;
            void add(double value) {
                low = std::min(low, value);
                high = std::max(high, value);
            }
        };
        Range click;
        Range gui;
        Range inPlace;
        Range onGui;
        for (int round = 0; round < 6; ++round) {
            const bool background = round % 2 == 0;
            const int row = 5 + round;
            const double cpuBefore = threadMilliseconds();
            QElapsedTimer played;
            played.start();
            if (background) {
                const QPoint at =
                    table.visualRect(view.tableModel().index(row, static_cast<int>(SongColumn::album)))
                        .center();
                // As the desktop sends it: press, release, double click, release.
                QTest::mouseClick(table.viewport(), Qt::LeftButton, {}, at);
                QTest::mouseDClick(table.viewport(), Qt::LeftButton, {}, at);
                QTest::mouseRelease(table.viewport(), Qt::LeftButton, {}, at);
                click.add(milliseconds(played));
            } else {
                std::vector<Song> songs;
                songs.reserve(rows);
                for (const SongTableRow& r : view.data().prepared().rows())
                    songs.push_back(*r.song);
                model->playback().play(std::move(songs), std::nullopt, static_cast<std::size_t>(row),
                                       std::nullopt);
            }
            while (!playing(row) && milliseconds(played) < 300'000)
                QApplication::processEvents(QEventLoop::WaitForMoreEvents);
            if (background) inPlace.add(milliseconds(played));
            while (!controller.loading().isFinished() && milliseconds(played) < 300'000)
                QApplication::processEvents(QEventLoop::WaitForMoreEvents);
            const double net = threadMilliseconds() - cpuBefore - idleRate * milliseconds(played);
            (background ? gui : onGui).add(std::max(net, 0.0));
            if (!playing(row)) std::printf("  (row %d did not play)\n", row);
        }
        const auto& queue = controller.queue().value();
        std::printf(
            "  double-click play (queue of %zu): the click handled in %.1f-%.1f ms, the queue in place "
            "after %.0f-%.0f ms;\n    GUI thread %.1f-%.1f ms (CPU, less the idle loop's %.1f ms/s) "
            "against %.0f-%.0f ms for the same play built on the GUI thread (ratio %.3f-%.3f)\n",
            queue.history.size() + queue.context.size() + (queue.current ? 1 : 0), click.low, click.high,
            inPlace.low, inPlace.high, gui.low, gui.high, idleRate * 1e3, onGui.low, onGui.high,
            gui.low / onGui.high, gui.high / onGui.low);
    }
    const TaskHandle down = model->shutdown();
    spinUntil([&] { return down.isFinished(); });
    model.reset();
    std::error_code ignored;
    std::filesystem::remove_all(base, ignored);
}

} // namespace sorvalind::bench
