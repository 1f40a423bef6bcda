// The main window driven by keys alone, over the loopback library with the
// real song table, grid, player bar and settings page: Tab and the arrows
// reach every page's controls, Space presses the focused one (and plays or
// pauses from the table), Return opens what a row holds. Each control is
// reached by Tab from where the keyboard was, never given the focus by
// hand, and each press is checked by what it changed.

#include "windows_fixture.h"

#include "kit/artist_links.h"
#include "kit/favorite_controls.h"
#include "kit/first_tab_stop.h"
#include "kit/focus_visibility.h"
#include "kit/link_area.h"
#include "library_window/album_grid.h"
#include "library_window/album_grid_view.h"
#include "library_window/album_header.h"
#include "library_window/album_page.h"
#include "library_window/albums_page.h"
#include "library_window/artist_page.h"
#include "library_window/home_album_banner.h"
#include "library_window/home_album_row.h"
#include "library_window/home_album_tile.h"
#include "library_window/home_page.h"
#include "library_window/library_page.h"
#include "library_window/library_search_field.h"
#include "library_window/library_sidebar.h"
#include "library_window/library_window.h"
#include "library_window/page_host.h"
#include "library_window/player_slot.h"
#include "library_window/search_results_model.h"
#include "library_window/search_view.h"
#include "library_window/sidebar_tree.h"
#include "library_window/tile_grid.h"
#include "library_window/tile_grid_model.h"
#include "loopback/audio/audio_fixtures.h"
#include "model/playback_control.h"
#include "model/workspace.h"
#include "playback/playback_controller.h"
#include "runtime/subscription.h"
#include "runtime/thread_executor.h"
#include "shell/main_window_factory.h"
#include "shell/reset_views.h"
#include "shell/settings_page.h"
#include "shell/shell_views.h"
#include "shell/sign_in_form.h"
#include "songs/downloads_buttons.h"
#include "songs/downloads_list.h"
#include "songs/downloads_view.h"
#include "songs/player_bar.h"
#include "songs/queue_panel.h"
#include "songs/queue_table_view.h"
#include "songs/song_details_view.h"
#include "songs/song_list_table.h"
#include "songs/song_table_columns.h"
#include "support/widgets/screenshots.h"
#include "support/widgets/still_window.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMainWindow>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>

namespace sorvalind::test {
namespace {

class RecordingWorkspace final : public Workspace {
public:
    bool openFolder(const std::filesystem::path& folder) override {
        folders.push_back(folder);
        return true;
    }
    bool openURL(const std::string& url) override {
        urls.push_back(url);
        return true;
    }
    std::vector<std::filesystem::path> folders;
    std::vector<std::string> urls;
};

// The widgets the keyboard stopped on while one lives: a screen reader is
// told of each.
class FocusStops {
public:
    FocusStops() {
        connection_ = QObject::connect(qApp, &QApplication::focusChanged, [this](QWidget*, QWidget* now) {
            if (now) stops.emplace_back(now);
        });
    }
    ~FocusStops() { QObject::disconnect(connection_); }
    FocusStops(const FocusStops&) = delete;
    FocusStops& operator=(const FocusStops&) = delete;

    std::vector<QPointer<QWidget>> stops;

private:
    QMetaObject::Connection connection_;
};

class KeysAlone : public ::testing::Test {
protected:
    void SetUp() override {
        ShellViews views = standInViews();
        views.songRowWorker = &workers;
        views.settingsPage = [this](std::shared_ptr<AppModel> model,
                                    std::shared_ptr<AppCoordinator> coordinator,
                                    QWidget* parent) -> QWidget* {
            return new SettingsView(std::move(model), std::move(coordinator), workspace, parent);
        };
        windows = std::make_unique<AppWindows>(world.sharedCoordinator(), world.mainActor(), std::move(views),
                                               [] {});
        window = openSignedIn(*windows, world);
        ASSERT_NE(window, nullptr);
        model = world.current();
        QMainWindow& main = *windows->mainWindow();
        main.resize(1180, 780);
        main.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
        loaded();
    }
    void TearDown() override {
        if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
        if (model)
            if (PlaybackController* controller = model->playback().controller()) controller->stop();
        windows.reset();
    }

    void settle() {
        for (int i = 0; i < 4; ++i)
            processEvents();
    }
    // The page's own load and the model's have ended.
    void loaded() {
        EXPECT_TRUE(waitUntil([&] { return !window->pageLoad().isLoading() && !model->loading().value(); }));
        settle();
    }
    static QWidget* focus() { return QApplication::focusWidget(); }
    // What a desktop's window manager does as a prompt or sheet over the
    // main window closes, and the offscreen platform does not: the main
    // window is active again.
    void backToTheWindow() {
        QMainWindow& main = *windows->mainWindow();
        ASSERT_TRUE(waitUntil([] { return QApplication::activeModalWidget() == nullptr; }));
        main.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
        settle();
    }
    void key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QWidget* to = focus() ? focus() : windows->mainWindow();
        QTest::keyClick(to, Qt::Key(key), modifiers);
        settle();
    }
    // Tabs on until `reached` holds for the focus; false when a whole round
    // of the window's controls went by without it.
    bool tabUntil(const std::function<bool(QWidget*)>& reached) {
        for (int i = 0; i < 300; ++i) {
            if (focus() && reached(focus())) return true;
            key(Qt::Key_Tab);
        }
        return false;
    }
    bool tabTo(const QWidget* target) {
        return tabUntil([target](QWidget* at) { return at == target; });
    }
    // Tabs to the control and presses it with Space.
    void press(QWidget* control, const char* what) {
        ASSERT_NE(control, nullptr) << what;
        ASSERT_TRUE(tabTo(control)) << what << " is out of Tab's reach";
        key(Qt::Key_Space);
    }
    // Goes to the sidebar's row of `title` with the arrows, as a user does.
    void goTo(const QString& title) {
        SidebarTree* tree = window->sidebar()->tree();
        ASSERT_TRUE(tabTo(tree)) << "the sidebar is out of Tab's reach";
        for (int i = 0; i < 40 && tree->currentIndex().data().toString() != title; ++i)
            key(i < 20 ? Qt::Key_Down : Qt::Key_Up);
        ASSERT_EQ(tree->currentIndex().data().toString(), title);
        loaded();
    }
    // Goes to Songs and waits for its table to hold at least `rows` songs;
    // null when it does not.
    SongListTable* songsTable(int rows) {
        goTo(QStringLiteral("Songs"));
        auto* table = window->findChild<SongListTable*>();
        if (!table || !waitUntil([&] { return table->model() && table->model()->rowCount() >= rows; }))
            return nullptr;
        return table;
    }
    // Opens Settings by the keys in a window short enough for the page to
    // scroll; null when it does not open.
    SettingsView* settingsInAShortWindow() {
        windows->mainWindow()->resize(1180, 560);
        settle();
        press(window->sidebar()->settingsRow(), "the settings row");
        loaded();
        return window->findChild<SettingsView*>();
    }
    template <class Page> Page* page() { return dynamic_cast<Page*>(window->pageHost()->page()); }
    PlaybackController& controller() { return *model->playback().controller(); }

    GuiModelWorld world{
        {.artists = 4, .albumsPerArtist = 3, .songsPerAlbum = 4, .playlists = 2, .songsPerPlaylist = 3}};
    WorkerPool workers{2, "keys-alone-test"};
    RecordingWorkspace workspace;
    std::unique_ptr<AppWindows> windows;
    std::shared_ptr<AppModel> model;
    LibraryWindow* window = nullptr;
};

// On every page of the sidebar, an artist's and an album's, Settings, with
// the queue out and in the details sheet, Tab goes round the whole window
// and back to where it started, through visible controls only: no part
// keeps it. Each stop has a name a screen reader reads and shows a ring: its
// picture with the focus stands out from its picture once Tab went on, by
// at least 3 to 1, all the way round a small control and along a good stretch
// of a large one (a text cursor alone is not a ring).
TEST_F(KeysAlone, TabGoesRoundEveryPage) {
    model->setRoute(std::string("Songs"));
    loaded();
    controller().play({world.playableSong("s1")}, std::nullopt, std::nullopt, std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return window->findChild<PlayerBar*>()->isVisible(); }));
    controller().pause();
    SidebarTree* tree = window->sidebar()->tree();
    const auto look = [&](QWidget* stop) {
        // From the window, as the screen shows it: a parent alone would be
        // drawn without the card or page its ancestors paint behind it.
        QWidget* shown = stop->window();
        EXPECT_TRUE(waitUntilStill(*shown));
        const QRect place(stop->mapTo(shown, QPoint(0, 0)), stop->size());
        return shown->grab(place.adjusted(-4, -4, 4, 4)).toImage();
    };
    const auto describe = [](const QString& where, QWidget* stop) {
        return where + QStringLiteral(": ") + QString::fromLatin1(stop->metaObject()->className()) +
               QLatin1Char(' ') + QAccessible::queryAccessibleInterface(stop)->text(QAccessible::Name);
    };
    std::set<QString> unnamed;
    std::set<QString> ringless;
    // Tabs from `start` round to it again, checking each stop on the way.
    const auto walk = [&](const QString& where, QWidget* start,
                          const std::function<bool(QWidget*)>& reached) {
        ASSERT_EQ(focus(), start);
        int stops = 0;
        bool partReached = false;
        do {
            QPointer<QWidget> was = focus();
            const QImage focused = look(was);
            key(Qt::Key_Tab);
            ASSERT_NE(focus(), nullptr) << "after " << stops << " stops";
            if (was && was->isVisible() && was != focus()) {
                const int round = 2 * (was->width() + was->height());
                const int standing = pixelsStandingOut(look(was), focused, 3.0);
                if (standing < std::min(round / 2, 60))
                    ringless.insert(describe(where, was) + QStringLiteral(" (%1 pixels)").arg(standing));
            }
            QWidget* at = focus();
            EXPECT_TRUE(at->isVisible()) << at->metaObject()->className();
            if (QAccessible::queryAccessibleInterface(at)->text(QAccessible::Name).trimmed().isEmpty())
                unnamed.insert(where + QStringLiteral(": ") +
                               QString::fromLatin1(at->metaObject()->className()) + QLatin1Char(' ') +
                               at->objectName());
            partReached = partReached || reached(at);
        } while (focus() != start && ++stops < 300);
        EXPECT_EQ(focus(), start) << "Tab never came back";
        EXPECT_TRUE(partReached) << "Tab never reached the page";
    };
    const auto onPage = [&](QWidget* at) { return window->pageHost()->isAncestorOf(at); };
    for (const char* title :
         {"Home", "Albums", "Artists", "Songs", "Genres", "Favorites", "Downloads", "Playlist 1"}) {
        SCOPED_TRACE(title);
        goTo(QString::fromLatin1(title));
        walk(QString::fromLatin1(title), tree, onPage);
    }
    const Album album = model->albums().value()->front();
    const struct {
        const char* where;
        std::function<void()> open;
    } others[] = {
        {"Artist", [&] { model->setRoute("artist:" + *album.artistId); }},
        {"Album", [&] { model->setRoute("album:" + album.id); }},
        {"Settings", [&] { world.coordinator().showSettings(); }},
        {"Queue",
         [&] {
             model->setRoute(std::string("Songs"));
             model->setQueuePresented(true);
         }},
    };
    for (const auto& other : others) {
        SCOPED_TRACE(other.where);
        other.open();
        loaded();
        ASSERT_TRUE(tabTo(tree));
        walk(QString::fromLatin1(other.where), tree,
             [&](QWidget* at) { return !window->sidebar()->isAncestorOf(at); });
    }
    model->setQueuePresented(false);
    // The details sheet keeps the keyboard to itself while it is open.
    model->setDetailsSong(soundingSong(world, model->songs().value()->front()));
    ASSERT_TRUE(waitUntil([] { return QApplication::activeModalWidget() != nullptr; }));
    QWidget* sheet = QApplication::activeModalWidget();
    ASSERT_TRUE(waitUntil([&] { return focus() && sheet->isAncestorOf(focus()); }));
    walk(QStringLiteral("Song Details"), focus(), [&](QWidget* at) { return sheet->isAncestorOf(at); });

    const auto lines = [](const std::set<QString>& found) {
        return QStringList(found.begin(), found.end()).join(QLatin1Char('\n')).toStdString();
    };
    EXPECT_TRUE(unnamed.empty()) << "stops without a name:\n" << lines(unnamed);
    EXPECT_TRUE(ringless.empty()) << "stops without a ring:\n" << lines(ringless);
}

