// The main window as the program builds it, with the real song table,
// album grid and player bar over a library with covers: one screenshot each
// of home, the albums grid, an album page, the songs and a search, at
// 1180 x 780, into <build>/screenshots/home/.

#include "windows_fixture.h"

#include "support/widgets/mouse_user.h"
#include "support/widgets/screenshots.h"

#include "kit/artist_links.h"
#include "kit/elided_text.h"
#include "kit/rating_controls.h"
#include "library_window/album_grid.h"
#include "library_window/album_grid_view.h"
#include "library_window/album_header.h"
#include "library_window/album_page.h"
#include "library_window/artist_page.h"
#include "library_window/home_album_banner.h"
#include "library_window/home_page.h"
#include "library_window/library_window.h"
#include "library_window/player_slot.h"
#include "loopback/png_image.h"
#include "model/playback_control.h"
#include "playback/playback_controller.h"
#include "runtime/thread_executor.h"
#include "shell/main_window_factory.h"
#include "songs/content_unavailable_view.h"
#include "songs/player_bar.h"
#include "songs/queue_panel.h"
#include "songs/song_list_table.h"
#include "songs/song_table_view.h"
#include "songs/volume_slider.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QComboBox>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

namespace sorvalind::test {
namespace {

QRect placeIn(const QWidget* ancestor, const QWidget* part) {
    return {part->mapTo(ancestor, QPoint()), part->size()};
}

// The bar keeps its song readable and no control over another.
void expectWholeBar(const PlayerBar& bar, const std::string& where) {
    EXPECT_TRUE(bar.title()->isVisible()) << where;
    EXPECT_GE(bar.title()->width(), bar.title()->fontMetrics().horizontalAdvance(QStringLiteral("Song 1")))
        << where;
    EXPECT_EQ(bar.title()->text(), QStringLiteral("Song 1")) << where;
    EXPECT_TRUE(bar.artists()->isVisible()) << where;
    EXPECT_GT(bar.artists()->width(), 0) << where;
    const QRect volume = placeIn(&bar, bar.volumeSlider());
    const QRect queue = placeIn(&bar, bar.queueToggle());
    const QRect song = placeIn(&bar, bar.songSection());
    EXPECT_FALSE(volume.intersects(queue)) << where;
    EXPECT_FALSE(song.intersects(placeIn(&bar, bar.volumeSection()))) << where;
    EXPECT_FALSE(song.intersects(placeIn(&bar, bar.transportSection()))) << where;
    const QRect panel = bar.rect();
    for (const QRect& part : {volume, queue, song})
        EXPECT_TRUE(panel.contains(part)) << where;
}

// The artist page scrolls as a whole: its album grid has no scroll bar of
// its own and holds every tile whole, and the page's scroll area reaches
// the grid's last row.
void expectArtistPageScrollsAsOne(LibraryWindow& window, const std::string& where) {
    ArtistPage* page = nullptr;
    for (ArtistPage* each : window.findChildren<ArtistPage*>())
        if (each->isVisible()) page = each;
    ASSERT_NE(page, nullptr) << where;
    const AlbumGridView& grid = page->albumGrid().view();
    ASSERT_GT(grid.model()->rowCount(), 0) << where;
    EXPECT_FALSE(grid.verticalScrollBar()->isVisible()) << where;
    for (int row = 0; row < grid.model()->rowCount(); ++row) {
        const QRect tile = grid.visualRect(grid.model()->index(row, 0));
        EXPECT_TRUE(grid.viewport()->rect().contains(tile)) << where << " tile " << row;
    }
    int scrolling = 0;
    for (const QAbstractScrollArea* area : page->findChildren<QAbstractScrollArea*>())
        if (area->isVisible() && area->verticalScrollBar()->isVisible()) ++scrolling;
    EXPECT_LE(scrolling, 1) << where;
    QScrollArea& scroll = page->pageScroll();
    const int gridBottom = grid.mapTo(scroll.widget(), QPoint(0, grid.height())).y();
    EXPECT_LE(gridBottom, scroll.widget()->height()) << where;
}

// The album page keeps its header whole, the title at its full height and
// every control at its full size inside the page, and shows the album's
// songs whole in its table once scrolled to them.
void expectWholeAlbumPage(LibraryWindow& window, const std::string& where) {
    AlbumPage* page = nullptr;
    for (AlbumPage* each : window.findChildren<AlbumPage*>())
        if (each->isVisible()) page = each;
    ASSERT_NE(page, nullptr) << where;
    const AlbumHeader& header = page->header();
    ASSERT_TRUE(header.isVisible()) << where;
    const QLabel& title = header.titleLabel();
    EXPECT_GE(title.height(), title.heightForWidth(title.width())) << where;
    EXPECT_GE(title.width(), title.fontMetrics().horizontalAdvance(title.text())) << where;
    const QWidget* rating = header.findChild<StarRatingControl*>();
    ASSERT_NE(rating, nullptr);
    EXPECT_LE(header.width(), page->width()) << where;
    for (const QWidget* part : std::initializer_list<const QWidget*>{
             &header.titleLabel(), rating, &header.playButton(), &header.downloadButton()}) {
        EXPECT_TRUE(header.rect().contains(placeIn(&header, part)))
            << where << " " << part->metaObject()->className();
        EXPECT_GE(part->width(), part->minimumSizeHint().width())
            << where << " " << part->metaObject()->className();
        EXPECT_GE(part->height(), part->minimumSizeHint().height())
            << where << " " << part->metaObject()->className();
    }
    const SongListTable& table = page->songTable().table();
    const int rows = table.model()->rowCount();
    ASSERT_GT(rows, 0) << where;
    const QRect last = table.visualRect(table.model()->index(rows - 1, 0));
    EXPECT_LE(last.bottom() + 1 + table.verticalScrollBar()->value(), table.viewport()->height()) << where;
    EXPECT_FALSE(table.verticalScrollBar()->isVisible()) << where;
}

// Home's featured card fits the page's viewport, so nothing of it is cut
// and the page needs no sideways scrolling; every button and text of it lies
// inside the card at its full size, none over another.
// Saves a picture of the card whole, also where the page shows only its top.
void expectWholeBanner(LibraryWindow& window, const std::string& where) {
    int shown = 0;
    for (HomeAlbumBanner* banner : window.findChildren<HomeAlbumBanner*>()) {
        if (!banner->isVisible()) continue;
        ++shown;
        saveScreenshot(*banner, QStringLiteral("home"), QString::fromStdString("banner" + where));
        const QAbstractScrollArea* area = nullptr;
        for (QWidget* up = banner->parentWidget(); up && !area; up = up->parentWidget())
            area = qobject_cast<QAbstractScrollArea*>(up);
        ASSERT_NE(area, nullptr) << where;
        const QRect card = placeIn(area->viewport(), banner);
        EXPECT_LE(card.right(), area->viewport()->rect().right()) << where;
        EXPECT_GE(card.left(), 0) << where;
        std::vector<std::pair<const QWidget*, QRect>> parts;
        for (const QWidget* part : banner->findChildren<QWidget*>()) {
            if (!part->isVisible() ||
                (!qobject_cast<const QAbstractButton*>(part) && !qobject_cast<const QLabel*>(part) &&
                 !qobject_cast<const ElidedTextLabel*>(part)))
                continue;
            const QString name = part->accessibleName().isEmpty()
                                     ? QString::fromLatin1(part->metaObject()->className())
                                     : part->accessibleName();
            const QRect place = placeIn(banner, part);
            EXPECT_TRUE(banner->rect().contains(place)) << where << " " << name.toStdString();
            EXPECT_GE(part->width(), part->minimumSizeHint().width()) << where << " " << name.toStdString();
            EXPECT_GE(part->height(), part->minimumSizeHint().height()) << where << " " << name.toStdString();
            if (part->hasHeightForWidth()) {
                EXPECT_GE(part->height(), part->heightForWidth(part->width()))
                    << where << " " << name.toStdString();
            }
            for (const auto& [other, otherPlace] : parts)
                EXPECT_FALSE(place.intersects(otherPlace)) << where << " " << name.toStdString() << " over "
                                                           << other->accessibleName().toStdString();
            parts.emplace_back(part, place);
        }
    }
    EXPECT_GT(shown, 0) << where;
}

class WholeWindow : public ::testing::Test {
protected:
    void SetUp() override {
        for (int album = 1; album <= 12; ++album) {
            const auto hue = std::uint8_t(album * 19);
            world.server().setCoverArt("al-" + std::to_string(album),
                                       loopback::blendedPng(96, {hue, 70, std::uint8_t(180 - hue / 2)},
                                                            {std::uint8_t(240 - hue), 150, 70}),
                                       "image/png");
        }
        world.enableCoverArt();
        ShellViews views = standInViews();
        views.songRowWorker = &workers;
        windows = std::make_unique<AppWindows>(world.sharedCoordinator(), world.mainActor(), std::move(views),
                                               [] {});
        // The pictures are a mouse user's: no focus ring, whatever keys the
        // tests before pressed.
        clickElsewhere();
    }
    void TearDown() override {
        if (const auto model = world.current())
            if (PlaybackController* controller = model->playback().controller()) controller->stop();
        windows.reset();
    }

