// The album grid over a real store: the store's order and filter kept to
// the given albums, stale and failed queries, Ctrl-click selection and its
// pruning, downloading a selection, the tile menu, and screenshots.

#include "library_window_fixture.h"

#include "library_window/album_grid.h"
#include "library_window/album_grid_view.h"
#include "library_window/albums_page.h"
#include "library_window/page_host.h"

#include "downloads/download_manager.h"
#include "runtime/subscription.h"
#include "store/library_repository.h"

#include "support/widgets/choice_user.h"

#include <QAbstractItemModelTester>
#include <QComboBox>
#include <QMenu>
#include <QTest>

#include <future>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace sorvalind::test {
namespace {

// Adds to LibraryWindowFixture helpers that open the albums page, wait for store reads to finish,
// click tiles, and read the store directly on its own executor for the orders the grid should
// match.
class AlbumGridTest : public LibraryWindowFixture {
protected:
    AlbumGrid& albumsGrid() {
        // EXPECT rather than ASSERT here, because gtest's ASSERT macros only work in functions
        // returning void.
        model->setRoute(std::string("Albums"));
        settle();
        auto* page = dynamic_cast<AlbumsPage*>(window->pageHost()->page());
        EXPECT_NE(page, nullptr);
        AlbumGrid& grid = page->grid();
        // Waits until the grid's read has ended and it shows albums, so callers can index
        // displayed() at once.
        EXPECT_TRUE(waitUntil([&] { return grid.isReady() && !grid.displayed().empty(); }));
        return grid;
    }