// The prompts and the confirmation opened over the window, New Playlist,
// Rename Playlist and "Reset Sorvalind?", show the keyboard's place as the
// window does: each control Tab stops on, the default button too, stands out
// from its picture once Tab went on by 3 to 1 or more, all round a small
// control and along a good stretch of a large one. The pictures of each
// dialog with each control focused are kept.
TEST_F(KeysAlone, TheDialogsShowARingOnEachControl) {
    const Playlist playlist = model->playlists().value().front();
    ResetAppButton* reset = nullptr;
    const struct {
        const char* name;
        std::function<void()> open;
    } dialogs[] = {
        {"new-playlist",
         [&] {
             window->openNewPlaylist();
             ASSERT_TRUE(waitUntil([] { return QApplication::activeModalWidget() != nullptr; }));
             // A name, so that Create can be pressed.
             ASSERT_TRUE(waitUntil([] { return qobject_cast<QLineEdit*>(focus()) != nullptr; }));
             QTest::keyClicks(focus(), QStringLiteral("Mix"));
         }},
        {"rename-playlist", [&] { window->openRenamePlaylist(playlist); }},
        {"reset",
         [&] {
             world.coordinator().showSettings();
             loaded();
             reset = windows->mainWindow()->findChild<ResetAppButton*>();
             press(reset, "Reset");
         }},
    };
    const auto look = [](QWidget* stop) {
        for (int i = 0; i < 3; ++i) {
            processEvents();
            QTest::qWait(10);
        }
        QWidget* shown = stop->window();
        const QRect place(stop->mapTo(shown, QPoint(0, 0)), stop->size());
        return shown->grab(place.adjusted(-6, -6, 6, 6)).toImage();
    };
    QStringList ringless;
    for (const auto& dialog : dialogs) {
        SCOPED_TRACE(dialog.name);
        dialog.open();
        ASSERT_FALSE(HasFatalFailure());
        QWidget* shown = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            shown = QApplication::activeModalWidget();
            return shown && focus() && shown->isAncestorOf(focus());
        }));
        settle();
        QWidget* start = focus();
        int stops = 0;
        do {
            QPointer<QWidget> was = focus();
            const QImage focused = look(was);
            const QString what = QAccessible::queryAccessibleInterface(was)->text(QAccessible::Name);
            saveScreenshot(
                *shown, QStringLiteral("dialogs"),
                QStringLiteral("%1-%2-%3").arg(QString::fromLatin1(dialog.name)).arg(stops).arg(what));
            key(Qt::Key_Tab);
            ASSERT_NE(focus(), nullptr);
            ASSERT_TRUE(shown->isAncestorOf(focus())) << "Tab left the dialog";
            if (was && was != focus()) {
                const int round = 2 * (was->width() + was->height());
                const int standing = pixelsStandingOut(look(was), focused, 3.0);
                if (standing < std::min(round / 2, 60))
                    ringless << QStringLiteral("%1: %2 %3 (%4 pixels)")
                                    .arg(QString::fromLatin1(dialog.name),
                                         QString::fromLatin1(was->metaObject()->className()), what)
                                    .arg(standing);
            }
        } while (++stops < 10 && focus() != start);
        EXPECT_GE(stops, 2) << "Tab stopped on too few controls";
        shown->close();
        ASSERT_NO_FATAL_FAILURE(backToTheWindow());
    }
    EXPECT_TRUE(ringless.isEmpty()) << "stops without a ring:\n"
                                    << ringless.join(QLatin1Char('\n')).toStdString();
}

TEST_F(KeysAlone, TheSongTableLetsTabGoAndThePlayerBarsButtonsArePressedBySpace) {
    SongListTable* table = songsTable(1);
    ASSERT_NE(table, nullptr);
    ASSERT_TRUE(tabTo(table));
    key(Qt::Key_Down);
    key(Qt::Key_Return);
    auto* bar = window->findChild<PlayerBar*>();
    ASSERT_NE(bar, nullptr);
    ASSERT_TRUE(waitUntil([&] { return bar->isVisible() && controller().queue().value().current; }));
    // Tab leaves the table for the window's next part.
    table->setFocus();
    ASSERT_TRUE(waitUntil([&] { return table->hasFocus(); }));
    key(Qt::Key_Tab);
    EXPECT_NE(focus(), table);
    EXPECT_FALSE(table->isAncestorOf(focus()));
    // Space in the table plays and pauses.
    ASSERT_TRUE(tabTo(table));
    const bool playing = controller().isPlaying().value();
    key(Qt::Key_Space);
    ASSERT_TRUE(waitUntil([&] { return controller().isPlaying().value() != playing; }));

    const bool playingBefore = controller().isPlaying().value();
    const QueueState before = controller().queue().value();
    press(bar->shuffleButton(), "Shuffle");
    EXPECT_NE(controller().queue().value().shuffle, before.shuffle);
    press(bar->repeatButton(), "Repeat");
    EXPECT_NE(controller().queue().value().repeatMode, before.repeatMode);
    press(bar->queueToggle(), "the queue toggle");
    EXPECT_TRUE(model->queuePresented().value());
    EXPECT_EQ(controller().isPlaying().value(), playingBefore) << "no press played or paused";

    // The bar leaves with the song; the keyboard stays in the window.
    while (controller().queue().value().repeatMode != RepeatMode::off)
        controller().cycleRepeat();
    const Song last = *controller().queue().value().current->song;
    controller().play({last}, std::nullopt, std::nullopt, std::nullopt);
    settle();
    ASSERT_TRUE(tabTo(bar->queueToggle()));
    controller().next();
    ASSERT_TRUE(waitUntil([&] { return !bar->isVisible(); }));
    settle();
    ASSERT_NE(focus(), nullptr);
    EXPECT_TRUE(focus()->isVisible());
    EXPECT_TRUE(window->pageHost()->isAncestorOf(focus()))
        << "the keyboard moves to the page, not " << focus()->metaObject()->className();
}

// Tab into the song table puts the keyboard on a row with nothing
// selected: Return plays that row, the one the focus shows and a screen
// reader names.
TEST_F(KeysAlone, TabIntoTheSongTableAndReturnPlaysTheRowTheFocusShows) {
    SongListTable* table = songsTable(1);
    ASSERT_NE(table, nullptr);
    ASSERT_FALSE(table->selectionModel()->hasSelection());
    ASSERT_TRUE(tabTo(table));
    const QModelIndex shown = table->currentIndex();
    ASSERT_TRUE(shown.isValid());
    // The row the focus shows is chosen: it is marked, and the menu keys act
    // on it as Return does.
    const QModelIndexList chosen = table->selectionModel()->selectedRows();
    ASSERT_EQ(chosen.size(), 1);
    EXPECT_EQ(chosen.front().row(), shown.row());
    for (const auto& [menuKey, modifiers] :
         {std::pair{Qt::Key_Menu, Qt::NoModifier}, std::pair{Qt::Key_F10, Qt::ShiftModifier}}) {
        QTest::keyClick(table, menuKey, modifiers);
        QMenu* menu = table->openMenu();
        ASSERT_NE(menu, nullptr) << "the menu key opened nothing";
        QTest::keyClick(menu, Qt::Key_Escape);
        settle();
    }
    const QString title = shown.siblingAtColumn(0).data().toString();
    // To the list itself: offscreen, a closed menu gives the window back no
    // focus.
    QTest::keyClick(table, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return controller().queue().value().current != nullptr; }))
        << "Return played nothing";
    EXPECT_EQ(QString::fromStdString(controller().queue().value().current->song->title), title);
}

// Tab into a song table scrolled away from its top, with no row current or
// with its current row out of view, chooses a row the user can see: the
// first in view. It is marked, the Menu key opens its menu, and Return plays
// it rather than a song above the view.
TEST_F(KeysAlone, TabIntoAScrolledSongTableChoosesARowInView) {
    SongListTable* table = songsTable(40);
    ASSERT_NE(table, nullptr);
    QScrollBar* scroll = table->verticalScrollBar();
    ASSERT_TRUE(waitUntil([&] { return scroll->maximum() > 0; })) << "the table does not scroll";
    const auto shows = [&](int row) {
        const QRect rect = table->visualRect(table->model()->index(row, 0));
        return rect.top() >= 0 && rect.bottom() < table->viewport()->height();
    };
    // Each time the table is scrolled to its end by the pointer while the
    // keyboard is elsewhere: with no row current yet, and after Home made
    // the first row current.
    const struct {
        const char* what;
        Qt::Key before;
    } cases[] = {{"no row current", Qt::Key_unknown}, {"its current row above the view", Qt::Key_Home}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.before != Qt::Key_unknown) key(c.before);
        if (table->hasFocus()) key(Qt::Key_Tab);
        ASSERT_FALSE(table->hasFocus());
        scroll->setValue(scroll->maximum());
        settle();
        const int current = table->currentIndex().row();
        ASSERT_TRUE(current < 0 || !shows(current)) << "row " << current << " is in view";
        ASSERT_TRUE(tabTo(table));
        const int row = table->currentIndex().row();
        ASSERT_GE(row, 0);
        EXPECT_TRUE(shows(row)) << "row " << row << " is out of view";
        EXPECT_FALSE(row > 0 && shows(row - 1)) << "row " << row << " is not the first in view";
        const QModelIndexList chosen = table->selectionModel()->selectedRows();
        ASSERT_EQ(chosen.size(), 1);
        EXPECT_EQ(chosen.front().row(), row);
        saveScreenshot(*windows->mainWindow(), QStringLiteral("keyboard"),
                       QStringLiteral("tab-into-scrolled-table-") + (c.before == Qt::Key_unknown
                                                                         ? QStringLiteral("none-current")
                                                                         : QStringLiteral("current-above")));
        QTest::keyClick(table, Qt::Key_Menu);
        ASSERT_NE(table->openMenu(), nullptr) << "the Menu key opened nothing";
        QTest::keyClick(table->openMenu(), Qt::Key_Escape);
        // As a desktop gives the window back its focus when a menu closes.
        backToTheWindow();
        ASSERT_TRUE(table->hasFocus());
        EXPECT_EQ(table->currentIndex().row(), row);
        const QString title = table->model()->index(row, 0).data().toString();
        key(Qt::Key_Return);
        ASSERT_TRUE(waitUntil([&] {
            const auto& playing = controller().queue().value().current;
            return playing && QString::fromStdString(playing->song->title) == title;
        })) << "Return played another song than "
            << title.toStdString();
        controller().pause();
    }
}

