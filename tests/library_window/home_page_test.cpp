// The home page in the library window over a real model on the loopback
// server with real covers: the summary, the rows and their tiles and links,
// the arrows paging a row (jumping or animated), the vertical wheel over a
// row, the empty library, and screenshots.

#include "library_window/banner_artwork.h"
#include "library_window/home_album_banner.h"
#include "library_window/home_album_row.h"
#include "library_window/home_album_tile.h"
#include "library_window/home_page.h"
#include "library_window/page_host.h"

#include "kit/artwork_view.h"
#include "kit/elided_text.h"

#include "library_window_fixture.h"

#include "loopback/fake_subsonic_server.h"
#include "loopback/png_image.h"
#include "playback/playback_controller.h"
#include "runtime/manual_executor.h"
#include "runtime/virtual_clock.h"
#include "store/library_repository.h"

#include <QAccessible>
#include <QApplication>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>

#include <algorithm>
#include <chrono>
#include <future>

namespace sorvalind::test {
namespace {

// Starts the loopback server in the shape each subclass passes, with cover art on, then connects
// and keeps the current model. Each test builds its window with `show` or a `BannerHost`.
class HomePageWorld : public ::testing::Test {
protected:
    explicit HomePageWorld(loopback::FakeLibraryShape shape) : world(shape) {}

    void SetUp() override {
        // Cover art is switched on before the server is launched and the client connects.
        world.enableCoverArt();
        ASSERT_TRUE(world.launch());
        ASSERT_TRUE(world.connect());
        model = world.current();
        ASSERT_NE(model, nullptr);
    }
    // The window goes in `TearDown`, while the world, the worker pool and the model it uses still
    // exist.
    void TearDown() override { window.reset(); }

    // Covers for every album but the last, which keeps its placeholder.
    void giveCovers(int albums) {
        // The loop starts at 1 and stops one short, so albums al-1 to al-(n−1) get covers and al-n
        // keeps its placeholder. With 16 that is al-16, which `coversShown` and `bannerSettled`
        // skip.
        for (int i = 1; i < albums; ++i) {
            const auto hue = std::uint8_t(i * 15);
            // Each album's cover is a two-colour blend whose colours shift with its index, so
            // neighbouring tiles look different in screenshots.
            world.server().setCoverArt("al-" + std::to_string(i),
                                       loopback::blendedPng(64, {hue, 90, std::uint8_t(200 - hue)},
                                                            {std::uint8_t(255 - hue), 160, 60}),
                                       "image/png");
        }
    }

    // Builds the library window with this fixture's worker pool and preferences, waits for its
    // load, and returns the page it shows. The result is null when that page is not the home page,
    // which callers check with `ASSERT_NE`.
    HomePage* show(QSize size) {
        LibraryWindowParts parts;
        parts.pages.songRowWorker = &workers;
        parts.preferences = &preferences;
        window = std::make_unique<LibraryWindow>(model, world.sharedCoordinator(), parts);
        window->setPalette(accentPalette(window->palette()));
        window->resize(size);
        window->show();
        // The window's own load as well as the model's flag: the model takes
        // the window's load up a loop turn after the window asks.
        EXPECT_TRUE(waitUntil([&] { return !window->pageLoad().isLoading() && !model->loading().value(); }));
        settle();
        // `dynamic_cast` gives null for any other page type, so a wrong route fails the check
        // instead of crashing.
        auto* page = dynamic_cast<HomePage*>(window->pageHost()->page());
        EXPECT_NE(page, nullptr);
        return page;
    }

    // Four passes of the event loop, enough here for chained deferred work such as re-layouts to
    // run out.
    void settle() {
        for (int i = 0; i < 4; ++i)
            processEvents();
    }

    // Waits until every tile on screen shows its cover.
    bool coversShown(HomePage& page) {
        // Only tiles whose artwork is requested as visible are checked. Off-screen tiles keep no
        // picture and would never pass.
        return waitUntil([&] {
            for (HomeAlbumRow* row : page.rows())
                for (int i = 0; i < row->tileCount(); ++i) {
                    // Rows hold only album tiles, so the static cast matches what `row->tile`
                    // returns here.
                    auto* tile = static_cast<HomeAlbumTile*>(row->tile(i));
                    // al-16 has no cover under `giveCovers(16)`, so its tile is allowed to stay
                    // empty.
                    if (tile->artwork()->load().request().visible && tile->albumId() != "al-16" &&
                        tile->artwork()->image().isNull())
                        return false;
                }
            return true;
        });
    }

    // Waits until the banner's cover, when its album has one, is drawn in full.
    bool bannerSettled(HomePage& page) {
        // With nothing selected, or the coverless al-16 selected, there is no cover to wait for,
        // so this returns true at once.
        const Album* selected = model->featuredAlbums().value().selected();
        if (!selected || selected->id == "al-16") return true;
        // The cover counts as settled only when it is in, fully opaque, and no cross-fade is
        // running, so a screenshot taken next is stable.
        return waitUntil([&] {
            return !page.banner()->coverImage().isNull() && page.banner()->coverOpacity() == 1.0 &&
                   !page.banner()->isCrossFading();
        });
    }

    void screenshot(QWidget& widget, const char* name) {
        // `saveScreenshot` gives the saved path. An empty one means the capture failed, and `name`
        // tells which one.
        EXPECT_FALSE(saveScreenshot(widget, QStringLiteral("home"), QString::fromUtf8(name)).isEmpty())
            << name;
    }

    GuiModelWorld world;
    // Two worker threads, named for this test, do the work the page and banners hand off.
    WorkerPool workers{2, "home-page-test"};
    InMemoryPreferences preferences;
    std::shared_ptr<AppModel> model;
    std::unique_ptr<LibraryWindow> window;
};

// 4 artists × 4 albums gives the 16 albums the summary test expects.
class HomePageTest : public HomePageWorld {
protected:
    HomePageTest()
        : HomePageWorld({.artists = 4,
                         .albumsPerArtist = 4,
                         .songsPerAlbum = 2,
                         .playlists = 1,
                         .songsPerPlaylist = 2}) {}
};

class OneAlbumHomePageTest : public HomePageWorld {
protected:
    OneAlbumHomePageTest()
        : HomePageWorld({.artists = 1,
                         .albumsPerArtist = 1,
                         .songsPerAlbum = 2,
                         .playlists = 0,
                         .songsPerPlaylist = 0}) {}
};

// A banner of its own on virtual time, as wide as asked, the pointer away.
struct BannerHost {
    // The banner runs on its own virtual clock, so its slideshow moves only when a test advances
    // `clock`. The host is 40 wider than the banner and 340 tall, leaving a 20-point margin round
    // the 300-high banner.
    BannerHost(std::shared_ptr<AppModel> model, Executor& worker, int width, bool reduceMotion)
        : executor(clock) {
        host.resize(width + 40, 340);
        host.setPalette(accentPalette(host.palette()));
        // The banner is a child of `host`, which deletes it. `banner` is only a pointer to it.
        banner = new HomeAlbumBanner(std::move(model), executor, worker, &host);
        banner->setGeometry(20, 20, width, 300);
        banner->setReduceMotion(reduceMotion);
        banner->setActive(true);
        host.show();
        for (int i = 0; i < 4; ++i)
            processEvents();
        // A pointer resting on the banner would hold the slideshow, so a leave event is sent to
        // start from the pointer being away.
        QEvent away(QEvent::Leave);
        QCoreApplication::sendEvent(banner, &away);
    }
    // Waits until the selected album's cover is drawn in full.
    bool coverShown() {
        return waitUntil([&] { return !banner->coverImage().isNull() && banner->coverOpacity() == 1.0; });
    }

