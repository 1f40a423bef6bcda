// The artists and genres pages and the artist page, in a real library window
// over the loopback library: grid contents and empty states, clicks, scroll
// restoration, artwork for tiles on screen only, the artist page's scopes
// across artists, its tint, and its songs while the list loaded is another
// route's.

#include "library_window_fixture.h"

#include "kit/artist_biography_view.h"
#include "kit/favorite_controls.h"
#include "kit/library_grid.h"
#include "kit/rating_controls.h"
#include "kit/scroll_restorer.h"
#include "library_window/album_grid.h"
#include "library_window/album_grid_view.h"
#include "library_window/albums_page.h"
#include "library_window/artist_page.h"
#include "library_window/browse_grid_page.h"
#include "library_window/empty_state.h"
#include "library_window/page_host.h"
#include "library_window/tile_grid.h"
#include "playback/playback_controller.h"

#include <QAbstractItemModelTester>
#include <QBuffer>
#include <QIcon>
#include <QImage>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <cstdlib>

namespace sorvalind::test {
namespace {

// The same encoding as in the album page tests: a 64×64 square of one colour as PNG bytes in a
// std::string.
std::string pngOf(QColor color) {
    QImage image(64, 64, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

// A window over a library of the given shape.
class ArtistWindow {
public:
    // Each ArtistWindow owns its own world of the given shape. Cover art is switched on in the
    // constructor, before start launches anything, and only when asked for.
    explicit ArtistWindow(loopback::FakeLibraryShape shape, bool artwork = false) : world(shape) {
        if (artwork) world.enableCoverArt();
    }

    // Launches and connects the world, builds the window with this object's worker pool and
    // in-memory preferences, and waits until nothing is loading and the model is connected and
    // online. It returns false at the first step that fails so callers can ASSERT on it.
    bool start(QSize size) {
        if (!world.launch() || !world.connect()) return false;
        model = world.current();
        LibraryWindowParts parts;
        parts.pages.songRowWorker = &workers;
        parts.preferences = &preferences;
        window = std::make_unique<LibraryWindow>(model, world.sharedCoordinator(), parts);
        // The window takes the accent palette before it is shown, so the screenshots are painted
        // with it.
        window->setPalette(accentPalette(window->palette()));
        window->resize(size);
        window->show();
        if (!waitUntil([&] {
                return !window->pageLoad().isLoading() && !model->loading().value() && model->api() &&
                       model->connected().value() && !model->isOffline().value();
            }))
            return false;
        settle();
        return true;
    }

    // Sets the route on the model, then lets the window follow it and settle.
    void go(const std::string& route) {
        model->setRoute(route);
        follow();
    }

    // Lets the window follow the model's route.
    void follow() {
        // The window asks for the route's load when it follows the model;
        // the model takes it up a loop turn or more later: wait for the
        // window's own load, not only for the model's flag.
        window->render();
        // This wait's result is not checked, so callers assert on the page they get afterwards.
        waitUntil([&] {
            return window->pageHost()->page() != nullptr && !window->pageLoad().isLoading() &&
                   !model->loading().value();
        });
        settle();
    }

    // Four event-loop turns, enough for follow-up work queued by the last step to run before a
    // check.
    void settle() {
        for (int i = 0; i < 4; ++i)
            processEvents();
    }

    // qobject_cast gives null when the host shows a page of another type, which callers ASSERT
    // against.
    template <class Page> Page* page() const { return qobject_cast<Page*>(window->pageHost()->page()); }

    // Members are destroyed in reverse order of declaration, so the window goes first, then the
    // model, the preferences, the pool and last the world they all use.
    GuiModelWorld world;
    // A pool of two workers, passed to the pages for their song rows.
    WorkerPool workers{2, "artist-pages-test"};
    InMemoryPreferences preferences;
    std::shared_ptr<AppModel> model;
    std::unique_ptr<LibraryWindow> window;
};

// Whether the icon's symbol is drawn in `colour` (its opaque pixels near it).
bool drawnIn(const QIcon& icon, const QColor& colour) {
    // Renders the icon at 16×16 and counts the opaque pixels (alpha above 200) that lie within 12
    // of the colour on each channel. More than 4 such pixels counts as the symbol being drawn in
    // that colour.
    const QImage image = icon.pixmap(QSize(16, 16)).toImage();
    int inColour = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (pixel.alpha() > 200 && std::abs(pixel.red() - colour.red()) < 12 &&
                std::abs(pixel.green() - colour.green()) < 12 && std::abs(pixel.blue() - colour.blue()) < 12)
                ++inColour;
        }
    return inColour > 4;
}

// Converts the tint's floating-point channels into a QColor, so it can be compared against icon
// pixels.
QColor colourOf(const AlbumBannerTint& tint) {
    return QColor::fromRgbF(float(tint.red), float(tint.green), float(tint.blue));
}

// saveScreenshot returns an empty path when it fails, and the failure message then names the shot.
void shoot(QWidget& widget, const QString& name) {
    EXPECT_FALSE(saveScreenshot(widget, QStringLiteral("library-window"), name).isEmpty())
        << name.toStdString();
}

// Only the width goes into the name: "artists" at 1180×780 becomes "artists-1180".
QString sized(const char* name, QSize size) {
    return QString::fromUtf8(name) + QLatin1Char('-') + QString::number(size.width());
}

class ArtistPagesTest : public LibraryWindowFixture {
protected:
    // Both casts give null when the host shows a page of another type.
    ArtistPage* artistPage() const { return qobject_cast<ArtistPage*>(window->pageHost()->page()); }
    BrowseGridPage* gridPage() const { return qobject_cast<BrowseGridPage*>(window->pageHost()->page()); }
    // Tile titles in row order, for comparing with the model's list.
    QStringList titles(TileGrid& grid) const {
        QStringList names;
        for (const GridTile& tile : grid.tiles().tiles())
            names << tile.title;
        return names;
    }
};

TEST_F(ArtistPagesTest, TheGridsListTheLibraryAndATileOpensItsPage) {
    // Each size starts from a new window, so the layout is checked at both widths from scratch.
    for (QSize size : {QSize(1180, 780), QSize(780, 540)}) {
        window.reset();
        show(size);
        model->setRoute(std::string("Artists"));
        ASSERT_TRUE(pageLoaded());
        BrowseGridPage* artists = gridPage();
        ASSERT_NE(artists, nullptr);
        // A copy taken before the menu changes anything, so the starred flag can be compared
        // before and after.
        const auto loaded = *model->artists().value();
        ASSERT_EQ(loaded.size(), 2u);
        EXPECT_EQ(artists->countLabel().text(), QStringLiteral("2 artists"));
        EXPECT_EQ(titles(artists->grid()), (QStringList{QString::fromStdString(loaded[0].name),
                                                        QString::fromStdString(loaded[1].name)}));
        EXPECT_FALSE(artists->emptyState().isVisible());
        // The column count follows the width: 5 columns above 1000 px, otherwise 3.
        EXPECT_EQ(artists->grid().columnCount(), size.width() > 1000 ? 5 : 3);
        {
            // The tester checks the tile model on construction and aborts the test on any
            // inconsistency. Its scope ends it before the grid is used further.
            QAbstractItemModelTester tester(&artists->grid().tiles(),
                                            QAbstractItemModelTester::FailureReportingMode::Fatal);
        }
        // Both tiles are on screen: each has its slot (this world serves no pictures).
        artists->grid().evaluateVisibility();
        EXPECT_NE(artists->grid().slotFor(0), nullptr);
        EXPECT_NE(artists->grid().slotFor(1), nullptr);
        shoot(*window, sized("artists", size));

        // A tile's menu favourites and rates its artist; off the tiles there is none.
        QPointer<QMenu> menu = artists->artistMenu(1);
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(artists->artistMenu(2), nullptr);
        QStringList entries;
        for (QAction* action : menu->actions())
            entries << action->text();
        EXPECT_EQ(entries.size(), 2) << entries.join(u',').toStdString();
        menu->actions().front()->trigger();
        // The test owns the menu it asked for and deletes it once its action has run.
        delete menu.data();
        // Each pass turns the favourite the other way.
        ASSERT_TRUE(waitUntil([&] {
            return (*model->artists().value())[1].starred.has_value() != loaded[1].starred.has_value();
        }));

        model->setRoute(std::string("Genres"));
        ASSERT_TRUE(pageLoaded());
        BrowseGridPage* genres = gridPage();
        ASSERT_NE(genres, nullptr);
        const auto& names = model->genres().value();
        ASSERT_FALSE(names.empty());
        EXPECT_EQ(genres->countLabel().text(),
                  libraryCountText(std::int64_t(names.size()), QStringLiteral("genres")));
        EXPECT_EQ(genres->grid().tiles().tiles().front().route, "genre:" + names.front());
        // Genre tiles paint their own picture, so no artwork slot is handed out for them.
        EXPECT_EQ(genres->grid().slotCount(), 0u) << "genre tiles draw their own picture";
        {
            QAbstractItemModelTester tester(&genres->grid().tiles(),
                                            QAbstractItemModelTester::FailureReportingMode::Fatal);
        }
        shoot(*window, sized("genres", size));

        // A press and release on one tile opens it; a release elsewhere does not.
        TileGrid& grid = genres->grid();
        // The second tile's rectangle in viewport coordinates, used for both the press and the
        // click.
        const QRect second = grid.visualRect(grid.tiles().index(1));
        QTest::mousePress(grid.viewport(), Qt::LeftButton, {}, second.center());
        EXPECT_EQ(grid.pressedIndex().row(), 1);
        // Released 200 px right and 300 px below the pressed tile, off it, so no tile opens and
        // the route stays "Genres".
        QTest::mouseRelease(grid.viewport(), Qt::LeftButton, {},
                            QPoint(second.right() + 200, second.bottom() + 300));
        EXPECT_EQ(model->route().value(), std::optional<std::string>("Genres"));
        // A press and release on the same tile opens that genre's route.
        QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, second.center());
        EXPECT_EQ(model->route().value(), std::optional<std::string>("genre:" + names[1]));
        settle();

        model->setRoute(std::string("Artists"));
        settle();
        // gridPage() is read again, because the Artists route builds its page anew.
        TileGrid& artistGrid = gridPage()->grid();
        QTest::mouseClick(artistGrid.viewport(), Qt::LeftButton, {},
                          artistGrid.visualRect(artistGrid.tiles().index(0)).center());
        EXPECT_EQ(model->route().value(), std::optional<std::string>("artist:" + loaded[0].id));
        settle();
    }
}

TEST(ArtistPagesEmpty, EmptyListsShowTheirEmptyStates) {
    for (QSize size : {QSize(1180, 780), QSize(780, 540)}) {
        // A library with nothing in it, so both grids show their empty states.
        ArtistWindow world(
            {.artists = 0, .albumsPerArtist = 0, .songsPerAlbum = 0, .playlists = 0, .songsPerPlaylist = 0});
        ASSERT_TRUE(world.start(size));
        struct Case {
            const char* route;
            const char* count;
            const char* title;
            const char* description;
            const char* shot;
        };
        for (const Case& page :
             {Case{"Artists", "0 artists", "No artists yet",
                   "Artists appear here as your library is synchronized.", "artists-empty"},
              Case{"Genres", "0 genres", "No genres yet",
                   "Genres appear here when your music has genre tags.", "genres-empty"}}) {
            // Each route is followed within the same window, and the count label, the empty
            // state's texts and the zero rows are checked for both routes.
            world.go(page.route);
            auto* grid = world.page<BrowseGridPage>();
            ASSERT_NE(grid, nullptr) << page.route;
            EXPECT_EQ(grid->countLabel().text(), QString::fromUtf8(page.count));
            EXPECT_TRUE(grid->emptyState().isVisible());
            EXPECT_EQ(grid->emptyState().title(), QString::fromUtf8(page.title));
            EXPECT_EQ(grid->emptyState().description(), QString::fromUtf8(page.description));
            EXPECT_EQ(grid->grid().tiles().rowCount(), 0);
            shoot(*world.window, sized(page.shot, size));
        }
    }
}

TEST(ArtistPagesRestoration, TheArtistsPageComesBackWhereItWasLeft) {
    // 40 artists with artwork on, so the grid scrolls and tiles off screen can be seen to drop
    // their pictures.
    ArtistWindow world(
        {.artists = 40, .albumsPerArtist = 1, .songsPerAlbum = 1, .playlists = 1, .songsPerPlaylist = 1},
        true);
    // A different hue for each artist wraps around 360: artist 10 gets (10·37) mod 360 = 10.
    for (int i = 1; i <= 40; ++i)
        world.world.server().setCoverArt("ar-" + std::to_string(i),
                                         pngOf(QColor::fromHsv((i * 37) % 360, 90, 220)), "image/png");
    ASSERT_TRUE(world.start(QSize(780, 540)));
    world.go("Artists");
    auto* page = world.page<BrowseGridPage>();
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(page->grid().tiles().rowCount(), 40);
    // The key the model saves this grid's offset under: the route, an empty middle part and the
    // name "artists".
    const BrowseScrollKey key{"Artists", "", "artists"};
    EXPECT_FALSE(world.model->browseScrollOffsets().contains(key)) << "a first visit saves nothing yet";
    EXPECT_NE(page->grid().slotFor(0), nullptr);
    QScrollBar* bar = page->grid().verticalScrollBar();
    // The range must go past 600, or setValue(600) would be clamped and the saved offset would
    // differ.
    ASSERT_GT(bar->maximum(), 600);
    bar->setValue(600);
    world.settle();
    // After a settle, the offset the bar moved to is saved under the key.
    EXPECT_EQ(world.model->browseScrollOffsets()[key], 600);
    // Tiles far above the viewport hold no picture; those on screen get theirs.
    EXPECT_EQ(page->grid().slotFor(0), nullptr);
    // The tile under a point near the viewport's top-left corner is one that is on screen after
    // the scroll.
    const QModelIndex shown = page->grid().indexAt(QPoint(40, 40));
    ASSERT_TRUE(shown.isValid());
    ASSERT_TRUE(waitUntil([&] {
        const ArtworkSlot* slot = page->grid().slotFor(shown.row());
        return slot && !slot->image().isNull();
    }));
    // No more than 12 slots are held, which shows that only tiles near the viewport keep them.
    EXPECT_LE(page->grid().slotCount(), 12u);
    world.settle();
    shoot(*world.window, QStringLiteral("artists-scrolled-780"));

    world.go("Albums");
    // Leaving the page must not overwrite the saved 600 with another value.
    EXPECT_EQ(world.model->browseScrollOffsets()[key], 600) << "the page that went saves nothing more";
    world.go("Artists");
    page = world.page<BrowseGridPage>();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->grid().verticalScrollBar()->value(), 600);
    // On return, the restorer reports that the offset has been put back.
    EXPECT_TRUE(page->restorer().state()->isRestored());