// Rows the user chose several at a time (Ctrl-clicks, a Shift-click, Shift
// and the arrows) stay chosen when the table is scrolled away from them by
// the pointer and Tab brings the keyboard back: the keyboard stands on the
// first row in view, beside them, and the Menu key opens the menu of the
// rows chosen (one without a single song's details).
TEST_F(KeysAlone, TabIntoAScrolledSongTableKeepsTheRowsTheUserChose) {
    SongListTable* table = songsTable(40);
    ASSERT_NE(table, nullptr);
    QScrollBar* scroll = table->verticalScrollBar();
    ASSERT_TRUE(waitUntil([&] { return scroll->maximum() > 0; })) << "the table does not scroll";
    const auto shows = [&](int row) {
        const QRect rect = table->visualRect(table->model()->index(row, 0));
        return rect.top() >= 0 && rect.bottom() < table->viewport()->height();
    };
    const auto click = [&](int row, Qt::KeyboardModifiers modifiers) {
        const QRect rect = table->visualRect(table->model()->index(row, static_cast<int>(SongColumn::title)));
        QTest::mouseClick(table->viewport(), Qt::LeftButton, modifiers, rect.center());
        settle();
    };
    const auto chosen = [&] {
        std::set<int> rows;
        for (const QModelIndex& index : table->selectionModel()->selectedRows())
            rows.insert(index.row());
        return rows;
    };
    const struct {
        const char* what;
        std::function<void()> choose;
        std::set<int> rows;
    } cases[] = {
        {"rows Ctrl-clicked",
         [&] {
             click(1, Qt::NoModifier);
             click(3, Qt::ControlModifier);
             click(4, Qt::ControlModifier);
         },
         {1, 3, 4}},
        {"a range Shift-clicked",
         [&] {
             click(2, Qt::NoModifier);
             click(5, Qt::ShiftModifier);
         },
         {2, 3, 4, 5}},
        {"rows chosen by Shift and Down",
         [&] {
             if (table->hasFocus()) key(Qt::Key_Tab);
             ASSERT_TRUE(tabTo(table));
             key(Qt::Key_Home, Qt::ControlModifier);
             key(Qt::Key_Down);
             for (int i = 0; i < 2; ++i)
                 key(Qt::Key_Down, Qt::ShiftModifier);
         },
         {1, 2, 3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        scroll->setValue(0);
        settle();
        ASSERT_NO_FATAL_FAILURE(c.choose());
        ASSERT_EQ(chosen(), c.rows);
        if (table->hasFocus()) key(Qt::Key_Tab);
        ASSERT_FALSE(table->hasFocus());
        scroll->setValue(scroll->maximum());
        settle();
        ASSERT_FALSE(shows(table->currentIndex().row()));
        ASSERT_TRUE(tabTo(table));
        const int row = table->currentIndex().row();
        EXPECT_TRUE(shows(row)) << "row " << row << " is out of view";
        EXPECT_FALSE(row > 0 && shows(row - 1)) << "row " << row << " is not the first in view";
        EXPECT_EQ(chosen(), c.rows);
        QTest::keyClick(table, Qt::Key_Menu);
        QMenu* menu = table->openMenu();
        ASSERT_NE(menu, nullptr) << "the Menu key opened nothing";
        for (const QAction* action : menu->actions())
            EXPECT_NE(action->text().toStdString(), "Song Details…") << "the menu is one row's";
        QTest::keyClick(menu, Qt::Key_Escape);
        backToTheWindow();
        EXPECT_EQ(chosen(), c.rows);
    }
}

// A menu opened by the Menu key is on its first item, as after Down, so
// that Return takes it at once; one a right click opens starts on nothing.
TEST_F(KeysAlone, AMenuTheMenuKeyOpensStartsOnItsFirstItem) {
    SongListTable* table = songsTable(2);
    ASSERT_NE(table, nullptr);
    ASSERT_TRUE(tabTo(table));
    // The menu is for the selected songs.
    key(Qt::Key_Down);
    key(Qt::Key_Menu);
    QMenu* menu = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        menu = table->openMenu();
        return menu && menu->isVisible();
    }));
    const QAction* first = nullptr;
    for (const QAction* action : menu->actions())
        if (!first && action->isVisible() && action->isEnabled() && !action->isSeparator()) first = action;
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(waitUntil([&] { return menu->activeAction() == first; })) << "the menu highlights nothing";
    QTest::keyClick(menu, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return !table->openMenu(); }));

    const QRect row = table->visualRect(table->model()->index(1, 0));
    QTest::mouseClick(table->viewport(), Qt::RightButton, Qt::NoModifier, row.center());
    settle();
    if (!table->openMenu()) {
        QContextMenuEvent click(QContextMenuEvent::Mouse, row.center(),
                                table->viewport()->mapToGlobal(row.center()));
        QApplication::sendEvent(table->viewport(), &click);
    }
    ASSERT_TRUE(waitUntil([&] { return table->openMenu() && table->openMenu()->isVisible(); }));
    settle();
    EXPECT_EQ(table->openMenu()->activeAction(), nullptr) << "the pointer's menu starts on an item";
    table->openMenu()->close();
}

// Home's, the Albums page's and the statistics' buttons answer Space; the
// sidebar's "New Playlist" row asks for a name with Return and keeps the
// keyboard through the prompt.
TEST_F(KeysAlone, HomeAlbumsStatisticsAndTheSidebarsNewPlaylist) {
    goTo(QStringLiteral("Home"));
    auto* home = page<HomePage>();
    ASSERT_NE(home, nullptr);
    HomeAlbumBanner& banner = *home->banner();
    const std::vector<Album> albums = model->featuredAlbums().value().albums;
    ASSERT_GT(albums.size(), 2u);
    const auto selected = [&] { return model->featuredAlbums().value().selectedID; };

    press(banner.dots()[2], "a page dot");
    EXPECT_EQ(selected(), albums[2].id);
    press(banner.nextButton(), "Next album");
    EXPECT_EQ(selected(), albums[3 % albums.size()].id);
    press(banner.previousButton(), "Previous album");
    EXPECT_EQ(selected(), albums[2].id);
    press(banner.pauseButton(), "Pause slideshow");
    EXPECT_EQ(banner.pauseButton()->accessibleName(), QStringLiteral("Resume slideshow"));
    EXPECT_FALSE(banner.rotating());
    press(banner.refreshButton(), "Refresh featured albums");
    EXPECT_NE(selected(), std::nullopt);

    ASSERT_FALSE(home->rows().empty());
    HomeAlbumRow* shelf = home->rows().front();
    // Tab may have scrolled the shelf on its way through the tiles: the
    // arrow that can go is pressed.
    ASSERT_TRUE(waitUntil([&] {
        return shelf->rightButton()->isEnabled() || shelf->leftButton()->isEnabled();
    })) << "the shelf has more albums than it shows";
    const bool right = shelf->rightButton()->isEnabled();
    const std::optional<double> target = shelf->scrollTarget();
    press(right ? shelf->rightButton() : shelf->leftButton(), "a shelf's scroll button");
    ASSERT_TRUE(shelf->scrollTarget().has_value());
    EXPECT_NE(shelf->scrollTarget(), target);

    // A shelf's album opens with Space.
    auto* tile = qobject_cast<HomeAlbumTile*>(shelf->tile(1));
    ASSERT_NE(tile, nullptr);
    const std::string tileAlbum = tile->albumId();
    press(tile, "a shelf's album");
    EXPECT_EQ(model->route().value(), std::optional<std::string>("album:" + tileAlbum));

    goTo(QStringLiteral("Home"));
    home = page<HomePage>();
    ASSERT_NE(home, nullptr);
    const std::string shown = *selected();
    press(home->banner()->viewButton(), "View Album");
    EXPECT_EQ(model->route().value(), std::optional<std::string>("album:" + shown));
    ASSERT_TRUE(waitUntil([&] { return focus() && window->pageHost()->page()->isAncestorOf(focus()); }))
        << "the album page takes the keyboard";

    goTo(QStringLiteral("Albums"));
    auto* albumsPage = page<AlbumsPage>();
    ASSERT_NE(albumsPage, nullptr);
    auto* favorites = albumsPage->grid().findChild<QCheckBox*>();
    press(favorites, "the Favorites filter");
    EXPECT_TRUE(albumsPage->grid().favoritesOnly());

    press(window->sidebar()->serverButton(), "the statistics button");
    EXPECT_EQ(model->route().value(), std::optional<std::string>("Server Statistics"));

    SidebarTree* tree = window->sidebar()->tree();
    ASSERT_TRUE(tabTo(tree));
    for (int i = 0; i < 40 && tree->currentIndex() != tree->newPlaylistRow(); ++i)
        key(Qt::Key_Down);
    ASSERT_EQ(tree->currentIndex(), tree->newPlaylistRow());
    key(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([] { return QApplication::activeModalWidget() != nullptr; }))
        << "Return on New Playlist asks for the name";
    QTest::keyClick(QApplication::activeModalWidget(), Qt::Key_Escape);
    backToTheWindow();
    // The keyboard comes back to the row it left, not to the "Library"
    // header; a list made from there takes it.
    EXPECT_TRUE(tree->hasFocus());
    EXPECT_EQ(tree->currentIndex(), tree->newPlaylistRow());
    key(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return window->openPrompt() && window->openPrompt()->isVisible(); }));
    QTest::keyClicks(window->openPrompt()->field(), QStringLiteral("Made by keys"));
    QTest::keyClick(window->openPrompt()->field(), Qt::Key_Return);
    backToTheWindow();
    ASSERT_TRUE(waitUntil([&] {
        return tree->currentIndex().data().toString() == QStringLiteral("Made by keys");
    })) << "the keyboard is on "
        << tree->currentIndex().data().toString().toStdString();
    EXPECT_TRUE(tree->hasFocus());
    EXPECT_TRUE(tree->playlistAt(tree->currentIndex()).has_value());
}