    // `clock` is declared before `executor`, which is built from it in the constructor, so the
    // clock must stay first.
    VirtualClock clock;
    ManualExecutor executor;
    QWidget host;
    HomeAlbumBanner* banner;
};

class EmptyHomePageTest : public HomePageWorld {
protected:
    EmptyHomePageTest()
        : HomePageWorld({.artists = 0,
                         .albumsPerArtist = 0,
                         .songsPerAlbum = 0,
                         .playlists = 0,
                         .songsPerPlaylist = 0}) {}
};

TEST_F(HomePageTest, ShowsTheSummaryAndRowsWhoseTilesAndLinksNavigate) {
    // Every album gets a cover except al-16.
    giveCovers(16);
    HomePage* page = show(QSize(1180, 780));
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(model->albums().value()->size(), 16u);
    // The song count comes from the model rather than a fixed number; the album and artist counts
    // are the library's shape.
    EXPECT_EQ(page->statisticsLabel()->text(),
              QStringLiteral("16 albums · 4 artists · %1 songs").arg(model->librarySongCount().value()));
    ASSERT_GE(page->rows().size(), 2u);
    EXPECT_EQ(page->rows()[0]->title(), QStringLiteral("Recently added"));
    for (HomeAlbumRow* row : page->rows()) {
        // Each row holds at most 12 tiles, and each arrow's name and tooltip name its direction.
        EXPECT_LE(row->tileCount(), 12);
        EXPECT_EQ(row->leftButton()->accessibleName(), QStringLiteral("Scroll %1 left").arg(row->title()));
        EXPECT_EQ(row->rightButton()->toolTip().contains(QStringLiteral("right")), true);
    }
    HomeAlbumRow& first = *page->rows()[0];
    EXPECT_EQ(first.tileCount(), 12);
    auto* tile = static_cast<HomeAlbumTile*>(first.tile(0));
    EXPECT_FALSE(tile->nameLabel()->text().isEmpty());
    // Tiles are 156 points wide at this window size.
    EXPECT_EQ(tile->width(), 156);
    EXPECT_TRUE(coversShown(*page));
    // The first tile of "Recently added" is expected to be al-1, one of the albums with a cover.
    ASSERT_EQ(tile->albumId(), "al-1");
    EXPECT_FALSE(tile->artwork()->image().isNull());
    // Tiles off screen keep no picture.
    EXPECT_FALSE(static_cast<HomeAlbumTile*>(first.tile(11))->artwork()->load().request().visible);

    // The same list published again derives nothing anew.
    const std::size_t derivations = page->rowCache().derivations();
    model->setRoute(std::string("Home"));
    settle();
    EXPECT_EQ(page->rowCache().derivations(), derivations);

    // The banner's cover is waited for before each screenshot, so the picture does not catch a
    // fade.
    EXPECT_TRUE(bannerSettled(*page));
    screenshot(*window, "home-full-1180x780");
    window->resize(780, 540);
    settle();
    // After a resize, other tiles come into view, so the covers are waited for again.
    EXPECT_TRUE(coversShown(*page));
    EXPECT_TRUE(bannerSettled(*page));
    screenshot(*window, "home-full-780x540");

    // The id is read before the click, because the click navigates away from the page that holds
    // the tile.
    const std::string id = tile->albumId();
    QTest::mouseClick(tile, Qt::LeftButton);
    settle();
    EXPECT_EQ(model->route().value(), std::optional<std::string>("album:" + id));
    // A route of nothing is the home page.
    model->setRoute(std::nullopt);
    settle();
    // The page is looked up again, since coming back may have built a new one.
    page = dynamic_cast<HomePage*>(window->pageHost()->page());
    ASSERT_NE(page, nullptr);
    QTest::mouseClick(page->rows()[0]->allAlbumsButton(), Qt::LeftButton);
    settle();
    EXPECT_EQ(model->route().value(), std::optional<std::string>("Albums"));
}

TEST_F(HomePageTest, ArrowsPageARowByWholeTilesAndStopAtItsEnds) {
    HomePage* page = show(QSize(1180, 780));
    ASSERT_NE(page, nullptr);
    HomeAlbumRow& row = *page->rows()[0];
    // With reduced motion the arrows jump, so the bar's value can be checked straight after each
    // click.
    row.setReduceMotion(true);
    QScrollBar* bar = row.strip()->horizontalScrollBar();
    // The row must be wider than its strip, or there is nothing to page.
    ASSERT_GT(bar->maximum(), 1);
    EXPECT_TRUE(row.leftButton()->isVisible());
    // At the start only the left arrow is off. It is still visible, though disabled.
    EXPECT_FALSE(row.leftButton()->isEnabled());
    EXPECT_TRUE(row.rightButton()->isEnabled());

    const int width = row.strip()->viewport()->width();
    // A page is the number of whole 176-point steps that fit the viewport, at least one. For
    // example, 1000 points gives 5 × 176 = 880.
    const int step = std::max(width / 176, 1) * 176;
    QTest::mouseClick(row.rightButton(), Qt::LeftButton);
    // The page is clamped at the bar's maximum.
    EXPECT_EQ(bar->value(), std::min(step, bar->maximum()));
    EXPECT_TRUE(row.leftButton()->isEnabled());
    // At most 12 clicks, so a right arrow that never disables ends the loop instead of hanging the
    // test.
    for (int i = 0; i < 12 && row.rightButton()->isEnabled(); ++i)
        QTest::mouseClick(row.rightButton(), Qt::LeftButton);
    EXPECT_EQ(bar->value(), bar->maximum());
    EXPECT_FALSE(row.rightButton()->isEnabled());
    for (int i = 0; i < 12 && row.leftButton()->isEnabled(); ++i)
        QTest::mouseClick(row.leftButton(), Qt::LeftButton);
    EXPECT_EQ(bar->value(), 0);

    // With motion allowed the bar travels there over a quarter second.
    row.setReduceMotion(false);
    row.scrollBy(+1);
    // The scroll has not moved yet straight after the call; the animation moves it later.
    EXPECT_EQ(bar->value(), 0);
    EXPECT_TRUE(waitUntil([&] { return bar->value() == std::min(step, bar->maximum()); }));

    // A row that fits keeps its arrows' place but shows none.
    window->resize(3200, 780);
    settle();
    // An offset of at most 1 counts as fitting.
    EXPECT_TRUE(waitUntil([&] { return row.geometry().maximumOffset <= 1; }));
    EXPECT_FALSE(row.leftButton()->isVisible());
    EXPECT_FALSE(row.rightButton()->isVisible());
    // The arrows keep their space when hidden, so the tiles do not shift when the arrows come and
    // go.
    EXPECT_TRUE(row.leftButton()->sizePolicy().retainSizeWhenHidden());
}

TEST_F(HomePageTest, ANewAlbumListUpdatesTheRowsInPlace) {
    HomePage* page = show(QSize(1180, 780));
    ASSERT_NE(page, nullptr);
    ASSERT_FALSE(page->rows().empty());
    HomeAlbumRow* row = page->rows()[0];
    ASSERT_EQ(row->title(), QStringLiteral("Recently added"));
    row->setReduceMotion(true);
    // The row is scrolled one page first, so the test can show the update keeps its position.
    row->scrollBy(+1);
    QScrollBar* bar = row->strip()->horizontalScrollBar();
    const int position = bar->value();
    ASSERT_GT(position, 0);
    // The tile pointers are kept, so "in place" can be checked by identity, not only by content.
    std::vector<QWidget*> tiles;
    for (int i = 0; i < row->tileCount(); ++i)
        tiles.push_back(row->tile(i));
    const auto titles = [&] {
        std::vector<QString> all;
        for (HomeAlbumRow* shown : page->rows())
            all.push_back(shown->title());
        return all;
    };
    const std::vector<QString> before = titles();
    ASSERT_EQ(std::count(before.begin(), before.end(), QStringLiteral("Favorites")), 0);

    // A favourite edit publishes another album list, and a row of its own.
    const Album album = model->albums().value()->front();
    model->favorite(album);
    // The edit reaches the page through the model, so each poll runs the event loop before
    // counting "Favorites" rows.
    ASSERT_TRUE(waitUntil([&] {
        settle();
        const std::vector<QString> now = titles();
        return std::count(now.begin(), now.end(), QStringLiteral("Favorites")) == 1;
    }));
    EXPECT_EQ(page->rows()[0], row) << "the row stays";
    // Same scroll value, same tile objects in the same order, and the left arrow still on after
    // the scroll.
    EXPECT_EQ(bar->value(), position) << "and keeps its place";
    ASSERT_EQ(row->tileCount(), int(tiles.size()));
    for (int i = 0; i < row->tileCount(); ++i)
        EXPECT_EQ(row->tile(i), tiles[std::size_t(i)]) << "tile " << i;
    EXPECT_TRUE(row->leftButton()->isEnabled());

    // Within a row a tile is its album's: kept albums keep their tiles in
    // the new order, a new album gets one, a dropped one's goes.
    const auto& albums = *model->albums().value();
    ASSERT_GE(albums.size(), 5u);
    // A row built on the stack with no parent and albums 0, 1 and 2, so each tile's fate under a
    // new list can be followed.
    HomeAlbumRow own(model, HomeRow{"Own", {albums[0], albums[1], albums[2]}}, nullptr);
    const auto tileOf = [&](int index) { return qobject_cast<HomeAlbumTile*>(own.tile(index)); };
    HomeAlbumTile* first = tileOf(0);
    HomeAlbumTile* third = tileOf(2);
    // The new list 2, 0, 4 moves album 2's tile to the front and album 0's to second, gives album
    // 4 a new tile, and drops album 1's.
    own.setAlbums({albums[2], albums[0], albums[4]});
    ASSERT_EQ(own.tileCount(), 3);
    EXPECT_EQ(tileOf(0), third);
    EXPECT_EQ(tileOf(1), first);
    ASSERT_NE(tileOf(2), nullptr);
    EXPECT_EQ(tileOf(2)->albumId(), albums[4].id);
    // Only three tiles remain among the row's children, so album 1's tile is no longer one of
    // them.
    EXPECT_EQ(own.findChildren<HomeAlbumTile*>().size(), 3);
}

TEST_F(HomePageTest, ThePageComesBackWhereItWasLeft) {
    HomePage* page = show(QSize(780, 540));
    ASSERT_NE(page, nullptr);
    QScrollBar* bar = page->scrollArea()->verticalScrollBar();
    // The page must scroll past 200 for the restored position to mean anything.
    ASSERT_GT(bar->maximum(), 200);
    bar->setValue(200);
    settle();
    // Routing to Albums and back replaces the page that was shown.
    model->setRoute(std::string("Albums"));
    settle();
    model->setRoute(std::nullopt);
    settle();
    page = dynamic_cast<HomePage*>(window->pageHost()->page());
    ASSERT_NE(page, nullptr);
    // The position is polled because restoring it may come a few loop turns after the page is
    // shown.
    EXPECT_TRUE(waitUntil([&] { return page->scrollArea()->verticalScrollBar()->value() == 200; }));
}

TEST_F(HomePageTest, AVerticalWheelOverARowScrollsThePage) {
    HomePage* page = show(QSize(780, 540));
    ASSERT_NE(page, nullptr);
    QScrollBar* pageBar = page->scrollArea()->verticalScrollBar();
    ASSERT_GT(pageBar->maximum(), 0);
    HomeAlbumRow& row = *page->rows()[0];
    QWidget* viewport = row.strip()->viewport();
    const QPointF at(40, 40);
    // An angle delta of (0, −120) is one downward notch of a vertical wheel, with no pixel delta
    // and no buttons or modifiers.
    QWheelEvent wheel(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    // The event goes straight to the row's strip viewport. The page's bar moves and the strip's
    // horizontal bar stays at 0.
    QCoreApplication::sendEvent(viewport, &wheel);
    EXPECT_GT(pageBar->value(), 0);
    EXPECT_EQ(row.strip()->horizontalScrollBar()->value(), 0);
}

TEST(HomeBannerTextTest, TheDetailLineJoinsWhatTheAlbumHas) {
    Album album = Album::make("al", "A");
    // An album with no year, songs or duration gets an empty line, with no stray separators.
    EXPECT_EQ(bannerMetadata(album), QString());
    album.songCount = 1;
    // A single song takes the singular "song".
    EXPECT_EQ(bannerMetadata(album), QStringLiteral("1 song"));
    album.year = 1999;
    album.songCount = 12;
    album.duration = 2710;
    // 2710 seconds is 45 × 60 + 10, shown as 45:10 after the year and the song count.
    EXPECT_EQ(bannerMetadata(album), QStringLiteral("1999 · 12 songs · 45:10"));
}

// The banner by keys alone: Tab goes from "View Album" along the page dots,
// Space on a dot shows its album and the keyboard stays on the dot, a
// screen reader reads the dots as buttons, the shown one selected; "View
// Album" pressed by Space opens the album, whose page takes the focus.
TEST_F(HomePageTest, TheBannersDotsAndViewAlbumWorkByKeysAlone) {
    giveCovers(16);
    HomePage* page = show(QSize(1180, 780));
    ASSERT_NE(page, nullptr);
    // Key clicks and focus changes need an active window, so the test waits for it.
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    HomeAlbumBanner& banner = *page->banner();
    const std::vector<Album> albums = model->featuredAlbums().value().albums;
    // There must be at least three albums, since the third dot is used below.
    ASSERT_GT(albums.size(), 2u);
    ASSERT_EQ(banner.dots().size(), albums.size());

    banner.viewButton()->setFocus();
    ASSERT_TRUE(waitUntil([&] { return banner.viewButton()->hasFocus(); }));
    // Each Tab from "View Album" must land on the next dot, in order.
    for (QWidget* dot : banner.dots()) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), dot);
    }
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), banner.refreshButton()) << "then the slideshow's buttons";

    QWidget* third = banner.dots()[2];
    third->setFocus();
    ASSERT_TRUE(waitUntil([&] { return third->hasFocus(); }));
    // Space on the third dot selects the third featured album.
    QTest::keyClick(third, Qt::Key_Space);
    settle();
    EXPECT_EQ(model->featuredAlbums().value().selectedID, albums[2].id);
    EXPECT_EQ(QApplication::focusWidget(), banner.dots()[2]) << "the focus stays on the dot";
    // Each dot reads as a button named after its album, and only the third is marked selected.
    for (std::size_t at = 0; at < banner.dots().size(); ++at) {
        QAccessibleInterface* dot = QAccessible::queryAccessibleInterface(banner.dots()[at]);
        ASSERT_NE(dot, nullptr);
        EXPECT_EQ(dot->role(), QAccessible::Button);
        EXPECT_EQ(dot->text(QAccessible::Name),
                  QStringLiteral("Show ") + QString::fromStdString(albums[at].name));
        EXPECT_EQ(dot->state().selected, at == 2) << at;
    }
    QAccessibleInterface* first = QAccessible::queryAccessibleInterface(banner.dots()[0]);
    ASSERT_NE(first->actionInterface(), nullptr);
    // The accessibility press action on the first dot selects the first album, the same as a
    // click.
    first->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    settle();
    EXPECT_EQ(model->featuredAlbums().value().selectedID, albums[0].id);

    banner.viewButton()->setFocus();
    ASSERT_TRUE(waitUntil([&] { return banner.viewButton()->hasFocus(); }));
    QTest::keyClick(banner.viewButton(), Qt::Key_Space);
    settle();
    // The first album is selected now, so "View Album" routes to it.
    EXPECT_EQ(model->route().value(), std::optional<std::string>("album:" + albums[0].id));
    ASSERT_TRUE(waitUntil([&] {
        QWidget* focus = QApplication::focusWidget();
        return focus && window->pageHost()->page() && window->pageHost()->page()->isAncestorOf(focus);
    })) << "the album page takes the focus";

    // The cover is a button too.
    model->setRoute(std::string("Home"));
    settle();
    auto* again = dynamic_cast<HomePage*>(window->pageHost()->page());
    ASSERT_NE(again, nullptr);
    QWidget* cover = again->banner()->cover();
    cover->setFocus();
    ASSERT_TRUE(waitUntil([&] { return cover->hasFocus(); }));
    QTest::keyClick(cover, Qt::Key_Space);
    settle();
    EXPECT_EQ(model->route().value(), std::optional<std::string>("album:" + albums[0].id));
}