    // An overscroll above the top is saved as the top, which a later visit does not restore.
    page->grid().verticalScrollBar()->setValue(0);
    EXPECT_EQ(world.model->browseScrollOffsets()[key], 0) << "at once";
    world.settle();
    EXPECT_EQ(world.model->browseScrollOffsets()[key], 0);
    world.go("Genres");
    world.go("Artists");
    page = world.page<BrowseGridPage>();
    // A saved top is not treated as an offset to restore: the restorer skips it and the bar stays
    // at 0.
    EXPECT_FALSE(page->restorer().state()->restoresOffset());
    EXPECT_EQ(page->grid().verticalScrollBar()->value(), 0);
}

// The album grids keep their place as the artists grid does: on the albums
// page, where the grid scrolls itself, and on an artist's page, which
// scrolls as one; whether the page comes back by Back or by its own route.
TEST(AlbumGridRestoration, EachPagesAlbumGridComesBackWhereItWasLeft) {
    // 25 albums for each artist, so both the albums grid and the artist page scroll well past 600
    // px.
    ArtistWindow world(
        {.artists = 2, .albumsPerArtist = 25, .songsPerAlbum = 1, .playlists = 1, .songsPerPlaylist = 1});
    ASSERT_TRUE(world.start(QSize(780, 540)));
    const auto artists = *world.model->artists().value();
    // Returns the album grid of whichever page is showing, or null for any other page.
    const auto gridOf = [&]() -> AlbumGrid* {
        if (auto* albums = world.page<AlbumsPage>()) return &albums->grid();
        if (auto* artist = world.page<ArtistPage>()) return &artist->albumGrid();
        return nullptr;
    };
    // What scrolls the grid on each page.
    const auto barOf = [&]() -> QScrollBar* {
        // On the albums page, the grid's own view scrolls.
        if (auto* albums = world.page<AlbumsPage>()) return albums->grid().view().verticalScrollBar();
        // On an artist's page, the page's scroll area moves the grid with the rest of the page.
        if (auto* artist = world.page<ArtistPage>()) return artist->pageScroll().verticalScrollBar();
        return nullptr;
    };
    for (const std::string& route : {std::string("Albums"), "artist:" + artists[0].id}) {
        world.go(route);
        ASSERT_NE(gridOf(), nullptr) << route;
        ASSERT_TRUE(waitUntil([&] { return gridOf()->isReady() && !gridOf()->displayed().empty(); }))
            << route;
        world.settle();
        // More than 700 px of range, so 600 can be reached without clamping.
        ASSERT_GT(barOf()->maximum(), 700) << route;
        barOf()->setValue(600);
        world.settle();
        // The same key shape as for artists, with "albums" as the grid's name.
        const BrowseScrollKey key{route, "", "albums"};
        EXPECT_EQ(world.model->browseScrollOffsets()[key], 600) << route;

        // Each route is left and then reached again twice: first by Back, then by its own route.
        for (const bool back : {true, false}) {
            // The last displayed album, far down the grid, to open and then leave.
            const std::string album = gridOf()->displayed().back().id;
            world.go("album:" + album);
            if (back) {
                world.model->goBack();
                world.follow();
            } else {
                world.go(route);
            }
            ASSERT_EQ(world.model->route().value(), std::optional<std::string>(route));
            ASSERT_NE(gridOf(), nullptr) << route;
            // Restoring can take several layout turns, so this waits up to 5 s before the exact
            // check below.
            EXPECT_TRUE(waitUntil([&] { return barOf()->value() == 600; }, std::chrono::seconds(5)))
                << route << (back ? " by Back" : " by its route") << ": at " << barOf()->value();
            world.settle();
            EXPECT_EQ(barOf()->value(), 600) << route << (back ? " by Back" : " by its route");
            // The offset saved for the key is still 600 after the return.
            EXPECT_EQ(world.model->browseScrollOffsets()[key], 600) << route;
        }
    }
}

// An artist's page scrolls as one: its album grid asks only for the covers
// of the tiles the page shows, follows the page as it scrolls, and the tile
// the arrow keys move to comes on screen.
TEST(ArtistPageCovers, OnlyTheTilesThePageShowsAskForTheirCovers) {
    // One artist with 25 albums, all with covers, so the page is far taller than its viewport.
    ArtistWindow world(
        {.artists = 1, .albumsPerArtist = 25, .songsPerAlbum = 1, .playlists = 1, .songsPerPlaylist = 1},
        true);
    // One hue per album: album i gets hue i·13, from 13 to 325.
    for (int i = 1; i <= 25; ++i)
        world.world.server().setCoverArt("al-" + std::to_string(i), pngOf(QColor::fromHsv(i * 13, 90, 220)),
                                         "image/png");
    ASSERT_TRUE(world.start(QSize(780, 540)));
    const auto artists = *world.model->artists().value();
    world.go("artist:" + artists[0].id);
    auto* page = world.page<ArtistPage>();
    ASSERT_NE(page, nullptr);
    AlbumGrid& grid = page->albumGrid();
    AlbumGridView& view = grid.view();
    ASSERT_TRUE(waitUntil([&] { return grid.isReady() && grid.displayed().size() == 25u; }));
    QScrollArea& scroll = page->pageScroll();
    const QWidget& shown = *scroll.viewport();
    // A tile counts as on the page when its rectangle, mapped from the grid view's viewport into
    // the page scroll's viewport, overlaps what that viewport shows.
    const auto onPage = [&](int row) {
        const QRect tile = view.visualRect(grid.gridModel().index(row));
        return QRect(view.viewport()->mapTo(&shown, tile.topLeft()), tile.size()).intersects(shown.rect());
    };
    const auto tilesOnPage = [&] {
        std::size_t count = 0;
        for (int row = 0; row < 25; ++row)
            count += onPage(row);
        return count;
    };
    // Waits until at least one cover load has started, so the counts below are taken while loads
    // are running.
    ASSERT_TRUE(waitUntil([&] { return view.loadingTileCount() > 0; }));
    world.settle();
    EXPECT_GT(tilesOnPage(), 0u);
    EXPECT_LT(tilesOnPage(), 25u) << "the page's viewport shows a few rows";
    // Cover loads never outnumber the tiles the page shows, so tiles scrolled out of sight do not
    // load.
    EXPECT_LE(view.loadingTileCount(), tilesOnPage()) << "covers for the tiles on screen only";

    // The arrow keys walk to the last tile: the page follows it, and the
    // covers with it.
    view.setFocus();
    // Walking starts from the first tile.
    view.setCurrentIndex(grid.gridModel().index(0));
    // At most 12 presses, stopping as soon as row 24, the last tile, is current.
    for (int i = 0; i < 12 && view.currentIndex().row() != 24; ++i) {
        QTest::keyClick(&view, Qt::Key_Down);
        world.settle();
    }
    ASSERT_EQ(view.currentIndex().row(), 24);
    const QRect last = view.visualRect(view.currentIndex());
    // The whole current tile must lie inside the page's viewport, not just part of it.
    EXPECT_TRUE(shown.rect().contains(QRect(view.viewport()->mapTo(&shown, last.topLeft()), last.size())))
        << "the current tile is on screen";
    // The page itself has scrolled to reach the tile.
    EXPECT_GT(scroll.verticalScrollBar()->value(), 0);
    ASSERT_TRUE(waitUntil([&] {
        const ArtworkSlot* slot = view.slotFor(view.currentIndex());
        return slot && !slot->image().isNull();
    }));
    world.settle();
    // The first tile has left the page, and loads are still limited to the tiles on screen.
    EXPECT_FALSE(onPage(0));
    EXPECT_LE(view.loadingTileCount(), tilesOnPage());
    shoot(*world.window, QStringLiteral("artist-many-albums-scrolled-780"));
}

// A small artist's page stacks its content at the top: the grid's header
// right under the switch, the tiles right under the header; the spare room
// stays below.
TEST(ArtistPageLayout, ASmallArtistsContentStacksAtTheTop) {
    // Only two albums per artist, so the page has room to spare below its content.
    ArtistWindow world(
        {.artists = 2, .albumsPerArtist = 2, .songsPerAlbum = 1, .playlists = 1, .songsPerPlaylist = 1});
    ASSERT_TRUE(world.start(QSize(1180, 780)));
    const auto artists = *world.model->artists().value();
    world.go("artist:" + artists[0].id);
    auto* page = world.page<ArtistPage>();
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(waitUntil([&] { return page->albumGrid().isReady() && page->albumsLoaded(); }));
    world.settle();
    // Taken first: the picture is laid out as the screen would show it.
    shoot(*world.window, QStringLiteral("artist-two-albums-1180"));
    // Both measures are taken in page coordinates, so widgets with different parents can be
    // compared.
    const auto top = [&](const QWidget& widget) { return widget.mapTo(page, QPoint(0, 0)).y(); };
    const auto bottom = [&](const QWidget& widget) { return top(widget) + widget.height(); };
    // The switch row is the parent of the "Albums" scope button, and the grid's header is the
    // parent of its count label.
    const QWidget& switchRow = *page->scopeButton(QStringLiteral("Albums")).parentWidget();
    const QWidget& header = *page->albumGrid().countLabel().parentWidget();
    const QWidget& tiles = page->albumGrid().view();
    // The header starts exactly where the switch row ends, and the tiles where the header ends,
    // with no gap between them.
    EXPECT_EQ(top(header), bottom(switchRow));
    EXPECT_EQ(header.height(), header.sizeHint().height()) << "the header row keeps its own height";
    EXPECT_EQ(top(tiles), bottom(header));
}

TEST_F(ArtistPagesTest, AnotherArtistKeepsThePageAndItsScope) {
    show();
    const auto artists = *model->artists().value();
    model->setRoute("artist:" + artists[0].id);
    ASSERT_TRUE(loaded("artist:" + artists[0].id));
    settle();
    // A QPointer, so the test can tell whether the same page object survives the change of artist.
    QPointer<ArtistPage> page = artistPage();
    ASSERT_TRUE(page);
    EXPECT_EQ(page->scope(), QStringLiteral("Albums"));
    ASSERT_TRUE(waitUntil([&] { return page->albumsLoaded() && page->albumGrid().isReady(); }));
    EXPECT_EQ(page->albumGrid().displayed().size(), 2u) << "the grid holds the artist's albums";
    EXPECT_EQ(page->albumGrid().countLabel().text(), QStringLiteral("2 albums"));
    EXPECT_EQ(page->nameLabel().text(), QString::fromStdString(artists[0].name));
    EXPECT_EQ(page->countsLabel().text(), QStringLiteral("2 albums · 6 songs"));

    // Switching to "Songs" shows the songs view and hides the album grid; the scope is then
    // expected to survive the move to another artist.
    page->scopeButton(QStringLiteral("Songs")).click();
    EXPECT_EQ(page->scope(), QStringLiteral("Songs"));
    ASSERT_NE(page->songsView(), nullptr);
    EXPECT_TRUE(page->songsView()->isVisible());
    EXPECT_FALSE(page->albumGrid().isVisible());
    // Kept only for comparing with the biography the page holds after the next artist.
    ArtistBiographyView* firstBiography = page->biography();

    model->setRoute("artist:" + artists[1].id);
    ASSERT_TRUE(loaded("artist:" + artists[1].id));
    settle();
    // The page is reused for the new artist, not rebuilt, and it keeps the "Songs" scope.
    EXPECT_EQ(artistPage(), page.data()) << "another artist keeps the page";
    EXPECT_EQ(page->scope(), QStringLiteral("Songs"));
    EXPECT_TRUE(page->songsView()->isVisible());
    EXPECT_EQ(page->nameLabel().text(), QString::fromStdString(artists[1].name));
    ASSERT_TRUE(waitUntil([&] { return page->albumsLoaded(); }));
    // Once loaded, every album on the page belongs to the second artist.
    for (const Album& album : page->albums())
        EXPECT_EQ(album.artistId, std::optional<std::string>(artists[1].id));
    EXPECT_NE(page->biography(), firstBiography) << "a new artist gets a fresh biography";

    page->scopeButton(QStringLiteral("Albums")).click();
    EXPECT_TRUE(page->albumGrid().isVisible());
    ASSERT_TRUE(waitUntil([&] { return page->albumGrid().isReady(); }));
    ASSERT_EQ(page->albumGrid().displayed().size(), 2u);
    for (const Album& album : page->albumGrid().displayed())
        EXPECT_EQ(album.artistId, std::optional<std::string>(artists[1].id)) << "only this artist's albums";
    // An album tile opens its album; the artist page gives way.
    settle();
    AlbumGridView& grid = page->albumGrid().view();
    // A click on the first album tile changes the route to that album.
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {},
                      grid.visualRect(page->albumGrid().gridModel().index(0)).center());
    EXPECT_EQ(model->route().value(),
              std::optional<std::string>("album:" + page->albumGrid().displayed()[0].id));
}