    // Lets every read queued on the store finish and its outcome arrive.
    void drainStore() {
        // The marker task is posted after whatever is already queued; its promise is held by
        // shared_ptr so the task can still set it if the wait times out and this frame is gone.
        // settle() then delivers the results to the widgets.
        auto done = std::make_shared<std::promise<void>>();
        std::future<void> finished = done->get_future();
        model->repository().executor().post([done] { done->set_value(); });
        ASSERT_TRUE(waitUntil(
            [&] { return finished.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
        settle();
    }

    static std::vector<std::string> ids(const std::vector<Album>& albums) {
        std::vector<std::string> result;
        for (const Album& album : albums)
            result.push_back(album.id);
        return result;
    }

    // By value: the grid's list changes under a reference once the edit lands.
    void star(const Album album) {
        // The favourite is written asynchronously, so this waits until a direct store read lists
        // the album among favourites.
        model->favorite(album);
        ASSERT_TRUE(waitUntil([&] {
            const auto favorites = stored(AlbumSort::artist, true);
            return std::ranges::any_of(favorites, [&](const Album& a) { return a.id == album.id; });
        }));
    }

    void click(AlbumGrid& grid, int row, Qt::KeyboardModifiers modifiers) {
        AlbumGridView& view = grid.view();
        // The click lands on the centre of the tile inside the viewport, so the view's own mouse
        // handling runs with the caller's modifiers.
        const QPoint point = view.visualRect(grid.gridModel().index(row)).center();
        QTest::mouseClick(view.viewport(), Qt::LeftButton, modifiers, point);
        settle();
    }

    // Runs the read on the store's executor and hands back its result or exception through a
    // promise; future.get() returns the value or rethrows. R is whatever the read returns.
    template <class Read> auto onStore(Read read) {
        LibraryRepository& repository = model->repository();
        using R = decltype(read(repository));
        auto result = std::make_shared<std::promise<R>>();
        auto future = result->get_future();
        repository.executor().post([&repository, result, read] {
            try {
                result->set_value(read(repository));
            } catch (...) {
                result->set_exception(std::current_exception());
            }
        });
        EXPECT_TRUE(
            waitUntil([&] { return future.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
        return future.get();
    }

    std::vector<Song> storedSongs(const std::string& albumID) {
        // Empty query, title order, not descending, limited to one album.
        return onStore(
            [albumID](LibraryRepository& r) { return r.songs("", SongSort::title, false, albumID); });
    }

    std::vector<Album> stored(AlbumSort sort, bool favorite = false) {
        // Empty query; favorite true restricts the read to favourites.
        return onStore([sort, favorite](LibraryRepository& r) { return r.albums("", sort, favorite); });
    }
};

TEST_F(AlbumGridTest, ShowsTheGivenAlbumsInTheStoresOrderAndFilter) {
    show();
    AlbumGrid& grid = albumsGrid();
    // The fixture's library holds four albums, shown by default in the store's artist order.
    EXPECT_EQ(ids(grid.displayed()), ids(stored(AlbumSort::artist))) << "the default order is by artist";
    EXPECT_EQ(grid.countLabel().text(), QStringLiteral("4 albums"));
    EXPECT_TRUE(grid.emptyPanel().isHidden());

    // Only the given albums, in the store's order.
    const auto all = stored(AlbumSort::year);
    // Given out of order as 3, 0, 2; since all is in year order, the year sort must show 0, 2, 3.
    auto given = std::make_shared<std::vector<Album>>(std::vector<Album>{all[3], all[0], all[2]});
    grid.setAlbums(given);
    grid.setSort(AlbumSort::year);
    ASSERT_TRUE(waitUntil([&] { return grid.isReady(); }));
    EXPECT_EQ(ids(grid.displayed()), (std::vector<std::string>{all[0].id, all[2].id, all[3].id}));

    star(all[2]);
    // Only all[2] is both given and starred. The label stays "1 albums", with no singular form.
    grid.setFavoritesOnly(true);
    ASSERT_TRUE(waitUntil([&] { return grid.isReady(); }));
    EXPECT_EQ(ids(grid.displayed()), std::vector<std::string>{all[2].id});
    EXPECT_EQ(grid.countLabel().text(), QStringLiteral("1 albums"));
}

TEST_F(AlbumGridTest, TheSortPickerIsItsWidthWhereItFitsAndGivesWayInsideTheRowWhereNot) {
    // A standalone grid with no albums; the sort picker is found by its accessible name.
    AlbumGrid grid(model, std::make_shared<const std::vector<Album>>());
    QComboBox* picker = nullptr;
    for (QComboBox* box : grid.findChildren<QComboBox*>())
        if (box->accessibleName() == QStringLiteral("Sort")) picker = box;
    ASSERT_NE(picker, nullptr);
    grid.show();
    // Wide, and beside the open queue in the smallest window.
    for (const auto& [width, expected] : std::vector<std::pair<int, int>>{{700, 185}, {340, 0}}) {
        SCOPED_TRACE(width);
        grid.resize(width, 400);
        settle();
        EXPECT_EQ(grid.width(), width) << "the row asks for more room than the page has";
        const QRect placed(picker->mapTo(&grid, QPoint(0, 0)), picker->size());
        EXPECT_TRUE(grid.rect().contains(placed)) << "the picker ends at " << placed.right();
        if (expected) {
            EXPECT_EQ(picker->width(), expected);
        }
    }
}

// The albums follow the picker whichever way the choice is made, and show in
// the store's order for it.
TEST_F(AlbumGridTest, ThePickerSortsByAChoiceMadeAnyWay) {
    show();
    AlbumGrid& grid = albumsGrid();
    QComboBox* picker = nullptr;
    for (QComboBox* box : grid.findChildren<QComboBox*>())
        if (box->accessibleName() == QStringLiteral("Sort")) picker = box;
    ASSERT_NE(picker, nullptr);
    // Each way choose() can pick an item is tried in turn, each on all three sorts.
    for (const ChoiceWay way : everyChoiceWay) {
        SCOPED_TRACE(std::string(describe(way)));
        // Artist, Title, Year, Recently Added, as the picker lists them.
        for (const auto& [index, sort] : {std::pair{2, AlbumSort::year}, std::pair{1, AlbumSort::title},
                                          std::pair{0, AlbumSort::artist}}) {
            ASSERT_TRUE(choose(*picker, index, way));
            ASSERT_TRUE(waitUntil([&] { return grid.isReady(); }));
            EXPECT_EQ(grid.sort(), sort);
            EXPECT_EQ(picker->currentIndex(), index);
            EXPECT_EQ(ids(grid.displayed()), ids(stored(sort)));
        }
    }
}

TEST_F(AlbumGridTest, NoEmptinessIsClaimedWhileTheLibraryIsRead) {
    show();
    // The store is held: the model's read and the grid's own wait behind it.
    std::promise<void> hold;
    // This task blocks the store's executor until hold is set, so the model's read and the grid's
    // read both queue behind it.
    model->repository().executor().post([held = hold.get_future().share()] { held.wait(); });
    model->load();
    // Loading must be seen true before the grid is built, so the grid starts while the read is
    // pending.
    ASSERT_TRUE(waitUntil([&] { return model->loading().value(); }));
    AlbumGrid grid(model, std::make_shared<const std::vector<Album>>());
    settle();
    // No albums are given yet, but the empty panel stays hidden while the read is held.
    EXPECT_TRUE(grid.emptyPanel().isHidden());
    hold.set_value();
    ASSERT_TRUE(waitUntil([&] { return !model->loading().value() && grid.isReady(); }));
    settle();
    EXPECT_FALSE(grid.emptyPanel().isHidden()) << "none of the given albums: the grid is empty";
}

TEST_F(AlbumGridTest, AFailedFirstReadShowsTheEmptyStateBesideTheError) {
    // The fixture's world reconnects with a store that fails, and the window is rebuilt over the
    // new model.
    ASSERT_TRUE(world.connectWithAFailingStore()) << "the library was read before the store failed";
    model = world.current();
    window = std::make_unique<LibraryWindow>(model, world.sharedCoordinator(), parts());
    window->resize(1180, 780);
    window->show();
    model->setRoute(std::string("Albums"));
    // Once the error is set and loading has ended, no read will ever deliver albums, so the grid
    // must show its empty panel.
    ASSERT_TRUE(waitUntil([&] { return model->error().value().has_value() && !model->loading().value(); }));
    settle();
    auto* page = dynamic_cast<AlbumsPage*>(window->pageHost()->page());
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(waitUntil([&] { return !page->grid().emptyPanel().isHidden(); }))
        << "the grid waits for a read that will not come";
}

TEST_F(AlbumGridTest, AStaleResultIsDroppedAndAFailureKeepsTheListAndReports) {
    show();
    AlbumGrid& grid = albumsGrid();
    // The artist order is kept to compare against after the filter goes on and off.
    const auto byArtist = ids(grid.displayed());

    // The filter goes on and off before its read ends: its result never shows.
    star(grid.displayed().front());
    // The edit reloads the model's albums, which the grid is given anew.
    waitUntil([&] { return false; }, std::chrono::milliseconds(200));
    ASSERT_TRUE(waitUntil([&] { return grid.isReady(); }));
    // On then off before either read runs: drainStore lets both end, and the favourites result
    // must not replace the full list.
    grid.setFavoritesOnly(true);
    grid.setFavoritesOnly(false);
    drainStore();
    EXPECT_TRUE(grid.isReady());
    EXPECT_EQ(ids(grid.displayed()), byArtist);

    // Two sorts in a row: the last one wins, whatever order the reads end in.
    grid.setSort(AlbumSort::title);
    grid.setSort(AlbumSort::year);
    ASSERT_TRUE(waitUntil([&] { return grid.isReady(); }));
    drainStore();
    EXPECT_EQ(ids(grid.displayed()), ids(stored(AlbumSort::year)));
    const auto byYear = ids(grid.displayed());

    // A closed store: the error shows, the list stays.
    LibraryRepository& repository = model->repository();
    // The close is posted on the executor, so it runs after reads already queued, and the title
    // read that follows fails. The error is reported, the year list stays, and the grid is not
    // ready.
    repository.executor().post([&repository] { repository.close(); });
    grid.setSort(AlbumSort::title);
    ASSERT_TRUE(waitUntil([&] { return model->error().value().has_value(); }));
    settle();
    EXPECT_EQ(ids(grid.displayed()), byYear);
    EXPECT_FALSE(grid.isReady());
}

TEST_F(AlbumGridTest, CtrlClickSelectsAndAPlainClickOpensTheAlbum) {
    show();
    AlbumGrid& grid = albumsGrid();
    const std::string first = grid.displayed()[0].id;
    const std::string second = grid.displayed()[1].id;

    // Ctrl-click toggles: two clicks select both tiles, and a third on the first tile deselects
    // it.
    click(grid, 0, Qt::ControlModifier);
    click(grid, 1, Qt::ControlModifier);
    EXPECT_EQ(grid.selection(), (std::set<std::string>{first, second}));
    EXPECT_FALSE(grid.selectionBar().isHidden());
    EXPECT_TRUE(grid.gridModel().index(0).data(AlbumGridModel::selectedRole).toBool());
    click(grid, 0, Qt::ControlModifier);
    EXPECT_EQ(grid.selection(), std::set<std::string>{second});
    EXPECT_EQ(model->route().value(), std::optional<std::string>("Albums")) << "Ctrl-click never navigates";
    // The tooltip tells the user about Ctrl-click.
    EXPECT_EQ(grid.gridModel().index(0).data(Qt::ToolTipRole).toString(),
              QStringLiteral("Open album · Ctrl-click to select multiple"));

    grid.clearSelection();
    EXPECT_TRUE(grid.selectionBar().isHidden());

    // The query is set and cleared, and the route is set back to Albums; the page is shown anew,
    // so the grid is looked up again.
    model->setQuery("Album");
    settle();
    model->setQuery("");
    model->setRoute(std::string("Albums"));
    settle();
    AlbumGrid& again = albumsGrid();
    // A plain click navigates to "album:" plus the id and leaves the query empty.
    click(again, 1, Qt::NoModifier);
    EXPECT_EQ(model->query().value(), "");
    EXPECT_EQ(model->route().value(), std::optional<std::string>("album:" + second));
}

TEST_F(AlbumGridTest, TheSelectionKeepsOnlyGivenAlbumsAndSurvivesTheFilter) {
    show();
    AlbumGrid& grid = albumsGrid();
    const auto all = grid.displayed();
    // clickTile skips the view and applies the modifier directly.
    grid.clickTile(0, Qt::ControlModifier);
    grid.clickTile(1, Qt::ControlModifier);
    grid.clickTile(2, Qt::ControlModifier);

    // Hidden by the filter: still selected.
    star(all[0]);
    // Only all[0] is starred, so one tile shows, yet all three stay selected.
    grid.setFavoritesOnly(true);
    ASSERT_TRUE(waitUntil([&] { return grid.isReady(); }));
    EXPECT_EQ(grid.displayed().size(), 1u);
    EXPECT_EQ(grid.selection().size(), 3u);

    // No longer given: dropped.
    grid.setAlbums(std::make_shared<std::vector<Album>>(std::vector<Album>{all[0], all[2], all[3]}));
    EXPECT_EQ(grid.selection(), (std::set<std::string>{all[0].id, all[2].id}));
}

TEST_F(AlbumGridTest, DownloadingTheSelectionQueuesAllInTheGivenOrderOrNothing) {
    show();
    AlbumGrid& grid = albumsGrid();
    const auto byArtist = grid.displayed();
    // The caller's order differs from the display order.
    const std::vector<Album> given(byArtist.rbegin(), byArtist.rend());
    grid.setAlbums(std::make_shared<std::vector<Album>>(given));
    grid.setSort(AlbumSort::title);
    ASSERT_TRUE(waitUntil([&] { return grid.isReady(); }));
    // The given list's first and last albums are selected by id, scanning rows, since their
    // display rows depend on the title order.
    for (int row = 0; row < grid.gridModel().rowCount(); ++row) {
        const std::string& id = grid.gridModel().album(row)->id;
        if (id == given.front().id || id == given.back().id) grid.clickTile(row, Qt::ControlModifier);
    }
    std::vector<std::string> expected;
    // Expected songs come album by album in the given order, not the display order, each album in
    // title order: six songs in the fixture's library.
    for (const Album* album : {&given.front(), &given.back()})
        for (const Song& song : storedSongs(album->id))
            expected.push_back(song.id);
    ASSERT_EQ(expected.size(), 6u);

    std::vector<std::vector<std::string>> seen;
    // Each non-empty job list is recorded, so a queue that grew one job at a time would show as
    // several partial lists.
    Subscription watching = model->downloads().jobs().subscribe([&](const std::vector<DownloadJob>& jobs) {
        if (jobs.empty()) return;
        std::vector<std::string> songs;
        for (const DownloadJob& job : jobs)
            songs.push_back(job.song.id);
        seen.push_back(songs);
    });

    // From the menu of a tile outside the selection: the selection goes.
    int outside = 0;
    // The first unselected row is found; its menu must still download the selection.
    while (grid.selection().contains(grid.gridModel().album(outside)->id))
        ++outside;
    QMenu* menu = grid.tileMenu(*grid.gridModel().album(outside), &grid);
    QAction* quality = nullptr;
    for (QAction* action : menu->actions())
        if (action->menu() && action->text() == QStringLiteral("Download"))
            quality = action->menu()->actions().value(2);
    ASSERT_NE(quality, nullptr);
    EXPECT_EQ(quality->text(), QStringLiteral("MP3 · 256 kbps"));
    quality->trigger();
    ASSERT_TRUE(waitUntil([&] { return !seen.empty(); }));
    EXPECT_EQ(seen.front(), expected);
    // Every queued job carries the quality the menu item named.
    for (const DownloadJob& job : model->downloads().jobs().value())
        EXPECT_EQ(job.quality, DownloadQuality::mp3_256);
    delete menu;

    // A failed read queues nothing and reports.
    model->downloads().cancelAll();
    settle();
    seen.clear();
    LibraryRepository& repository = model->repository();
    repository.executor().post([&repository] { repository.close(); });
    // With the store closed, reading the selection's songs fails: the error is reported and no job
    // list is ever seen.
    grid.downloadSelection(DownloadQuality::original);
    ASSERT_TRUE(waitUntil([&] { return model->error().value().has_value(); }));
    settle();
    EXPECT_TRUE(seen.empty());
}

TEST_F(AlbumGridTest, PlayFromTheTileMenuReportsAFailedRead) {
    show();
    AlbumGrid& grid = albumsGrid();
    LibraryRepository& repository = model->repository();
    // The store is closed before the menu is built, so Play's song read is bound to fail.
    repository.executor().post([&repository] { repository.close(); });
    QMenu* menu = grid.tileMenu(grid.displayed().front(), &grid);
    QStringList titles;
    // Separators are skipped, so only the action titles and their order are compared.
    for (QAction* action : menu->actions())
        if (!action->isSeparator()) titles << action->text();
    EXPECT_EQ(titles, (QStringList{QStringLiteral("Add to Favorites"), QStringLiteral("Rating"),
                                   QStringLiteral("Play"), QStringLiteral("Download")}));
    for (QAction* action : menu->actions())
        if (action->text() == QStringLiteral("Play")) action->trigger();
    EXPECT_TRUE(waitUntil([&] { return model->error().value().has_value(); }));
    delete menu;
}

TEST_F(AlbumGridTest, TheGridModelPassesTheItemModelChecks) {
    AlbumGridModel gridModel;
    // In Fatal mode the tester aborts on any breach of QAbstractItemModel's rules during the calls
    // that follow.
    QAbstractItemModelTester tester(&gridModel, QAbstractItemModelTester::FailureReportingMode::Fatal);
    std::vector<Album> albums{Album::make("a", "One", "X"), Album::make("b", "Two"),
                              Album::make("c", "Three")};
    gridModel.setAlbums(albums);
    gridModel.setSelection({"b"});
    EXPECT_TRUE(gridModel.index(1).data(AlbumGridModel::selectedRole).toBool());
    // An album made without an artist shows "Unknown Artist".
    EXPECT_EQ(gridModel.index(1).data(AlbumGridModel::artistRole).toString(),
              QStringLiteral("Unknown Artist"));
    // Tiles are neither selectable nor draggable in Qt's sense; selection is carried by
    // setSelection and selectedRole instead.
    EXPECT_EQ(gridModel.flags(gridModel.index(0)) & (Qt::ItemIsSelectable | Qt::ItemIsDragEnabled),
              Qt::ItemFlags());
    // Clearing the selection and then the albums must leave zero rows with the tester still
    // satisfied.
    gridModel.setSelection({});
    gridModel.setAlbums({});
    EXPECT_EQ(gridModel.rowCount(), 0);
}

} // namespace
} // namespace sorvalind::test
