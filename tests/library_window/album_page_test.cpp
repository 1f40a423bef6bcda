// The album page: the header's summary and credits, its songs only while
// they belong to the current route, its plain background, the Download
// menu, and screenshots of the album pages.

#include "library_window_fixture.h"

#include "library_window/album_grid.h"
#include "library_window/album_header.h"
#include "library_window/album_page.h"
#include "library_window/albums_page.h"
#include "library_window/page_host.h"

#include "downloads/download_manager.h"
#include "kit/artist_links.h"
#include "playback/playback_controller.h"
#include "songs/song_table_model.h"
#include "songs/song_table_view.h"

#include <QBuffer>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>

#include <algorithm>
#include <map>
#include <set>

namespace sorvalind::test {
namespace {

// Builds an Artist with only its id and name set; every other field keeps its default, so the
// credit tests depend on these two fields alone.
Artist credit(std::string id, std::string name) {
    Artist artist;
    artist.id = std::move(id);
    artist.name = std::move(name);
    return artist;
}

// Encodes a 64×64 square of one colour as PNG bytes in memory, through a QBuffer over a
// QByteArray, and returns them as a std::string, the form the fake server's setCoverArt takes.
std::string png(QColor color) {
    QImage image(64, 64, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

class AlbumPageTest : public LibraryWindowFixture {
protected:
    // Cover art is switched on before the base fixture's SetUp runs, so whatever that setup starts
    // already sees it enabled.
    void SetUp() override {
        world.enableCoverArt();
        LibraryWindowFixture::SetUp();
    }

    // Reads the model's loaded album list. EXPECT_GT records a failure when the index is past the
    // end, and at() then throws rather than reading out of range.
    Album loadedAlbum(std::size_t index) {
        const auto& albums = *model->albums().value();
        EXPECT_GT(albums.size(), index);
        return albums.at(index);
    }

    // Goes to `album`'s page and returns it once its route has loaded; null,
    // with the failure recorded, when it does not load or another page shows.
    AlbumPage* openAlbumPage(const Album& album) {
        // The page is checked only after the route has loaded. dynamic_cast gives null when the
        // page host shows a page of another type, and EXPECT_NE records that as a failure.
        model->setRoute("album:" + album.id);
        if (!loaded("album:" + album.id)) {
            ADD_FAILURE() << "album:" << album.id << " did not load";
            return nullptr;
        }
        auto* page = dynamic_cast<AlbumPage*>(window->pageHost()->page());
        EXPECT_NE(page, nullptr);
        return page;
    }
};

// The summary keeps the parts that are present and joins them with " · ". For example, 4500
// seconds is 75 minutes, giving "75:00", and 61 seconds gives "1:01". A missing year or duration
// drops its part together with its separator, while the song count always appears, with no
// singular form ("1 songs").
TEST_F(AlbumPageTest, TheSummaryJoinsYearCountAndDuration) {
    struct Case {
        std::optional<std::int64_t> year;
        std::optional<double> duration;
        std::size_t songs;
        const char* expected;
    };
    const Case cases[] = {
        {2001, 4500, 3, "2001 · 3 songs · 75:00"},
        {std::nullopt, std::nullopt, 0, "0 songs"},
        {12345, std::nullopt, 1, "12345 · 1 songs"},
        {std::nullopt, 61, 2, "2 songs · 1:01"},
    };
    for (const Case& c : cases) {
        // A fresh album for each case, so a year or duration set by an earlier case cannot leak
        // into the next one.
        Album album = Album::make("al", "A");
        album.year = c.year;
        album.duration = c.duration;
        EXPECT_EQ(albumSummaryText(album, c.songs), QString::fromUtf8(c.expected));
    }
}

TEST_F(AlbumPageTest, CreditsFallFromAlbumArtistsToArtistsToTheLegacyCredit) {
    // Credits are chosen in order: albumArtists first, then artists, then a single credit built
    // from the legacy artistId and artist text.
    show();
    Album album = Album::make("al", "A", "Someone");
    album.artistId = "ar-9";
    album.artists = std::vector<Artist>{credit("ar-2", "Two")};
    album.albumArtists = std::vector<Artist>{credit("ar-1", "One")};
    EXPECT_EQ(albumCredits(*model, album).front().name, "One");
    // An empty albumArtists list, not only an absent one, falls through to the next source, so
    // "Two" is expected here.
    album.albumArtists = std::vector<Artist>{};
    EXPECT_EQ(albumCredits(*model, album).front().name, "Two");
    // With artists reset to nullopt, only the legacy id and name remain to build the one credit.
    album.artists.reset();
    const auto legacy = albumCredits(*model, album);
    ASSERT_EQ(legacy.size(), 1u);
    EXPECT_EQ(legacy.front().id, "ar-9");
    EXPECT_EQ(legacy.front().name, "Someone");

    // No credits at all: the artist text, else "Unknown Artist".
    AlbumHeader header(model);
    // The header gets a real size and is shown before setAlbum, so the check reads the credits as
    // laid out on screen.
    header.resize(900, 260);
    header.show();
    Album bare = Album::make("al", "A");
    header.setAlbum(bare);
    // Lets the header apply the album before its credits are read.
    processEvents();
    EXPECT_TRUE(header.credits().artists().empty());
    ASSERT_FALSE(header.credits().runs().empty());
    EXPECT_EQ(header.credits().runs().front().text, QStringLiteral("Unknown Artist"));
}

TEST_F(AlbumPageTest, TheHeaderUsesOnlyTheSongsOfTheCurrentRoute) {
    show();
    const Album album = loadedAlbum(0);
    AlbumPage* page = openAlbumPage(album);
    ASSERT_NE(page, nullptr);
    AlbumHeader& shown = page->header();
    // The header's songs arrive after the route loads, so the test waits for all three before it
    // reads the labels.
    ASSERT_TRUE(waitUntil([&] { return shown.songs()->size() == 3u; }));
    EXPECT_FALSE(shown.isHidden());
    EXPECT_EQ(shown.titleLabel().text(), QString::fromStdString(album.name));
    EXPECT_TRUE(shown.summaryLabel().text().contains(QStringLiteral("3 songs")));

    // The route moves on before its songs are loaded: the old songs are not
    // this page's.
    AlbumHeader header(model);
    header.setAlbum(album);
    header.refreshSongs();
    EXPECT_EQ(header.songs()->size(), 3u);
    // The route moves to the second album before that album's songs load. The songs still loaded
    // belong to the first album's route, so refreshSongs must drop them.
    model->setRoute("album:" + loadedAlbum(1).id);
    header.refreshSongs();
    EXPECT_TRUE(header.songs()->empty());
    EXPECT_TRUE(header.summaryLabel().text().contains(QStringLiteral("0 songs")));
    // Both buttons stay enabled with no songs. Pressing them must start nothing, which the queue
    // and job checks below confirm.
    EXPECT_TRUE(header.playButton().isEnabled());
    EXPECT_TRUE(header.downloadButton().isEnabled());
    header.play();
    header.download(DownloadQuality::original);
    // Lets any queued work run before the test checks that neither playback nor downloads picked
    // something up.
    settle();
    PlaybackController* controller = model->playback().controller();
    ASSERT_NE(controller, nullptr);
    EXPECT_FALSE(controller->queue().value().current != nullptr);
    EXPECT_TRUE(model->downloads().jobs().value().empty());

    // The header was set to the first album, yet once the second route loads it takes that route's
    // three songs. What decides the songs is the current route, not the album the header was
    // given.
    ASSERT_TRUE(loaded("album:" + loadedAlbum(1).id));
    header.refreshSongs();
    EXPECT_EQ(header.songs()->size(), 3u);
    header.play();
    EXPECT_TRUE(waitUntil([&] { return controller->queue().value().current != nullptr; }));
}

TEST_F(AlbumPageTest, TheHeaderSitsOnThePageBackgroundWhateverItsCover) {
    show();
    // A strongly coloured cover makes any tint taken from it visible at the sampled corners.
    world.server().setCoverArt("red-cover", png(QColor(220, 20, 30)));
    QWidget page;
    page.resize(900, 260);
    // The header is a child of the plain page widget, which owns it and supplies the background
    // palette to compare against.
    AlbumHeader* header = new AlbumHeader(model, &page);
    header->resize(900, 260);
    page.show();
    Album album = Album::make("al", "Red Cover", "Someone");
    album.coverArt = "red-cover";
    header->setAlbum(album);
    // Waits until the cover has been requested, then runs 20 event turns so it can arrive, decode
    // and paint before the grab.
    ASSERT_TRUE(waitUntil([&] { return requests("getCoverArt") > 0; }));
    for (int i = 0; i < 20; ++i)
        processEvents();

    // Beside the cover and the texts the header shows the page itself, and
    // its title keeps the page's ink.
    const QImage picture = header->grab().toImage();
    const QColor background = page.palette().color(QPalette::Window);
    for (const QPoint corner :
         {QPoint(2, 2), QPoint(picture.width() - 3, 2), QPoint(picture.width() - 3, picture.height() - 3)})
        EXPECT_EQ(picture.pixelColor(corner).rgb(), background.rgb()) << corner.x() << "," << corner.y();
    EXPECT_EQ(header->titleLabel().palette().color(QPalette::WindowText),
              page.palette().color(QPalette::WindowText));
}

// The Play button's label reads on its fill as well as the other buttons'
// labels do: at least 4.5:1, measured in the picture the button paints.
TEST_F(AlbumPageTest, PlaysLabelStandsOutFromItsFill) {
    show();
    AlbumPage* page = openAlbumPage(loadedAlbum(0));
    ASSERT_NE(page, nullptr);
    QPushButton& play = page->header().playButton();
    ASSERT_TRUE(play.isVisible());
    const QImage picture = play.grab().toImage();
    // Inside the edge: the fill, the symbol and the label.
    const QRect inner = picture.rect().adjusted(4, 4, -4, -4);
    // A histogram of the exact pixel values inside the inset rectangle.
    std::map<QRgb, int> counts;
    for (int y = inner.top(); y <= inner.bottom(); ++y)
        for (int x = inner.left(); x <= inner.right(); ++x)
            ++counts[picture.pixel(x, y)];
    // The most frequent colour is taken as the fill, since it covers more of the button than the
    // symbol or the text.
    const QColor fill(std::max_element(counts.begin(), counts.end(), [](const auto& a, const auto& b) {
                          return a.second < b.second;
                      })->first);
    // The label is taken as whichever painted colour contrasts most with the fill. Starting from 1
    // keeps the result below 4.5 when the button paints nothing but its fill.
    double label = 1;
    for (const auto& [colour, count] : counts)
        label = std::max(label, contrastRatio(fill, QColor(colour)));
    EXPECT_GE(label, 4.5) << "label on " << fill.name().toStdString();
    saveScreenshot(play, QStringLiteral("library-window"), QStringLiteral("album-play-button"));
}

TEST_F(AlbumPageTest, TheDownloadMenuQueuesThePagesSongsInTheChosenQuality) {
    show();
    AlbumPage* page = openAlbumPage(loadedAlbum(0));
    ASSERT_NE(page, nullptr);
    AlbumHeader& header = page->header();
    // The menu downloads the header's song list, so the test waits for all three songs before
    // triggering it.
    ASSERT_TRUE(waitUntil([&] { return header.songs()->size() == 3u; }));

    QMenu* menu = header.downloadButton().menu();
    ASSERT_NE(menu, nullptr);
    const QList<QAction*> actions = menu->actions();
    // Four entries, in the same order as DownloadQuality::allCases(), checked label by label
    // below.
    ASSERT_EQ(actions.size(), 4);
    const auto& qualities = DownloadQuality::allCases();
    for (std::size_t i = 0; i < qualities.size(); ++i)
        EXPECT_EQ(actions[qsizetype(i)]->text().toStdString(), qualities[i].label());

    // By that order, the third entry is the one expected to carry mp3_256, which each queued job
    // is checked against.
    actions[2]->trigger();
    ASSERT_TRUE(waitUntil([&] { return model->downloads().jobs().value().size() == 3u; }));
    std::set<std::string> queued;
    // Every queued job must carry the chosen quality, and the set of queued song ids must equal
    // the header's songs, with none missing and none extra.
    for (const DownloadJob& job : model->downloads().jobs().value()) {
        EXPECT_EQ(job.quality.rawValue(), DownloadQuality(DownloadQuality::mp3_256).rawValue())
            << job.song.id;
        queued.insert(job.song.id);
    }
    std::set<std::string> listed;
    for (const Song& song : *header.songs())
        listed.insert(song.id);
    EXPECT_EQ(queued, listed);
}

TEST_F(AlbumPageTest, Screenshots) {
    // One colour for each of the covers al-1 to al-4, so the screenshots show distinct tiles.
    const QColor covers[] = {QColor(40, 90, 160), QColor(230, 200, 120), QColor(150, 40, 60),
                             QColor(60, 140, 90)};
    for (int i = 0; i < 4; ++i)
        world.server().setCoverArt("al-" + std::to_string(i + 1), png(covers[i]));
    // Each size gets a window of its own from show(size), and the window is reset at the end of
    // the pass.
    for (const QSize size : {QSize(1180, 780), QSize(780, 540)}) {
        // For example, 1180×780 gives the suffix "-1180x780".
        const QString suffix = QStringLiteral("-%1x%2").arg(size.width()).arg(size.height());
        show(size);
        model->setRoute(std::string("Albums"));
        ASSERT_TRUE(pageLoaded());
        auto* page = dynamic_cast<AlbumsPage*>(window->pageHost()->page());
        ASSERT_NE(page, nullptr);
        AlbumGrid& grid = page->grid();
        ASSERT_TRUE(waitUntil([&] { return grid.isReady() && !grid.displayed().empty(); }));
        settle();
        screenshot(*window, ("albums" + suffix.toStdString()).c_str());

        // Nothing given: the empty state.
        grid.setAlbums(std::make_shared<const std::vector<Album>>());
        ASSERT_TRUE(waitUntil([&] { return grid.isReady(); }));
        settle();
        screenshot(*window, ("albums-empty" + suffix.toStdString()).c_str());
        // Gives the grid back the model's list so the later steps work on the real albums.
        grid.setAlbums(model->albums().value());

        const Album favorite = loadedAlbum(1);
        // Favourites the album only when it is not already starred, so the favourites filter has
        // something to show.
        if (!favorite.starred) model->favorite(favorite);
        // Each pass flips the filter and waits for the grid. The wait succeeds only on a pass that
        // ends with the filter on and tiles showing, so it keeps retrying until the new favourite
        // has reached the grid.
        ASSERT_TRUE(waitUntil([&] {
            grid.setFavoritesOnly(!grid.favoritesOnly());
            return waitUntil([&] { return grid.isReady(); }) && grid.favoritesOnly() &&
                   !grid.displayed().empty();
        }));
        settle();
        screenshot(*window, ("albums-favorites" + suffix.toStdString()).c_str());
        grid.setFavoritesOnly(false);
        ASSERT_TRUE(waitUntil([&] { return grid.isReady(); }));
        // Control-clicks on tiles 0 and 2 select two tiles that are not next to each other.
        grid.clickTile(0, Qt::ControlModifier);
        grid.clickTile(2, Qt::ControlModifier);
        settle();
        screenshot(*window, ("albums-two-selected" + suffix.toStdString()).c_str());

        AlbumPage* albumPage = openAlbumPage(loadedAlbum(0));
        ASSERT_NE(albumPage, nullptr);
        // This wait's result is not asserted, so the screenshot is taken even when the table has
        // not reached three rows within 5 s.
        waitUntil([&] { return albumPage->songTable().tableModel().rowCount() == 3; },
                  std::chrono::seconds(5));
        settle();
        screenshot(*window, ("album" + suffix.toStdString()).c_str());
        // Drops the window so the next size starts from a new one.
        window.reset();
    }
}

} // namespace
} // namespace sorvalind::test
