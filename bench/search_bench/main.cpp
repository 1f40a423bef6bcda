// Searching as the user types, over the loaded model of a large generated
// store: the search page and the window's debounced page load, driven as
// the window drives them on each edit (the model's search text set, the
// load's key updated).
//
// For "lov", "lum", "a" and "xyzzy": from the end of the 0.1 s wait (the moment the load
// starts) to the first paint of the result list with that search's results,
// against the store's bare song, album and artist searches of the same text
// on its own queue, in the same run. The results model must point at the
// model's published lists, not copies of them.
//
// Then "Midnight" typed one character every 150 ms (each pause outlasts the
// wait, so every prefix starts a load that the next key stops): the longest
// stall of the GUI thread, as the largest gap between two firings of a 5 ms
// timer, until the last search is painted.
//
// Usage: search_bench [--songs N]   (default 100000). Prints the figures and
// their ratios; nothing here asserts a time.

#include "library_pages_bench/bench_library.h"
#include "store_bench/bench_timing.h"

#include "library_window/page_load_task.h"
#include "library_window/search_results_model.h"
#include "library_window/search_view.h"

#include "kit/gui_executor.h"
#include "runtime/async_call.h"

#include <QApplication>
#include <QListView>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

using namespace sorvalind;

namespace {

struct Search {
    std::shared_ptr<AppModel> model;
    PageLoadTask* task;
    const std::optional<std::string> route{"Home"};

    void type(const std::string& text) {
        model->setQuery(text);
        task->update(BrowseRequest{text, route, model->sort().value()});
    }
    bool loaded(const std::string& text) const {
        return !model->loading().value() && model->loadedQuery() == std::optional<std::string>(text);
    }
    // The page holds the lists the search published.
    bool shown(const std::string& text, const SearchView& page) const {
        const SearchResultsModel& results = *page.results();
        return loaded(text) && results.songs() == model->songs().value() &&
               results.albums() == model->albums().value() && results.artists() == model->artists().value();
    }
};

} // namespace

int main(int argc, char** argv) {
    int songs = 100'000;
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--songs" && i + 1 < argc) {
            songs = std::max(100, std::atoi(argv[++i]));
        } else {
            std::fprintf(stderr, "usage: search_bench [--songs N]\n");
            return 2;
        }
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    guiExecutor();

    bench::BenchLibrary library(songs, "search-bench");
    const std::shared_ptr<AppModel>& model = library.model();
    model->setRoute("Home");
    library.load();
    std::printf("search_bench: %d songs, %zu albums, %zu artists\n", songs, model->albums().value()->size(),
                model->artists().value()->size());

    std::optional<bench::Clock::time_point> waitEnded;
    PageLoadTask task(guiExecutor(), [&](std::stop_token stop) {
        waitEnded = bench::Clock::now();
        return model->load(std::move(stop));
    });
    Search search{model, &task};
    // Back to the library without a search, its lists published again.
    const auto clear = [&] {
        search.type("");
        bench::spin([&] { return search.loaded(""); });
    };

    LibraryRepository& repository = model->repository();
    const auto bare = [&](const std::string& text) {
        return callSync(repository.executor(), [&] {
            const auto start = bench::Clock::now();
            [[maybe_unused]] const auto songsFound = repository.songs(text, model->sort().value(), false);
            [[maybe_unused]] const auto albumsFound = repository.albums(text, AlbumSort::artist);
            [[maybe_unused]] const auto artistsFound = repository.artists(text);
            return bench::secondsSince(start);
        });
    };

    const int rounds = std::getenv("SEARCH_BENCH_ROUNDS") ? std::atoi(std::getenv("SEARCH_BENCH_ROUNDS")) : 5;
    // "lov" and "lum" each find a word of the generated titles, as short
    // words of a real collection do; "xyzzy" finds nothing, so that its
    // figure is the fixed cost of a search against a floor of three empty
    // statements (for reference; no goal).
    for (const std::string text : {"lov", "lum", "a", "xyzzy"}) {
        bench::Samples shown, floor, loads;
        std::optional<bench::Clock::time_point> loadEnded;
        const Subscription ends = model->loading().subscribe([&](bool busy) {
            if (!busy && search.loaded(text) && !loadEnded) loadEnded = bench::Clock::now();
        });
        std::size_t rows = 0;
        bool shared = true;
        for (int round = 0; round < rounds; ++round) {
            clear();
            floor.add(bare(text));
            SearchView page(model, PageChoice{PageKind::search, "Search", false}, QStringLiteral("Search"));
            bench::PaintWatch paint(*page.list()->viewport(), [&] { return search.shown(text, page); });
            page.resize(1180, 780);
            page.show();
            waitEnded.reset();
            loadEnded.reset();
            search.type(text);
            bench::spin([&] { return paint.painted(); });
            shown.add(bench::secondsSince(*waitEnded));
            loads.add(std::chrono::duration<double>(*loadEnded - *waitEnded).count());
            rows = static_cast<std::size_t>(page.results()->rowCount());
            const SearchResultsModel& results = *page.results();
            shared = shared && results.songs() == model->songs().value() &&
                     results.albums() == model->albums().value() &&
                     results.artists() == model->artists().value();
        }
        std::printf("\nSearch \"%s\": %zu rows (%zu songs, %zu albums, %zu artists)\n", text.c_str(), rows,
                    model->songs().value()->size(), model->albums().value()->size(),
                    model->artists().value()->size());
        std::printf("  end of the wait to first painted results: median %s (%s to %s)\n",
                    bench::duration(shown.median()).c_str(),
                    bench::duration(*std::min_element(shown.values().begin(), shown.values().end())).c_str(),
                    bench::duration(*std::max_element(shown.values().begin(), shown.values().end())).c_str());
        std::printf("  of which the model's load (its end published): median %s\n",
                    bench::duration(loads.median()).c_str());
        std::printf("  floor, the store's song, album and artist searches: median %s\n",
                    bench::duration(floor.median()).c_str());
        std::printf("  ratio: %s%s\n", bench::ratio(shown.median(), floor.median()).c_str(),
                    rows > 0 ? " (goal <= 1.5x)" : " (nothing found: fixed costs only, no goal)");
        std::printf("  results model holds the model's own lists: %s\n", shared ? "yes" : "NO (copies)");
    }

    {
        clear();
        const std::string typed = "Midnight";
        SearchView page(model, PageChoice{PageKind::search, "Search", false}, QStringLiteral("Search"));
        bench::PaintWatch paint(*page.list()->viewport(), [&] { return search.shown(typed, page); });
        page.resize(1180, 780);
        page.show();
        bench::StallTimer stalls;
        stalls.start();
        int loads = 0;
        for (std::size_t length = 1; length <= typed.size(); ++length) {
            waitEnded.reset();
            search.type(typed.substr(0, length));
            const auto typedAt = bench::Clock::now();
            // The stall timer's firings wake the loop while it waits.
            bench::spin([&] { return bench::secondsSince(typedAt) >= 0.150; });
            if (waitEnded) ++loads;
        }
        bench::spin([&] { return paint.painted(); });
        std::printf("\nTyped \"%s\" at 150 ms a character: %d loads started, %zu rows at the end\n",
                    typed.c_str(), loads, static_cast<std::size_t>(page.results()->rowCount()));
        std::printf("  longest GUI stall (largest gap of a 5 ms timer): %s (goal <= 50 ms)\n",
                    bench::duration(stalls.longestGap()).c_str());
    }
    return 0;
}