TEST_F(KeysAlone, SearchsPlayResultsAndTheSettingsControls) {
    ASSERT_TRUE(tabTo(window->searchField()));
    QTest::keyClicks(window->searchField(), QStringLiteral("1"));
    loaded();
    QPushButton* playResults = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        playResults = window->findChild<QPushButton*>(QStringLiteral("playResults"));
        return playResults && playResults->isVisible();
    }));
    press(playResults, "Play Results");
    ASSERT_TRUE(waitUntil([&] { return controller().queue().value().current != nullptr; }))
        << "the results play";

    press(window->sidebar()->settingsRow(), "the settings row");
    loaded();
    auto* settings = window->findChild<SettingsView*>();
    ASSERT_NE(settings, nullptr);
    const bool offline = model->isOffline().value();
    press(settings->offlineMode(), "Offline mode");
    EXPECT_NE(model->isOffline().value(), offline);
    const bool automatic = settings->automaticFavorites()->isChecked();
    press(settings->automaticFavorites(), "automatic favourites");
    EXPECT_NE(settings->automaticFavorites()->isChecked(), automatic);
    press(settings->showFolderButton(), "Show Download Folder");
    EXPECT_EQ(workspace.folders.size(), 1u);
    press(settings->privacyButton(), "Privacy Policy");
    EXPECT_EQ(workspace.urls.size(), 1u);
    press(settings->resetButton(), "Reset");
    ASSERT_TRUE(waitUntil([&] { return settings->resetButton()->confirmation() != nullptr; }));
    QTest::keyClick(QApplication::activeModalWidget() ? QApplication::activeModalWidget()
                                                      : settings->resetButton()->confirmation(),
                    Qt::Key_Escape);
    EXPECT_TRUE(waitUntil([&] { return settings->resetButton()->confirmation() == nullptr; }));
}

// The focus shows where the views paint their own controls or their style
// sheets hide the style's frame: the queue toggle, the banner's buttons and
// dots, a home tile, an album grid tile, the album page's accent-filled
// Play and the artist header's heart each look different once Tab is on
// them. Pictures go
// to <build>/screenshots/keyboard/.
TEST_F(KeysAlone, TheFocusShowsOnSelfPaintedControls) {
    QMainWindow& main = *windows->mainWindow();
    const auto look = [&](QWidget* area, QRect rect) {
        EXPECT_TRUE(waitUntilStill(*area->window()));
        return area->grab(rect.adjusted(-4, -4, 4, 4)).toImage();
    };
    // The control's place in its parent, which a scroll moves as a whole.
    const auto shows = [&](QWidget* control, const char* name) {
        const QImage before = look(control->parentWidget(), control->geometry());
        ASSERT_TRUE(tabTo(control)) << name;
        EXPECT_NE(look(control->parentWidget(), control->geometry()), before) << name << " shows no focus";
        EXPECT_FALSE(saveScreenshot(main, QStringLiteral("keyboard"), QString::fromLatin1(name)).isEmpty());
    };
    controller().play({world.playableSong("s1")}, std::nullopt, std::nullopt, std::nullopt);
    auto* bar = window->findChild<PlayerBar*>();
    ASSERT_TRUE(waitUntil([&] { return bar->isVisible(); }));
    controller().pause();
    shows(bar->queueToggle(), "focus-queue-toggle");

    goTo(QStringLiteral("Home"));
    auto* home = page<HomePage>();
    ASSERT_NE(home, nullptr);
    HomeAlbumBanner& banner = *home->banner();
    banner.setReduceMotion(true);
    shows(banner.playButton(), "focus-banner-play");
    shows(banner.viewButton(), "focus-banner-view");
    shows(banner.dots()[1], "focus-banner-dot");
    shows(banner.nextButton(), "focus-banner-next");
    ASSERT_FALSE(home->rows().empty());
    shows(home->rows().front()->tile(0), "focus-home-tile");

    goTo(QStringLiteral("Albums"));
    auto* grid = window->findChild<AlbumGridView*>();
    ASSERT_NE(grid, nullptr);
    const QRect second = grid->visualRect(grid->model()->index(1, 0));
    const QImage before = look(grid->viewport(), second);
    ASSERT_TRUE(tabTo(grid));
    key(Qt::Key_Home);
    key(Qt::Key_Right);
    ASSERT_EQ(grid->currentIndex().row(), 1);
    EXPECT_NE(look(grid->viewport(), second), before) << "the grid's current tile shows no focus";
    EXPECT_FALSE(
        saveScreenshot(main, QStringLiteral("keyboard"), QStringLiteral("focus-album-grid-tile")).isEmpty());
    key(Qt::Key_Return);
    loaded();
    auto* album = page<AlbumPage>();
    ASSERT_NE(album, nullptr) << "Return opens the album";
    shows(&album->header().playButton(), "focus-album-play");

    // The heart on the artist's tinted header.
    model->setRoute("artist:" + model->artists().value()->front().id);
    loaded();
    auto* artist = page<ArtistPage>();
    ASSERT_NE(artist, nullptr);
    auto* heart = artist->findChild<FavoriteButton*>();
    ASSERT_NE(heart, nullptr);
    // The page may open with the keyboard on it: its picture with the focus
    // is set against its picture once Tab went on.
    ASSERT_TRUE(tabTo(heart));
    const QImage focused = look(heart->parentWidget(), heart->geometry());
    EXPECT_FALSE(
        saveScreenshot(main, QStringLiteral("keyboard"), QStringLiteral("focus-artist-heart")).isEmpty());
    key(Qt::Key_Tab);
    ASSERT_NE(focus(), heart);
    // Over the header's tint, whatever its colour.
    EXPECT_GE(pixelsStandingOut(look(heart->parentWidget(), heart->geometry()), focused), 20)
        << "the heart shows its focus faintly";
}

// Return and the keypad's Enter press the focused button or link as Space
// does: a page's button, the player bar's buttons and a sheet's link, none
// of them a default button. A check box is toggled by Space alone. The
// sheet's link leaves the keyboard on the page it opened.
TEST_F(KeysAlone, ReturnAndEnterPressWhatSpacePresses) {
    ASSERT_TRUE(showSongs(*model));
    // A song of the library, whose details link to its album and artist.
    const Song song = soundingSong(world, model->songs().value()->front());
    ASSERT_TRUE(song.artist.has_value() && song.artistId.has_value());
    controller().play({song}, std::nullopt, std::nullopt, std::nullopt);
    auto* bar = window->findChild<PlayerBar*>();
    ASSERT_TRUE(waitUntil([&] { return bar->isVisible(); }));
    controller().pause();
    settle();
    const auto sheet = [] { return qobject_cast<SongDetailsView*>(QApplication::activeModalWidget()); };
    // The sheet's value that links to the song's artist.
    const QString artist = QString::fromStdString(*song.artist);
    const auto artistLink = [&]() -> QWidget* {
        if (!sheet()) return nullptr;
        for (QPushButton* link : sheet()->findChildren<QPushButton*>())
            if (link->accessibleDescription().startsWith(QStringLiteral("Open ")) &&
                link->accessibleName() == QStringLiteral("Artist: ") + artist)
                return link;
        return nullptr;
    };
    const auto settings = [&] { return window->findChild<SettingsView*>(); };
    const auto toSettings = [&] {
        model->setRoute(std::string("Settings"));
        loaded();
    };
    const bool shuffled = controller().queue().value().shuffle;
    const bool offline = model->isOffline().value();

    const struct {
        const char* what;
        std::function<void()> reach;
        std::function<QWidget*()> control;
        Qt::Key key;
        std::function<bool()> pressed;
    } cases[] = {
        {"Edit Connection Settings…", toSettings, [&] { return settings()->editButton(); }, Qt::Key_Return,
         [&] { return settings()->signInForm()->isVisible(); }},
        {"Show Download Folder", toSettings, [&] { return settings()->showFolderButton(); }, Qt::Key_Enter,
         [&] { return workspace.folders.size() == 1; }},
        {"the Offline mode box", toSettings, [&] { return settings()->offlineMode(); }, Qt::Key_Return,
         [&] { return model->isOffline().value() != offline; }},
        {"the player's Shuffle", [] {}, [&] { return bar->shuffleButton(); }, Qt::Key_Enter,
         [&] { return controller().queue().value().shuffle != shuffled; }},
        {"the player's Song Details", [] {}, [&] { return bar->detailsButton(); }, Qt::Key_Return,
         [&] { return sheet() != nullptr; }},
        {"the sheet's artist", [] {}, artistLink, Qt::Key_Enter,
         [&] { return !sheet() && model->route().value() == "artist:" + *song.artistId; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.reach();
        ASSERT_TRUE(waitUntil([&] { return c.control() != nullptr; }));
        // Asked afresh at each step: a sheet fills in its values as they
        // load, and a link may be made again meanwhile.
        ASSERT_TRUE(tabUntil([&](QWidget* at) { return at == c.control(); }))
            << c.what << " is out of Tab's reach";
        QWidget* control = focus();
        const bool box = qobject_cast<QCheckBox*>(control) != nullptr;
        // The press may end the control (a sheet's link closes the sheet).
        QTest::keyClick(control, c.key, c.key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
        settle();
        if (box)
            EXPECT_FALSE(c.pressed()) << "Return toggled a check box";
        else
            EXPECT_TRUE(waitUntil(c.pressed)) << c.what << " did not answer the key";
    }
    EXPECT_FALSE(controller().isPlaying().value()) << "no press played";
    // The sheet's link leaves the keyboard on the page it opened, not on the
    // bar's Song Details nor on the first control of the window (Back), also
    // when the page is loaded before the window is active again.
    loaded();
    backToTheWindow();
    EXPECT_TRUE(waitUntil([&] { return focus() && window->pageHost()->page()->isAncestorOf(focus()); }))
        << "the keyboard is on a " << (focus() ? focus()->metaObject()->className() : "nothing");
}

// A link followed in Song Details leaves the keyboard on the page it opened
// also when the window is active again before that page has shown (as a
// desktop's window manager makes it, at once): not on the first control of
// the window, the toolbar's Back, on its way or at the end.
TEST_F(KeysAlone, ALinkFollowedInSongDetailsLeavesTheKeyboardOnThePageItOpened) {
    ASSERT_TRUE(showSongs(*model));
    const Song song = model->songs().value()->front();
    ASSERT_TRUE(song.artist && song.album && song.genre);
    const auto sheet = [] { return qobject_cast<SongDetailsView*>(QApplication::activeModalWidget()); };
    QMainWindow& main = *windows->mainWindow();
    for (const QString& link : {QStringLiteral("Album: ") + QString::fromStdString(*song.album),
                                QStringLiteral("Genre: ") + QString::fromStdString(*song.genre),
                                QStringLiteral("Artist: ") + QString::fromStdString(*song.artist)}) {
        SCOPED_TRACE(link.toStdString());
        model->setDetailsSong(song);
        ASSERT_TRUE(waitUntil([&] { return sheet() != nullptr; }));
        const auto named = [&]() -> QWidget* {
            if (!sheet()) return nullptr;
            for (QPushButton* each : sheet()->findChildren<QPushButton*>())
                if (each->accessibleName() == link) return each;
            return nullptr;
        };
        ASSERT_TRUE(waitUntil([&] { return named() != nullptr; }));
        ASSERT_TRUE(tabUntil([&](QWidget* at) { return at == named(); })) << "the link is out of Tab's reach";
        const LibraryPage* before = window->pageHost()->page();
        FocusStops stops;
        QTest::keyClick(focus(), Qt::Key_Return);
        // The window manager gives the window back its activation as the
        // sheet goes, before the page opened has shown (at the next turn
        // of the event loop).
        ASSERT_EQ(sheet(), nullptr);
        QApplication::setActiveWindow(&main);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
        loaded();
        ASSERT_NE(window->pageHost()->page(), before) << "the link opened no page";
        ASSERT_NE(focus(), nullptr);
        EXPECT_TRUE(window->pageHost()->page()->isAncestorOf(focus()))
            << "the keyboard is on a " << focus()->metaObject()->className();
        for (const QPointer<QWidget>& stop : stops.stops) {
            if (stop && stop->window() == &main) {
                EXPECT_TRUE(window->pageHost()->page()->isAncestorOf(stop))
                    << "the keyboard stopped on a " << stop->metaObject()->className();
            }
        }
    }
}

// The connection form takes the keyboard as it opens, on its first field,
// and gives it back to "Edit Connection Settings…" as it closes, with the
// button scrolled into view from wherever the page was. Pictures go to
// <build>/screenshots/keyboard/.
TEST_F(KeysAlone, TheConnectionFormTakesTheKeyboardAndGivesItBack) {
    QMainWindow& main = *windows->mainWindow();
    SettingsView* settings = settingsInAShortWindow();
    ASSERT_NE(settings, nullptr);
    QPushButton* edit = settings->editButton();
    ASSERT_TRUE(tabTo(edit)) << "Edit Connection Settings… is out of Tab's reach";
    FocusStops stops;
    key(Qt::Key_Space);
    ConnectionSettingsView* form = settings->signInForm();
    ASSERT_TRUE(waitUntil([&] { return form->isVisible(); }));
    settle();
    EXPECT_EQ(focus(), form->addressField());
    for (const QPointer<QWidget>& stop : stops.stops)
        EXPECT_EQ(stop.data(), form->addressField())
            << "the keyboard passed by a " << (stop ? stop->metaObject()->className() : "gone widget");
    EXPECT_FALSE(
        saveScreenshot(main, QStringLiteral("keyboard"), QStringLiteral("settings-form-opened")).isEmpty());

    // The user went down the page before leaving the form.
    settings->verticalScrollBar()->setValue(settings->verticalScrollBar()->maximum());
    settle();
    ASSERT_TRUE(form->isAncestorOf(focus()));
    key(Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return !form->isVisible(); }));
    settle();
    EXPECT_EQ(focus(), edit);
    const QRect place(edit->mapTo(settings->viewport(), QPoint(0, 0)), edit->size());
    EXPECT_TRUE(settings->viewport()->rect().contains(place))
        << "the button is out of view at " << place.y() << " of " << settings->viewport()->height();
    EXPECT_FALSE(
        saveScreenshot(main, QStringLiteral("keyboard"), QStringLiteral("settings-form-closed")).isEmpty());
}

// Ctrl+Shift+K on the Settings page, with the keyboard low on it, opens the
// form with the keyboard on its first field, in view, as it does from any
// other page: Escape then closes the form and a stray Return types nothing
// into the reset prompt.
TEST_F(KeysAlone, TheConnectionShortcutOnTheSettingsPageFocusesTheForm) {
    SettingsView* settings = settingsInAShortWindow();
    ASSERT_NE(settings, nullptr);
    ASSERT_TRUE(tabTo(settings->resetButton())) << "Reset is out of Tab's reach";
    key(Qt::Key_K, Qt::ControlModifier | Qt::ShiftModifier);
    ConnectionSettingsView* form = settings->signInForm();
    ASSERT_TRUE(waitUntil([&] { return form->isVisible(); }));
    settle();
    EXPECT_EQ(focus(), form->addressField());
    const QRect place(form->addressField()->mapTo(settings->viewport(), QPoint(0, 0)),
                      form->addressField()->size());
    EXPECT_TRUE(settings->viewport()->rect().contains(place)) << "the field is out of view";
    key(Qt::Key_Escape);
    EXPECT_TRUE(waitUntil([&] { return !form->isVisible(); })) << "Escape left the form open";
    settle();
    EXPECT_EQ(focus(), settings->editButton());
    EXPECT_EQ(settings->resetButton()->confirmation(), nullptr);
}

// Ctrl+Shift+K from another page, the keyboard in the sidebar, and from
// the player bar on the Settings page opens the form with the keyboard on
// its first field: a letter typed next goes there.
TEST_F(KeysAlone, TheConnectionShortcutFromTheSidebarOrTheBarFocusesTheForm) {
    SongListTable* table = songsTable(1);
    ASSERT_NE(table, nullptr);
    controller().play({model->songs().value()->front()}, std::nullopt, std::nullopt, std::nullopt);
    auto* bar = window->findChild<PlayerBar*>();
    ASSERT_TRUE(waitUntil([&] { return bar->isVisible(); }));
    // A song left playing ends on a slow machine before the bar is reached,
    // and the bar goes with it.
    controller().pause();
    settle();
    for (const bool fromTheBar : {false, true}) {
        SCOPED_TRACE(fromTheBar ? "from the bar on Settings" : "from the sidebar on Songs");
        if (fromTheBar) {
            key(Qt::Key_Escape);
            ASSERT_TRUE(tabTo(bar->playPauseButton()));
        } else {
            ASSERT_TRUE(tabTo(window->sidebar()->tree()));
        }
        key(Qt::Key_K, Qt::ControlModifier | Qt::ShiftModifier);
        SettingsView* settings = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            settings = window->findChild<SettingsView*>();
            return settings && settings->signInForm()->isVisible();
        }));
        ASSERT_TRUE(waitUntil([&] { return focus() == settings->signInForm()->addressField(); }))
            << "the keyboard stayed on " << (focus() ? focus()->metaObject()->className() : "nothing");
    }
}