TEST_F(HomePageTest, TheBannerShowsTheSelectedAlbumAndItsControlsChangeIt) {
    giveCovers(16);
    HomePage* page = show(QSize(1180, 780));
    ASSERT_NE(page, nullptr);
    HomeAlbumBanner& banner = *page->banner();
    // `featured` is a reference to the model's current value; the selection is read again after
    // each change.
    const FeaturedAlbums& featured = model->featuredAlbums().value();
    ASSERT_GT(featured.albums.size(), 1u);
    ASSERT_NE(featured.selected(), nullptr);
    EXPECT_TRUE(banner.isVisible());
    EXPECT_EQ(banner.nameLabel()->text(), QString::fromStdString(featured.selected()->name));
    EXPECT_EQ(banner.dots().size(), featured.albums.size());
    // The banner's layout is the one `bannerLayout` gives for its current width.
    EXPECT_EQ(banner.currentLayout(), bannerLayout(banner.width()));
    // The card takes its colour from the cover once it is in.
    if (featured.selected()->id != "al-16") {
        EXPECT_TRUE(waitUntil([&] { return !(banner.tint() == AlbumBannerTint::fallback()); }));
    }

    const std::string first = *model->featuredAlbums().value().selectedID;
    // "Next" changes the selection and the name label follows it; "previous" brings back the first
    // album.
    QTest::mouseClick(banner.nextButton(), Qt::LeftButton);
    settle();
    EXPECT_NE(*model->featuredAlbums().value().selectedID, first);
    EXPECT_EQ(banner.nameLabel()->text(),
              QString::fromStdString(model->featuredAlbums().value().selected()->name));
    QTest::mouseClick(banner.previousButton(), Qt::LeftButton);
    settle();
    EXPECT_EQ(*model->featuredAlbums().value().selectedID, first);
    const std::string last = model->featuredAlbums().value().albums.back().id;
    // The last dot selects the last album.
    QTest::mouseClick(banner.dots().back(), Qt::LeftButton);
    settle();
    EXPECT_EQ(*model->featuredAlbums().value().selectedID, last);

    // Motion is allowed and the window marked active, so the slideshow turns before the pause
    // button is tried.
    banner.setReduceMotion(false);
    banner.setActive(true);
    EXPECT_TRUE(banner.rotating());
    QTest::mouseClick(banner.pauseButton(), Qt::LeftButton);
    EXPECT_FALSE(banner.rotating());
    EXPECT_EQ(banner.pauseButton()->accessibleName(), QStringLiteral("Resume slideshow"));
    QTest::mouseClick(banner.pauseButton(), Qt::LeftButton);
    EXPECT_EQ(banner.pauseButton()->accessibleName(), QStringLiteral("Pause slideshow"));
    // Reduced motion stops the slideshow and hides the pause button, while the step buttons stay.
    banner.setReduceMotion(true);
    EXPECT_FALSE(banner.rotating());
    EXPECT_FALSE(banner.pauseButton()->isVisible());
    // Stepping by hand still works.
    EXPECT_TRUE(banner.previousButton()->isVisible());
    EXPECT_TRUE(banner.nextButton()->isVisible());
    // "Next" from the last album wraps to the first.
    QTest::mouseClick(banner.nextButton(), Qt::LeftButton);
    settle();
    EXPECT_EQ(*model->featuredAlbums().value().selectedID, model->featuredAlbums().value().albums.front().id);
    // "Previous" returns to the last album, which "View Album" then opens.
    QTest::mouseClick(banner.previousButton(), Qt::LeftButton);
    settle();

    QTest::mouseClick(banner.viewButton(), Qt::LeftButton);
    settle();
    EXPECT_EQ(model->route().value(), std::optional<std::string>("album:" + last));
}