TEST_F(ArtistPagesTest, ReadsThatEndAfterThePageIsGoneTouchNothing) {
    show();
    const auto artists = *model->artists().value();
    // The artist page's inputs: the page kind, the artist's id and a flag, here false.
    const PageChoice choice{PageKind::artist, artists[0].id, false};
    // Pages gone before their album read and their tint come back.
    for (int i = 0; i < 3; ++i) {
        // Three pages are built, shown and destroyed at once, while their album reads and tint
        // work may still be running; when those finish they must not touch the pages that are
        // gone.
        auto page =
            std::make_unique<ArtistPage>(model, &workers, choice, QString::fromStdString(artists[0].name));
        page->show();
        page.reset();
    }
    // A page whose artist changes at once keeps only the second artist's albums.
    ArtistPage page(model, &workers, choice, QString::fromStdString(artists[0].name));
    // The artist changes before the first reads have ended, so only the second artist's results
    // may be kept.
    page.setInputs({PageKind::artist, artists[1].id, false}, QString::fromStdString(artists[1].name));
    ASSERT_TRUE(waitUntil([&] { return page.albumsLoaded(); }));
    settle();
    ASSERT_EQ(page.albums().size(), 2u);
    for (const Album& album : page.albums())
        EXPECT_EQ(album.artistId, std::optional<std::string>(artists[1].id));
    // The artwork request also moved to the second artist.
    EXPECT_EQ(page.artworkRequest().artistID, artists[1].id);
}

