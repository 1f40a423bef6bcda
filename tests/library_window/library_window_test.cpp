// The frame over a real model: sidebar and route, search text and field,
// page identity, the debounced load, the error banner, the connection
// footer's states, a refresh under way, and a model replaced while it loads.

#include "library_window_fixture.h"

#include "library_window/busy_indicator.h"
#include "library_window/error_banner.h"
#include "library_window/library_page.h"
#include "library_window/library_search_field.h"
#include "library_window/library_sidebar.h"
#include "library_window/page_host.h"
#include "library_window/sidebar_tree.h"

#include "kit/plain_text.h"

#include "runtime/manual_executor.h"
#include "runtime/virtual_clock.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QHelpEvent>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMenu>
#include <QPalette>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QToolTip>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>

namespace sorvalind::test {
namespace {

using namespace std::chrono_literals;

class LibraryWindowTest : public LibraryWindowFixture {
protected:
    // Returns the route stored under routeRole on the first selected index of the sidebar tree, or
    // an empty string when nothing is selected, which is how a route with no sidebar row shows.
    QString selectedRoute() {
        const auto rows = window->sidebar()->tree()->selectionModel()->selectedIndexes();
        return rows.isEmpty() ? QString() : rows.front().data(SidebarTree::routeRole).toString();
    }
    // Selects a route's row through the tree's selection model with ClearAndSelect, as a user's
    // selection would, then settles so the window and model react. A route with no row fails the
    // test at once, and the ASSERT returns only from this helper.
    void choose(const std::optional<std::string>& route) {
        const QModelIndex index = window->sidebar()->tree()->indexOf(route);
        ASSERT_TRUE(index.isValid());
        window->sidebar()->tree()->selectionModel()->setCurrentIndex(index,
                                                                     QItemSelectionModel::ClearAndSelect);
        settle();
    }
};

// Checks both directions of the link between route and sidebar: a route set on the model selects
// its row without being chosen again, and a row selected in the tree sets the route and the window
// title.
TEST_F(LibraryWindowTest, TheSidebarFollowsTheRouteAndChoosesIt) {
    show();
    EXPECT_EQ(selectedRoute(), QStringLiteral("Home"));
    const auto& playlists = model->playlists().value();
    ASSERT_EQ(playlists.size(), 3u);
    // The playlists section holds one row per playlist plus the New Playlist row, so the three
    // playlists of the fixture's world give four rows.
    EXPECT_EQ(window->sidebar()->tree()->model()->rowCount(window->sidebar()->tree()->playlistsSection()), 4)
        << "three playlists and New Playlist";

    // The history length is taken before the route changes. If the sidebar chose the row it was
    // only showing, setRoute's one entry would be followed by a second, and the count would be
    // before + 2.
    const std::size_t before = model->backRoutes().value().size();
    model->setRoute(std::string("Albums"));
    settle();
    EXPECT_EQ(selectedRoute(), QStringLiteral("Albums"));
    EXPECT_EQ(model->backRoutes().value().size(), before + 1) << "showing a route never chooses it again";

    // Goes through the tree rather than the model, so the route and the title must both follow the
    // selection; the title is the playlist's name.
    choose("playlist:" + playlists[1].id);
    EXPECT_EQ(model->route().value(), "playlist:" + playlists[1].id);
    EXPECT_EQ(window->title().toStdString(), playlists[1].name);

    // A route without a row leaves nothing selected; Settings lights its own row.
    model->setRoute(std::string("Server Statistics"));
    settle();
    EXPECT_TRUE(selectedRoute().isEmpty());
    // The Settings row is a button of its own outside the tree. Its click sets the "Settings"
    // route, and the page host then holds the fixture's labelled settings page, found by its
    // object name.
    window->sidebar()->settingsRow()->click();
    settle();
    EXPECT_EQ(model->route().value(), "Settings");
    EXPECT_TRUE(window->sidebar()->settingsRow()->property("selected").toBool());
    EXPECT_TRUE(window->pageHost()->page()->findChild<QLabel*>(QStringLiteral("settingsPage")));

    // The server button leaves a search for the statistics page.
    model->setQuery("one");
    // A query set over Settings clears the row's selected property, since the search results now
    // cover the page.
    settle();
    EXPECT_FALSE(window->sidebar()->settingsRow()->property("selected").toBool())
        << "a search hides settings";
    // The server button leaves the search as well as the route: the query is emptied, and the
    // button's label is the host of the model's configured URL.
    window->sidebar()->serverButton()->click();
    settle();
    EXPECT_EQ(model->route().value(), "Server Statistics");
    EXPECT_EQ(model->query().value(), "");
    EXPECT_EQ(window->sidebar()->serverButton()->text().toStdString(), model->configuration()->url().host());
}

// Uses a sidebar built on its own, without a window. Each pass sets a different WindowText colour,
// and the settings row's style sheet must then contain that colour's name.
TEST(LibrarySidebarColours, TheSettingsRowFollowsANewPalette) {
    // The row is styled once for its state, so a new palette styles it again.
    LibrarySidebar sidebar;
    for (const QColor& text : {QColor(0x12, 0x34, 0x56), QColor(0xab, 0xcd, 0xef)}) {
        QPalette palette = sidebar.palette();
        palette.setColor(QPalette::WindowText, text);
        sidebar.setPalette(palette);
        EXPECT_TRUE(sidebar.settingsRow()->styleSheet().contains(text.name())) << text.name().toStdString();
    }
    // The row is selected before the palette changes, so the restyle must keep both the selected
    // property and the selected row's own text colour rather than take the palette's.
    sidebar.setSettingsSelected(true);
    QPalette palette = sidebar.palette();
    palette.setColor(QPalette::WindowText, QColor(0x65, 0x43, 0x21));
    sidebar.setPalette(palette);
    EXPECT_TRUE(sidebar.settingsRow()->property("selected").toBool());
    EXPECT_TRUE(sidebar.settingsRow()->styleSheet().contains(QStringLiteral("#ffffff")))
        << "a selected row keeps its white text";
}

// A playlist name cut short in the sidebar shows whole in its tooltip, as
// the characters it holds; a name that fits has none.
TEST(SidebarTree, ANameCutShortShowsWholeInItsTooltip) {
    // The name holds markup and an ampersand, so comparing the tooltip with plainToolTip(longName)
    // proves the name shows as its characters and is not read as rich text.
    const QString longName = QStringLiteral("Songs for a <b>very</b> long & winding drive home at night");
    SidebarTree tree;
    Playlist shortList;
    shortList.id = "pl-1";
    shortList.name = "Mix";
    Playlist longList;
    longList.id = "pl-2";
    longList.name = longName.toStdString();
    tree.setPlaylists({shortList, longList});
    // At 200 pixels the long name is cut short while "Mix" fits; the widening to 900 later turns
    // the long row into one that fits too.
    tree.resize(200, 500);
    tree.show();
    processEvents();
    // Hides any tooltip and waits for it to go, so text left from the row before cannot be read as
    // this row's. It then sends a ToolTip help event at the row's centre, in viewport and global
    // coordinates, and returns the text shown or an empty string.
    const auto help = [&](const QModelIndex& index) {
        QToolTip::hideText();
        waitUntil([] { return !QToolTip::isVisible(); }, std::chrono::seconds(5));
        const QPoint at = tree.visualRect(index).center();
        QHelpEvent event(QEvent::ToolTip, at, tree.viewport()->mapToGlobal(at));
        QApplication::sendEvent(tree.viewport(), &event);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    const QModelIndex section = tree.playlistsSection();
    const QModelIndex shortRow = tree.model()->index(0, 0, section);
    const QModelIndex longRow = tree.model()->index(1, 0, section);
    ASSERT_EQ(tree.playlistAt(longRow)->id, "pl-2");
    EXPECT_EQ(help(longRow).toStdString(), plainToolTip(longName).toStdString());
    EXPECT_EQ(help(shortRow).toStdString(), "");
    // The New Playlist row is checked as well, since it is a row of the same section without a
    // playlist behind it.
    EXPECT_EQ(help(tree.newPlaylistRow()).toStdString(), "");
    // Wide enough for the whole name, it needs no tooltip either.
    tree.resize(900, 500);
    processEvents();
    EXPECT_EQ(help(longRow).toStdString(), "");
}

// Drives the sidebar only through its accessible interface: each row's first action must choose
// that row's route, just as a click does.
TEST_F(LibraryWindowTest, AScreenReaderChoosesTheSidebarRowItPresses) {
    show();
    QAccessibleInterface* tree = QAccessible::queryAccessibleInterface(window->sidebar()->tree());
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(tree->text(QAccessible::Name), "Sidebar");
    // Scans the tree's accessible children for a TreeItem with the given name, runs its first
    // action and settles. The return inside the loop leaves the lambda, so ADD_FAILURE is reached
    // only when no child matched.
    const auto pressRow = [&](const QString& name) {
        for (int i = 0; i < tree->childCount(); ++i) {
            QAccessibleInterface* row = tree->child(i);
            if (row->role() != QAccessible::TreeItem || row->text(QAccessible::Name) != name) continue;
            ASSERT_TRUE(row->actionInterface());
            const QStringList actions = row->actionInterface()->actionNames();
            ASSERT_FALSE(actions.isEmpty());
            row->actionInterface()->doAction(actions.front());
            settle();
            return;
        }
        ADD_FAILURE() << "no row " << name.toStdString();
    };
    // Each row of the sections, pressed away from the current one.
    const Playlist playlist = model->playlists().value().back();
    // Pairs each visible name with the route it must produce. Library items use their title for
    // both, and the last playlist is read by its name but routes as "playlist:" plus its id.
    std::vector<std::pair<QString, std::string>> rows;
    for (const LibraryItem& item : libraryItems())
        rows.emplace_back(QString::fromUtf8(item.title), item.title);
    rows.emplace_back(QString::fromStdString(playlist.name), "playlist:" + playlist.id);
    for (const auto& [name, route] : rows) {
        SCOPED_TRACE(name.toStdString());
        pressRow(name);
        EXPECT_EQ(model->route().value(), route);
    }
    // Scans every child, not only TreeItems, so no part of the reading, the hidden header
    // included, may be named "1".
    for (int i = 0; i < tree->childCount(); ++i)
        EXPECT_NE(tree->child(i)->text(QAccessible::Name), "1") << "the hidden header reads as a number";
}

// A reader hears a section of the sidebar as open or closed, and opens and
// closes it by its Toggle; a row with nothing under it is neither, and has
// no Toggle (its press chooses it, above).
TEST_F(LibraryWindowTest, OnlyTheSidebarsSectionsOpenAndClose) {
    // Sorts the tree's rows into the two named sections and everything else. It then toggles the
    // Playlists section through the accessible action and checks that the view and the reading
    // follow.
    show();
    SidebarTree* view = window->sidebar()->tree();
    QAccessibleInterface* tree = QAccessible::queryAccessibleInterface(view);
    ASSERT_NE(tree, nullptr);
    // Looks the row up again by name each time it is called instead of holding an earlier
    // interface, because the set of children changes when a section closes.
    const auto rowNamed = [&](const QString& name) -> QAccessibleInterface* {
        for (int i = 0; i < tree->childCount(); ++i)
            if (QAccessibleInterface* row = tree->child(i);
                row && row->role() == QAccessible::TreeItem && row->text(QAccessible::Name) == name)
                return row;
        return nullptr;
    };
    // A row without an action interface counts as having no actions, so the leaf checks below hold
    // for it too.
    const auto actionsOf = [](QAccessibleInterface* row) {
        return row->actionInterface() ? row->actionInterface()->actionNames() : QStringList();
    };
    const QStringList sections{QStringLiteral("Library"), QStringLiteral("Playlists")};
    int leaves = 0;
    for (int i = 0; i < tree->childCount(); ++i) {
        QAccessibleInterface* row = tree->child(i);
        if (row->role() != QAccessible::TreeItem) continue;
        const QString name = row->text(QAccessible::Name);
        SCOPED_TRACE(name.toStdString());
        if (sections.contains(name)) {
            EXPECT_TRUE(row->state().expandable);
            EXPECT_TRUE(row->state().expanded);
            EXPECT_EQ(actionsOf(row), QStringList{QAccessibleActionInterface::toggleAction()});
        } else {
            ++leaves;
            EXPECT_FALSE(row->state().expandable);
            EXPECT_FALSE(row->state().expanded);
            EXPECT_FALSE(actionsOf(row).contains(QAccessibleActionInterface::toggleAction()));
        }
    }
    // Leaves counted here include the library items, the playlists and New Playlist. Requiring
    // more leaves than library items proves that rows of the Playlists section were read too.
    EXPECT_GT(leaves, int(libraryItems().size()));

    QAccessibleInterface* playlists = rowNamed(QStringLiteral("Playlists"));
    ASSERT_NE(playlists, nullptr);
    playlists->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    settle();
    EXPECT_FALSE(view->isExpanded(view->playlistsSection()));
    // Fetched again after the toggle, so the collapsed state is read from the interface the tree
    // now reports.
    playlists = rowNamed(QStringLiteral("Playlists"));
    ASSERT_NE(playlists, nullptr);
    EXPECT_TRUE(playlists->state().expandable);
    EXPECT_FALSE(playlists->state().expanded);
    EXPECT_EQ(rowNamed(QStringLiteral("New Playlist")), nullptr) << "its rows are gone from the reading";
    playlists->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    settle();
    EXPECT_TRUE(view->isExpanded(view->playlistsSection()));
    EXPECT_TRUE(rowNamed(QStringLiteral("Playlists"))->state().expanded);
    EXPECT_NE(rowNamed(QStringLiteral("New Playlist")), nullptr);
}

// Any route other than Search empties the query when it is chosen. Setting the Search route keeps
// the text, and the title reads "Search".
TEST_F(LibraryWindowTest, ChoosingARouteClearsTheSearchExceptForSearch) {
    show();
    model->setQuery("song");
    settle();
    choose(std::string("Songs"));
    EXPECT_EQ(model->query().value(), "");

    model->setQuery("song");
    model->setRoute(std::string("Search"));
    settle();
    EXPECT_EQ(model->query().value(), "song");
    EXPECT_EQ(window->title(), QStringLiteral("Search"));
}

// Over the search results the sidebar marks no row, whatever route lies
// under them, and a click on that route's own row leaves the results for
// its page, as a click on another row does.
TEST_F(LibraryWindowTest, OverTheSearchResultsTheSidebarMarksNoRowAndEachRowLeavesThem) {
    // The first pass clicks Albums, the route already under the search; the second clicks Songs
    // while Albums is still under it. Both must empty the query, move to the row's route and
    // select that row.
    show();
    model->setRoute(std::string("Albums"));
    settle();
    SidebarTree* tree = window->sidebar()->tree();
    for (const char* route : {"Albums", "Songs"}) {
        SCOPED_TRACE(route);
        model->setQuery("one");
        settle();
        ASSERT_EQ(window->title(), QStringLiteral("Search"));
        EXPECT_EQ(selectedRoute(), QString()) << "the sidebar marks a page that is not shown";
        const QRect row = tree->visualRect(tree->indexOf(std::string(route)));
        // A real mouse click at the row's centre, because the row already under the search is not
        // changed by a selection model call.
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, row.center());
        settle();
        EXPECT_EQ(model->query().value(), "");
        EXPECT_EQ(model->route().value(), std::optional<std::string>(route));
        EXPECT_EQ(window->title(), QString::fromLatin1(route));
        EXPECT_EQ(selectedRoute(), QString::fromLatin1(route));
    }
}

// The section's expansion is written to the fixture's in-memory preferences on collapse and read
// back by the next window. The later route change, which loads new playlists, must not reopen it.
TEST_F(LibraryWindowTest, ThePlaylistsSectionKeepsItsExpansion) {
    show();
    EXPECT_TRUE(window->sidebar()->playlistsExpanded());
    window->sidebar()->tree()->collapse(window->sidebar()->tree()->playlistsSection());
    settle();
    EXPECT_EQ(preferences.boolValue(LibraryWindow::playlistsExpandedKey), false);

    // show() builds a fresh window from parts(), which hands it the same preferences object, so
    // only the stored value can carry the collapse over.
    window.reset();
    show();
    EXPECT_FALSE(window->sidebar()->playlistsExpanded()) << "a new window opens it as it was left";
    // New playlists arriving keep the section as the user left it.
    model->setRoute(std::string("Albums"));
    settle();
    EXPECT_FALSE(window->sidebar()->playlistsExpanded());
}

TEST_F(LibraryWindowTest, TheSearchFieldWritesOnlyUserEditsAndFocusesWhenShown) {
    show();
    LibrarySearchField* field = window->searchField();
    // Focus checks only mean something in an active window, so the test waits up to five seconds
    // for activation before it checks that the field was not focused by itself.
    window->activateWindow();
    ASSERT_TRUE(waitUntil([&] { return window->isActiveWindow(); }, 5s));
    EXPECT_FALSE(field->hasFocus()) << "a new window does not focus the field by itself";
    QTest::keyClicks(field, QStringLiteral("abc"));
    EXPECT_EQ(model->query().value(), "abc");

    // The model's own text shows; an equal text is not written (the cursor stays).
    field->setCursorPosition(1);
    model->setQuery("abc");
    settle();
    EXPECT_EQ(field->cursorPosition(), 1);
    model->setQuery("xyz");
    settle();
    EXPECT_EQ(field->text(), QStringLiteral("xyz"));
    EXPECT_EQ(model->query().value(), "xyz") << "writing the model's text is no edit";

    // Escape in the field empties the model's query.
    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_EQ(model->query().value(), "");

    // Back empties the text and the box follows.
    model->setQuery("again");
    model->setRoute(std::string("Albums"));
    settle();
    model->setQuery("again");
    settle();
    window->goBack();
    settle();
    EXPECT_EQ(field->text(), QString());

    // Ctrl+F focuses the box each time; a hidden window takes no focus.
    window->sidebar()->tree()->setFocus();
    QTest::keyClick(window->sidebar()->tree(), Qt::Key_F, Qt::ControlModifier);
    EXPECT_TRUE(field->hasFocus());
    EXPECT_EQ(QApplication::focusWidget(), field);
    window->sidebar()->tree()->setFocus();
    QTest::keyClick(window->sidebar()->tree(), Qt::Key_F, Qt::ControlModifier);
    EXPECT_TRUE(field->hasFocus());
    window->sidebar()->tree()->setFocus();
    window->hide();
    window->focusSearch();
    EXPECT_FALSE(field->hasFocus());
}

// A playlist route over a playlist page reuses the page and gives it the new input and title. Any
// change of page kind deletes the page, which the QPointers turn null to show, and titleChanged
// fires once per route.
TEST_F(LibraryWindowTest, PagesOfOneKindKeepTheirViewAndOtherKindsStartAfresh) {
    show();
    QSignalSpy titles(window.get(), &LibraryWindow::titleChanged);
    const auto& playlists = model->playlists().value();
    model->setRoute("playlist:" + playlists[0].id);
    settle();
    QPointer<LibraryPage> first = window->pageHost()->page();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->choice().kind, PageKind::playlist);
    model->setRoute("playlist:" + playlists[1].id);
    settle();
    EXPECT_EQ(window->pageHost()->page(), first.data()) << "another playlist keeps the page";
    EXPECT_EQ(first->choice().input, playlists[1].id);
    EXPECT_EQ(first->title().toStdString(), playlists[1].name);