TEST_F(HomePageTest, TheSlideshowMovesOnEveryEightSecondsUnlessThePointerRestsOnIt) {
    VirtualClock clock;
    ManualExecutor executor(clock);
    QWidget host;
    host.resize(900, 320);
    // The banner runs on this test's own virtual clock. `host` owns it.
    auto* banner = new HomeAlbumBanner(model, executor, workers, &host);
    banner->resize(900, 300);
    banner->setActive(true);
    host.show();
    settle();
    // The offscreen pointer may start over the new window.
    QEvent away(QEvent::Leave);
    QCoreApplication::sendEvent(banner, &away);
    ASSERT_TRUE(banner->rotating());
    const auto selected = [&] { return *model->featuredAlbums().value().selectedID; };
    const std::string first = selected();
    // 7900 ms is not enough; the next 100 ms reaches 8000 and moves to another album.
    clock.advance(std::chrono::milliseconds(7900));
    settle();
    EXPECT_EQ(selected(), first);
    clock.advance(std::chrono::milliseconds(100));
    settle();
    const std::string second = selected();
    EXPECT_NE(second, first);
    EXPECT_EQ(banner->nameLabel()->text(),
              QString::fromStdString(model->featuredAlbums().value().selected()->name));

    // Resting the pointer holds it; leaving gives a whole new wait.
    QEvent enter(QEvent::Enter);
    QCoreApplication::sendEvent(banner, &enter);
    // Entering stops the turning at once, and 30 seconds then move nothing.
    EXPECT_FALSE(banner->rotating());
    clock.advance(std::chrono::seconds(30));
    settle();
    EXPECT_EQ(selected(), second);
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(banner, &leave);
    // After leaving, the wait counts from zero: 7 seconds move nothing, 8 move it.
    clock.advance(std::chrono::seconds(7));
    settle();
    EXPECT_EQ(selected(), second);
    clock.advance(std::chrono::seconds(1));
    settle();
    EXPECT_NE(selected(), second);

    // An inactive window holds it too.
    banner->setActive(false);
    const std::string third = selected();
    clock.advance(std::chrono::seconds(30));
    settle();
    EXPECT_EQ(selected(), third);

    // A page dot restarts the wait; after the last album comes the first.
    banner->setActive(true);
    // Five seconds after reactivation the last dot is clicked, which starts the wait over.
    clock.advance(std::chrono::seconds(5));
    QTest::mouseClick(banner->dots().back(), Qt::LeftButton);
    settle();
    const std::vector<Album>& albums = model->featuredAlbums().value().albums;
    ASSERT_EQ(selected(), albums.back().id);
    clock.advance(std::chrono::seconds(5));
    settle();
    // Five seconds after the click, still the last album.
    EXPECT_EQ(selected(), albums.back().id);
    clock.advance(std::chrono::seconds(3));
    settle();
    // Eight seconds after the click, the slideshow wraps from the last album to the first.
    EXPECT_EQ(selected(), model->featuredAlbums().value().albums.front().id);
}