TEST_F(ArtistPagesTest, PlayTakesOnlyTheSongsLoadedForThisArtist) {
    show();
    const auto artists = *model->artists().value();
    model->setRoute("artist:" + artists[0].id);
    ASSERT_TRUE(loaded("artist:" + artists[0].id));
    settle();
    ArtistPage* page = artistPage();
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(page->songs().size(), 6u);
    PlaybackController* controller = model->playback().controller();
    ASSERT_NE(controller, nullptr);

    // The route moved on; the list still loaded is the first artist's.
    model->setRoute("artist:" + artists[1].id);
    // The route has moved on while the loaded list still belongs to the first artist's route, so
    // the page shows no songs and Play starts nothing.
    ASSERT_NE(model->loadedSongRoute(), model->route().value());
    EXPECT_TRUE(page->songs().empty());
    page->play();
    EXPECT_FALSE(controller->queue().value().current != nullptr) << "nothing of the old list plays";

    ASSERT_TRUE(loaded("artist:" + artists[1].id));
    settle();
    // Once the second route loads, the page has that artist's songs again and Play queues them.
    ASSERT_EQ(page->songs().size(), 6u);
    EXPECT_EQ(page->countsLabel().text(), QStringLiteral("2 albums · 6 songs"));
    page->playButton().click();
    ASSERT_TRUE(waitUntil([&] { return controller->queue().value().current != nullptr; }));
    // The current entry in the queue belongs to the second artist.
    EXPECT_EQ(controller->queue().value().current->song->artistId, std::optional<std::string>(artists[1].id));
}