// The arrows move between the artist page's Albums and Songs as a click
// does: the list shown follows the segment chosen.
TEST_F(KeysAlone, TheArrowsSwitchTheArtistPagesList) {
    const Artist artist = model->artists().value()->front();
    model->setRoute("artist:" + artist.id);
    loaded();
    auto* artistPage = page<ArtistPage>();
    ASSERT_NE(artistPage, nullptr);
    QPushButton& albums = artistPage->scopeButton(QStringLiteral("Albums"));
    QPushButton& songs = artistPage->scopeButton(QStringLiteral("Songs"));
    ASSERT_TRUE(tabTo(&albums)) << "the switch is out of Tab's reach";
    key(Qt::Key_Right);
    EXPECT_EQ(focus(), &songs);
    EXPECT_TRUE(songs.isChecked());
    EXPECT_EQ(artistPage->scope(), QStringLiteral("Songs"));
    ASSERT_NE(artistPage->songsView(), nullptr);
    EXPECT_TRUE(waitUntil([&] { return artistPage->songsView()->isVisible(); }));
    key(Qt::Key_Left);
    EXPECT_EQ(focus(), &albums);
    EXPECT_EQ(artistPage->scope(), QStringLiteral("Albums"));
    EXPECT_TRUE(waitUntil([&] { return artistPage->albumGrid().isVisible(); }));
}

// The downloads page's buttons of the rows out of view come in as the
// arrows or Page Down move through the list: the last row's button is then
// reached by Tab and pressed by Space.
TEST_F(KeysAlone, TheDownloadsListBringsItsRowsButtonsInAsTheKeysScrollIt) {
    model->setRoute(std::string("Songs"));
    ASSERT_TRUE(waitUntil([&] { return model->songs().value() && model->songs().value()->size() > 30; }));
    std::vector<Song> songs(model->songs().value()->begin(), model->songs().value()->begin() + 30);
    const auto file =
        fixtures::flac(fixtures::programFolder("keys-alone"), "short", fixtures::Tone{48000, 2, 16, 4800});
    std::ifstream in(file, std::ios::binary);
    const std::string flac(std::istreambuf_iterator<char>(in), {});
    for (Song& song : songs) {
        world.server().setMedia(
            song.id, loopback::FakeMedia{.original = flac, .contentType = "audio/flac", .mp3 = {}});
        song.size.reset();
        song.duration = 0.1;
    }
    model->downloads().enqueue(songs, DownloadQuality::original);
    ASSERT_TRUE(waitUntil([&] { return model->downloads().records().value().size() == songs.size(); },
                          std::chrono::seconds(60)));

    goTo(QStringLiteral("Downloads"));
    auto* view = window->findChild<DownloadsView*>();
    ASSERT_NE(view, nullptr);
    DownloadsList& list = view->list();
    const int last = list.model()->rowCount() - 1;
    const auto lastPlay = [&]() -> DownloadsRowButton* {
        for (DownloadsRowButton* button : list.buttons().buttons())
            if (button->row() == last && button->kind() == DownloadsHit::play) return button;
        return nullptr;
    };
    settle();
    ASSERT_EQ(lastPlay(), nullptr) << "the list is longer than the page";

    struct Case {
        const char* what;
        int key;
    };
    for (const Case& c : {Case{"Down", Qt::Key_Down}, Case{"Page Down", Qt::Key_PageDown}}) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(tabTo(&list));
        key(Qt::Key_Home);
        ASSERT_TRUE(
            waitUntil([&] { return list.verticalScrollBar()->value() == 0 && lastPlay() == nullptr; }));
        for (int i = 0; i < 200 && list.currentIndex().row() != last; ++i)
            key(c.key);
        ASSERT_EQ(list.currentIndex().row(), last);
        EXPECT_TRUE(waitUntil([&] { return lastPlay() != nullptr; })) << "the last row's button came in";
    }
    const DownloadRecord* lastRecord = list.rows().record(last);
    ASSERT_NE(lastRecord, nullptr);
    const std::string lastSong = lastRecord->song.id;
    // Noted as the queue changes: the song lasts a tenth of a second, which
    // a loaded machine may spend before a look at the queue.
    std::atomic<bool> played = false;
    const Subscription queue = controller().queue().subscribe([&](const QueueState& now) {
        if (now.current && now.current->song->id == lastSong) played = true;
    });
    press(lastPlay(), "the last row's Play");
    ASSERT_TRUE(waitUntil([&] { return played.load(); }));
}