// The keyboard on any of the card's controls holds the slideshow as the
// pointer does, so that a key presses the album last read out; a click
// (no ring) holds nothing. The actions tell which album they act on.
TEST_F(HomePageTest, TheKeyboardOnTheBannerHoldsTheSlideshowAndItsActionsNameTheAlbum) {
    BannerHost shown(model, workers, 900, false);
    HomeAlbumBanner& banner = *shown.banner;
    // A button outside the banner, at the host's top-left corner, gives the keyboard somewhere
    // else to be.
    auto* outside = new QPushButton(QStringLiteral("Elsewhere"), &shown.host);
    outside->setGeometry(0, 0, 10, 10);
    outside->show();
    shown.host.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&shown.host));
    const auto selected = [&] { return *model->featuredAlbums().value().selectedID; };
    // True when the control's accessible description contains the name of the album selected now.
    const auto describes = [&](QWidget* action) {
        const QString name = QString::fromStdString(model->featuredAlbums().value().selected()->name);
        return QAccessible::queryAccessibleInterface(action)->text(QAccessible::Description).contains(name);
    };
    ASSERT_GE(banner.dots().size(), 2u);
    const struct {
        const char* what;
        QWidget* control;
    } cases[] = {{"Play Album", banner.playButton()},
                 {"View Album", banner.viewButton()},
                 {"a page dot", banner.dots()[1]},
                 {"Next album", banner.nextButton()}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Focus given with the Tab reason counts as keyboard focus, so leaving for the outside
        // button lets the slideshow turn again.
        outside->setFocus(Qt::TabFocusReason);
        settle();
        ASSERT_TRUE(banner.rotating());
        // Keyboard focus on any of the four controls stops the turning at once.
        c.control->setFocus(Qt::TabFocusReason);
        settle();
        EXPECT_FALSE(banner.rotating());
        const std::string held = selected();
        // Thirty seconds would be several steps if the slideshow were not held.
        shown.clock.advance(std::chrono::seconds(30));
        settle();
        EXPECT_EQ(selected(), held) << "the slideshow moved under the keyboard";
        EXPECT_TRUE(describes(banner.playButton()));
        EXPECT_TRUE(describes(banner.viewButton()));
        if (c.control == banner.playButton()) screenshot(shown.host, "banner-keyboard-on-play");
        // The keyboard leaving gives a whole new wait.
        outside->setFocus(Qt::TabFocusReason);
        settle();
        // Eight seconds after the keyboard leaves, one step has come.
        shown.clock.advance(std::chrono::seconds(8));
        settle();
        EXPECT_NE(selected(), held);
        EXPECT_TRUE(describes(banner.playButton())) << "the description follows the album";
        EXPECT_TRUE(describes(banner.viewButton()));
    }
    // A press of the mouse hides the ring: the focus left on the card by a
    // click holds nothing.
    banner.playButton()->setFocus(Qt::TabFocusReason);
    settle();
    ASSERT_FALSE(banner.rotating());
    // (2, 330) lies on the host but outside the banner, which spans y 20 to 320, and outside the
    // button at (0, 0, 10, 10). The press therefore lands on neither.
    QTest::mousePress(&shown.host, Qt::LeftButton, Qt::NoModifier, QPoint(2, 330));
    QTest::mouseRelease(&shown.host, Qt::LeftButton, Qt::NoModifier, QPoint(2, 330));
    settle();
    // Focus stays on "Play" after the press, yet the slideshow turns: a focus left there by the
    // mouse holds nothing.
    EXPECT_TRUE(banner.playButton()->hasFocus());
    EXPECT_TRUE(banner.rotating());
}

