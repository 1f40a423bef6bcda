// The search results page in a real library window over the loopback
// library: its sections and row texts, what a click or Return does and in
// which order, "Play Results", offline dimming, the drag payload, the
// "Searching…" and no-results overlays, and the album "Play" item's store
// failure.

#include "library_window_fixture.h"

#include "app_model/app_model_fixture.h"

#include "library_window/empty_state.h"
#include "library_window/page_host.h"
#include "library_window/search_result_delegate.h"
#include "library_window/search_results_model.h"
#include "library_window/search_view.h"
#include "playback/playback_controller.h"
#include "store/library_repository.h"

#include "library/clock_text.h"
#include "loopback/audio/audio_fixtures.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QDrag>
#include <QListView>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>

#include <algorithm>
#include <fstream>
#include <future>
#include <iterator>
#include <set>

namespace sorvalind::test {
namespace {

using ResultKind = SearchResultsModel::Kind;

// Only the current entry and the context queue are listed, current first; manually queued songs
// are not included.
std::vector<std::string> searchQueueIDs(const QueueState& queue) {
    std::vector<std::string> ids;
    if (queue.current) ids.push_back(queue.current->song->id);
    for (const QueueEntry& entry : queue.context)
        ids.push_back(entry.song->id);
    return ids;
}

class SearchViewTest : public LibraryWindowFixture {
protected:
    // The same text twice in a row may publish no new revision (the lists
    // are equal), so wait for the lists to be this search's, not for a change.
    // The window loads the text too, after its pause: wait until its own
    // load has ended as well, or that load may start once this one is done
    // and show the page searching again.
    void search(const std::string& text) {
        // The query is loaded here directly, without waiting for the window's pause. render() runs
        // the window's own reaction to the new query at once.
        model->setQuery(text);
        model->load();
        window->render();
        // Four things must all hold: the model has loaded this very text, neither the window's
        // page load nor the model is loading, and the page is a search view. On timeout, the
        // message shows the query, the loaded query and the loading flag.
        ASSERT_TRUE(waitUntil([&] {
            return model->loadedQuery() == text && !window->pageLoad().isLoading() &&
                   !model->loading().value() && view() != nullptr;
        })) << "query "
            << model->query().value() << ", loaded " << model->loadedQuery().value_or("(none)")
            << ", loading " << model->loading().value();
        settle();
    }

    // qobject_cast gives null whenever the host shows a page other than a search view, for example
    // after a result click opens an artist page.
    SearchView* view() { return qobject_cast<SearchView*>(window->pageHost()->page()); }
    // This dereferences view() without checking it, so it must only be called while a search page
    // is shown.
    SearchResultsModel& results() { return *view()->results(); }

    std::vector<QString> texts(int role = Qt::DisplayRole) {
        std::vector<QString> all;
        for (int row = 0; row < results().rowCount(); ++row)
            all.push_back(results().index(row).data(role).toString());
        return all;
    }

    // Returns -1 when no row has the kind; callers that pass it on get an invalid index.
    int firstRow(ResultKind kind) {
        for (int row = 0; row < results().rowCount(); ++row)
            if (results().row(row)->kind == kind) return row;
        return -1;
    }

    void click(int row) {
        QListView* list = view()->list();
        // The row is scrolled into view first, because the visual rectangle of a row off screen
        // lies outside the viewport and a click there would miss it.
        list->scrollTo(results().index(row));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualRect(results().index(row)).center());
    }