TEST(ArtistPagesTint, TheHeaderTakesItsTintFromTheArtworkAndFallsBackWithout) {
    for (QSize size : {QSize(1180, 780), QSize(780, 540)}) {
        // A world per size, so each pass starts with nothing cached from the other.
        ArtistWindow world(
            {.artists = 2, .albumsPerArtist = 2, .songsPerAlbum = 3, .playlists = 1, .songsPerPlaylist = 1},
            true);
        // The first artist has a light picture of its own; the second none,
        // and its albums' covers do not decode.
        world.world.server().setCoverArt("ar-1", pngOf(QColor(236, 222, 170)), "image/png");
        world.world.server().setCoverArt("al-1", pngOf(QColor(90, 140, 200)), "image/png");
        world.world.server().setCoverArt("al-2", pngOf(QColor(200, 90, 80)), "image/png");
        // Bytes that do not decode as an image, served as PNG.
        world.world.server().setCoverArt("al-3", "not an image", "image/png");
        ASSERT_TRUE(world.start(size));
        const auto artists = *world.model->artists().value();
        // The first artist's own picture is the "ar-1" cover set above.
        ASSERT_EQ(artists[0].coverArt, std::optional<std::string>("ar-1"));
        world.go("artist:" + artists[0].id);
        auto* page = world.page<ArtistPage>();
        ASSERT_NE(page, nullptr);
        // The tint is worked out after the page shows, so the test waits for it to move off the
        // fallback.
        ASSERT_TRUE(waitUntil([&] { return page->tint() != AlbumBannerTint::fallback(); }));
        world.settle();
        // A light picture gives a tint that needs dark text, and the name is painted black.
        EXPECT_TRUE(page->tint().usesDarkText());
        EXPECT_EQ(page->nameLabel().palette().color(QPalette::WindowText), QColor(Qt::black));
        // Play carries its symbol, in the tint as its label is.
        EXPECT_TRUE(drawnIn(page->playButton().icon(), colourOf(page->tint())));
        shoot(*world.window, sized("artist-light-albums", size));
        // A screenshot of each scope under the light tint.
        page->setScope(QStringLiteral("Songs"));
        world.settle();
        shoot(*world.window, sized("artist-light-songs", size));

        world.go("artist:" + artists[1].id);
        // The second artist reuses the page and keeps the "Songs" scope set above.
        EXPECT_EQ(world.page<ArtistPage>(), page);
        EXPECT_EQ(page->scope(), QStringLiteral("Songs"));
        ASSERT_TRUE(waitUntil([&] { return page->albumsLoaded(); }));
        world.settle();
        // With no picture of its own and no cover that decodes, the second artist gets the
        // fallback tint and white text.
        EXPECT_EQ(page->tint(), AlbumBannerTint::fallback());
        EXPECT_EQ(page->nameLabel().palette().color(QPalette::WindowText), QColor(Qt::white));
        EXPECT_TRUE(drawnIn(page->playButton().icon(), colourOf(AlbumBannerTint::fallback())));
        shoot(*world.window, sized("artist-fallback-songs", size));
        page->setScope(QStringLiteral("Albums"));
        world.settle();
        shoot(*world.window, sized("artist-fallback-albums", size));
    }
}