TEST_F(HomePageTest, PlayAlbumStartsTheAlbumFromItsFirstSong) {
    HomePage* page = show(QSize(1180, 780));
    ASSERT_NE(page, nullptr);
    HomeAlbumBanner& banner = *page->banner();
    const std::string album = model->featuredAlbums().value().selected()->id;
    PlaybackController* controller = model->playback().controller();
    ASSERT_NE(controller, nullptr);
    QTest::mouseClick(banner.playButton(), Qt::LeftButton);
    // The queue fills asynchronously, so the test polls until a song is current.
    ASSERT_TRUE(waitUntil([&] { return controller->queue().value().current != nullptr; }));
    EXPECT_EQ(controller->queue().value().current->song->albumId, std::optional<std::string>(album));
    // The button is enabled again once playback has started.
    EXPECT_TRUE(banner.playButton()->isEnabled());
}

TEST_F(HomePageTest, ANarrowBannerPutsTheDetailsUnderTheAlbum) {
    HomePage* page = show(QSize(780, 540));
    ASSERT_NE(page, nullptr);
    HomeAlbumBanner& banner = *page->banner();
    banner.resize(400, 300);
    EXPECT_TRUE(banner.currentLayout().narrow);
    // A 400-wide card is narrow, with a 96-point cover. At 500 it is compact, not narrow, with a
    // 128-point cover, matching the layout table.
    EXPECT_EQ(banner.cover()->width(), 96);
    banner.resize(500, 300);
    EXPECT_FALSE(banner.currentLayout().narrow);
    EXPECT_TRUE(banner.currentLayout().compact);
    EXPECT_EQ(banner.cover()->width(), 128);
    // The banner is moved into a bare 400-wide widget with no layout, so nothing resets the size
    // the test gives it.
    QWidget narrow;
    narrow.resize(400, 300);
    // The home page parent is kept, so the banner can be put back at the end.
    QWidget* home = banner.parentWidget();
    banner.setParent(&narrow);
    banner.resize(400, 300);
    narrow.show();
    settle();
    EXPECT_GT(banner.metadataLabel()->geometry().top(), banner.cover()->geometry().bottom());
    screenshot(banner, "banner-narrow-400");

    // Narrower still it stacks, the cover above the texts and the slideshow
    // buttons under the dots, and grows to hold its rows; it may narrow
    // that far whatever its arrangement needed before, and long texts are
    // cut rather than widening it.
    banner.nameLabel()->setText(
        QStringLiteral("The Complete Recordings of the Northern Lights Chamber Orchestra, Volume Two"));
    banner.artistLabel()->setText(QStringLiteral("The Northern Lights Chamber Orchestra and Friends"));
    // Even with the long texts, the minimum width hint does not exceed the stacking threshold.
    EXPECT_LE(banner.minimumSizeHint().width(), BannerLayout::stackedBelow);
    // 290 is below the 380 threshold, so the card stacks.
    banner.resize(290, 300);
    EXPECT_TRUE(banner.currentLayout().stacked);
    EXPECT_LE(banner.minimumSizeHint().width(), 290);
    // Stacked, the card needs more than its usual 300 points, and takes the height it asks for.
    const int tall = banner.heightForWidth(290);
    EXPECT_GT(tall, 300);
    banner.resize(290, tall);
    settle();
    EXPECT_EQ(banner.height(), tall);
    EXPECT_LT(banner.cover()->geometry().bottom(), banner.nameLabel()->geometry().top());
    // The next button's rect is mapped into the banner's coordinates, since the button may sit
    // inside another child.
    const QRect next(banner.nextButton()->mapTo(&banner, QPoint()), banner.nextButton()->size());
    EXPECT_GT(next.top(), banner.dots().front()->geometry().bottom());
    EXPECT_TRUE(banner.rect().contains(next));
    // The long name takes both of its lines. The artist has one line and ends in an ellipsis.
    EXPECT_EQ(banner.nameLabel()->shownLines().size(), 2);
    ASSERT_EQ(banner.artistLabel()->shownLines().size(), 1);
    EXPECT_TRUE(banner.artistLabel()->shownLines().front().endsWith(QChar(0x2026)));
    for (const QWidget* text :
         std::initializer_list<const QWidget*>{banner.nameLabel(), banner.artistLabel()})
        EXPECT_LE(text->geometry().right(), banner.width() - 24);
    screenshot(banner, "banner-stacked-290");
    // The page under it stays put as the slideshow turns to a shorter name.
    QTest::mouseClick(banner.nextButton(), Qt::LeftButton);
    settle();
    EXPECT_EQ(banner.nameLabel()->shownLines().size(), 1);
    // The shorter name takes one line, yet the height for 290 is still `tall`.
    EXPECT_EQ(banner.heightForWidth(290), tall);
    // Wider again it is as high as always.
    banner.resize(500, tall);
    EXPECT_FALSE(banner.currentLayout().stacked);
    // Unstacked, the height is 300 again, even though the resize asked for `tall`.
    EXPECT_EQ(banner.height(), 300);
    banner.setParent(home);
}