    void shot(const char* name) {
        // Each state is saved at both window sizes under "name-WxH", for example
        // "search-songs-only-780x540". Afterwards the window goes back to the size the other
        // checks expect.
        for (QSize size : {QSize(1180, 780), QSize(780, 540)}) {
            window->resize(size);
            settle();
            EXPECT_FALSE(
                saveScreenshot(
                    *window, QStringLiteral("home"),
                    QStringLiteral("%1-%2x%3").arg(QLatin1String(name)).arg(size.width()).arg(size.height()))
                    .isEmpty());
        }
        window->resize(1180, 780);
        settle();
    }
};

TEST_F(SearchViewTest, SectionsFollowTheResultsWithTheirCountsAndRowTexts) {
    show();
    // "1" finds an artist, an album and songs of the loopback library.
    search("1");
    ASSERT_NE(view(), nullptr);
    const auto& artists = *model->artists().value();
    const auto& albums = *model->albums().value();
    const auto& songs = *model->songs().value();
    ASSERT_FALSE(artists.empty());
    ASSERT_FALSE(albums.empty());
    ASSERT_FALSE(songs.empty());
    QAbstractItemModelTester tester(&results(), QAbstractItemModelTester::FailureReportingMode::Warning);

    // The expected rows are each section's header with its count, then its items, in the order
    // artists, albums, songs.
    std::vector<QString> expected;
    expected.push_back(QStringLiteral("Artists (%1)").arg(artists.size()));
    for (const Artist& artist : artists)
        expected.push_back(QString::fromStdString(artist.name));
    expected.push_back(QStringLiteral("Albums (%1)").arg(albums.size()));
    for (const Album& album : albums)
        expected.push_back(QString::fromStdString(album.name));
    expected.push_back(QStringLiteral("Songs (%1)").arg(songs.size()));
    for (const Song& song : songs)
        expected.push_back(QString::fromStdString(song.title));
    EXPECT_EQ(texts(), expected);
    ASSERT_NE(view()->playResultsButton(), nullptr);
    EXPECT_EQ(view()->playResultsButton()->text(), QStringLiteral("Play Results"));
    // It stands on the songs' header row, at its trailing end.
    QListView* list = view()->list();
    // The header's place before scrolling is kept only for the failure message.
    const QRect header = list->visualRect(results().index(results().songsHeaderRow()));
    list->scrollTo(results().index(results().songsHeaderRow()));
    ASSERT_TRUE(waitUntil([&] { return view()->playResultsButton()->isVisible(); }));
    const QRect shown = list->visualRect(results().index(results().songsHeaderRow()));
    const QRect button = view()->playResultsButton()->geometry();
    // The header row's rectangle is mapped from viewport coordinates into the view's, the same
    // coordinates as the button's geometry, before the containment check.
    EXPECT_TRUE(
        QRect(list->viewport()->mapTo(view(), shown.topLeft()), shown.size()).contains(button.center()))
        << "the header row is at " << header.y();
    // Being in the right half of the page is what "trailing end" means here.
    EXPECT_GT(button.center().x(), view()->width() / 2);

    // Second lines and durations.
    const int albumRow = firstRow(ResultKind::album);
    // An album's second line is its artist; a song's is its artists and album joined by " · ".
    EXPECT_EQ(results().index(albumRow).data(SearchResultsModel::secondaryRole).toString(),
              QString::fromStdString(*albums.front().artist));
    const int songRow = firstRow(ResultKind::song);
    EXPECT_EQ(results().index(songRow).data(SearchResultsModel::secondaryRole).toString(),
              QString::fromStdString(songs.front().artistNames() + " · " + *songs.front().album));
    EXPECT_EQ(results().index(songRow).data(SearchResultsModel::durationRole).toString(),
              QString::fromStdString(clockText(*songs.front().duration)));
    EXPECT_TRUE(view()->searchingPanel()->isHidden());
    EXPECT_EQ(view()->noResultsPanel(), nullptr);
    shot("search-all-sections");

    // Songs only: no artist or album section, headers included.
    search("Song");
    ASSERT_TRUE(model->artists().value()->empty());
    ASSERT_TRUE(model->albums().value()->empty());
    EXPECT_EQ(results().row(0)->kind, ResultKind::songsHeader);
    EXPECT_EQ(firstRow(ResultKind::artistsHeader), -1);
    EXPECT_EQ(firstRow(ResultKind::albumsHeader), -1);
    // Only the songs' header is added, so the row count is the song count plus one.
    EXPECT_EQ(results().rowCount(), static_cast<int>(model->songs().value()->size()) + 1);
    // One height for every row, headers included.
    const QStyleOptionViewItem option;
    // A default style option is enough here, since the check only compares the header row's height
    // with the first song row's.
    EXPECT_EQ(view()->delegate()->sizeHint(option, results().index(0)).height(),
              view()->delegate()->sizeHint(option, results().index(1)).height());
    shot("search-songs-only");
}

TEST(SearchResultsModelRows, SecondLinesDurationsAndDragPayloads) {
    SearchResultsModel results;
    QAbstractItemModelTester tester(&results, QAbstractItemModelTester::FailureReportingMode::Warning);
    Song bare = Song::make("so-bare", "Bare", std::string("Someone"));
    Song full = Song::make("so-full", "Full", std::string("Band"));
    full.album = "Record";
    full.duration = 61;
    full.starred = "2024-01-01T00:00:00Z";
    Album anonymous = Album::make("al-x", "Nameless");
    results.setResults(std::make_shared<const std::vector<Artist>>(),
                       std::make_shared<const std::vector<Album>>(std::vector<Album>{anonymous}),
                       std::make_shared<const std::vector<Song>>(std::vector<Song>{bare, full}));
    // The availability check marks "so-full" as unavailable, which disables that row and gives it
    // the offline hint.
    results.setAvailability([](const Song& song) { return song.id != "so-full"; });

    // With no artists the first row is the albums' header, so the album is row 1, the songs'
    // header row 2, and the two songs rows 3 and 4.
    EXPECT_EQ(results.index(0).data().toString(), QStringLiteral("Albums (1)"));
    EXPECT_EQ(results.index(1).data(SearchResultsModel::secondaryRole).toString(),
              QStringLiteral("Unknown artist"));
    EXPECT_EQ(results.index(2).data().toString(), QStringLiteral("Songs (2)"));
    struct Case {
        int row;
        const char* secondary;
        const char* duration;
        bool favourite;
        bool enabled;
        const char* hint;
    };
    for (const Case& c :
         {Case{3, "Someone", "0:00", false, true, ""},
          Case{4, "Band · Record", "1:01", true, false, "Not downloaded. Unavailable offline."}}) {
        const QModelIndex index = results.index(c.row);
        EXPECT_EQ(index.data(SearchResultsModel::secondaryRole).toString(), QString::fromUtf8(c.secondary));
        EXPECT_EQ(index.data(SearchResultsModel::durationRole).toString(), QString::fromUtf8(c.duration));
        EXPECT_EQ(index.data(SearchResultsModel::favoriteRole).toBool(), c.favourite);
        EXPECT_EQ(index.flags().testFlag(Qt::ItemIsEnabled), c.enabled) << c.row;
        EXPECT_EQ(index.flags().testFlag(Qt::ItemIsDragEnabled), c.enabled) << c.row;
        EXPECT_EQ(index.data(Qt::AccessibleDescriptionRole).toString(), QString::fromUtf8(c.hint));
    }

    // A song drags its id as plain text; an album or a header drags nothing.
    std::unique_ptr<QMimeData> drag(results.mimeData({results.index(3)}));
    ASSERT_NE(drag, nullptr);
    EXPECT_EQ(drag->formats(), QStringList{QStringLiteral("text/plain")});
    EXPECT_EQ(drag->text(), QStringLiteral("so-bare"));
    EXPECT_EQ(std::unique_ptr<QMimeData>(results.mimeData({results.index(1)})), nullptr);
    EXPECT_EQ(std::unique_ptr<QMimeData>(results.mimeData({results.index(0)})), nullptr);

    // The rows point into the given lists.
    EXPECT_EQ(results.song(3), &results.songs()->front());
}

TEST_F(SearchViewTest, ArtistAndAlbumClicksEndTheSearchFirstAndSongsPlayTheResults) {
    show();
    search("1");
    ASSERT_NE(view(), nullptr);
    const Artist artist = model->artists().value()->front();

    std::vector<std::string> events;
    Subscription queries =
        model->query().subscribe([&](const std::string& q) { events.push_back("query:" + q); });
    Subscription routes = model->route().subscribe(
        [&](const std::optional<std::string>& r) { events.push_back("route:" + r.value_or("")); });
    // Anything recorded while subscribing is dropped, so only the click's changes are compared.
    events.clear();
    click(firstRow(ResultKind::artist));
    // The query is cleared before the route changes, so the artist page never opens with a search
    // still set.
    EXPECT_EQ(events, (std::vector<std::string>{"query:", "route:artist:" + artist.id}));
    settle();
    EXPECT_EQ(view(), nullptr) << "the artist page replaces the results";

    // Return on an album row does the same with the album.
    search("1");
    ASSERT_NE(view(), nullptr);
    const Album album = model->albums().value()->front();
    events.clear();
    view()->list()->setFocus();
    view()->list()->setCurrentIndex(results().index(firstRow(ResultKind::album)));
    QTest::keyClick(view()->list(), Qt::Key_Return);
    EXPECT_EQ(events, (std::vector<std::string>{"query:", "route:album:" + album.id}));
    settle();

    // The third song plays the whole list from there; the search stays.
    search("Song");
    ASSERT_NE(view(), nullptr) << model->query().value() << " " << model->route().value().value_or("-");
    const std::vector<Song> songs = *model->songs().value();
    ASSERT_GE(songs.size(), 3u);
    PlaybackController* controller = model->playback().controller();
    ASSERT_NE(controller, nullptr);
    // Clicking the third song starts playback there: that song is current and the context holds
    // the songs after it, so the count is the list's size minus the two before it.
    click(firstRow(ResultKind::song) + 2);
    ASSERT_TRUE(waitUntil([&] {
        const auto& queue = controller->queue().value();
        return queue.current && queue.current->song->id == songs[2].id;
    }));
    EXPECT_EQ(searchQueueIDs(controller->queue().value()).size(), songs.size() - 2);
    EXPECT_EQ(model->query().value(), "Song");

    // "Play Results" starts at the first result.
    view()->playResultsButton()->click();
    ASSERT_TRUE(waitUntil([&] {
        const auto& queue = controller->queue().value();
        return queue.current && queue.current->song->id == songs[0].id;
    }));
    std::vector<std::string> all;
    for (const Song& song : songs)
        all.push_back(song.id);
    EXPECT_EQ(searchQueueIDs(controller->queue().value()), all);

    // "Play Next" queues that song alone.
    std::unique_ptr<QMenu> menu = view()->menuFor(firstRow(ResultKind::song) + 2);
    ASSERT_NE(menu, nullptr);
    std::vector<QString> titles;
    for (QAction* action : menu->actions())
        titles.push_back(action->isSeparator() ? QStringLiteral("-") : action->text());
    EXPECT_EQ(titles, (std::vector<QString>{"Play Next", "Add to Queue", "Share", "Add to Favorites",
                                            "Rating", "Download", "Add to Playlist"}));
    // The first item is "Play Next"; it adds the third song to the manual queue alone, leaving the
    // context as it was.
    menu->actions().front()->trigger();
    ASSERT_TRUE(waitUntil([&] { return !controller->queue().value().manual.empty(); }));
    EXPECT_EQ(controller->queue().value().manual.size(), 1u);
    EXPECT_EQ(controller->queue().value().manual.front().song->id, songs[2].id);
}

TEST_F(SearchViewTest, ASongRowDragsItsIdOntoASidebarPlaylist) {
    show();
    search("Song");
    ASSERT_NE(view(), nullptr);
    QListView* list = view()->list();
    QWidget* viewport = list->viewport();
    // A press on a row and a move past the drag distance, with the button held.
    const auto dragFrom = [&](int row) -> QDrag* {
        // The row is pressed at its centre, then moved one pixel past the start-drag distance,
        // which starts the drag, and then further on before the button is released.
        list->scrollTo(results().index(row));
        const QPoint start = list->visualRect(results().index(row)).center();
        const QPoint end = start + QPoint(0, 3 * QApplication::startDragDistance());
        QMouseEvent press(QEvent::MouseButtonPress, start, viewport->mapToGlobal(start), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &press);
        for (const QPoint at : {start + QPoint(0, QApplication::startDragDistance() + 1), end}) {
            QMouseEvent move(QEvent::MouseMove, at, viewport->mapToGlobal(at), Qt::NoButton, Qt::LeftButton,
                             Qt::NoModifier);
            QApplication::sendEvent(viewport, &move);
        }
        QMouseEvent release(QEvent::MouseButtonRelease, end, viewport->mapToGlobal(end), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &release);
        // The drag ends at once on this platform; its object stays until the next turn.
        return list->findChild<QDrag*>();
    };

    const int songRow = firstRow(ResultKind::song) + 1;
    const Song* song = results().song(songRow);
    ASSERT_NE(song, nullptr);
    const std::string id = song->id;
    QDrag* drag = dragFrom(songRow);
    ASSERT_NE(drag, nullptr) << "a song row starts a drag";
    ASSERT_NE(drag->mimeData(), nullptr);
    // What the drag carries, kept past the drag object's end.
    QMimeData carried;
    for (const QString& format : drag->mimeData()->formats())
        carried.setData(format, drag->mimeData()->data(format));
    EXPECT_EQ(carried.formats(), QStringList{QStringLiteral("text/plain")});
    EXPECT_EQ(carried.text().toStdString(), id);
    settle();
    PlaybackController* controller = model->playback().controller();
    ASSERT_NE(controller, nullptr);
    // The press and release did not start playback, so the drag was not taken as a click.
    EXPECT_EQ(controller->queue().value().current, nullptr) << "a drag is no click";

    // What it carries is taken by a playlist of the sidebar.
    const Playlist target = model->playlists().value().front();
    EXPECT_TRUE(window->dropOnPlaylist(target, carried));
    ASSERT_TRUE(waitUntil([&] { return requests("updatePlaylist") == 1; }));
    const auto sent = world.server().requests();
    const auto update = std::find_if(sent.begin(), sent.end(), [](const loopback::FakeRequest& r) {
        return r.restMethod == "updatePlaylist";
    });
    EXPECT_EQ(update->param("playlistId"), target.id);
    EXPECT_EQ(update->paramValues("songIdToAdd"), std::vector<std::string>{id});
    settle();

    // A header row drags nothing.
    ASSERT_EQ(list->findChild<QDrag*>(), nullptr);
    // The row just before the first song is the songs' header.
    EXPECT_EQ(dragFrom(firstRow(ResultKind::song) - 1), nullptr);
}

TEST_F(SearchViewTest, OfflineSongsWithoutADownloadAreDimmedAndInert) {
    show();
    search("Song");
    ASSERT_NE(view(), nullptr);
    const std::vector<Song> songs = *model->songs().value();
    ASSERT_GE(songs.size(), 2u);
    // The generated library's size and length belong to no file; the download checks both.
    Song kept = songs[1];
    kept.size.reset();
    kept.duration = 1.0;
    // The file's bytes are served as the kept song's original media, so its download can complete.
    const auto file =
        fixtures::flac(fixtures::programFolder("search-view"), "song", fixtures::Tone{48000, 2, 16, 48000});
    std::ifstream in(file, std::ios::binary);
    world.server().setMedia(
        kept.id, loopback::FakeMedia{.original = std::string(std::istreambuf_iterator<char>(in), {}),
                                     .contentType = "audio/flac",
                                     .mp3 = {}});
    model->downloads().enqueue({kept}, DownloadQuality::original);
    // The download must finish before going offline, so the second song counts as stored.
    ASSERT_TRUE(waitUntil([&] { return model->downloadedSongIDs().value().contains(kept.id); }));
    model->setForceOfflineMode(true);
    ASSERT_TRUE(waitUntil([&] { return model->isOffline().value(); }));
    ASSERT_TRUE(pageLoaded());

    // The first song has no download and the second has, which gives one dimmed row and one usable
    // row to compare.
    const int first = firstRow(ResultKind::song);
    const QModelIndex missing = results().index(first);
    const QModelIndex downloaded = results().index(first + 1);
    EXPECT_FALSE(missing.flags().testFlag(Qt::ItemIsEnabled));
    EXPECT_EQ(missing.data(Qt::AccessibleDescriptionRole).toString(),
              QStringLiteral("Not downloaded. Unavailable offline."));
    EXPECT_TRUE(downloaded.flags().testFlag(Qt::ItemIsEnabled));
    EXPECT_TRUE(downloaded.data(Qt::AccessibleDescriptionRole).toString().isEmpty());
    shot("search-offline");

    PlaybackController* controller = model->playback().controller();
    ASSERT_NE(controller, nullptr);
    // Clicking the dimmed row is expected to leave nothing current; clicking the downloaded one
    // plays the second song.
    click(first);
    settle();
    EXPECT_FALSE(controller->queue().value().current != nullptr) << "a dimmed song does not play";
    click(first + 1);
    ASSERT_TRUE(waitUntil([&] {
        const auto& queue = controller->queue().value();
        return queue.current && queue.current->song->id == songs[1].id;
    }));
}

TEST_F(SearchViewTest, TheOverlayShowsSearchingOverEarlierResultsThenNoResults) {
    show();
    search("Song");
    ASSERT_NE(view(), nullptr);
    const int listed = results().rowCount();

    // The store is held busy, so the next search stays under way.
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    // Blocking the store's executor keeps the next search loading until the promise is set below.
    model->repository().executor().post([released] { released.wait(); });
    model->setQuery("nothing matches this");
    model->load();
    ASSERT_TRUE(waitUntil([&] {
        // The settle inside the wait lets the page update its overlay between checks of the
        // condition.
        settle();
        return view() && model->loading().value() && view()->searchingPanel()->isVisible();
    }));
    EXPECT_EQ(results().rowCount(), listed) << "earlier results stay under the overlay";
    EXPECT_EQ(view()->searchingPanel()->findChild<QLabel*>(QStringLiteral("searchingText"))->text(),
              QStringLiteral("Searching…"));
    shot("search-searching");
    // Releasing the store lets the search finish with nothing found, which replaces the searching
    // overlay with the no-results panel.
    release.set_value();

    ASSERT_TRUE(pageLoaded());
    EXPECT_TRUE(view()->searchingPanel()->isHidden());
    ASSERT_NE(view()->noResultsPanel(), nullptr);
    EXPECT_TRUE(view()->noResultsPanel()->isVisible());
    EXPECT_EQ(view()->noResultsPanel()->title(), QStringLiteral("No Results for “nothing matches this”"));
    EXPECT_EQ(view()->noResultsPanel()->description(),
              QStringLiteral("Check the spelling or try a new search."));
    shot("search-no-results");
}

TEST_F(SearchViewTest, AFirstSearchShowsNoneOfThePageBeforeItUnderSearching) {
    // Home holds the whole library's artists and albums, "Songs" every song:
    // neither is an earlier result of a search.
    for (const char* route : {"Home", "Songs"}) {
        SCOPED_TRACE(route);
        show();
        // Both routes show pages whose lists are not search results, so the search page must not
        // carry them over as earlier results.
        model->setRoute(std::string(route));
        ASSERT_TRUE(pageLoaded());
        ASSERT_FALSE(model->albums().value()->empty());

        std::promise<void> release;
        std::shared_future<void> released = release.get_future().share();
        model->repository().executor().post([released] { released.wait(); });
        model->setQuery("Song 1");
        // Setting the query without loading already shows the search page, empty and without a
        // no-results panel, because nothing has been searched yet.
        settle();
        ASSERT_NE(view(), nullptr);
        EXPECT_EQ(results().rowCount(), 0) << "before the search loads";
        EXPECT_EQ(view()->noResultsPanel(), nullptr) << "nothing was searched yet";
        model->load();
        ASSERT_TRUE(waitUntil([&] {
            settle();
            return model->loading().value() && view()->searchingPanel()->isVisible();
        }));
        EXPECT_EQ(results().rowCount(), 0) << "while the search loads";
        if (std::string(route) == "Home") shot("search-first-searching");
        release.set_value();

        // The panel gives way to the results once they are shown, which on
        // a loaded machine may be a turn of the loop after the load ends.
        ASSERT_TRUE(waitUntil([&] {
            settle();
            return !model->loading().value() && results().rowCount() > 0 &&
                   view()->searchingPanel()->isHidden();
        }));
        EXPECT_EQ(model->loadedQuery(), std::optional<std::string>("Song 1"));
        // After the load, the page's rows point at the same lists the model published, not at
        // copies of them.
        EXPECT_EQ(results().songs(), model->songs().value());
        EXPECT_EQ(results().albums(), model->albums().value());
        // The query and route are cleared and the loads awaited before the window is destroyed, so
        // the next route starts from a fresh window.
        model->setQuery({});
        model->setRoute(std::nullopt);
        ASSERT_TRUE(waitUntil([&] { return !model->loading().value(); }));
        window.reset();
    }
}

// The item texts of a menu, "-" for a divider.
std::vector<QString> menuTexts(const QMenu& menu) {
    std::vector<QString> texts;
    for (QAction* action : menu.actions())
        texts.push_back(action->isSeparator() ? QStringLiteral("-") : action->text());
    return texts;
}

// Returns the first item with that title's submenu, or null when no item has the title or the item
// has no submenu.
QMenu* submenu(const QMenu& menu, const QString& title) {
    for (QAction* action : menu.actions())
        if (action->text() == title) return action->menu();
    return nullptr;
}

TEST_F(SearchViewTest, EachKindOfRowHasItsMenuAndTheSongsSubmenusTheirItems) {
    show();
    search("1");
    ASSERT_NE(view(), nullptr);
    struct Case {
        ResultKind kind;
        std::vector<QString> items;
    };
    const Case cases[] = {
        {ResultKind::artistsHeader, {}},
        {ResultKind::artist, {"Add to Favorites", "Rating"}},
        {ResultKind::album, {"Add to Favorites", "Rating", "Play", "Download"}},
        {ResultKind::song,
         {"Play Next", "Add to Queue", "Share", "Add to Favorites", "Rating", "Download", "Add to Playlist"}},
    };
    for (const Case& c : cases) {
        // The search "1" yields an artist, an album and songs, so each kind has a row here; a
        // header's menu is null.
        const std::unique_ptr<QMenu> menu = view()->menuFor(firstRow(c.kind));
        if (c.items.empty()) {
            EXPECT_EQ(menu, nullptr) << "a header has no menu";
            continue;
        }
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(menuTexts(*menu), c.items);
    }

    const std::unique_ptr<QMenu> song = view()->menuFor(firstRow(ResultKind::song));
    ASSERT_NE(song, nullptr);
    std::vector<QString> download;
    // The Download submenu lists every quality's label in the order allCases gives.
    for (const DownloadQuality& quality : DownloadQuality::allCases())
        download.push_back(QString::fromStdString(quality.label()));
    EXPECT_EQ(menuTexts(*submenu(*song, "Download")), download);
    QMenu* rating = submenu(*song, "Rating");
    ASSERT_NE(rating, nullptr);
    EXPECT_EQ(menuTexts(*rating),
              (std::vector<QString>{"No Rating", "1 stars", "2 stars", "3 stars", "4 stars", "5 stars"}));
    for (QAction* action : rating->actions())
        EXPECT_FALSE(action->isChecked()) << "no mark for the current rating";
    // The playlist submenu starts with "New Playlist…" and a divider, followed by each playlist by
    // name.
    std::vector<QString> targets{"New Playlist…", "-"};
    for (const Playlist& playlist : model->playlists().value())
        targets.push_back(QString::fromStdString(playlist.name));
    EXPECT_EQ(menuTexts(*submenu(*song, "Add to Playlist")), targets);

    // "Share" is the one share control: its symbol, its destinations, and
    // disabled as a whole while a link is being made.
    QMenu* share = submenu(*song, "Share");
    ASSERT_NE(share, nullptr);
    EXPECT_FALSE(share->icon().isNull());
    EXPECT_TRUE(share->isEnabled());
    std::vector<QString> destinations;
    for (SongShareDestination destination : allSongShareDestinations)
        destinations.push_back(
            QString::fromUtf8(label(destination).data(), qsizetype(label(destination).size())));
    EXPECT_EQ(menuTexts(*share), destinations);
    {
        // While the gate is alive, the share request is still in progress, as the assertion below
        // checks. The menu built in this block shows Share disabled. Once the gate leaves the
        // block the test waits for the share to finish and expects Share enabled again.
        MethodGate gate(world.server(), "createShare");
        ASSERT_TRUE(share->actions().front()->isEnabled());
        share->actions().front()->trigger();
        ASSERT_TRUE(model->creatingShare().value());
        const std::unique_ptr<QMenu> during = view()->menuFor(firstRow(ResultKind::song));
        ASSERT_NE(submenu(*during, "Share"), nullptr);
        EXPECT_FALSE(submenu(*during, "Share")->isEnabled());
    }
    ASSERT_TRUE(waitUntil([&] { return !model->creatingShare().value(); }));
    EXPECT_TRUE(submenu(*view()->menuFor(firstRow(ResultKind::song)), "Share")->isEnabled());

    // "No Rating" rates 0.
    const std::size_t before = world.server().requestCount("setRating");
    rating->actions().front()->trigger();
    ASSERT_TRUE(waitUntil([&] { return world.server().requestCount("setRating") > before; }));
    EXPECT_EQ(world.server().requests().back().param("rating"), std::optional<std::string>("0"));

    // Without playlists there is only "New Playlist…", and no divider.
    const std::vector<Playlist> playlists = model->playlists().value();
    for (const Playlist& playlist : playlists)
        model->deletePlaylist(playlist);
    ASSERT_TRUE(waitUntil([&] { return model->playlists().value().empty(); }));
    const std::unique_ptr<QMenu> alone = view()->menuFor(firstRow(ResultKind::song));
    EXPECT_EQ(menuTexts(*submenu(*alone, "Add to Playlist")), (std::vector<QString>{"New Playlist…"}));
}

TEST_F(SearchViewTest, CoversAreAskedForRowsOnScreenOnly) {
    show();
    search("Song");
    ASSERT_NE(view(), nullptr);
    // A page of its own over the published results, small enough to leave rows off screen.
    SearchView page(model, PageChoice{PageKind::search, {}, false}, QStringLiteral("Search"));
    page.resize(600, 300);
    page.show();
    const SearchResultsModel& rows = *page.results();
    const QListView* list = page.list();
    const auto requested = [&] { return page.delegate()->covers().requested(); };
    ASSERT_TRUE(waitUntil([&] {
        settle();
        return !requested().empty();
    }));
    std::set<std::string> shown;
    std::set<std::string> hidden;
    // Each song's cover goes to shown or hidden depending on whether its row's rectangle meets the
    // viewport.
    for (int row = 0; row < rows.rowCount(); ++row)
        if (const Song* song = rows.song(row))
            (list->viewport()->rect().intersects(list->visualRect(rows.index(row))) ? shown : hidden)
                .insert(*song->coverArt);
    // A cover shared by a shown row counts as shown, so hidden keeps only the covers that no row
    // on screen uses.
    for (const std::string& id : shown)
        hidden.erase(id);
    ASSERT_FALSE(hidden.empty()) << "the page shows every cover; the check needs a smaller one";
    // Before any scrolling, exactly the covers of rows on screen have been asked for.
    EXPECT_EQ(requested(), shown);

    page.list()->scrollToBottom();
    settle();
    // The repaint makes the delegate paint the rows now on screen, so it asks for their covers.
    page.list()->viewport()->repaint();
    for (const std::string& id : hidden)
        EXPECT_TRUE(requested().contains(id)) << id;
}

TEST_F(SearchViewTest, AnAlbumsPlayReportsAStoreFailure) {
    show();
    search("1");
    ASSERT_NE(view(), nullptr);
    std::unique_ptr<QMenu> menu = view()->menuFor(firstRow(ResultKind::album));
    ASSERT_NE(menu, nullptr);
    QAction* play = nullptr;
    for (QAction* action : menu->actions())
        if (action->text() == QStringLiteral("Play")) play = action;
    ASSERT_NE(play, nullptr);
    LibraryRepository& repository = model->repository();
    // The repository is closed from its own executor, so any store work already queued runs first
    // and the album's songs are then read from a closed store.
    repository.executor().post([&repository] { repository.close(); });
    play->trigger();
    ASSERT_TRUE(waitUntil([&] { return model->error().value().has_value(); }));
    // The failed read leaves nothing playing, while the error is reported through the model.
    EXPECT_FALSE(model->playback().controller()->queue().value().current != nullptr);
}

} // namespace
} // namespace sorvalind::test