// An artist's round picture is kept once cut: a tile painted before its
// picture came, or at another size, must not keep showing what it drew then.
TEST(ArtistTiles, ATileShowsThePictureItHasNowAtTheSizeItHasNow) {
    // Only the first artist, "ar-1", has a picture, a plain red one.
    ArtistWindow world(
        {.artists = 2, .albumsPerArtist = 1, .songsPerAlbum = 1, .playlists = 1, .songsPerPlaylist = 1},
        true);
    const QColor red(220, 40, 40);
    world.world.server().setCoverArt("ar-1", pngOf(red), "image/png");
    ASSERT_TRUE(world.start(QSize(1180, 780)));
    world.go("Artists");
    auto* page = world.page<BrowseGridPage>();
    ASSERT_NE(page, nullptr);
    TileGrid& grid = page->grid();
    const auto artists = *world.model->artists().value();
    const auto rowOf = [&](const std::string& id) {
        const auto& tiles = grid.tiles().tiles();
        for (std::size_t row = 0; row < tiles.size(); ++row)
            if (tiles[row].route == "artist:" + id) return int(row);
        return -1;
    };
    // rowOf returns -1 when no tile routes to that artist, which the assert below rules out.
    const int pictured = rowOf("ar-1");
    // Whichever of the two rows is not the pictured one.
    const int plain = pictured == 0 ? 1 : 0;
    ASSERT_GE(pictured, 0);
    // Allows 16 per channel, to take in the smoothing at the picture's edges.
    const auto isRed = [&](QColor pixel) {
        return std::abs(pixel.red() - red.red()) < 16 && std::abs(pixel.green() - red.green()) < 16 &&
               std::abs(pixel.blue() - red.blue()) < 16;
    };
    // The tiles change size at 780 and again going back to 1180, so any round cut kept from an
    // earlier size would show.
    for (int width : {1180, 780, 1180}) {
        world.window->resize(width, 780);
        world.settle();
        grid.evaluateVisibility();
        ASSERT_TRUE(waitUntil([&] {
            const ArtworkSlot* slot = grid.slotFor(pictured);
            return slot && !slot->image().isNull();
        }));
        world.settle();
        // The viewport is grabbed once, and the checks below read pixels from this image.
        const QImage shot = grid.viewport()->grab().toImage();
        const auto picture = [&](int row) {
            // The picture sits inset from the cell by half the spacing plus the padding, as a
            // square whose side is the cell's width minus both insets.
            const int inset = LibraryColumns::spacing / 2 + LibraryTileStyle::padding;
            const QRect cell = grid.visualRect(grid.tiles().index(row));
            const int side = cell.width() - 2 * inset;
            return QRect(cell.left() + inset, cell.top() + inset, side, side);
        };
        // Logical points are scaled by the device pixel ratio to read the right pixel of the grab.
        const auto at = [&](QPoint point) {
            return shot.pixelColor(int(point.x() * shot.devicePixelRatio()),
                                   int(point.y() * shot.devicePixelRatio()));
        };
        const QRect round = picture(pictured);
        EXPECT_TRUE(isRed(at(round.center()))) << width << ": the picture, not the placeholder";
        // The corner just inside the square is not red, so the picture is cut round, while a point
        // 3 px in from the left edge at mid-height is red.
        EXPECT_FALSE(isRed(at(round.topLeft() + QPoint(2, 2)))) << width << ": cut round";
        EXPECT_TRUE(isRed(at(QPoint(round.left() + 3, round.center().y())))) << width << ": to its edge";
        EXPECT_FALSE(isRed(at(picture(plain).center()))) << width << ": the other artist has none";
        // A second grab must match the first, so painting again draws the same picture.
        EXPECT_EQ(grid.viewport()->grab().toImage(), shot) << width << ": painted again the same";
    }
    shoot(*world.window, QStringLiteral("artists-pictured-1180"));
}