TEST_F(HomePageTest, ANameThatDoesNotFitWrapsToItsSecondLineOrEndsInAnEllipsis) {
    // Beside the open queue at the smallest window, and across the card's
    // widths: every word shows, or the last line shown ends in "…"; no line
    // lies below the label's edge.
    HomePage* page = show(QSize(780, 540));
    ASSERT_NE(page, nullptr);
    // The open queue takes room from the page, so at 780 × 540 the card is at its narrowest.
    model->setQueuePresented(true);
    settle();
    HomeAlbumBanner& banner = *page->banner();
    const QString name = QStringLiteral("Silver / Amber");
    // The lines, plus the room the font's accents rise above them, must fit the label's height.
    // Either the whole name shows or the last line ends in "…".
    const auto expectWholeOrCut = [&](const std::string& where) {
        const ElidedTextLabel& label = *banner.nameLabel();
        const QStringList lines = label.shownLines();
        ASSERT_FALSE(lines.isEmpty()) << where;
        const QFont font = label.shownFont();
        EXPECT_LE(accentOvershoot(font) + lines.size() * QFontMetrics(font).lineSpacing(), label.height())
            << where << ": " << lines.join(QLatin1Char('|')).toStdString();
        EXPECT_TRUE(lines.join(QLatin1Char(' ')) == name || lines.last().endsWith(QChar(0x2026)))
            << where << ": " << lines.join(QLatin1Char('|')).toStdString();
    };
    banner.nameLabel()->setText(name);
    settle();
    expectWholeOrCut("beside the queue");
    screenshot(*window, "home-780x540-queue-long-name");
    screenshot(banner, "banner-780x540-queue-long-name");
    model->setQueuePresented(false);
    settle();

    // Widths from 380 to 620 in steps of 20 cross the 440 and 580 layout thresholds.
    for (int width = 380; width <= 620; width += 20) {
        // Each width gets a fresh banner with reduced motion, and it is destroyed at the end of
        // its turn.
        BannerHost shown(model, workers, width, true);
        shown.banner->nameLabel()->setText(name);
        settle();
        HomeAlbumBanner& card = *shown.banner;
        const ElidedTextLabel& label = *card.nameLabel();
        const QStringList lines = label.shownLines();
        const QFont font = label.shownFont();
        EXPECT_LE(accentOvershoot(font) + lines.size() * QFontMetrics(font).lineSpacing(), label.height())
            << width << ": " << lines.join(QLatin1Char('|')).toStdString();
        EXPECT_TRUE(lines.join(QLatin1Char(' ')) == name || lines.last().endsWith(QChar(0x2026)))
            << width << ": " << lines.join(QLatin1Char('|')).toStdString();
        if (width == 400) screenshot(shown.host, "banner-long-name-400");
    }
}

TEST_F(HomePageTest, AChangeOfAlbumCrossFadesOnlyWithMotionAndCoversFadeIn) {
    // Seventeen covers reach every one of the 16 albums, so the next album also has a cover to
    // fade in.
    giveCovers(17);
    for (const bool reduce : {false, true}) {
        SCOPED_TRACE(reduce ? "reduced motion" : "motion");
        BannerHost shown(model, workers, 900, reduce);
        HomeAlbumBanner& banner = *shown.banner;
        // The first cover is drawn in full before "next", so any fade seen afterwards belongs to
        // the change.
        ASSERT_TRUE(shown.coverShown());
        EXPECT_FALSE(banner.isCrossFading());
        const QString before = banner.nameLabel()->text();
        QTest::mouseClick(banner.nextButton(), Qt::LeftButton);
        settle();
        EXPECT_NE(banner.nameLabel()->text(), before) << "the new album's texts are in at once";
        // A cross-fade runs only when motion is allowed.
        EXPECT_EQ(banner.isCrossFading(), !reduce);
        // The next cover fades in only with motion.
        ASSERT_TRUE(waitUntil([&] { return !banner.coverImage().isNull(); }));
        if (reduce) {
            EXPECT_EQ(banner.coverOpacity(), 1.0);
        }
        // Both cases end with no fade running and the cover fully opaque.
        EXPECT_TRUE(waitUntil([&] { return !banner.isCrossFading() && banner.coverOpacity() == 1.0; }));
    }
}

TEST_F(HomePageTest, AHiddenBannerKeepsNoCoversOrColoursAndStopsItsWait) {
    giveCovers(17);
    BannerHost shown(model, workers, 900, false);
    HomeAlbumBanner& banner = *shown.banner;
    ASSERT_TRUE(shown.coverShown());
    ASSERT_GT(banner.artwork().imageCount(), 0u);
    // Each cover in the artwork cache has its colour beside it.
    EXPECT_EQ(banner.artwork().imageCount(), banner.artwork().tintCount());
    EXPECT_TRUE(banner.rotating());
    const std::string selected = *model->featuredAlbums().value().selectedID;

    // Hiding the host empties the banner's artwork, puts the card back to the fallback colour, and
    // stops its wait.
    shown.host.hide();
    EXPECT_EQ(banner.artwork().imageCount(), 0u);
    EXPECT_EQ(banner.artwork().tintCount(), 0u);
    EXPECT_EQ(banner.artwork().scaledCount(), 0u);
    EXPECT_EQ(banner.tint(), AlbumBannerTint::fallback());
    EXPECT_FALSE(banner.rotating());
    // Twenty seconds hidden move nothing.
    shown.clock.advance(std::chrono::seconds(20));
    settle();
    EXPECT_EQ(*model->featuredAlbums().value().selectedID, selected);

    // Shown again, the cover comes back and the slideshow turns.
    shown.host.show();
    EXPECT_TRUE(shown.coverShown());
    EXPECT_TRUE(banner.rotating());
}

TEST_F(HomePageTest, PlayAlbumHoldsTheSlideshowUntilTheReadEndsAndOutlivesTheBanner) {
    auto shown = std::make_unique<BannerHost>(model, workers, 900, false);
    HomeAlbumBanner* banner = shown->banner;
    ASSERT_TRUE(banner->rotating());
    const std::string album = model->featuredAlbums().value().selected()->id;
    PlaybackController* controller = model->playback().controller();
    ASSERT_NE(controller, nullptr);

    // A task that blocks the repository's executor until `release` is set, so the album read that
    // "Play" starts cannot run yet.
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    model->repository().executor().post([released] { released.wait(); });
    QTest::mouseClick(banner->playButton(), Qt::LeftButton);
    // While the read waits, the banner is playing the album: its button is off and the slideshow
    // is held.
    EXPECT_TRUE(banner->isPlayingAlbum());
    EXPECT_FALSE(banner->playButton()->isEnabled());
    EXPECT_FALSE(banner->rotating());
    // The page goes away while the store reads; the album still plays.
    shown.reset();
    release.set_value();
    ASSERT_TRUE(waitUntil([&] { return controller->queue().value().current != nullptr; }));
    // The album still starts playing after the banner is gone.
    EXPECT_EQ(controller->queue().value().current->song->albumId, std::optional<std::string>(album));

    BannerHost again(model, workers, 900, false);
    QTest::mouseClick(again.banner->playButton(), Qt::LeftButton);
    // A banner whose read is not blocked finishes the play. Its button comes back and the
    // slideshow turns again.
    EXPECT_TRUE(waitUntil([&] { return !again.banner->isPlayingAlbum(); }));
    EXPECT_TRUE(again.banner->playButton()->isEnabled());
    EXPECT_TRUE(again.banner->rotating());
}