TEST_F(KeysAlone, TheDownloadsPagesButtons) {
    // One song downloads for good; two more stall, so that they stay transfers.
    model->setRoute(std::string("Songs"));
    ASSERT_TRUE(waitUntil([&] { return model->songs().value() && model->songs().value()->size() > 3; }));
    const std::vector<Song> songs = *model->songs().value();
    Song kept = songs[0];
    kept.size.reset();
    kept.duration = 1.0;
    const auto file =
        fixtures::flac(fixtures::programFolder("keys-alone"), "song", fixtures::Tone{48000, 2, 16, 48000});
    std::ifstream in(file, std::ios::binary);
    const std::string flac(std::istreambuf_iterator<char>(in), {});
    for (const Song& song : songs)
        world.server().setMedia(
            song.id, loopback::FakeMedia{.original = flac, .contentType = "audio/flac", .mp3 = {}});
    model->downloads().enqueue({kept}, DownloadQuality::original);
    ASSERT_TRUE(waitUntil([&] { return model->downloads().records().value().size() == 1; },
                          std::chrono::seconds(10)));
    world.server().injectFault(loopback::FakeFault::stallAt(1000), 10, "download");
    model->downloads().enqueue({songs[1], songs[2]}, DownloadQuality::original);
    const auto status = [&](std::size_t at) {
        const auto& jobs = model->downloads().jobs().value();
        return at < jobs.size() ? jobs[at].status : std::string();
    };
    ASSERT_TRUE(waitUntil([&] { return status(0) == DownloadJob::downloading; }, std::chrono::seconds(10)));

    goTo(QStringLiteral("Downloads"));
    auto* view = window->findChild<DownloadsView*>();
    ASSERT_NE(view, nullptr);
    DownloadsList& list = view->list();
    // The stand-in Tab reaches for a painted button of a row.
    const auto standIn = [&](DownloadsHit kind, const std::string& id) -> DownloadsRowButton* {
        settle();
        for (DownloadsRowButton* button : list.buttons().buttons()) {
            if (button->kind() != kind) continue;
            const DownloadJob* job = list.rows().job(button->row());
            const DownloadRecord* record = list.rows().record(button->row());
            if (id.empty() || (job && job->id() == id) || (record && record->id() == id)) return button;
        }
        return nullptr;
    };
    const std::string first = model->downloads().jobs().value()[0].id();
    const std::string second = model->downloads().jobs().value()[1].id();

    press(standIn(DownloadsHit::pause, first), "Pause");
    ASSERT_TRUE(waitUntil([&] { return status(0) == DownloadJob::paused; }));
    press(standIn(DownloadsHit::retry, first), "Retry");
    ASSERT_TRUE(waitUntil([&] { return status(0) != DownloadJob::paused; }));
    press(standIn(DownloadsHit::cancel, first), "cancel");
    ASSERT_TRUE(waitUntil([&] {
        const auto& jobs = model->downloads().jobs().value();
        return jobs.size() == 1 && jobs[0].id() == second;
    }));
    press(standIn(DownloadsHit::cancelAll, {}), "Cancel All Transfers");
    ASSERT_TRUE(waitUntil([&] { return model->downloads().jobs().value().empty(); }));

    press(standIn(DownloadsHit::play, {}), "Play offline copy");
    ASSERT_TRUE(waitUntil([&] {
        const auto& current = controller().queue().value().current;
        return current && current->song->id == kept.id;
    }));
    press(&view->removeAllButton(), "Remove All");
    ASSERT_TRUE(waitUntil([&] { return model->downloads().records().value().empty(); }));
    world.server().releaseStalled();
}

// The focus shows plainly on the Downloads list, a search result row and
// the details sheet's Done, which showed it faintly or not at all.
TEST_F(KeysAlone, TheFocusShowsPlainlyOnListsAndTheDetailsSheet) {
    const auto look = [&](QWidget* area, QRect rect) {
        EXPECT_TRUE(waitUntilStill(*area->window()));
        return area->grab(rect.adjusted(-4, -4, 4, 4)).toImage();
    };
    const auto clear = [](const QImage& before, const QImage& after) {
        return plainlyChangedPixels(before, after) >= 20;
    };

    goTo(QStringLiteral("Downloads"));
    auto* downloads = window->findChild<DownloadsView*>();
    ASSERT_NE(downloads, nullptr);
    QWidget* list = &downloads->list();
    const QImage listBefore = look(list->parentWidget(), list->geometry());
    ASSERT_TRUE(tabTo(list));
    EXPECT_TRUE(clear(listBefore, look(list->parentWidget(), list->geometry())))
        << "the Downloads list shows no focus";

    ASSERT_TRUE(tabTo(window->searchField()));
    QTest::keyClicks(window->searchField(), QStringLiteral("1"));
    loaded();
    SearchView* search = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        search = window->findChild<SearchView*>();
        return search && search->isVisible() && search->results()->rowCount() > 2;
    }));
    QListView* results = search->list();
    ASSERT_TRUE(tabTo(results));
    const auto header = [&] {
        using Kind = SearchResultsModel::Kind;
        const auto kind = Kind(results->currentIndex().data(SearchResultsModel::kindRole).toInt());
        return kind == Kind::artistsHeader || kind == Kind::albumsHeader || kind == Kind::songsHeader;
    };
    for (int i = 0; i < 5 && header(); ++i)
        key(Qt::Key_Down);
    ASSERT_FALSE(header());
    const QModelIndex row = results->currentIndex();
    ASSERT_TRUE(row.isValid());
    const QRect rect = results->visualRect(row);
    const QImage focused = look(results->viewport(), rect);
    key(Qt::Key_Tab);
    ASSERT_NE(focus(), results);
    EXPECT_TRUE(clear(look(results->viewport(), rect), focused))
        << "the current result shows its focus faintly";

    ASSERT_TRUE(showSongs(*model));
    model->setDetailsSong(model->songs().value()->front());
    ASSERT_TRUE(waitUntil([] { return QApplication::activeModalWidget() != nullptr; }));
    QPushButton* done = nullptr;
    for (QPushButton* button : QApplication::activeModalWidget()->findChildren<QPushButton*>())
        if (button->text() == QStringLiteral("Done")) done = button;
    ASSERT_NE(done, nullptr);
    // The sheet opens with the keyboard on Done, before any key has been
    // pressed in it (when the style shows no focus of its own).
    ASSERT_TRUE(waitUntil([&] { return done->hasFocus(); }));
    const QImage opened = look(done->parentWidget(), done->geometry());
    done->clearFocus();
    EXPECT_TRUE(clear(look(done->parentWidget(), done->geometry()), opened)) << "Done shows no focus";
}

// The first Tab into the search results stands on a result, never on a
// header (which shows no mark and opens nothing): its ring shows, and the
// Menu key and Shift+F10 open its menu as a right click does.
TEST_F(KeysAlone, TheFirstTabIntoSearchResultsMarksAResultWhoseMenuTheKeysOpen) {
    ASSERT_TRUE(tabTo(window->searchField()));
    QTest::keyClicks(window->searchField(), QStringLiteral("1"));
    loaded();
    SearchView* search = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        search = window->findChild<SearchView*>();
        return search && search->isVisible() && search->results()->rowCount() > 2;
    }));
    QListView* results = search->list();
    const QModelIndex first = results->model()->index(0, 0);
    const QRect firstRow = results->visualRect(results->model()->index(1, 0));
    const QImage before = results->viewport()->grab(firstRow).toImage();
    ASSERT_TRUE(tabTo(results));
    const QModelIndex row = results->currentIndex();
    ASSERT_TRUE(row.isValid());
    using Kind = SearchResultsModel::Kind;
    const auto kind = Kind(row.data(SearchResultsModel::kindRole).toInt());
    EXPECT_TRUE(kind == Kind::artist || kind == Kind::album || kind == Kind::song)
        << "the keyboard is on the header " << row.data().toString().toStdString();
    EXPECT_EQ(row.row(), 1) << "not the first result under " << first.data().toString().toStdString();
    settle();
    EXPECT_GE(plainlyChangedPixels(before, results->viewport()->grab(firstRow).toImage()), 20)
        << "the result shows no ring";
    saveScreenshot(*windows->mainWindow(), QStringLiteral("keyboard"),
                   QStringLiteral("tab-into-search-results"));
    for (const auto& [menuKey, modifiers] :
         {std::pair{Qt::Key_Menu, Qt::NoModifier}, std::pair{Qt::Key_F10, Qt::ShiftModifier}}) {
        QTest::keyClick(results, menuKey, modifiers);
        QMenu* menu = search->openMenu();
        ASSERT_NE(menu, nullptr) << "the menu key opened nothing";
        EXPECT_TRUE(menu->isVisible());
        EXPECT_FALSE(menu->actions().isEmpty());
        QTest::keyClick(menu, Qt::Key_Escape);
        ASSERT_TRUE(waitUntil([&] { return search->openMenu() == nullptr; }));
    }
}

// The Artists and Genres pages' tiles open with Return and Enter, as the
// album grid's do; Space is left to the player.
TEST_F(KeysAlone, ArtistAndGenreTilesOpenByReturnAndEnter) {
    const struct {
        const char* page;
        Qt::Key key;
        const char* route;
    } cases[] = {{"Artists", Qt::Key_Return, "artist:"}, {"Genres", Qt::Key_Enter, "genre:"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.page);
        goTo(QString::fromLatin1(c.page));
        auto* grid = window->pageHost()->page()->findChild<TileGrid*>();
        ASSERT_NE(grid, nullptr);
        ASSERT_TRUE(waitUntil([&] { return grid->model()->rowCount() > 1; }));
        ASSERT_TRUE(tabTo(grid));
        key(Qt::Key_Right);
        const QString route = grid->currentIndex().data(TileGridModel::RouteRole).toString();
        ASSERT_TRUE(route.startsWith(QLatin1String(c.route))) << route.toStdString();
        const bool playing = controller().isPlaying().value();
        key(Qt::Key_Space);
        EXPECT_EQ(model->route().value(), std::optional<std::string>(c.page)) << "Space opened the tile";
        ASSERT_TRUE(waitUntil([&] { return controller().isPlaying().value() == playing; }));
        key(c.key);
        EXPECT_EQ(model->route().value(), std::optional<std::string>(route.toStdString()));
    }
}