    model->setRoute(std::string("Albums"));
    settle();
    EXPECT_FALSE(first) << "another kind replaces the page at once";
    QPointer<LibraryPage> albums = window->pageHost()->page();
    model->setRoute(std::string("Favorites"));
    settle();
    EXPECT_FALSE(albums);

    // Album routes reuse one page as playlists do. An id not among the loaded albums keeps that
    // page, falls back to the title "Album" and turns off the album header.
    const auto& loaded = *model->albums().value();
    ASSERT_GE(loaded.size(), 2u);
    model->setRoute("album:" + loaded[0].id);
    settle();
    QPointer<LibraryPage> album = window->pageHost()->page();
    model->setRoute("album:" + loaded[1].id);
    settle();
    EXPECT_EQ(window->pageHost()->page(), album.data());
    EXPECT_EQ(window->title().toStdString(), loaded[1].name);
    model->setRoute(std::string("album:not-loaded"));
    settle();
    EXPECT_EQ(window->pageHost()->page(), album.data());
    EXPECT_EQ(window->title(), QStringLiteral("Album"));
    EXPECT_FALSE(album->choice().albumHeader);

    // Takes the first argument of each titleChanged emission. Seven route changes must give
    // exactly seven titles in order, so no title is sent twice or skipped.
    QStringList seen;
    for (const auto& call : titles)
        seen << call.front().toString();
    EXPECT_EQ(seen, (QStringList{QString::fromStdString(playlists[0].name),
                                 QString::fromStdString(playlists[1].name), QStringLiteral("Albums"),
                                 QStringLiteral("Favorites"), QString::fromStdString(loaded[0].name),
                                 QString::fromStdString(loaded[1].name), QStringLiteral("Album")}));
}

// The window's timers run on a manual executor over a virtual clock, so the search debounce fires
// only when the test advances time. Each pass types one more letter, building "s", "so", "son".
TEST_F(LibraryWindowTest, TypingLoadsOnceAPauseAfterTheLastKey) {
    VirtualClock clock;
    ManualExecutor timers{clock};
    LibraryWindowParts given = parts();
    given.timers = &timers;
    show(QSize(1180, 780), given);
    model->setRoute(std::string("Songs"));
    settle();
    ASSERT_TRUE(loaded("Songs"));

    for (const char* key : {"s", "so", "son"}) {
        QTest::keyClicks(window->searchField(), QString::fromLatin1(key).right(1));
        settle();
        clock.advance(60ms);
    }
    // The last key was typed 60 ms ago, so the load still waits and Songs stays loaded. Another 40
    // ms makes 100 ms since that key, which must end the wait and load the search.
    EXPECT_TRUE(window->pageLoad().isWaiting());
    EXPECT_EQ(model->loadedSongRoute(), std::optional<std::string>("Songs")) << "no search before the pause";
    clock.advance(40ms);
    EXPECT_FALSE(window->pageLoad().isWaiting());
    ASSERT_TRUE(loaded("Search"));

    // Clearing the box reloads at once, without the wait.
    window->searchField()->clear();
    QTest::keyClick(window->searchField(), Qt::Key_A);
    settle();
    QTest::keyClick(window->searchField(), Qt::Key_Backspace);
    settle();
    EXPECT_FALSE(window->pageLoad().isWaiting());
    ASSERT_TRUE(loaded("Songs"));
}

// Shows a model error and dismisses it from the banner, which clears the model's error. Then
// checks bannerMessage directly: with both errors present, the model's error is preferred.
TEST_F(LibraryWindowTest, TheBannerShowsTheModelsErrorAndDismissClearsIt) {
    show();
    EXPECT_TRUE(window->banner()->isHidden());
    model->showError("The library could not be read.");
    settle();
    ASSERT_FALSE(window->banner()->isHidden());
    EXPECT_EQ(window->banner()->text(), QStringLiteral("The library could not be read."));
    EXPECT_FALSE(window->banner()->dismissButton()->isHidden());
    window->banner()->dismissButton()->click();
    settle();
    EXPECT_EQ(model->error().value(), std::nullopt);
    EXPECT_TRUE(window->banner()->isHidden());

    // Each case gives the model error, the playback error and the message expected. The flag is
    // true for the model's error and false for the playback one, and with neither error present no
    // message is shown.
    const std::vector<
        std::tuple<std::optional<std::string>, std::optional<std::string>, std::optional<BannerMessage>>>
        cases{
            {std::nullopt, std::nullopt, std::nullopt},
            {"model", std::nullopt, BannerMessage{"model", true}},
            {std::nullopt, "playback", BannerMessage{"playback", false}},
            {"model", "playback", BannerMessage{"model", true}},
        };
    for (const auto& [modelError, playbackError, shown] : cases)
        EXPECT_EQ(bannerMessage(modelError, playbackError), shown);
}

// The song an outage holds shows its message in the banner, without a close
// button; once the server is back the banner goes by itself.
TEST_F(LibraryWindowTest, TheHeldSongsMessageLeavesTheBannerWhenTheServerIsBack) {
    // Starts playback of one song and then forces offline mode, so the song cannot stream. The
    // banner takes its message from playback, which gives it no dismiss button.
    show();
    model->playback().play({Song::make("held", "Held Song", "Artist")}, std::nullopt, 0, std::nullopt);
    model->setForceOfflineMode(true);
    settle();
    ASSERT_FALSE(window->banner()->isHidden());
    EXPECT_EQ(window->banner()->text(),
              QStringLiteral("This song is not downloaded. Connect to your server to stream it."));
    EXPECT_TRUE(window->banner()->dismissButton()->isHidden());
    screenshot(*window, "held-song-offline");

    // Leaving offline mode must hide the banner with no dismiss, since the message came from
    // playback rather than the model.
    model->setForceOfflineMode(false);
    settle();
    EXPECT_TRUE(window->banner()->isHidden());
    screenshot(*window, "held-song-back-online");
}

// Measures the page's top within the window. While a press or a possible second click is pending,
// the banner stays hidden and the page does not move; after that the banner shows and pushes the
// page down.
TEST_F(LibraryWindowTest, TheBannerWaitsForTheClicksOnThePageSoTheRowsStayUnderThePointer) {
    show();
    PageHost* page = window->pageHost();
    ASSERT_NE(page, nullptr);
    const QPoint where = page->rect().center();
    // The page's origin mapped into the window; the banner's appearance above the page raises this
    // y.
    const auto top = [&] { return page->mapTo(window.get(), QPoint()).y(); };
    const int before = top();

    // A failure arrives between the two clicks of a double-click.
    QTest::mousePress(page, Qt::LeftButton, {}, where);
    // The error arrives while the button is still down, so the banner must hold it back.
    model->showError("The library could not be read.");
    settle();
    EXPECT_TRUE(window->banner()->isHidden());
    EXPECT_EQ(top(), before);
    QTest::mouseRelease(page, Qt::LeftButton, {}, where);
    settle();
    EXPECT_TRUE(window->banner()->isHidden()) << "the second click may still come";
    EXPECT_EQ(top(), before);

    // Then it shows, and the page makes room for it.
    ASSERT_TRUE(waitUntil([&] { return !window->banner()->isHidden(); }));
    EXPECT_EQ(window->banner()->text(), QStringLiteral("The library could not be read."));
    settle();
    EXPECT_GT(top(), before);
}

// A press that opens a popup (a drop-down's list, a context menu) has its
// release go to the popup: the banner does not wait for a release in its
// own window that never comes, and shows a failure of the popup's choice.
TEST_F(LibraryWindowTest, TheBannerDoesNotWaitForAReleaseThatWentToAPopup) {
    // The press lands on the page, but its release is sent to a popup menu. The banner must not
    // keep waiting for a release in its own window, and a later error must still show.
    show();
    PageHost* page = window->pageHost();
    ASSERT_NE(page, nullptr);
    QTest::mousePress(page, Qt::LeftButton, {}, page->rect().center());
    QMenu popup(window.get());
    popup.addAction(QStringLiteral("Play"));
    popup.popup(window->mapToGlobal(page->geometry().center()));
    ASSERT_TRUE(waitUntil([&] { return popup.isVisible(); }));
    // Releases inside the popup at a point in its corner, then closes it, so the window itself
    // never sees a release.
    QTest::mouseRelease(&popup, Qt::LeftButton, {}, QPoint(2, 2));
    popup.close();
    settle();
    model->showError("The album could not be played.");
    ASSERT_TRUE(waitUntil([&] { return !window->banner()->isHidden(); }))
        << "the banner waits for a release in its window";
    EXPECT_EQ(window->banner()->text(), QStringLiteral("The album could not be played."));
}

// Relaunches on a locked keyring. The footer must offer unlocking, the status line must give the
// locked status, and refresh must stay disabled.
TEST_F(LibraryWindowTest, ALockedLoginIsUnlockedFromTheFooterWithThePrompt) {
    world.setKeyringLocked(true);
    ASSERT_TRUE(relaunch());
    ASSERT_TRUE(model->credentialsLocked().value());
    show(QSize(780, 540));
    QPushButton* signIn = window->sidebar()->signInButton();
    EXPECT_FALSE(signIn->isHidden());
    EXPECT_EQ(signIn->text(), QStringLiteral("Unlock Saved Login"));
    EXPECT_EQ(window->sidebar()->statusLine()->text(), QString::fromUtf8(AppModel::lockedStatus));
    EXPECT_FALSE(window->refreshButton()->isEnabled()) << "no client while locked";
    screenshotBothWidths("frame-locked-login");

    // The keyring answers only once it has asked for its password: the
    // button says so meanwhile and takes no second press.
    world.setKeyringLocked(false);
    // Holding keyring reads keeps the unlock pending, so the in-between state of the button can be
    // checked and pictured.
    world.holdKeyringReads(true);
    signIn->click();
    ASSERT_TRUE(waitUntil([&] { return model->unlockingCredentials().value(); }));
    settle();
    EXPECT_EQ(signIn->text(), QStringLiteral("Unlocking…"));
    EXPECT_FALSE(signIn->isEnabled());
    // The enabled text stays the accent colour; the disabled text must match the status line's
    // colour exactly, compared as rgba.
    EXPECT_EQ(signIn->palette().color(QPalette::Active, QPalette::ButtonText), accentColor());
    EXPECT_EQ(signIn->palette().color(QPalette::Disabled, QPalette::ButtonText).rgba(),
              window->sidebar()->statusLine()->palette().color(QPalette::WindowText).rgba())
        << "dimmed as the status line, not a link";
    screenshotBothWidths("frame-unlocking-login");
    world.holdKeyringReads(false);
    // Unlocking is done only when credentials are unlocked and the model has an API client.
    // lastReadInteractive shows the keyring was allowed to ask for its password.
    ASSERT_TRUE(waitUntil([&] { return !model->credentialsLocked().value() && model->api(); }));
    EXPECT_TRUE(world.lastReadInteractive());
    settle();
    EXPECT_TRUE(signIn->isHidden());
    // Events are processed inside the wait so the window sees the model's news. Either an enabled
    // refresh button or a sync already under way counts as the client being usable.
    ASSERT_TRUE(waitUntil([&] {
        processEvents();
        return window->refreshButton()->isEnabled() || model->syncing().value();
    }));
}

// Each case arranges a window in a disconnected state and gives the expected status line and
// sign-in label; an empty label means the button is hidden. Both footers are pictured at both
// widths.
TEST_F(LibraryWindowTest, TheFooterSaysWhatTheConnectionNeeds) {
    struct Case {
        const char* shot;
        std::function<void()> arrange;
        const char* status;
        const char* signIn; // empty: no button
    };
    const std::vector<Case> cases{
        {"frame-sync-failed",
         [&] {
             show();
             // Makes the server fail ping requests with status 500, so the refresh ends in
             // failure. The faults are cleared only after syncing stops.
             world.server().injectFault(loopback::FakeFault::status(500), 20, "ping");
             model->refresh();
             ASSERT_TRUE(waitUntil([&] { return !model->syncing().value(); }));
             world.server().clearFaults();
         },
         AppModel::failedStatus, ""},
        {"frame-sign-in-again",
         [&] {
             // The relaunch inside this case drops the model and starts the world again with the
             // password forgotten, so the new model reports missing credentials.
             world.setPasswordForgotten(true);
             ASSERT_TRUE(relaunch());
             ASSERT_TRUE(model->credentialsMissing().value());
             show();
         },
         AppModel::missingStatus, "Sign In Again…"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shot);
        // The window is dropped before each arrange, so the relaunch in the second case never runs
        // under a window that still holds the first case's model.
        window.reset();
        c.arrange();
        ASSERT_TRUE(pageLoaded());
        EXPECT_FALSE(model->connected().value());
        EXPECT_EQ(window->sidebar()->statusLine()->text(), QString::fromUtf8(c.status));
        QPushButton* signIn = window->sidebar()->signInButton();
        // An empty sign-in label means the button must not be visible; any other label must be
        // shown and read exactly.
        EXPECT_EQ(signIn->isVisible(), *c.signIn != '\0');
        if (*c.signIn) {
            EXPECT_EQ(signIn->text(), QString::fromUtf8(c.signIn));
        }
        EXPECT_FALSE(window->banner()->isHidden()) << "the failure is told in the banner too";
        screenshotBothWidths(c.shot);
    }
}

// Keeps a refresh under way by holding back the server's answers, checks the indicator, the
// disabled refresh button and the progress status, then lets it finish and checks that all three
// return.
TEST_F(LibraryWindowTest, ARefreshShowsItsIndicatorAndProgressUntilItEnds) {
    show();
    EXPECT_TRUE(window->syncingIndicator()->isHidden());
    // The server holds back every library page after the first, so the
    // refresh stays under way once it has written that page. The hold ends
    // with the test at the latest, or the server could not stop.
    struct Hold {
        // One promise releases every held request at once through the shared future the handler
        // copies.
        std::promise<void> promise;
        std::shared_future<void> released = promise.get_future().share();
        void release() {
            // set_value may be called only once on a promise, so release checks that the future is
            // not yet ready; the explicit call and the destructor can then both run it.
            if (released.wait_for(0s) != std::future_status::ready) promise.set_value();
        }
        ~Hold() { release(); }
    } hold;
    // The server keeps the handler after the test: it owns its count.
    auto pages = std::make_shared<std::atomic<int>>(0);
    // The original search3 handler is kept so the replacement can delay a request and then answer
    // it the standard way.
    const auto standard = world.server().method("search3");
    world.server().setMethod("search3", [pages, released = hold.released, standard](
                                            const loopback::FakeRequest& request, httplib::Response& res) {
        // The first request increments from 0 and passes straight through. Every later one
        // increments the count and blocks until the hold is released.
        if ((*pages)++ > 0) released.wait();
        standard(request, res);
    });

    window->refreshButton()->click();
    // Waits for the sync to be running and for its status to report indexing, which means the
    // first page has been written.
    ASSERT_TRUE(waitUntil(
        [&] { return model->syncing().value() && model->status().value().starts_with("Indexing "); }));
    ASSERT_TRUE(pageLoaded()) << "the refresh reloads the page once it has news";
    EXPECT_FALSE(window->syncingIndicator()->isHidden());
    EXPECT_EQ(window->syncingIndicator()->toolTip(), QStringLiteral("Refreshing library…"));
    EXPECT_FALSE(window->refreshButton()->isEnabled());
    EXPECT_EQ(window->sidebar()->statusLine()->text().toStdString(), model->status().value());
    screenshotBothWidths("frame-syncing");

    // Releasing lets the held pages through, so the sync finishes. The indicator must hide,
    // refresh must enable again, and the status must read up to date.
    hold.release();
    ASSERT_TRUE(waitUntil([&] { return !model->syncing().value(); }));
    ASSERT_TRUE(pageLoaded());
    EXPECT_TRUE(window->syncingIndicator()->isHidden());
    EXPECT_TRUE(window->refreshButton()->isEnabled());
    EXPECT_EQ(window->sidebar()->statusLine()->text(), QString::fromUtf8(AppModel::upToDateStatus));
}

// Ctrl+[ with no history leaves the route at Home. After one step of history the back and forward
// buttons follow. The mouse's side buttons go back and forward too, over the tree and over the
// search field.
TEST_F(LibraryWindowTest, BackAndForwardFollowTheHistory) {
    show();
    EXPECT_FALSE(window->backButton()->isEnabled());
    QTest::keyClick(window.get(), Qt::Key_BracketLeft, Qt::ControlModifier);
    EXPECT_EQ(model->route().value(), "Home");
    model->setRoute(std::string("Albums"));
    settle();
    EXPECT_TRUE(window->backButton()->isEnabled());
    window->backButton()->click();
    settle();
    EXPECT_EQ(model->route().value(), "Home");
    EXPECT_TRUE(window->forwardButton()->isEnabled());
    QTest::mouseClick(window->sidebar()->tree()->viewport(), Qt::ForwardButton);
    settle();
    EXPECT_EQ(model->route().value(), "Albums");
    QTest::mouseClick(window->searchField(), Qt::BackButton);
    settle();
    EXPECT_EQ(model->route().value(), "Home");
}

// Replaces the model while a page load is still reading, and checks the old model is destroyed
// once its window goes. A second window whose model dies is then driven and must do nothing.
TEST_F(LibraryWindowTest, AModelReplacedWhileLoadingLeavesNothingBehind) {
    show();
    std::weak_ptr<AppModel> first = model;
    model->setRoute(std::string("Songs"));
    window->render(); // the load starts now and is still reading when the model goes
    // Confirms the render started a load keyed to the Songs route before the model is dropped.
    ASSERT_EQ(window->pageLoad().key()->route, std::optional<std::string>("Songs"));
    model.reset();
    // Connecting again makes the world build a new model, which is current from then on.
    ASSERT_TRUE(world.connect());
    window.reset(); // the shell builds a new window per model
    // The first model must be released even though its load was under way when it was replaced.
    ASSERT_TRUE(waitUntil([&] { return first.expired(); }));

    // A window whose model went away is inert.
    model = world.current();
    show();
    std::weak_ptr<AppModel> second = model;
    model->setRoute(std::string("Albums"));
    settle();
    model.reset();
    ASSERT_TRUE(world.connect());
    // The window still exists, so the model's expiry shows that the window does not keep it alive.
    ASSERT_TRUE(waitUntil([&] { return second.expired(); }));
    // Rendering, going back, typing and confirming a playlist's deletion on the orphaned window
    // must neither act nor open a confirmation dialog.
    window->render();
    window->goBack();
    QTest::keyClicks(window->searchField(), QStringLiteral("x"));
    Playlist gone;
    gone.id = "pl-1";
    gone.name = "Gone";
    window->confirmDeletePlaylist(gone);
    EXPECT_EQ(window->openConfirmation(), nullptr);
    settle();
}

} // namespace
} // namespace sorvalind::test
