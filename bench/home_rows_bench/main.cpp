// The home page's album rows derived from the loaded album list of a large
// generated store (8,000 albums at the default size) against the cheapest
// ordering of one row: a single std::stable_sort of the list by its date
// added, in the same run. The derivation fills all five rows in one pass;
// the ratio is its cost over that one sort.
//
// Then the home page shown over the same model and driven through 100
// changes of the model's state that leave the album list as it is (offline
// mode on and off, a load that finds nothing new, a new featured album):
// the rows must not be derived again, nor their widgets rebuilt.
//
// Usage: home_rows_bench [--songs N]   (default 100000; albums scale with
// the songs). Prints the figures and their ratio; nothing here asserts a time.

#include "library_pages_bench/bench_library.h"
#include "store_bench/bench_timing.h"

#include "library_window/home_album_row.h"
#include "library_window/home_page.h"
#include "library_window/home_rows.h"

#include "kit/gui_executor.h"

#include <QApplication>
#include <QScrollArea>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace sorvalind;

int main(int argc, char** argv) {
    int songs = 100'000;
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--songs" && i + 1 < argc) {
            songs = std::max(100, std::atoi(argv[++i]));
        } else {
            std::fprintf(stderr, "usage: home_rows_bench [--songs N]\n");
            return 2;
        }
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    guiExecutor();

    bench::BenchLibrary library(songs, "home-rows-bench");
    const std::shared_ptr<AppModel>& model = library.model();
    library.load();
    const auto albums = model->albums().value();
    std::printf("home_rows_bench: %d songs, %zu albums\n", songs, albums->size());

    const CollectionKey key{0x0123456789abcdefULL, 0xfedcba9876543210ULL};
    std::size_t kept = 0;
    const auto derive = [&] {
        const std::vector<HomeRow> rows = deriveHomeRows(*albums, key);
        kept += rows.size();
    };
    std::vector<const Album*> order;
    const auto sortByCreated = [&] {
        order.clear();
        order.reserve(albums->size());
        for (const Album& album : *albums)
            order.push_back(&album);
        // Newest first, a missing date as the empty text, compared in place.
        static const std::string none;
        std::stable_sort(order.begin(), order.end(), [](const Album* a, const Album* b) {
            return (a->created ? *a->created : none) > (b->created ? *b->created : none);
        });
    };
    // Interleaved, so both meet the same machine.
    bench::Samples derived, sorted;
    for (int round = 0; round < 60; ++round) {
        derived.add(bench::sample(derive, 1, 1, 0).total());
        sorted.add(bench::sample(sortByCreated, 1, 1, 0).total());
    }
    std::printf("Rows derived (five rows, one pass): median %s, p99 %s\n",
                bench::duration(derived.median()).c_str(), bench::duration(derived.p99()).c_str());
    std::printf("Floor, one std::stable_sort by date added: median %s\n",
                bench::duration(sorted.median()).c_str());
    std::printf("Ratio: %s (goal <= 1.5x)\n", bench::ratio(derived.median(), sorted.median()).c_str());

    HomePage page(model, library.workers(), PageChoice{PageKind::home, "Home", false}, QStringLiteral("Home"),
                  key);
    page.resize(1180, 780);
    page.show();
    for (int i = 0; i < 8; ++i)
        QApplication::processEvents();
    const std::size_t before = page.rowCache().derivations();
    const std::vector<HomeAlbumRow*> rowsBefore = page.rows();
    // What the model published meanwhile, so the changes are seen to be real.
    int published = 0;
    const Subscription offline = model->isOffline().subscribe([&](bool) { ++published; });
    const Subscription loading = model->loading().subscribe([&](bool) { ++published; });
    const Subscription featured = model->featuredAlbums().subscribe([&](const auto&) { ++published; });
    published = 0;
    int changes = 0;
    for (int round = 0; changes < 100; ++round) {
        switch (round % 3) {
        case 0:
            model->setForceOfflineMode(true);
            ++changes;
            model->setForceOfflineMode(false);
            ++changes;
            break;
        case 1: {
            library.load();
            ++changes;
            break;
        }
        default:
            model->refreshFeaturedAlbums();
            ++changes;
            break;
        }
        QApplication::processEvents();
    }
    for (int i = 0; i < 8; ++i)
        QApplication::processEvents();
    const std::size_t after = page.rowCache().derivations();
    const bool sameList = model->albums().value() == albums;
    const bool sameWidgets = page.rows() == rowsBefore;
    std::printf("\n%d state changes without a new album list (%d values published, list kept: %s): %zu "
                "derivations (goal 0), row widgets %s\n",
                changes, published, sameList ? "yes" : "NO", after - before,
                sameWidgets ? "kept" : "REBUILT");
    std::printf("(%zu rows kept over the timed derivations)\n", kept);
    return 0;
}