    void settle() {
        for (int i = 0; i < 4; ++i)
            processEvents();
    }

    // Lets the page load and its covers come in before the picture.
    void shoot(const char* name) {
        const auto model = world.current();
        // The window's own load (a search's after its pause) has ended, not
        // only the model's flag: the model takes that load up a loop turn
        // after the window asks.
        LibraryWindow* window = windows->content()->libraryRoot()->factory()->window();
        ASSERT_NE(window, nullptr);
        window->render();
        ASSERT_TRUE(waitUntil([&] { return !window->pageLoad().isLoading() && !model->loading().value(); }));
        for (int i = 0; i < 40; ++i) {
            settle();
            QTest::qWait(15);
        }
        EXPECT_FALSE(saveScreenshot(*windows->mainWindow(), QStringLiteral("home"), QString::fromLatin1(name))
                         .isEmpty())
            << name;
    }

    GuiModelWorld world{
        {.artists = 4, .albumsPerArtist = 3, .songsPerAlbum = 4, .playlists = 2, .songsPerPlaylist = 3}};
    WorkerPool workers{2, "whole-window-test"};
    std::unique_ptr<AppWindows> windows;
};

TEST_F(WholeWindow, HomeAlbumsAnAlbumSongsAndSearchWithTheRealTableGridAndBar) {
    LibraryWindow* window = openSignedIn(*windows, world);
    ASSERT_NE(window, nullptr);
    const auto model = world.current();
    windows->mainWindow()->resize(1180, 780);
    settle();

    // A song of the library playing, so that the bar shows.
    ASSERT_TRUE(showSongs(*model));
    PlaybackController* controller = model->playback().controller();
    ASSERT_NE(controller, nullptr);
    controller->play({soundingSong(world, model->songs().value()->front())}, std::nullopt, std::nullopt,
                     std::nullopt);
    auto* bar = window->findChild<PlayerBar*>();
    ASSERT_NE(bar, nullptr);
    ASSERT_TRUE(waitUntil([&] { return bar->isVisible() && window->playerSlot()->transition() == nullptr; }));
    controller->pause();
    shoot("window-songs-1180x780");

    model->setRoute(std::string("Home"));
    shoot("window-home-1180x780");
    model->setRoute(std::string("Albums"));
    shoot("window-albums-1180x780");
    model->setRoute(std::string("album:al-2"));
    shoot("window-album-1180x780");
    // "1" finds an artist, albums and songs.
    model->setQuery("1");
    shoot("window-search-1180x780");
    model->setQuery("");

    // The song list, the album, artist and search pages at the default and
    // the smallest size, with the queue open and closed.
    for (const QSize size : {QSize(1180, 780), QSize(780, 540)}) {
        windows->mainWindow()->resize(size);
        for (const bool queue : {false, true}) {
            model->setQueuePresented(queue);
            const std::string suffix = "-" + std::to_string(size.width()) + "x" +
                                       std::to_string(size.height()) + (queue ? "-queue" : "");
            model->setRoute(std::string("Songs"));
            shoot(("page-songs" + suffix).c_str());
            expectWholeBar(*bar, suffix);
            model->setRoute(std::string("album:al-2"));
            shoot(("page-album" + suffix).c_str());
            expectWholeAlbumPage(*window, suffix);
            if (size == QSize(780, 540) && queue) {
                // The page scrolls as one here: the row the keys move to comes
                // on screen with it.
                for (AlbumPage* page : window->findChildren<AlbumPage*>()) {
                    if (!page->isVisible()) continue;
                    QScrollArea& scroll = page->pageScroll();
                    scroll.verticalScrollBar()->setValue(0);
                    SongListTable& table = page->songTable().table();
                    const QModelIndex last = table.model()->index(table.model()->rowCount() - 1, 0);
                    const auto inView = [&] {
                        const QRect row = table.visualRect(last);
                        return scroll.viewport()->rect().contains(
                            QRect(table.viewport()->mapTo(scroll.viewport(), row.topLeft()), row.size()));
                    };
                    ASSERT_FALSE(inView()) << "the last row starts below the fold";
                    table.selectionModel()->setCurrentIndex(last, QItemSelectionModel::ClearAndSelect |
                                                                      QItemSelectionModel::Rows);
                    settle();
                    EXPECT_TRUE(inView());
                    // So does a song revealed on its album's page.
                    const Song revealed = *page->songTable().data().prepared().rows().back().song;
                    model->setRoute(std::string("Songs"));
                    shoot("page-songs-before-a-reveal-780x540-queue");
                    model->showAlbum(revealed);
                    ASSERT_TRUE(waitUntil([&] {
                        for (AlbumPage* shown : window->findChildren<AlbumPage*>()) {
                            if (!shown->isVisible()) continue;
                            const SongListTable& songs = shown->songTable().table();
                            const int rows = songs.model()->rowCount();
                            if (rows == 0 || songs.selectionModel()->selectedRows().size() != 1) return false;
                            const QRect row = songs.visualRect(songs.model()->index(rows - 1, 0));
                            const QWidget* view = shown->pageScroll().viewport();
                            return view->rect().contains(
                                QRect(songs.viewport()->mapTo(view, row.topLeft()), row.size()));
                        }
                        return false;
                    }));
                    break;
                }
                shoot(("page-album-scrolled" + suffix).c_str());
            }
            model->setRoute(std::string("artist:ar-1"));
            shoot(("page-artist" + suffix).c_str());
            expectArtistPageScrollsAsOne(*window, suffix);
            model->setRoute(std::string("Artists"));
            shoot(("page-artists" + suffix).c_str());
            model->setRoute(std::string("Albums"));
            shoot(("page-albums" + suffix).c_str());
            model->setQuery("1");
            shoot(("page-search" + suffix).c_str());
            model->setQuery("");
            model->setRoute(std::string("Home"));
            shoot(("page-home" + suffix).c_str());
            expectWholeBanner(*window, suffix);
            if (size == QSize(780, 540) && queue) {
                // A name too long for one line beside the queue.
                for (HomeAlbumBanner* banner : window->findChildren<HomeAlbumBanner*>())
                    if (banner->isVisible()) banner->nameLabel()->setText(QStringLiteral("Silver / Amber"));
                shoot(("page-home-long-name" + suffix).c_str());
                for (HomeAlbumBanner* banner : window->findChildren<HomeAlbumBanner*>())
                    if (banner->isVisible())
                        saveScreenshot(*banner, QStringLiteral("home"),
                                       QString::fromStdString("banner-long-name" + suffix));
                // The card's foot and the rows under it.
                for (HomePage* page : window->findChildren<HomePage*>())
                    if (page->isVisible()) page->scrollArea()->verticalScrollBar()->setValue(400);
                shoot(("page-home-scrolled" + suffix).c_str());
            }
            if (queue) {
                // Beside the queue the bar may take three rows: the pages
                // that do not scroll as a list keep their content too.
                model->setRoute(std::string("Downloads"));
                shoot(("page-downloads" + suffix).c_str());
            }
        }
    }

    // The narrowest song list: a playlist's, with a selection, so that its
    // header shows every action beside the sort menu.
    model->setQueuePresented(true);
    model->setRoute(std::string("playlist:pl-1"));
    shoot("page-playlist-780x540-queue");
    SongTableView* songs = nullptr;
    for (SongTableView* each : window->findChildren<SongTableView*>())
        if (each->isVisible()) songs = each;
    ASSERT_NE(songs, nullptr);
    songs->table().selectAll();
    shoot("page-playlist-780x540-queue-selection");
    const QWidget* header = songs->sortPicker().parentWidget();
    for (const QWidget* part :
         std::initializer_list<const QWidget*>{&songs->sortPicker(), &songs->playSelectionButton(),
                                               &songs->downloadButton(), &songs->removeButton()}) {
        EXPECT_TRUE(part->isVisible()) << part->accessibleName().toStdString();
        EXPECT_TRUE(header->rect().contains(placeIn(header, part))) << part->accessibleName().toStdString();
    }
    EXPECT_FALSE(placeIn(header, &songs->removeButton()).intersects(placeIn(header, &songs->sortPicker())));
    model->setQueuePresented(false);
    EXPECT_TRUE(bar->isVisible());
}

// At the smallest size with the queue open, the panel of an empty queue is
// as narrow as a filled one's, its message wrapped inside it, and Home's
// featured card keeps every button and text whole beside it: the page has
// the same room whether a song plays or not.
TEST_F(WholeWindow, AtTheSmallestSizeAnEmptyQueueLeavesHomeTheRoomAFilledOneDoes) {
    LibraryWindow* window = openSignedIn(*windows, world);
    ASSERT_NE(window, nullptr);
    const auto model = world.current();
    windows->mainWindow()->resize(1, 1);
    model->setQueuePresented(true);
    model->setRoute(std::string("Home"));
    shoot("page-home-smallest-empty-queue");
    EXPECT_EQ(windows->content()->size(), QSize(MainContent::minimumWidth, MainContent::minimumHeight));
    auto* panel = window->findChild<QueuePanel*>();
    ASSERT_NE(panel, nullptr);
    const ContentUnavailableView& empty = panel->emptyState();
    ASSERT_TRUE(empty.isVisible());
    EXPECT_TRUE(panel->rect().contains(placeIn(panel, &empty)));
    for (const QLabel* text : empty.findChildren<QLabel*>()) {
        EXPECT_TRUE(empty.rect().contains(placeIn(&empty, text))) << text->text().toStdString();
        EXPECT_GE(text->height(), text->heightForWidth(text->width())) << text->text().toStdString();
    }
    expectWholeBanner(*window, "-smallest-empty-queue");
    const int emptyWidth = panel->width();

    ASSERT_TRUE(showSongs(*model));
    PlaybackController* controller = model->playback().controller();
    ASSERT_NE(controller, nullptr);
    controller->play({soundingSong(world, model->songs().value()->front())}, std::nullopt, std::nullopt,
                     std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return !panel->emptyState().isVisible(); }));
    controller->pause();
    model->setRoute(std::string("Home"));
    shoot("page-home-smallest-queue");
    EXPECT_EQ(panel->width(), emptyWidth);
    expectWholeBanner(*window, "-smallest-queue");
}

} // namespace
} // namespace sorvalind::test