// The playing song's cover, title and artist in the player bar and the
// album page's artist are links Tab reaches and the keys press.
TEST_F(KeysAlone, ThePlayerBarsSongAndTheAlbumsArtistAreLinksTheKeysPress) {
    ASSERT_TRUE(showSongs(*model));
    const Song song = soundingSong(world, model->songs().value()->front());
    ASSERT_TRUE(song.albumId.has_value() && song.artistId.has_value());
    const std::string album = "album:" + *song.albumId;
    const std::string artist = "artist:" + *song.artistId;
    controller().play({song}, std::nullopt, std::nullopt, std::nullopt);
    auto* bar = window->findChild<PlayerBar*>();
    ASSERT_TRUE(waitUntil([&] { return bar->isVisible() && bar->coverLink()->isLinked(); }));
    controller().pause();
    settle();

    const struct {
        const char* what;
        QWidget* link;
        Qt::Key key;
        std::string route;
    } cases[] = {
        {"the cover", bar->coverLink(), Qt::Key_Return, album},
        {"the title", bar->titleLink(), Qt::Key_Space, album},
        {"the artist", bar->artists(), Qt::Key_Return, artist},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        goTo(QStringLiteral("Songs"));
        ASSERT_TRUE(tabTo(c.link)) << c.what << " is out of Tab's reach";
        key(c.key);
        EXPECT_EQ(model->route().value(), std::optional<std::string>(c.route));
    }
    EXPECT_FALSE(controller().isPlaying().value()) << "no press played";

    model->setRoute(album);
    loaded();
    auto* page = this->page<AlbumPage>();
    ASSERT_NE(page, nullptr);
    ArtistLinks& credits = page->header().credits();
    ASSERT_TRUE(tabTo(&credits)) << "the album's artist is out of Tab's reach";
    // Shift+Tab leaves the line backwards, and Tab comes back to it.
    key(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_NE(focus(), &credits);
    ASSERT_TRUE(tabTo(&credits));
    ASSERT_FALSE(credits.artists().empty());
    const std::string albumArtist = "artist:" + credits.artists().front().id;
    key(Qt::Key_Return);
    EXPECT_EQ(model->route().value(), std::optional<std::string>(albumArtist));
}

// Space right after Home's "Play Album" pauses what it started rather than
// opening the album: the keyboard is not handed to "View Album" while the
// button waits, and comes back to it once the album plays.
TEST_F(KeysAlone, SpaceAfterPlayAlbumStillPlaysAndPauses) {
    goTo(QStringLiteral("Home"));
    auto* home = page<HomePage>();
    ASSERT_NE(home, nullptr);
    HomeAlbumBanner& banner = *home->banner();
    banner.setReduceMotion(true);
    press(banner.playButton(), "Play Album");
    EXPECT_NE(focus(), banner.viewButton());
    key(Qt::Key_Space);
    EXPECT_EQ(model->route().value(), std::optional<std::string>("Home")) << "Space opened the album";
    ASSERT_TRUE(waitUntil([&] { return !banner.isPlayingAlbum(); }));
    settle();
    EXPECT_EQ(focus(), banner.playButton());
    ASSERT_TRUE(waitUntil([&] { return controller().queue().value().current != nullptr; }));
    const bool playing = controller().isPlaying().value();
    key(Qt::Key_Space);
    EXPECT_TRUE(waitUntil([&] { return controller().isPlaying().value() != playing; }));
    EXPECT_EQ(model->route().value(), std::optional<std::string>("Home"));
}

// After a page change (a button on the old page, Back) the keyboard is on
// the new page's first control that has a name, and stops nowhere else on
// its way, so a screen reader hears of that control alone.
TEST_F(KeysAlone, APageChangeFocusesANamedControlAndSaysOnlyThat) {
    goTo(QStringLiteral("Home"));
    auto* home = page<HomePage>();
    ASSERT_NE(home, nullptr);
    ASSERT_FALSE(home->rows().empty());
    QWidget* allAlbums = home->rows().front()->allAlbumsButton();
    ASSERT_TRUE(tabTo(allAlbums));
    std::optional<FocusStops> watch;
    const auto landed = [&](const char* after) {
        const FocusStops& stops = *watch;
        SCOPED_TRACE(after);
        loaded();
        QWidget* at = focus();
        ASSERT_NE(at, nullptr);
        EXPECT_TRUE(window->pageHost()->page()->isAncestorOf(at)) << at->metaObject()->className();
        QAccessibleInterface* read = QAccessible::queryAccessibleInterface(at);
        ASSERT_NE(read, nullptr);
        EXPECT_FALSE(read->text(QAccessible::Name).isEmpty())
            << "the keyboard is on an unnamed " << at->metaObject()->className();
        ASSERT_FALSE(stops.stops.empty());
        for (const QPointer<QWidget>& stop : stops.stops)
            EXPECT_EQ(stop.data(), at)
                << "the keyboard stopped on a " << (stop ? stop->metaObject()->className() : "gone widget");
    };
    {
        watch.emplace();
        key(Qt::Key_Space);
        ASSERT_TRUE(waitUntil([&] { return page<AlbumsPage>() != nullptr; }));
        landed("All Albums");
    }
    {
        watch.emplace();
        key(Qt::Key_Left, Qt::AltModifier);
        ASSERT_TRUE(waitUntil([&] { return page<HomePage>() != nullptr; }));
        landed("Back");
    }
}

// The last song ends with the keyboard in the player bar (on Pause, the
// song's title, its artist): the bar leaves, and the keyboard moves once,
// straight to a named control of the page with its ring showing, rather
// than along the bar's parts as each goes.
TEST_F(KeysAlone, WhenThePlayerBarLeavesTheKeyboardMovesOnceToThePage) {
    ASSERT_TRUE(showSongs(*model));
    const Song song = soundingSong(world, model->songs().value()->front());
    ASSERT_TRUE(song.albumId.has_value() && song.artistId.has_value());
    auto* bar = window->findChild<PlayerBar*>();
    ASSERT_NE(bar, nullptr);
    const struct {
        const char* what;
        QWidget* control;
    } cases[] = {
        {"Pause", bar->playPauseButton()}, {"the title", bar->titleLink()}, {"the artist", bar->artists()}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        goTo(QStringLiteral("Songs"));
        controller().play({song}, std::nullopt, std::nullopt, std::nullopt);
        // Held until the keyboard is there, then let run to its end.
        controller().pause();
        ASSERT_TRUE(waitUntil([&] { return bar->isVisible() && bar->titleLink()->isLinked(); }));
        ASSERT_TRUE(tabTo(c.control)) << c.what << " is out of Tab's reach";
        FocusStops stops;
        controller().toggle();
        ASSERT_TRUE(waitUntil([&] { return controller().queue().value().current == nullptr; }));
        ASSERT_TRUE(waitUntil([&] { return window->playerSlot()->isHidden(); }));
        settle();
        QWidget* at = focus();
        ASSERT_NE(at, nullptr) << "nothing has the keyboard";
        EXPECT_TRUE(window->pageHost()->page()->isAncestorOf(at)) << at->metaObject()->className();
        EXPECT_TRUE(at->isVisible());
        EXPECT_FALSE(QAccessible::queryAccessibleInterface(at)->text(QAccessible::Name).isEmpty())
            << "an unnamed " << at->metaObject()->className();
        EXPECT_TRUE(focusRingsShown());
        ASSERT_EQ(stops.stops.size(), 1u) << "the keyboard ran along " << stops.stops.size() << " stops";
        EXPECT_EQ(stops.stops.front().data(), at);
        saveScreenshot(*windows->mainWindow(), QStringLiteral("keyboard"),
                       QStringLiteral("playback-ended-from-") +
                           QString::fromLatin1(c.what).replace(' ', '-'));
    }
}

// A key that relays out, closes, refreshes or opens a page leaves the
// keyboard on the control the user acts on next, without a stop on the way
// where a Space or Return would do something else: Play as the bar turns
// from one row to two and back; the queue's toggle as the queue closes, by
// that toggle or by the queue's own close button; Refresh Library through
// the refresh it started; the Settings page's first control after Ctrl+,
// from the queue, the bar or the sidebar; the "Recently added" tile
// that was opened, after Back to Home; and the page's first control as F9
// hides the sidebar with the keyboard in it, where it stays as F9 shows the
// sidebar again.
TEST_F(KeysAlone, AKeyThatRelaysOutClosesRefreshesOrOpensLeavesTheKeyboardWhereTheUserGoesOn) {
    ASSERT_TRUE(showSongs(*model));
    const Song song = soundingSong(world, model->songs().value()->front());
    auto* bar = window->findChild<PlayerBar*>();
    ASSERT_NE(bar, nullptr);
    controller().play({song}, std::nullopt, std::nullopt, std::nullopt);
    controller().pause();
    ASSERT_TRUE(waitUntil([&] { return bar->isVisible() && !controller().isPlaying().value(); }));
    QMainWindow& main = *windows->mainWindow();
    auto* queue = window->queuePanel()->findChild<QueuePanel*>();
    if (queue == nullptr) queue = qobject_cast<QueuePanel*>(window->queuePanel());
    ASSERT_NE(queue, nullptr);
    const auto openQueue = [&] {
        model->setQueuePresented(true);
        ASSERT_TRUE(waitUntil([&] { return queue->isVisible(); }));
        loaded();
    };
    const auto settingsFirst = [&]() -> QWidget* {
        auto* settings = window->findChild<SettingsView*>();
        return settings && settings->isVisible() ? firstTabStop(*window->pageHost()->page()) : nullptr;
    };
    const auto recentlyAdded = [&]() -> HomeAlbumRow* {
        auto* home = page<HomePage>();
        if (!home) return nullptr;
        for (HomeAlbumRow* row : home->rows())
            if (row->title() == QStringLiteral("Recently added")) return row;
        return nullptr;
    };
    QString openedTile;
    const auto tileOpened = [&]() -> QWidget* {
        HomeAlbumRow* row = recentlyAdded();
        for (int i = 0; row && i < row->tileCount(); ++i)
            if (row->tile(i)->accessibleName() == openedTile) return row->tile(i);
        return nullptr;
    };
    const int wideWidth = main.width();

    const auto refresh = [&] {
        key(Qt::Key_Return);
        EXPECT_TRUE(waitUntil([&] { return model->syncing().value(); })) << "no refresh started";
        EXPECT_EQ(focus(), window->refreshButton()) << "the keyboard left during the refresh";
    };
    const auto nowhere = []() -> QWidget* { return nullptr; };
    const auto pageFirst = [&] { return firstTabStop(*window->pageHost()->page()); };

    const struct {
        const char* what;
        // Reaches the state, and the control Tab then goes to (none: the
        // keyboard is where the state left it).
        std::function<void()> reach;
        std::function<QWidget*()> control;
        std::function<void()> act;
        std::function<bool()> done;
        std::function<QWidget*()> next;
    } cases[] = {
        {"Play, the bar turning from one row to two", [] {}, [&] { return bar->playPauseButton(); },
         [&] { main.resize(AppWindows::mainWidth - 400, main.height()); }, [&] { return !bar->isWide(); },
         [&] { return bar->playPauseButton(); }},
        {"Play, the bar turning back to one row", [] {}, [&] { return bar->playPauseButton(); },
         [&] { main.resize(wideWidth, main.height()); }, [&] { return bar->isWide(); },
         [&] { return bar->playPauseButton(); }},
        {"the queue's toggle, closing the queue", openQueue, [&] { return bar->queueToggle(); },
         [&] { key(Qt::Key_Space); }, [&] { return !queue->isVisible(); },
         [&] { return bar->queueToggle(); }},
        {"the queue's close button", openQueue, [&] { return &queue->closeButton(); },
         [&] { key(Qt::Key_Space); }, [&] { return !queue->isVisible(); },
         [&] { return bar->queueToggle(); }},
        {"Ctrl+, from the queue", openQueue, [&] { return &queue->table(); },
         [&] { key(Qt::Key_Comma, Qt::ControlModifier); }, [&] { return settingsFirst() != nullptr; },
         settingsFirst},
        {"Ctrl+, from the bar", [&] { goTo(QStringLiteral("Songs")); },
         [&] { return bar->playPauseButton(); }, [&] { key(Qt::Key_Comma, Qt::ControlModifier); },
         [&] { return settingsFirst() != nullptr; }, settingsFirst},
        {"Ctrl+, from the sidebar", [&] { goTo(QStringLiteral("Songs")); },
         [&] { return window->sidebar()->tree(); }, [&] { key(Qt::Key_Comma, Qt::ControlModifier); },
         [&] { return settingsFirst() != nullptr; }, settingsFirst},
        {"Refresh Library", [] {}, [&] { return window->refreshButton(); }, refresh,
         [&] { return !model->syncing().value(); }, [&] { return window->refreshButton(); }},
        {"Back to Home from a \"Recently added\" tile",
         [&] {
             goTo(QStringLiteral("Home"));
             HomeAlbumRow* row = recentlyAdded();
             ASSERT_NE(row, nullptr);
             ASSERT_GT(row->tileCount(), 2);
             ASSERT_TRUE(tabTo(row->tile(2)));
             openedTile = row->tile(2)->accessibleName();
             key(Qt::Key_Return);
             ASSERT_TRUE(waitUntil([&] { return page<AlbumPage>() != nullptr; }));
             loaded();
         },
         nowhere, [&] { key(Qt::Key_Left, Qt::AltModifier); }, [&] { return tileOpened() != nullptr; },
         tileOpened},
        {"F9 hiding the sidebar from the sidebar", [&] { goTo(QStringLiteral("Songs")); },
         [&] { return window->sidebar()->tree(); }, [&] { key(Qt::Key_F9); },
         [&] { return !window->sidebarVisible(); }, pageFirst},
        {"F9 showing the sidebar again", [] {}, nowhere, [&] { key(Qt::Key_F9); },
         [&] { return window->sidebarVisible(); }, pageFirst},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(c.reach());
        if (QWidget* control = c.control()) {
            ASSERT_TRUE(tabTo(control)) << c.what << " is out of Tab's reach";
        }
        FocusStops stops;
        c.act();
        ASSERT_TRUE(waitUntil(c.done));
        loaded();
        QWidget* next = c.next();
        ASSERT_NE(next, nullptr);
        EXPECT_EQ(focus(), next) << "the keyboard is on a "
                                 << (focus() ? focus()->metaObject()->className() : "nothing");
        for (const QPointer<QWidget>& stop : stops.stops)
            EXPECT_EQ(stop.data(), next)
                << "the keyboard stopped on a " << (stop ? stop->metaObject()->className() : "gone widget");
        // The picture once the bar is at rest.
        EXPECT_TRUE(waitUntil([&] { return window->playerSlot()->transition() == nullptr; }));
        saveScreenshot(main, QStringLiteral("keyboard"),
                       QStringLiteral("kept-") + QString::fromUtf8(c.what).toLower().replace(
                                                     QRegularExpression("[^a-z0-9]+"), "-"));
    }
}

// The ring round the words of the bar's title and of the sidebar's server
// name covers no letter of the line under them (the artist, the library's
// status).
TEST_F(KeysAlone, ARingRoundWordsLeavesTheLineUnderThemWhole) {
    ASSERT_TRUE(showSongs(*model));
    const Song song = soundingSong(world, model->songs().value()->front());
    auto* bar = window->findChild<PlayerBar*>();
    ASSERT_NE(bar, nullptr);
    auto* status = window->sidebar()->findChild<QLabel*>(QStringLiteral("statusLine"));
    ASSERT_NE(status, nullptr);
    controller().play({song}, std::nullopt, std::nullopt, std::nullopt);
    controller().pause();
    ASSERT_TRUE(waitUntil([&] { return bar->isVisible() && bar->titleLink()->isLinked(); }));
    ASSERT_TRUE(waitUntil([&] { return !status->text().isEmpty(); }));
    const struct {
        const char* what;
        QWidget* control;
        QWidget* line;
    } cases[] = {{"the title", bar->titleLink(), bar->artists()},
                 {"the server", window->sidebar()->serverButton(), status}};
    QMainWindow& main = *windows->mainWindow();
    // The window as it rests: the bar fades and slides in.
    const auto still = [&] {
        EXPECT_TRUE(waitUntilStill(main));
        return main.grab().toImage();
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(tabTo(c.control)) << c.what << " is out of Tab's reach";
        settle();
        ASSERT_TRUE(focusRingsShown());
        const QImage focused = still();
        saveScreenshot(main, QStringLiteral("keyboard"),
                       QStringLiteral("ring-beside-") + QString::fromLatin1(c.what).replace(' ', '-'));
        c.control->clearFocus();
        const QImage unfocused = still();
        const QRect line(c.line->mapTo(&main, QPoint()), c.line->size());
        const QRect control(c.control->mapTo(&main, QPoint()), c.control->size());
        ASSERT_NE(focused.copy(control.adjusted(-8, -8, 8, 8)),
                  unfocused.copy(control.adjusted(-8, -8, 8, 8)))
            << "no ring shows";
        EXPECT_EQ(focused.copy(line), unfocused.copy(line)) << "the ring covers the line under " << c.what;
    }
}

// Back (Ctrl+[ or Alt+Left) after a tile opened its page puts the keyboard
// on that tile again, and there alone, on the Artists, Genres and Albums
// grids.
TEST_F(KeysAlone, BackPutsTheKeyboardOnTheTileThatWasOpened) {
    const auto albumView = [&]() -> QAbstractItemView* {
        auto* albums = page<AlbumsPage>();
        return albums ? albums->grid().findChild<AlbumGridView*>() : nullptr;
    };
    const auto tileGrid = [&]() -> QAbstractItemView* {
        LibraryPage* shown = window->pageHost()->page();
        return shown ? shown->findChild<TileGrid*>() : nullptr;
    };
    const struct {
        const char* page;
        std::function<QAbstractItemView*()> grid;
        QKeyCombination back;
    } cases[] = {{"Artists", tileGrid, Qt::ALT | Qt::Key_Left},
                 {"Genres", tileGrid, Qt::CTRL | Qt::Key_BracketLeft},
                 {"Albums", albumView, Qt::ALT | Qt::Key_Left}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.page);
        goTo(QString::fromLatin1(c.page));
        QAbstractItemView* grid = c.grid();
        ASSERT_NE(grid, nullptr);
        ASSERT_TRUE(waitUntil([&] { return grid->model()->rowCount() > 2; }));
        ASSERT_TRUE(tabTo(grid));
        key(Qt::Key_Right);
        key(Qt::Key_Right);
        const int opened = grid->currentIndex().row();
        ASSERT_GT(opened, 0);
        const QString name = grid->currentIndex().data(Qt::DisplayRole).toString();
        key(Qt::Key_Return);
        loaded();
        ASSERT_NE(model->route().value(), std::optional<std::string>(c.page));

        FocusStops stops;
        key(c.back.key(), c.back.keyboardModifiers());
        loaded();
        ASSERT_EQ(model->route().value(), std::optional<std::string>(c.page));
        grid = c.grid();
        ASSERT_NE(grid, nullptr);
        EXPECT_EQ(focus(), grid);
        EXPECT_EQ(grid->currentIndex().row(), opened);
        EXPECT_EQ(grid->currentIndex().data(Qt::DisplayRole).toString(), name);
        for (const QPointer<QWidget>& stop : stops.stops)
            EXPECT_EQ(stop.data(), grid)
                << "the keyboard stopped on a " << (stop ? stop->metaObject()->className() : "gone widget");
        saveScreenshot(*windows->mainWindow(), QStringLiteral("keyboard"),
                       QStringLiteral("back-to-") + QString::fromLatin1(c.page).toLower());
    }

    // An artist's albums, whose page loads them again when it comes back.
    model->setRoute("artist:" + model->artists().value()->front().id);
    loaded();
    const auto artistAlbums = [&]() -> QAbstractItemView* {
        auto* artist = page<ArtistPage>();
        return artist ? artist->albumGrid().findChild<AlbumGridView*>() : nullptr;
    };
    QAbstractItemView* albums = artistAlbums();
    ASSERT_NE(albums, nullptr);
    ASSERT_TRUE(waitUntil([&] { return albums->model()->rowCount() > 1; }));
    ASSERT_TRUE(tabTo(albums));
    key(Qt::Key_Right);
    const int opened = albums->currentIndex().row();
    ASSERT_GT(opened, 0);
    key(Qt::Key_Return);
    loaded();
    ASSERT_TRUE(page<AlbumPage>() != nullptr);
    key(Qt::Key_Left, Qt::AltModifier);
    loaded();
    albums = artistAlbums();
    ASSERT_NE(albums, nullptr);
    ASSERT_TRUE(waitUntil([&] { return albums->currentIndex().row() == opened; }))
        << "on " << albums->currentIndex().row();
    EXPECT_EQ(focus(), albums);
}