TEST(ArtistPagesFallback, AnArtistWithoutArtworkShowsTheFallbackTint) {
    // No cover art is enabled in this world, so neither the artist nor its album has a picture.
    ArtistWindow world(
        {.artists = 1, .albumsPerArtist = 1, .songsPerAlbum = 2, .playlists = 1, .songsPerPlaylist = 1});
    ASSERT_TRUE(world.start(QSize(1180, 780)));
    const auto artists = *world.model->artists().value();
    world.go("artist:" + artists[0].id);
    auto* page = world.page<ArtistPage>();
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(waitUntil([&] { return page->albumsLoaded(); }));
    world.settle();
    // The server has no picture for the artist nor for its album.
    EXPECT_EQ(page->tint(), AlbumBannerTint::fallback());
    // The fallback tint takes light text.
    EXPECT_FALSE(page->tint().usesDarkText());
    EXPECT_EQ(page->nameLabel().palette().color(QPalette::WindowText), QColor(Qt::white));
    // The counts use plural words even for one album.
    EXPECT_EQ(page->countsLabel().text(), QStringLiteral("1 albums · 2 songs")) << "always the plural words";
    shoot(*world.window, QStringLiteral("artist-fallback-1180"));

    // A star under the pointer on the dark header lights the stars up to it
    // and stays a star: its white never fills its square, nor the heart's.
    auto* rating = page->findChild<StarRatingControl*>();
    ASSERT_NE(rating, nullptr);
    ASSERT_EQ(rating->rating(), 0);
    // Counts the pixels with lightness above 200 in the button's area, grabbed from the whole
    // window so the header behind it is included.
    const auto lit = [&](const QWidget* button) {
        const QImage image =
            world.window->grab(QRect(button->mapTo(world.window.get(), QPoint()), button->size())).toImage();
        int light = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixelColor(x, y).lightness() > 200) ++light;
        return light;
    };
    // Moves the pointer onto the button and waits until the button reports it is under the mouse.
    const auto hover = [](QWidget* button) {
        QTest::mouseMove(button);
        return waitUntil([&] { return button->underMouse(); });
    };
    // The light count of star 3 before any hover, used as the baseline for an unlit star.
    const int outline = lit(rating->star(3));
    ASSERT_TRUE(hover(rating->star(3)));
    // Hovering star 3 lights star 2 more than an unlit star, lights star 3 the same as star 2, and
    // leaves star 4 unlit.
    EXPECT_GT(lit(rating->star(2)), outline);
    EXPECT_EQ(lit(rating->star(3)), lit(rating->star(2)));
    EXPECT_EQ(lit(rating->star(4)), outline);
    // A lit star stays a star: under half of its button's area is light.
    EXPECT_LT(lit(rating->star(3)), rating->star(3)->width() * rating->star(3)->height() / 2);
    shoot(*world.window, QStringLiteral("artist-fallback-star-hovered-1180"));
    auto* heart = page->findChild<FavoriteButton*>();
    ASSERT_NE(heart, nullptr);
    ASSERT_TRUE(hover(heart));
    // The hovered heart, likewise, fills less than half of its square with light.
    EXPECT_LT(lit(heart), heart->width() * heart->height() / 2);
    shoot(*world.window, QStringLiteral("artist-fallback-heart-hovered-1180"));
}

} // namespace
} // namespace sorvalind::test

