// The server statistics page from being shown to its first paint with the
// statistics it asked for (the page asks the model to read them when shown),
// over the loaded model of a large generated store, against the model's
// read alone: the store's listening statistics on its own queue, in the same
// run. Also counts the reads each showing caused, and the page's rebuilds.
//
// Usage: statistics_bench [--songs N]   (default 100000). Prints the figure
// and its ratio; nothing here asserts a time.

#include "library_pages_bench/bench_library.h"
#include "store_bench/bench_timing.h"

#include "library_window/statistics_page.h"

#include "kit/gui_executor.h"
#include "kit/model_adapter.h"
#include "runtime/async_call.h"

#include <QApplication>
#include <QScrollArea>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

using namespace sorvalind;

int main(int argc, char** argv) {
    int songs = 100'000;
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--songs" && i + 1 < argc) {
            songs = std::max(100, std::atoi(argv[++i]));
        } else {
            std::fprintf(stderr, "usage: statistics_bench [--songs N]\n");
            return 2;
        }
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    guiExecutor();

    bench::BenchLibrary library(songs, "statistics-bench");
    const std::shared_ptr<AppModel>& model = library.model();
    model->setRoute("Server Statistics");
    library.load();
    std::printf("statistics_bench: %d songs, %zu albums\n", songs, model->albums().value()->size());

    LibraryRepository& repository = model->repository();
    const auto bare = [&] {
        return callSync(repository.executor(), [&] {
            const auto start = bench::Clock::now();
            [[maybe_unused]] const auto statistics = repository.listeningStatistics();
            return bench::secondsSince(start);
        });
    };
    int reads = 0;
    const Subscription counting = model->statistics().subscribe([&](const auto&) { ++reads; });

    const int rounds =
        std::getenv("STATISTICS_BENCH_ROUNDS") ? std::atoi(std::getenv("STATISTICS_BENCH_ROUNDS")) : 7;
    bench::Samples shown, floor;
    int mostReads = 0;
    for (int round = 0; round < rounds; ++round) {
        floor.add(bare());
        reads = 0;
        const auto start = bench::Clock::now();
        StatisticsPage page(model, PageChoice{PageKind::statistics, "Server Statistics", false},
                            QStringLiteral("Server Statistics"));
        // Subscribed after the page's own, so this runs once the page has
        // drawn what the read brought.
        bool presented = false;
        ModelAdapter watch;
        watch.watch(model->statisticsLoading(), [&] {
            const bool was = presented;
            presented = presented || (reads > 0 && !model->statisticsLoading().value() &&
                                      page.presentation().state == StatisticsPresentation::State::statistics);
            // A read that brought the figures already shown leaves the page
            // as it is; they count as shown once it paints again.
            if (presented && !was) page.update();
        });
        const auto read = [&] { return presented; };
        bench::PaintWatch paint(page, read);
        page.resize(1180, 780);
        page.show();
        bench::spin([&] { return paint.painted(); });
        shown.add(bench::secondsSince(start));
        // Whatever the showing still had under way ends before the next round.
        bench::spin([&] { return !model->statisticsLoading().value(); });
        for (int i = 0; i < 4; ++i)
            QApplication::processEvents();
        mostReads = std::max(mostReads, reads);
    }
    std::printf("Statistics page shown to first painted figures: median %s (%s to %s) over %d showings\n",
                bench::duration(shown.median()).c_str(),
                bench::duration(*std::min_element(shown.values().begin(), shown.values().end())).c_str(),
                bench::duration(*std::max_element(shown.values().begin(), shown.values().end())).c_str(),
                rounds);
    std::printf("Floor, the store's listening statistics read: median %s\n",
                bench::duration(floor.median()).c_str());
    std::printf("Ratio: %s\n", bench::ratio(shown.median(), floor.median()).c_str());
    std::printf("Statistics reads per showing: at most %d (goal 1)\n", mostReads);
    return 0;
}