// The first-run page of a new profile, its window active.
class KeysAloneFirstRun : public ::testing::Test {
protected:
    void SetUp() override {
        windows.showMain();
        ASSERT_TRUE(world.launch());
        ASSERT_TRUE(waitUntil([&] { return windows.content()->libraryRoot() != nullptr; }));
        main.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
    }

    GuiModelWorld world;
    RecordingWorkspace workspace;
    AppWindows windows{world.sharedCoordinator(), world.mainActor(),
                       applicationViews(world.mainActor(), workspace), [] {}};
    QMainWindow& main = *windows.mainWindow();
};

// On the first-run page Shift+Tab goes back from the Privacy Policy link
// into the sign-in form, as Tab goes on from it.
TEST_F(KeysAloneFirstRun, ShiftTabGoesBackFromThePrivacyLink) {
    auto* link = main.findChild<QWidget*>(QStringLiteral("privacyPolicy"));
    ASSERT_NE(link, nullptr);
    const auto key = [&](Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QWidget* focus = QApplication::focusWidget();
        QTest::keyClick(focus ? focus : &main, key, modifiers);
        processEvents();
    };
    for (int i = 0; i < 40 && QApplication::focusWidget() != link; ++i)
        key(Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), link) << "Tab reaches the link";
    key(Qt::Key_Backtab, Qt::ShiftModifier);
    QWidget* back = QApplication::focusWidget();
    EXPECT_NE(back, link) << "Shift+Tab stays on the link";
    key(Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), link) << "Tab comes back to the link";
}

// The first-run page opens with the keyboard on the form's first field, and
// its "Privacy Policy" is a link: a screen reader finds it with Press, and
// Tab shows a ring around it. Pictures go to <build>/screenshots/keyboard/.
TEST_F(KeysAloneFirstRun, TheFirstFieldHasTheKeyboardAndThePrivacyPolicyIsALink) {
    processEvents();
    auto* form = main.findChild<ConnectionSettingsView*>();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(QApplication::focusWidget(), form->addressField()) << "the page opens with nothing focused";
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("x"));
    EXPECT_EQ(form->addressField()->text(), QStringLiteral("x")) << "typing goes to the first field";
    form->addressField()->clear();
    EXPECT_FALSE(
        saveScreenshot(main, QStringLiteral("keyboard"), QStringLiteral("first-run-opened")).isEmpty());

    auto* link = main.findChild<QWidget*>(QStringLiteral("privacyPolicy"));
    ASSERT_NE(link, nullptr);
    QAccessibleInterface* read = QAccessible::queryAccessibleInterface(link);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->role(), QAccessible::Link);
    EXPECT_EQ(read->text(QAccessible::Name), QStringLiteral("Privacy Policy"));
    ASSERT_NE(read->actionInterface(), nullptr);
    EXPECT_EQ(read->actionInterface()->actionNames().value(0), QAccessibleActionInterface::pressAction());

    QWidget* shown = link->window();
    const QRect place(link->mapTo(shown, QPoint(0, 0)), link->size());
    const QImage unfocused = shown->grab(place.adjusted(-4, -4, 4, 4)).toImage();
    for (int i = 0; i < 40 && QApplication::focusWidget() != link; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        processEvents();
    }
    ASSERT_EQ(QApplication::focusWidget(), link) << "Tab reaches the link";
    processEvents();
    EXPECT_GE(plainlyChangedPixels(unfocused, shown->grab(place.adjusted(-4, -4, 4, 4)).toImage()), 20)
        << "the link shows no focus";
    EXPECT_FALSE(
        saveScreenshot(main, QStringLiteral("keyboard"), QStringLiteral("first-run-link")).isEmpty());
}

} // namespace
} // namespace sorvalind::test