TEST_F(HomePageTest, BannerScreenshots) {
    giveCovers(17);
    // A pale cover for the album shown: dark text on it.
    const std::string cover = *model->featuredAlbums().value().selected()->coverArt;
    world.server().setCoverArt(cover, loopback::blendedPng(64, {250, 240, 205}, {236, 222, 170}),
                               "image/png");
    // The widths 600, 500 and 400 give the wide, compact and narrow layouts.
    for (int width : {600, 500, 400}) {
        BannerHost shown(model, workers, width, false);
        ASSERT_TRUE(shown.coverShown());
        EXPECT_EQ(shown.banner->currentLayout(), bannerLayout(width));
        EXPECT_TRUE(shown.banner->tint().usesDarkText());
        screenshot(shown.host, ("banner-" + std::to_string(width)).c_str());
    }
    {
        BannerHost shown(model, workers, 600, false);
        ASSERT_TRUE(shown.coverShown());
        QTest::mouseClick(shown.banner->pauseButton(), Qt::LeftButton);
        EXPECT_EQ(shown.banner->pauseButton()->accessibleName(), QStringLiteral("Resume slideshow"));
        screenshot(shown.host, "banner-paused");
    }
    {
        BannerHost shown(model, workers, 600, true);
        ASSERT_TRUE(shown.coverShown());
        EXPECT_FALSE(shown.banner->pauseButton()->isVisible());
        screenshot(shown.host, "banner-reduced-motion");
    }
    {
        // A long name shrinks before it is cut.
        BannerHost shown(model, workers, 600, false);
        ASSERT_TRUE(shown.coverShown());
        shown.banner->nameLabel()->setText(
            QStringLiteral("The Complete Recordings of the Northern Lights Chamber Orchestra, Volume Two"));
        settle();
        // The shown font is smaller than the layout's name size, and the name takes at most two
        // lines.
        EXPECT_LT(shown.banner->nameLabel()->shownFont().pointSizeF(),
                  shown.banner->currentLayout().nameSize);
        EXPECT_LE(shown.banner->nameLabel()->shownLines().size(), 2);
        screenshot(shown.host, "banner-long-name");
    }
}

TEST_F(OneAlbumHomePageTest, OneAlbumShowsOneDotAndOnlyRefresh) {
    // al-1 is the library's only album.
    world.server().setCoverArt("al-1", loopback::blendedPng(64, {40, 60, 120}, {90, 40, 90}), "image/png");
    for (const bool reduce : {false, true}) {
        SCOPED_TRACE(reduce ? "reduced motion" : "motion");
        BannerHost shown(model, workers, 600, reduce);
        HomeAlbumBanner& banner = *shown.banner;
        EXPECT_TRUE(banner.isVisible());
        EXPECT_EQ(banner.dots().size(), 1u);
        EXPECT_TRUE(banner.refreshButton()->isVisible());
        EXPECT_FALSE(banner.previousButton()->isVisible());
        EXPECT_FALSE(banner.nextButton()->isVisible());
        EXPECT_FALSE(banner.pauseButton()->isVisible());
        EXPECT_FALSE(banner.rotating());
        const std::string selected = *model->featuredAlbums().value().selectedID;
        // With one album, refresh keeps the selection, and 20 seconds still move nothing.
        QTest::mouseClick(banner.refreshButton(), Qt::LeftButton);
        shown.clock.advance(std::chrono::seconds(20));
        settle();
        EXPECT_EQ(*model->featuredAlbums().value().selectedID, selected);
        // The cover is waited for only with motion, so the screenshot is taken once.
        if (!reduce) {
            ASSERT_TRUE(shown.coverShown());
            screenshot(shown.host, "banner-one-album");
        }
    }
}

TEST_F(EmptyHomePageTest, ASyncOfAnEmptyLibraryClaimsNoEmptinessUntilItEnds) {
    HomePage* page = show(QSize(1180, 780));
    ASSERT_NE(page, nullptr);
    // The sync's library pages come late: meanwhile nothing is known to be empty.
    world.server().injectFault(loopback::FakeFault::delayHeaders(std::chrono::milliseconds(1500)), 1,
                               "search3");
    model->refresh();
    ASSERT_TRUE(waitUntil([&] { return model->syncing().value(); }));
    settle();
    // While the sync runs, the summary says it is loading rather than reporting an empty library.
    EXPECT_EQ(page->statisticsLabel()->text(), QStringLiteral("Loading library…"));
    ASSERT_TRUE(waitUntil([&] { return !model->syncing().value() && !model->loading().value(); }));
    settle();
    // Once the sync and the load have both ended, the summary reports zeros.
    EXPECT_EQ(page->statisticsLabel()->text(), QStringLiteral("0 albums · 0 artists · 0 songs"));
}

// Signed in anew, the library's store fails from its first read on: the line counts what the page shows,
// beside the error, instead of saying for ever that the library is on its way.
TEST_F(HomePageTest, AFailedFirstReadEndsTheLoadingLine) {
    // This connection's store fails on every read from the first.
    ASSERT_TRUE(world.connectWithAFailingStore()) << "the library was read before the store failed";
    model = world.current();
    HomePage* page = show(QSize(1180, 780));
    ASSERT_NE(page, nullptr);
    // The page's line is checked only once the model reports an error and has stopped loading.
    ASSERT_TRUE(waitUntil([&] { return model->error().value().has_value() && !model->loading().value(); }));
    settle();
    EXPECT_EQ(page->statisticsLabel()->text(), QStringLiteral("0 albums · 0 artists · 0 songs"));
    EXPECT_TRUE(page->rows().empty());
}

TEST_F(EmptyHomePageTest, AnEmptyLibraryShowsTheSummaryAlone) {
    HomePage* page = show(QSize(1180, 780));
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->statisticsLabel()->text(), QStringLiteral("0 albums · 0 artists · 0 songs"));
    EXPECT_TRUE(page->rows().empty());
    // With no albums there are no rows and no banner; only the summary shows.
    EXPECT_FALSE(page->banner()->isVisible());
    screenshot(*window, "home-empty-1180x780");
    window->resize(780, 540);
    settle();
    screenshot(*window, "home-empty-780x540");
}

} // namespace
} // namespace sorvalind::test
