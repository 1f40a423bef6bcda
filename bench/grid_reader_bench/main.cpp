// A screen reader's questions to a large album grid (the focused tile, the
// tile at a point), as its accessibility bridge asks them on every focus
// move and pointer hover: each answer timed against a floor measured in the
// same run, the reading of one tile's facts (its name, description and
// place), and against the walk over every tile that a generic answer makes.
//
// Usage: grid_reader_bench [tiles]   (default 20000). Prints the figures and
// their ratios; nothing here asserts a time.

#include "library_window/album_grid_model.h"
#include "library_window/album_grid_view.h"

#include "best_time.h"
#include "kit/gui_executor.h"
#include "library/album.h"

#include <QAccessible>
#include <QApplication>
#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    using namespace sorvalind;
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    guiExecutor();
    const int count = argc > 1 ? std::max(16, std::atoi(argv[1])) : 20'000;

    AlbumGridModel albums;
    std::vector<Album> list;
    list.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        list.push_back(Album::make("al-" + std::to_string(i), "Album " + std::to_string(i), "Artist"));
    albums.setAlbums(std::move(list));
    AlbumGridView grid{std::weak_ptr<AppModel>()};
    grid.setModel(&albums);
    grid.resize(1180, 780);
    grid.show();
    for (int turn = 0; turn < 8; ++turn)
        QCoreApplication::processEvents();
    // The keyboard half way down, the pointer on the middle of the viewport.
    grid.setCurrentIndex(albums.index(count / 2, 0));
    grid.activateWindow();
    grid.setFocus(Qt::OtherFocusReason);
    for (int turn = 0; turn < 8 && !grid.hasFocus(); ++turn)
        QCoreApplication::processEvents();
    const QPoint middle = grid.viewport()->geometry().center();
    const QPoint global = grid.mapToGlobal(middle);
    QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(&grid);
    if (!reader || !reader->focusChild() || !reader->childAt(global.x(), global.y())) {
        std::fprintf(stderr, "grid_reader_bench: the grid does not answer for its tiles\n");
        return 1;
    }

    const AccessibleItems& items = grid;
    int sink = 0;
    const double floor =
        bench::bestSecondsPerCall(5, 2000, [&] { sink += items.accessibleItem(count / 2).name.size(); });
    const double focused =
        bench::bestSecondsPerCall(5, 2000, [&] { sink += reader->focusChild() != nullptr; });
    const double at = bench::bestSecondsPerCall(
        5, 2000, [&] { sink += reader->childAt(global.x(), global.y()) != nullptr; });
    // The generic answers walk every tile: a few rounds are enough.
    const double walkFocused =
        bench::bestSecondsPerCall(3, 3, [&] { sink += items.AccessibleItems::accessibleFocusedItem(); });
    const double walkAt =
        bench::bestSecondsPerCall(3, 3, [&] { sink += items.AccessibleItems::accessibleItemAt(middle); });

    std::printf("grid of %d tiles; floor (one tile's facts): %.2f us\n", count, floor * 1e6);
    std::printf("focused tile: %.2f us (%.1fx floor); walking every tile: %.0f us (%.0fx floor)\n",
                focused * 1e6, focused / floor, walkFocused * 1e6, walkFocused / floor);
    std::printf("tile at a point: %.2f us (%.1fx floor); walking every tile: %.0f us (%.0fx floor)\n",
                at * 1e6, at / floor, walkAt * 1e6, walkAt / floor);
    return sink == -1 ? 1 : 0;
}