namespace sorvalind::test {
namespace {

// Tiles get their slots a turn after the paint that shows new rows: a cover
// the cache already holds decoded must paint at once all the same, or every
// sort or route change flashes placeholders.
TEST(AlbumGridCachedCovers, ATileWithoutASlotPaintsACoverTheCacheHolds) {
    // Two artists with two albums each, so four album tiles on the albums page.
    ArtistWindow world(
        {.artists = 2, .albumsPerArtist = 2, .songsPerAlbum = 1, .playlists = 1, .songsPerPlaylist = 1},
        true);
    // Covers for al-1 to al-3 only; the fourth album's cover is not on the server.
    for (int i = 1; i <= 3; ++i)
        world.world.server().setCoverArt("al-" + std::to_string(i), pngOf(QColor::fromHsv(i * 90, 90, 220)),
                                         "image/png");
    ASSERT_TRUE(world.start(QSize(1180, 780)));
    world.go("Albums");
    auto* page = world.page<AlbumsPage>();
    ASSERT_NE(page, nullptr);
    AlbumGrid& grid = page->grid();
    AlbumGridView& view = grid.view();
    // A tile counts as pictured when its slot holds a decoded image.
    const auto pictured = [&](int row) {
        const ArtworkSlot* slot = view.slotFor(grid.gridModel().index(row));
        return slot && !slot->image().isNull();
    };
    // Finds a tile's row by its cover id, since the grid's order need not follow the ids.
    const auto rowOf = [&](const std::string& cover) {
        for (int row = 0; row < grid.gridModel().rowCount(); ++row)
            if (grid.gridModel().album(row)->coverArt == cover) return row;
        return -1;
    };
    // Waits until all four albums are in the grid model.
    ASSERT_TRUE(waitUntil([&] { return grid.isReady() && grid.gridModel().rowCount() == 4; }));
    for (const char* cover : {"al-1", "al-2", "al-4"})
        ASSERT_GE(rowOf(cover), 0) << cover;
    // Both covers are decoded and in the cache before the grid is hidden.
    ASSERT_TRUE(waitUntil([&] { return pictured(rowOf("al-1")) && pictured(rowOf("al-2")); }));

    // A hidden grid lets every slot go; the covers stay in the cache.
    view.hide();
    // Hiding the grid drops every load, so any picture seen after this comes from the cache.
    ASSERT_EQ(view.loadingTileCount(), 0u);
    // With no slot loading, the tile still finds its cover decoded in the cache.
    EXPECT_TRUE(pictured(rowOf("al-1"))) << "decoded in the cache: painted without waiting";
    EXPECT_TRUE(pictured(rowOf("al-2")));
    // The fourth album has no cover on the server, so it shows the placeholder.
    EXPECT_FALSE(pictured(rowOf("al-4"))) << "no cover on the server: the placeholder";
    // The grid is shown again and allowed to settle before the window is torn down.
    view.show();
    world.settle();
}

} // namespace
} // namespace sorvalind::test
