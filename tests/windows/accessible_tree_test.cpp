// The program's windows as a screen reader meets them, over the loopback
// library with the real forms, pages, player bar and sheets: on every page of
// the sidebar, in every sheet and dialog, each control a user can reach has a
// name, no name or description holds markup, and each toggle says whether it
// is on.

#include "windows_fixture.h"

#include "support/widgets/accessible_events.h"
#include "support/widgets/accessible_tree.h"
#include "support/widgets/bus_keyboard_listener.h"
#include "support/widgets/reader_review.h"

#include "app_model/model_fakes.h"
#include "kit/artist_links.h"
#include "kit/choice_box.h"
#include "kit/favorite_controls.h"
#include "kit/link_area.h"
#include "kit/rating_controls.h"
#include "library/clock_text.h"
#include "library_window/album_grid.h"
#include "library_window/album_grid_model.h"
#include "library_window/album_grid_view.h"
#include "library_window/albums_page.h"
#include "library_window/artist_page.h"
#include "library_window/error_banner.h"
#include "library_window/home_album_row.h"
#include "library_window/home_album_tile.h"
#include "library_window/home_page.h"
#include "library_window/library_search_field.h"
#include "library_window/library_sidebar.h"
#include "library_window/library_window.h"
#include "library_window/page_host.h"
#include "library_window/page_route.h"
#include "library_window/search_results_list.h"
#include "library_window/search_results_model.h"
#include "library_window/search_view.h"
#include "library_window/sidebar_tree.h"
#include "library_window/tile_grid.h"
#include "library_window/tile_grid_model.h"
#include "loopback/audio/audio_fixtures.h"
#include "loopback/fake_library.h"
#include "loopback/png_image.h"
#include "model/playback_control.h"
#include "playback/playback_controller.h"
#include "reader/accessible_items.h"
#include "runtime/thread_executor.h"
#include "shell/http_consent_view.h"
#include "shell/main_window_factory.h"
#include "shell/reset_views.h"
#include "shell/sign_in_form.h"
#include "shell/startup_failure_view.h"
#include "songs/downloads_list.h"
#include "songs/downloads_view.h"
#include "songs/player_bar.h"
#include "songs/position_slider.h"
#include "songs/queue_table_view.h"
#include "songs/song_list_table.h"
#include "songs/song_table_columns.h"
#include "songs/song_table_view.h"
#include "songs/volume_slider.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAccessibleTextInterface>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWindow>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <utility>

namespace sorvalind::test {
namespace {

// The controls that are toggles, and how the walk knows them.
struct Toggle {
    const char* what;
    std::function<bool(const AccessibleNode&)> is;
};

bool inPlayerBar(const QObject* object) {
    for (; object != nullptr; object = object->parent())
        if (qobject_cast<const PlayerBar*>(object)) return true;
    return false;
}

bool within(const QObject* object, const QObject* root) {
    for (; object != nullptr; object = object->parent())
        if (object == root) return true;
    return false;
}

// A toggle that lost its state would read as a plain button.
bool isButton(const AccessibleNode& node) {
    return node.role == QAccessible::Button || node.role == QAccessible::CheckBox;
}

// Escape on a menu, its release on what the keyboard is back on, as the
// keyboard sends it: the menu deletes itself as it closes, and Qt's bridge
// never frees a key it holds for the bus's keyboard listeners whose
// receiver went meanwhile.
void escapeMenu(QMenu* menu) {
    const QPointer<QMenu> open = menu;
    QTest::keyPress(menu, Qt::Key_Escape);
    waitUntil([&] { return open.isNull() && QApplication::focusWidget() != nullptr; });
    if (QWidget* focus = QApplication::focusWidget()) QTest::keyRelease(focus, Qt::Key_Escape);
}

const std::vector<Toggle>& toggles() {
    static const std::vector<Toggle> all{
        {"Shuffle", [](const AccessibleNode& node) { return isButton(node) && node.name == "Shuffle"; }},
        {"Repeat",
         [](const AccessibleNode& node) {
             return isButton(node) && node.name.startsWith(QStringLiteral("Repeat"));
         }},
        {"the player's favourite",
         [](const AccessibleNode& node) {
             return isButton(node) && node.name == "Favorite" && inPlayerBar(node.object);
         }},
        {"a favourite button",
         [](const AccessibleNode& node) {
             return qobject_cast<const FavoriteButton*>(node.object) != nullptr;
         }},
        {"a Liked cell",
         [](const AccessibleNode& node) {
             return node.role == QAccessible::Cell && node.name.startsWith(QStringLiteral("Like "));
         }},
    };
    return all;
}

class AccessibleTree : public ::testing::Test {
protected:
    void SetUp() override {
        QAccessible::setActive(true);
        makeWindows();
    }
    void makeWindows() {
        ShellViews views = applicationViews(world.mainActor(), workspace);
        views.songRowWorker = &workers;
        windows = std::make_unique<AppWindows>(world.sharedCoordinator(), world.mainActor(), std::move(views),
                                               [] {});
    }
    // Before signing in: the server holds `shape` instead, each album with
    // a cover of its own, and the models load covers.
    void useLibraryWithCovers(loopback::FakeLibraryShape shape) {
        closeWindows();
        world.server().withLibrary(
            [&](loopback::FakeLibrary& library) { library = loopback::FakeLibrary(shape); });
        for (int album = 1; album <= shape.artists * shape.albumsPerArtist; ++album) {
            const auto hue = std::uint8_t(album * 37);
            world.server().setCoverArt(
                "al-" + std::to_string(album),
                loopback::blendedPng(64, {hue, 90, 160}, {200, std::uint8_t(255 - hue), 60}), "image/png");
        }
        world.enableCoverArt();
        makeWindows();
    }
    void TearDown() override {
        if (const auto model = world.current())
            if (PlaybackController* controller = model->playback().controller()) controller->stop();
        for (QWidget* top : QApplication::topLevelWidgets())
            if (qobject_cast<QDialog*>(top)) top->close();
        closeWindows();
        QAccessible::setActive(false);
    }
    // Qt's bridge never frees a key it holds for the bus's keyboard
    // listeners whose receiver went meanwhile: the windows go once it has
    // given back every key.
    void closeWindows() {
        QWidget* main = windows ? windows->mainWindow() : nullptr;
        if (main != nullptr && main->windowHandle() != nullptr &&
            QGuiApplication::platformName() != QStringLiteral("offscreen") && QAccessible::isActive()) {
            if (const auto listener = BusKeyboardListener::start()) {
                EXPECT_TRUE(listener->gaveBackEveryKey(*main->windowHandle())) << "Qt's bridge kept a key";
            }
        }
        windows.reset();
    }

    void settle() {
        for (int i = 0; i < 4; ++i)
            processEvents();
    }
    // The main window signed in to the loopback server, its library shown.
    void signIn() {
        windows->showMain();
        windows->mainWindow()->resize(1180, 780);
        ASSERT_TRUE(world.launch());
        ASSERT_TRUE(world.connect());
        ASSERT_TRUE(waitUntil([&] { return signedInWindow(*windows, world) != nullptr; }));
        load();
    }
    // The same, its window the active one, as a user's is.
    void signInActive() {
        ASSERT_NO_FATAL_FAILURE(signIn());
        QMainWindow& main = *windows->mainWindow();
        main.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
    }
    LibraryWindow* window() {
        LibraryRoot* root = windows->content()->libraryRoot();
        return root && root->factory() ? root->factory()->window() : nullptr;
    }
    // Lets the page load before it is read.
    void load() {
        const auto model = world.current();
        if (LibraryWindow* shown = window()) {
            shown->render();
            ASSERT_TRUE(
                waitUntil([&] { return !shown->pageLoad().isLoading() && !model->loading().value(); }));
        }
        for (int i = 0; i < 10; ++i) {
            settle();
            QTest::qWait(5);
        }
    }

    // Reads every open window and records what is wrong under `screen`.
    std::vector<AccessibleNode> read(const QString& screen) {
        std::vector<AccessibleNode> all;
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (!top->isVisible()) continue;
            std::vector<AccessibleNode> nodes = accessibleNodes(*top);
            for (const QString& fault : accessibilityFaults(nodes))
                faults.try_emplace(fault, screen);
            for (const AccessibleNode& node : nodes)
                for (const Toggle& toggle : toggles())
                    if (toggle.is(node)) {
                        togglesSeen.insert(QString::fromLatin1(toggle.what));
                        if (!node.state.checkable)
                            faults.try_emplace(QStringLiteral("a toggle without its state: ") + node.path,
                                               screen);
                    }
            all.insert(all.end(), std::make_move_iterator(nodes.begin()),
                       std::make_move_iterator(nodes.end()));
        }
        ++screens;
        return all;
    }
    // Reads the dialog open over the windows, then closes it.
    void readDialog(const QString& screen) {
        load();
        QWidget* dialog = QApplication::activeModalWidget();
        ASSERT_NE(dialog, nullptr) << screen.toStdString();
        read(screen);
        dialog->close();
        settle();
    }
    QStringList faultLines() const {
        QStringList lines;
        for (const auto& [fault, screen] : faults)
            lines << screen + QStringLiteral(": ") + fault;
        return lines;
    }
    void visit(const std::string& route) {
        world.current()->setRoute(route);
        load();
        read(QString::fromStdString(route));
    }

    // The views the keyboard leaves by Tab, each with a row it was on: the
    // album page's rows, the Songs table, the queue with its "Now playing"
    // heading, a search result, the sidebar and Help's topics.
    struct View {
        const char* what;
        std::function<QAbstractItemView*()> open;
    };
    std::vector<View> views() {
        return {
            {"the album page's rows",
             [&]() -> QAbstractItemView* {
                 visit("album:" + world.current()->albums().value()->front().id);
                 return window()->pageHost()->page()->findChild<SongListTable*>();
             }},
            {"the Songs table",
             [&]() -> QAbstractItemView* {
                 visit("Songs");
                 return window()->pageHost()->page()->findChild<SongListTable*>();
             }},
            {"the queue",
             [&]() -> QAbstractItemView* {
                 const auto model = world.current();
                 PlaybackController* controller = model->playback().controller();
                 controller->play({soundingSong(world, model->songs().value()->front())}, std::nullopt,
                                  std::nullopt, std::nullopt);
                 controller->pause();
                 model->setQueuePresented(true);
                 load();
                 for (auto* queue : window()->findChildren<QueueTableView*>())
                     if (queue->isVisible()) return queue;
                 return nullptr;
             }},
            {"a search result",
             [&]() -> QAbstractItemView* {
                 world.current()->setQueuePresented(false);
                 const auto model = world.current();
                 model->setQuery("1");
                 SearchView* search = nullptr;
                 waitUntil([&] {
                     search = window()->findChild<SearchView*>();
                     return search && search->isVisible() && search->results()->songsHeaderRow() >= 0 &&
                            model->loadedQuery() == std::optional<std::string>("1") &&
                            !model->loading().value();
                 });
                 load();
                 auto* list = search ? search->findChild<SearchResultsList*>() : nullptr;
                 // On the first song found, as the arrows leave it.
                 if (list)
                     list->setCurrentIndex(list->model()->index(search->results()->songsHeaderRow() + 1, 0));
                 return list;
             }},
            {"the sidebar",
             [&]() -> QAbstractItemView* {
                 world.current()->setQuery("");
                 visit("Albums");
                 return window()->sidebar()->tree();
             }},
            {"Help's topics",
             [&]() -> QAbstractItemView* {
                 windows->showHelp();
                 QMainWindow* help = windows->helpWindow();
                 help->activateWindow();
                 if (!QTest::qWaitForWindowActive(help)) return nullptr;
                 load();
                 return help->findChild<QListWidget*>();
             }},
        };
    }

    // Where Tab goes from `view`.
    static QWidget* nextStop(QAbstractItemView& view) {
        for (QWidget* next = view.nextInFocusChain(); next != &view; next = next->nextInFocusChain())
            if (next->isVisible() && next->isEnabled() && (next->focusPolicy() & Qt::TabFocus) &&
                !view.isAncestorOf(next))
                return next;
        return nullptr;
    }
    static QAccessibleInterface* currentCell(QAbstractItemView& view) {
        const int cell = itemViewCurrentCellChild(view);
        return cell >= 0 ? QAccessible::queryAccessibleInterface(&view)->child(cell) : nullptr;
    }
    void focus(QWidget& widget, Qt::FocusReason reason) {
        widget.setFocus(reason);
        ASSERT_TRUE(waitUntil([&] { return widget.hasFocus(); }));
        load();
    }
    // Signed in, on Songs, the keyboard on its table.
    SongListTable* focusedSongs() {
        signInActive();
        if (HasFatalFailure() || !showSongs(*world.current())) return nullptr;
        load();
        SongListTable* table = nullptr;
        for (auto* shown : window()->findChildren<SongListTable*>())
            if (shown->isVisible()) table = shown;
        if (table == nullptr) return nullptr;
        focus(*table, Qt::TabFocusReason);
        return HasFatalFailure() ? nullptr : table;
    }
    // A song whose stream answers 503 fills the banner.
    void playASongWhoseStreamFails() {
        const auto model = world.current();
        world.server().injectFault(loopback::FakeFault::status(503), 20, "stream");
        model->playback().controller()->play({soundingSong(world, model->songs().value()->front())},
                                             std::nullopt, std::nullopt, std::nullopt);
        ASSERT_TRUE(waitUntil([&] { return window()->banner()->isVisible(); }));
        load();
    }

    GuiModelWorld world{
        {.artists = 3, .albumsPerArtist = 2, .songsPerAlbum = 3, .playlists = 2, .songsPerPlaylist = 3}};
    WorkerPool workers{2, "accessible-tree-test"};
    RecordingWorkspace workspace;
    std::unique_ptr<AppWindows> windows;
    // Each fault once, with the first screen it was seen on.
    std::map<QString, QString> faults;
    std::set<QString> togglesSeen;
    int screens = 0;
};

// What the program tells a screen reader as it goes, through Qt's own
// accessibility bridge, which is on only where a reader could listen: run
// under scripts/with-reader; elsewhere these tests skip.
class ReaderEvents : public AccessibleTree {
protected:
    void SetUp() override {
        AccessibleTree::SetUp();
        // The bridge turns on once it reached the accessibility bus.
        if (QGuiApplication::platformName() != QStringLiteral("offscreen"))
            waitUntil([] { return QAccessible::isActive(); }, std::chrono::seconds(20));
        if (!QAccessible::isActive())
            GTEST_SKIP() << "no accessibility bridge: run under scripts/with-reader";
    }

    // The library's first song, served as a FLAC of `seconds` seconds, set
    // playing.
    Song playLongSong(AppModel& model, int seconds, const char* name) {
        const auto file = fixtures::flac(fixtures::programFolder("accessible-tree"), name,
                                         fixtures::Tone{48000, 2, 16, seconds * 48000});
        std::ifstream in(file, std::ios::binary);
        Song song = model.songs().value()->front();
        world.server().setMedia(
            song.id, loopback::FakeMedia{.original = std::string(std::istreambuf_iterator<char>(in), {}),
                                         .contentType = "audio/flac",
                                         .mp3 = {}});
        song.duration = seconds;
        song.suffix = "flac";
        model.playback().controller()->play({song}, std::nullopt, std::nullopt, std::nullopt);
        return song;
    }
};

const AccessibleNode* find(const std::vector<AccessibleNode>& nodes,
                           const std::function<bool(const AccessibleNode&)>& is) {
    for (const AccessibleNode& node : nodes)
        if (is(node)) return &node;
    return nullptr;
}

TEST_F(AccessibleTree, EveryPageSheetAndDialogNamesItsControlsPlainlyAndTellsEachToggleState) {
    windows->showMain();
    windows->mainWindow()->resize(1180, 780);
    ASSERT_TRUE(world.launch());
    ASSERT_TRUE(waitUntil([&] { return windows->content()->libraryRoot() != nullptr; }));
    load();
    read(QStringLiteral("first run"));

    ASSERT_TRUE(world.connect());
    ASSERT_TRUE(waitUntil([&] { return signedInWindow(*windows, world) != nullptr; }));
    const auto model = world.current();

    // A song playing, so that the player bar and its toggles are there.
    ASSERT_TRUE(showSongs(*model));
    PlaybackController* controller = model->playback().controller();
    ASSERT_NE(controller, nullptr);
    const Song song = soundingSong(world, model->songs().value()->front());
    controller->play({song}, std::nullopt, std::nullopt, std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return window()->findChild<PlayerBar*>()->isVisible(); }));
    controller->pause();

    // The downloads page with a song kept offline and a transfer that
    // failed (the server has no file for it).
    Song downloaded = song;
    downloaded.size.reset();
    model->downloads().enqueue({downloaded}, DownloadQuality::original);
    ASSERT_TRUE(waitUntil([&] { return model->downloads().records().value().size() == 1; }));
    model->downloads().enqueue({model->songs().value()->back()}, DownloadQuality::original);
    ASSERT_TRUE(waitUntil([&] {
        const auto& jobs = model->downloads().jobs().value();
        return jobs.size() == 1 && jobs.front().status == DownloadJob::failed;
    }));
    const Album album = model->albums().value()->front();

    for (const LibraryItem& item : libraryItems())
        visit(item.title);
    const Artist artist = model->artists().value()->front();
    const Playlist playlist = model->playlists().value().front();
    visit("album:" + album.id);
    visit("artist:" + artist.id);
    QAbstractButton* readMore = nullptr;
    for (QAbstractButton* button : window()->findChildren<QAbstractButton*>())
        if (button->isVisible() && button->accessibleName().startsWith(QStringLiteral("Read more about ")))
            readMore = button;
    ASSERT_NE(readMore, nullptr);
    readMore->click();
    readDialog(QStringLiteral("artist biography"));
    visit("playlist:" + playlist.id);
    visit("genre:" + model->genres().value().front());
    visit("Server Statistics");
    visit("Settings");
    model->setRoute(std::string("Songs"));
    load();
    // "1" finds an artist, albums and songs.
    model->setQuery("1");
    ASSERT_TRUE(waitUntil([&] {
        auto* search = window()->findChild<SearchView*>();
        return search && search->isVisible() && search->results()->rowCount() > 0;
    }));
    load();
    read(QStringLiteral("search"));
    model->setQuery("");
    load();

    model->showError(std::string("The server did not answer."));
    load();
    const std::vector<AccessibleNode> banner = read(QStringLiteral("error banner"));
    EXPECT_TRUE(find(banner, [](const AccessibleNode& node) { return node.name == "Dismiss error"; }));
    model->showError(std::nullopt);

    // The sheets and dialogs, each over the page that opens it; the queue
    // panel with a song queued by hand, so that "Clear" shows.
    controller->enqueue({model->songs().value()->back()}, true);
    model->setQueuePresented(true);
    load();
    const std::vector<AccessibleNode> queue = read(QStringLiteral("queue panel"));
    EXPECT_TRUE(find(queue, [](const AccessibleNode& node) { return node.name == "Clear Manual Queue"; }));
    model->setQueuePresented(false);

    model->setDetailsSong(song);
    ASSERT_TRUE(waitUntil([&] { return QApplication::activeModalWidget() != nullptr; }));
    readDialog(QStringLiteral("song details"));

    window()->openNewPlaylist();
    readDialog(QStringLiteral("new playlist"));
    window()->openRenamePlaylist(playlist);
    readDialog(QStringLiteral("rename playlist"));
    window()->confirmDeletePlaylist(playlist);
    readDialog(QStringLiteral("delete playlist"));

    model->setRoute(std::string("Downloads"));
    model->downloads().setError(std::string("The disk is full."));
    readDialog(QStringLiteral("downloads error"));

    world.coordinator().setConnectionPresented(true);
    world.coordinator().showSettings();
    load();
    read(QStringLiteral("connection settings"));
    world.coordinator().setConnectionPresented(false);
    load();
    auto* reset = windows->mainWindow()->findChild<ResetAppButton*>();
    ASSERT_NE(reset, nullptr);
    reset->click();
    readDialog(QStringLiteral("reset confirmation"));

    windows->showHelp();
    load();
    read(QStringLiteral("help"));
    windows->helpWindow()->close();
    settle();

    // The toggles on: each says so.
    controller->toggleShuffle();
    controller->cycleRepeat();
    model->favorite(song);
    visit("Songs");
    const std::vector<AccessibleNode> on = read(QStringLiteral("toggles on"));
    const QString liked =
        QStringLiteral("Like ") + QString::fromStdString(song.title) + QStringLiteral(", liked");
    for (const Toggle& toggle : toggles()) {
        if (QString::fromLatin1(toggle.what) == "a favourite button") continue;
        const bool likedCell = toggle.what == std::string("a Liked cell");
        const AccessibleNode* node = find(
            on, [&](const AccessibleNode& n) { return toggle.is(n) && (!likedCell || n.name == liked); });
        ASSERT_NE(node, nullptr) << toggle.what;
        EXPECT_TRUE(node->state.checked) << node->path.toStdString();
    }

    EXPECT_GE(screens, int(libraryItems().size()) + 10);
    for (const Toggle& toggle : toggles())
        EXPECT_TRUE(togglesSeen.count(QString::fromLatin1(toggle.what))) << toggle.what;
    const QStringList found = faultLines();
    EXPECT_TRUE(found.isEmpty()) << found.size() << " faults:\n"
                                 << found.join(QLatin1Char('\n')).toStdString();
}

// The accessible actions do what a click does: the toggle action on a star
// rates (a star the model has not taken yet reads as not chosen), and on a
// segment of the artist page's Albums/Songs switch shows that list.
TEST_F(AccessibleTree, AStarsAndTheArtistSwitchsActionsDoWhatTheirClicksDo) {
    signIn();
    const auto model = world.current();
    const Artist artist = model->artists().value()->front();
    visit("artist:" + artist.id);
    auto* page = dynamic_cast<ArtistPage*>(window()->pageHost()->page());
    ASSERT_NE(page, nullptr);
    auto* rating = page->findChild<StarRatingControl*>();
    ASSERT_NE(rating, nullptr);
    ASSERT_EQ(rating->rating(), 0);

    struct Case {
        const char* what;
        QAbstractButton* control;
        QString action;
        std::function<bool()> done;
    };
    const std::vector<Case> cases{
        {"a star's toggle", rating->star(3), QAccessibleActionInterface::toggleAction(),
         [&] { return rating->rating() == 3; }},
        {"a star's press", rating->star(5), QAccessibleActionInterface::pressAction(),
         [&] { return rating->rating() == 5; }},
        {"Songs' toggle", &page->scopeButton(QStringLiteral("Songs")),
         QAccessibleActionInterface::toggleAction(),
         [&] { return page->scope() == "Songs" && page->songsView() && page->songsView()->isVisible(); }},
        {"Albums' toggle", &page->scopeButton(QStringLiteral("Albums")),
         QAccessibleActionInterface::toggleAction(),
         [&] { return page->scope() == "Albums" && page->albumGrid().isVisible(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QAccessibleInterface* read = QAccessible::queryAccessibleInterface(c.control);
        ASSERT_NE(read, nullptr);
        QAccessibleActionInterface* actions = read->actionInterface();
        ASSERT_NE(actions, nullptr);
        if (!actions->actionNames().contains(c.action)) {
            ADD_FAILURE() << "no such action";
            continue;
        }
        actions->doAction(c.action);
        EXPECT_TRUE(waitUntil(c.done));
        settle();
        EXPECT_TRUE(read->state().checked) << "it reads as chosen once it is";
    }
    EXPECT_FALSE(QAccessible::queryAccessibleInterface(rating->star(3))->state().checked);
    EXPECT_FALSE(
        QAccessible::queryAccessibleInterface(&page->scopeButton(QStringLiteral("Songs")))->state().checked);
}

// A reader that runs before Settings opens hears each quality drop-down by
// its own name from its first word on, and hears each new choice; closed, a
// drop-down's value and its list's selected item are its choice (the
// tree's faults say so).
TEST_F(ReaderEvents, SettingsDropDownsAreNamedFromTheStartAndTellEachNewChoiceOnce) {
    signIn();
    AccessibleEvents events;
    visit("Settings");
    std::vector<ChoiceBox*> pickers;
    for (ChoiceBox* box : window()->findChildren<ChoiceBox*>())
        if (box->isVisible()) pickers.push_back(box);
    std::set<QString> names;
    for (ChoiceBox* box : pickers) {
        const QString name = QAccessible::queryAccessibleInterface(box)->text(QAccessible::Name);
        names.insert(name);
        for (const AccessibleEventSeen& seen : events.seen()) {
            if (seen.object != box || seen.name.isEmpty()) continue;
            EXPECT_EQ(seen.name.toStdString(), name.toStdString()) << "an event of type " << int(seen.type);
        }
    }
    EXPECT_EQ(names,
              (std::set<QString>{QStringLiteral("Streaming quality"), QStringLiteral("Default quality"),
                                 QStringLiteral("Favorites quality")}));

    for (ChoiceBox* box : pickers) {
        SCOPED_TRACE(box->accessibleName().toStdString());
        events.clear();
        box->setCurrentIndex((box->currentIndex() + 1) % box->count());
        const std::vector<AccessibleEventSeen> told = events.about(box, QAccessible::ValueChanged);
        ASSERT_EQ(told.size(), 1u) << "a new choice is told, once";
        EXPECT_EQ(told.back().value, box->currentText());
    }
    read(QStringLiteral("settings with new choices"));
    const QStringList found = faultLines();
    EXPECT_TRUE(found.isEmpty()) << found.join(QLatin1Char('\n')).toStdString();
}

// Controls that read alike are told apart, and each says what it is rather
// than how a mouse works it: Home's tiles name the album and its artist,
// each shelf's "All Albums" its shelf; the details sheet names each value by
// its field (an artist who is also the album artist reads twice); the
// volume's description is no hint for the wheel; and a Server URL that
// holds an address no longer has the example for its description.
TEST_F(AccessibleTree, ControlsThatReadAlikeAreToldApartAndSayWhatTheyAre) {
    signIn();
    const auto model = world.current();
    const auto nameOf = [](QWidget* widget) {
        return QAccessible::queryAccessibleInterface(widget)->text(QAccessible::Name);
    };

    visit("Home");
    std::map<std::string, Album> albums;
    for (const Album& album : *model->albums().value())
        albums.emplace(album.id, album);
    const QList<HomeAlbumTile*> tiles = window()->findChildren<HomeAlbumTile*>();
    ASSERT_FALSE(tiles.isEmpty());
    for (HomeAlbumTile* tile : tiles) {
        const Album& album = albums.at(tile->albumId());
        ASSERT_TRUE(album.artist.has_value());
        EXPECT_EQ(nameOf(tile), QString::fromStdString(album.name + ", " + *album.artist));
    }
    std::set<QString> shelves;
    const QList<HomeAlbumRow*> rows = window()->findChildren<HomeAlbumRow*>();
    ASSERT_GE(rows.size(), 2);
    for (HomeAlbumRow* row : rows) {
        const QString name = nameOf(row->allAlbumsButton());
        EXPECT_TRUE(name.startsWith(QStringLiteral("All Albums")) && name.contains(row->title()))
            << name.toStdString();
        shelves.insert(name);
    }
    EXPECT_EQ(shelves.size(), std::size_t(rows.size())) << "two shelves' All Albums read alike";

    // A song whose artist is also its album's artist.
    ASSERT_TRUE(showSongs(*model));
    Song song = soundingSong(world, model->songs().value()->front());
    ASSERT_TRUE(song.artist && song.artistId);
    song.albumArtists = std::vector<Artist>{Artist::make(*song.artistId, *song.artist)};
    model->setDetailsSong(song);
    ASSERT_TRUE(waitUntil([&] { return QApplication::activeModalWidget() != nullptr; }));
    load();
    std::map<QString, int> named;
    for (QWidget* control : QApplication::activeModalWidget()->findChildren<QWidget*>())
        if (control->isVisible() && control->focusPolicy() != Qt::NoFocus) ++named[nameOf(control)];
    for (const auto& [name, count] : named)
        EXPECT_EQ(count, 1) << name.toStdString() << " names more than one control";
    EXPECT_EQ(named.count(QStringLiteral("Artist: ") + QString::fromStdString(*song.artist)), 1u);
    QApplication::activeModalWidget()->close();
    settle();

    auto* volume = window()->findChild<VolumeSlider*>();
    ASSERT_NE(volume, nullptr);
    const QString volumeDescription =
        QAccessible::queryAccessibleInterface(volume)->text(QAccessible::Description);
    EXPECT_FALSE(volumeDescription.isEmpty());
    EXPECT_FALSE(volumeDescription.contains(QStringLiteral("Scroll"))) << volumeDescription.toStdString();

    world.coordinator().setConnectionPresented(true);
    world.coordinator().showSettings();
    load();
    QLineEdit* address = nullptr;
    for (QLineEdit* field : windows->mainWindow()->findChildren<QLineEdit*>())
        if (field->isVisible() && field->accessibleName() == QStringLiteral("Server URL")) address = field;
    ASSERT_NE(address, nullptr);
    ASSERT_FALSE(address->text().isEmpty());
    const auto described = [&] {
        return QAccessible::queryAccessibleInterface(address)->text(QAccessible::Description);
    };
    EXPECT_TRUE(described().isEmpty()) << described().toStdString();
    address->clear();
    EXPECT_EQ(described(), QStringLiteral("https://music.example.com")) << "the example shows while empty";
    world.coordinator().setConnectionPresented(false);
    load();
}

TEST_F(AccessibleTree, PlayResultsIsInTheTreeOfTheSearchPage) {
    signIn();
    const auto model = world.current();
    ASSERT_TRUE(showSongs(*model));
    // "1" finds songs, and with them "Play Results".
    model->setQuery("1");
    ASSERT_TRUE(waitUntil([&] {
        auto* search = window()->findChild<SearchView*>();
        return search && search->isVisible() && search->results()->songsHeaderRow() >= 0;
    }));
    load();
    const std::vector<AccessibleNode> nodes = read(QStringLiteral("search"));
    const AccessibleNode* play =
        find(nodes, [](const AccessibleNode& node) { return node.name == QStringLiteral("Play Results"); });
    ASSERT_NE(play, nullptr);
    EXPECT_EQ(play->role, QAccessible::Button);
    EXPECT_EQ(play->object, window()->findChild<SearchView*>()->playResultsButton());
    QAccessibleInterface* read = QAccessible::queryAccessibleInterface(play->object);
    read->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_TRUE(
        waitUntil([&] { return model->playback().controller()->queue().value().current != nullptr; }));
}

// While a song plays the player bar tells a reader of a name, a
// description or the position's value only when it changed.
TEST_F(ReaderEvents, ThePlayerBarTellsOnlyWhatChangesWhilePlaying) {
    signIn();
    const auto model = world.current();
    ASSERT_TRUE(showSongs(*model));
    // A song of six seconds, long enough for many position ticks.
    playLongSong(*model, 6, "long");
    PlaybackController* controller = model->playback().controller();
    auto* bar = window()->findChild<PlayerBar*>();
    ASSERT_TRUE(waitUntil([&] {
        return bar->isVisible() && controller->isPlaying().value() && !controller->buffering().value() &&
               controller->position().value() > 0.2;
    }));
    settle();

    // What the reader holds now.
    std::map<const QObject*, std::pair<QString, QString>> held;
    for (QWidget* part : bar->findChildren<QWidget*>())
        if (QAccessibleInterface* read = QAccessible::queryAccessibleInterface(part))
            held[part] = {read->text(QAccessible::Name), read->text(QAccessible::Value)};
    std::map<const QObject*, QString> descriptions;
    for (QWidget* part : bar->findChildren<QWidget*>())
        if (QAccessibleInterface* read = QAccessible::queryAccessibleInterface(part))
            descriptions[part] = read->text(QAccessible::Description);

    AccessibleEvents events;
    const double from = controller->position().value();
    ASSERT_TRUE(waitUntil([&] { return controller->position().value() >= from + 2.5; }));
    int ticks = 0;
    QStringList repeated;
    for (const AccessibleEventSeen& seen : events.seen()) {
        const QObject* object = seen.object.data();
        if (!bar->isAncestorOf(qobject_cast<const QWidget*>(object))) continue;
        const QString what = QString::fromLatin1(object->metaObject()->className()) + QLatin1Char(' ') +
                             seen.name + QStringLiteral(" = ") + seen.value;
        if (seen.type == QAccessible::NameChanged) {
            if (seen.name == held[object].first) repeated << QStringLiteral("name: ") + what;
            held[object].first = seen.name;
        } else if (seen.type == QAccessible::DescriptionChanged) {
            if (seen.description == descriptions[object]) repeated << QStringLiteral("description: ") + what;
            descriptions[object] = seen.description;
        } else if (seen.type == QAccessible::ValueChanged) {
            if (qobject_cast<const PositionSlider*>(object)) ++ticks;
            if (seen.value == held[object].second) repeated << QStringLiteral("value: ") + what;
            held[object].second = seen.value;
        }
    }
    EXPECT_TRUE(repeated.isEmpty()) << repeated.size() << " repeated:\n"
                                    << repeated.join(QLatin1Char('\n')).toStdString();
    EXPECT_GE(ticks, 2) << "the position's value is told as the clock moves";
    controller->stop();
}

// A control whose meaning changes under the keyboard is told to a reader
// as focused anew, once, by a new object (Orca 43 says nothing of a new
// name or description, but reads a newly focused object whole): Play that
// becomes Pause, Repeat that turns to "all", a drop-down given a new choice
// with the keys (its description is its choice). The position under the
// keyboard tells no value as the song moves on, and tells a step of the
// user's own as a time.
TEST_F(ReaderEvents, AControlThatChangesUnderTheKeyboardIsToldAfreshOnce) {
    signIn();
    const auto model = world.current();
    ASSERT_TRUE(showSongs(*model));
    playLongSong(*model, 30, "retold");
    PlaybackController* controller = model->playback().controller();
    auto* bar = window()->findChild<PlayerBar*>();
    ASSERT_TRUE(waitUntil([&] {
        return bar->isVisible() && controller->isPlaying().value() && !controller->buffering().value() &&
               bar->playPauseButton()->accessibleName() == QStringLiteral("Pause");
    }));
    settle();

    // Each case: the control with the keyboard, what changes it, and the
    // name or description it is then told with.
    struct Case {
        const char* what;
        QWidget* control;
        std::function<void()> change;
        std::function<bool()> changed;
        QString told;
        bool byDescription;
    };
    SongTableView* songs = nullptr;
    for (SongTableView* shown : window()->findChildren<SongTableView*>())
        if (shown->isVisible()) songs = shown;
    ASSERT_NE(songs, nullptr);
    QComboBox& sort = songs->sortPicker();
    const int nextSort = (sort.currentIndex() + 1) % sort.count();
    const std::vector<Case> cases{
        {"Play", bar->playPauseButton(), [&] { controller->pause(); },
         [&] { return bar->playPauseButton()->accessibleName() == QStringLiteral("Play"); },
         QStringLiteral("Play"), false},
        {"Repeat", bar->repeatButton(), [&] { controller->cycleRepeat(); },
         [&] { return bar->state().repeatMode != RepeatMode::off; }, QStringLiteral("Repeat: all"), false},
        {"Sort", &sort, [&] { QTest::keyClick(&sort, Qt::Key_Down); },
         [&] { return sort.currentIndex() == nextSort; }, sort.itemText(nextSort), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        focus(*c.control, Qt::TabFocusReason);
        settle();
        const QAccessible::Id before =
            QAccessible::uniqueId(QAccessible::queryAccessibleInterface(c.control));
        AccessibleEvents events;
        c.change();
        ASSERT_TRUE(waitUntil(c.changed));
        settle();
        const std::vector<AccessibleEventSeen> told = events.about(c.control, QAccessible::Focus);
        ASSERT_EQ(told.size(), 1u) << "told anew, once";
        EXPECT_NE(told.front().id, before) << "as a new object, which a reader reads whole";
        EXPECT_TRUE(told.front().state.focused);
        EXPECT_EQ(c.byDescription ? told.front().description : told.front().name, c.told);
    }

    // The position: the song moves on under the keyboard untold.
    PositionSlider* slider = bar->positionSlider();
    controller->toggle();
    ASSERT_TRUE(waitUntil([&] { return controller->isPlaying().value(); }));
    focus(*slider, Qt::TabFocusReason);
    AccessibleEvents events;
    const double from = controller->position().value();
    ASSERT_TRUE(waitUntil([&] { return controller->position().value() >= from + 2.5; }));
    settle();
    EXPECT_TRUE(events.about(slider, QAccessible::ValueChanged).empty()) << "the clock counted aloud";
    QAccessibleInterface* read = QAccessible::queryAccessibleInterface(slider);
    const QString now = read->textInterface() ? read->textInterface()->text(0, 16) : QString();
    EXPECT_EQ(now, QString::fromStdString(clockText(slider->sliderPosition() / 1000.0)))
        << "a reader reads where the thumb stands, as a time";
    EXPECT_EQ(read->role(), QAccessible::SpinBox) << "Orca says a spin button's text, a slider's number";
    events.clear();
    QTest::keyClick(slider, Qt::Key_Right);
    const std::vector<AccessibleEventSeen> stepped = events.about(slider, QAccessible::ValueChanged);
    ASSERT_EQ(stepped.size(), 1u) << "the user's own step is told, once";
    EXPECT_EQ(stepped.front().value, QString::fromStdString(clockText(slider->value() / 1000.0)));
    controller->stop();
}

// The song moves on 20 seconds under the keyboard, untold: a reader that
// asks the position (its "where am I") reads the time the bar shows, as
// text and as a value, not the time the keyboard arrived at; it is told the
// new text (Orca 43 speaks none of a spin button's, but reads it afresh
// rather than say what it held), and a step with a modifier goes from there.
TEST_F(ReaderEvents, ThePositionUnderTheKeyboardReadsThePlayingTime) {
    ASSERT_NO_FATAL_FAILURE(signInActive());
    const auto model = world.current();
    ASSERT_TRUE(showSongs(*model));
    playLongSong(*model, 120, "moving-on");
    PlaybackController* controller = model->playback().controller();
    auto* bar = window()->findChild<PlayerBar*>();
    ASSERT_TRUE(waitUntil([&] {
        return bar->isVisible() && controller->isPlaying().value() && !controller->buffering().value() &&
               controller->position().value() > 0.2;
    }));
    PositionSlider* slider = bar->positionSlider();
    focus(*slider, Qt::TabFocusReason);
    ASSERT_FALSE(HasFatalFailure());
    const std::unique_ptr<ReaderBusEvents> bus = ReaderBusEvents::start();
    ASSERT_NE(bus, nullptr) << "the bridge sends no events";

    // Elsewhere (the desktop's media controls) the song is sent 20 seconds
    // on, and it plays on from there.
    const double from = controller->position().value();
    controller->seek(from + 20);
    ASSERT_TRUE(waitUntil([&] { return controller->position().value() >= from + 21; }));
    controller->pause();
    ASSERT_TRUE(waitUntil([&] { return !controller->isPlaying().value(); }));
    load();
    ASSERT_TRUE(bus->catchUp());
    ASSERT_TRUE(slider->hasFocus());
    const double at = controller->position().value();
    const QString shown = QString::fromStdString(clockText(at));
    ASSERT_EQ(bar->elapsedText()->text(), shown);
    EXPECT_EQ(bus->text(*slider), shown) << "the text a reader reads";
    EXPECT_NEAR(bus->currentValue(*slider).toDouble(), at, 0.5) << "the value a reader reads";
    const QAccessible::Id sliderId = QAccessible::uniqueId(QAccessible::queryAccessibleInterface(slider));
    QString toldText;
    int toldValues = 0;
    for (const BusEvent& event : bus->seen()) {
        if (event.id != sliderId) continue;
        if (event.signal == QStringLiteral("TextChanged") && event.detail == QStringLiteral("insert"))
            toldText = event.text;
        if (event.detail == QStringLiteral("accessible-value")) ++toldValues;
    }
    EXPECT_EQ(toldText.toStdString(), shown.toStdString()) << "the last text a reader was told";
    EXPECT_EQ(toldValues, 0) << "the clock counted aloud";

    QTest::keyClick(slider, Qt::Key_Right, Qt::ShiftModifier);
    ASSERT_TRUE(waitUntil([&] { return std::abs(controller->position().value() - (at + 5)) < 0.6; }))
        << "Shift+Right from " << at << " went to " << controller->position().value();
    controller->stop();
}

// "Play Selection" keeps its name while the Songs header fits its parts to
// the room, its label shown or hidden: a reader running as Songs opens, a
// selection shows the button and the queue narrows the page to the
// window's smallest size hears its name once, as the button is made (Qt
// tells a new button's text), and never again.
TEST_F(ReaderEvents, PlaySelectionTellsNoNameWhileTheHeaderFitsItsParts) {
    signIn();
    const auto model = world.current();
    AccessibleEvents events;
    visit("Songs");
    SongTableView* songs = nullptr;
    for (SongTableView* shown : window()->findChildren<SongTableView*>())
        if (shown->isVisible()) songs = shown;
    ASSERT_NE(songs, nullptr);
    SymbolLabelButton& play = songs->playSelectionButton();
    ASSERT_TRUE(waitUntil([&] { return songs->table().model()->rowCount() > 0; }));
    songs->table().selectAll();
    load();
    ASSERT_TRUE(play.isVisible());
    EXPECT_TRUE(play.isLabelShown());

    model->setQueuePresented(true);
    windows->mainWindow()->resize(1, 1);
    load();
    EXPECT_FALSE(play.isLabelShown()) << "the narrow header shows the symbol alone";
    windows->mainWindow()->resize(1180, 780);
    model->setQueuePresented(false);
    load();
    EXPECT_TRUE(play.isLabelShown());

    EXPECT_EQ(QAccessible::queryAccessibleInterface(&play)->text(QAccessible::Name),
              QStringLiteral("Play Selection"));
    const std::vector<AccessibleEventSeen> renamed = events.about(&play, QAccessible::NameChanged);
    EXPECT_LE(renamed.size(), 1u) << "the same name told again";
    for (const AccessibleEventSeen& seen : renamed)
        EXPECT_EQ(seen.name, QStringLiteral("Play Selection"));
}

// A reader that keeps running holds what it was told. As a song by another
// artist follows, playback pauses, Repeat turns and the first song is
// rated, each name, description and value it read of the player bar,
// the queue's rows and the song table's rows is told anew, and the bar's
// links read as links from before the first song on.
TEST_F(ReaderEvents, ARunningReaderIsToldEachNewTextOfTheBarAndTheQueue) {
    signIn();
    const auto model = world.current();
    ASSERT_TRUE(showSongs(*model));
    auto* bar = window()->findChild<PlayerBar*>();
    ASSERT_NE(bar, nullptr);
    AccessibleEvents events;
    const HeldReading idle(*bar, events);

    const std::vector<Song>& songs = *model->songs().value();
    const Song first = soundingSong(world, songs.front());
    const auto by = std::find_if(songs.begin(), songs.end(),
                                 [&](const Song& song) { return song.artistId != first.artistId; });
    ASSERT_NE(by, songs.end());
    const Song second = soundingSong(world, *by);
    PlaybackController* controller = model->playback().controller();
    model->setQueuePresented(true);
    controller->play({first, second}, std::nullopt, std::nullopt, std::nullopt);
    auto* queue = windows->mainWindow()->findChild<QueueTableView*>();
    ASSERT_NE(queue, nullptr);
    ASSERT_TRUE(waitUntil([&] {
        return bar->isVisible() && bar->titleLink()->isLinked() && queue->isVisible() &&
               queue->model()->rowCount() >= 4;
    }));
    load();
    const HeldReading playing(*bar, events);
    const HeldReading queued(*queue, events);
    SongListTable* table = nullptr;
    for (auto* shown : window()->findChildren<SongListTable*>())
        if (shown->isVisible()) table = shown;
    ASSERT_NE(table, nullptr);
    const HeldReading listed(*table, events);

    controller->next();
    ASSERT_TRUE(waitUntil([&] {
        const auto& current = controller->queue().value().current;
        return current && current->song->id == second.id && bar->state().current &&
               bar->state().current->id == second.id;
    }));
    load();
    controller->pause();
    controller->cycleRepeat();
    model->rate(first, 4);
    const auto rated = [&] {
        const QAbstractItemModel& rows = *table->model();
        for (int row = 0; row < rows.rowCount(); ++row)
            if (rows.index(row, int(SongColumn::rating)).data().toString() == QStringLiteral("4 ★"))
                return true;
        return false;
    };
    ASSERT_TRUE(waitUntil(
        [&] { return !bar->state().isPlaying && bar->state().repeatMode != RepeatMode::off && rated(); }));
    load();
    for (const auto& [what, held] : {std::pair<const char*, const HeldReading*>{"before any song", &idle},
                                     {"the bar", &playing},
                                     {"the queue", &queued},
                                     {"the songs", &listed}}) {
        const QStringList stale = held->stale();
        EXPECT_TRUE(stale.isEmpty()) << what << ":\n" << stale.join(QLatin1Char('\n')).toStdString();
    }
    controller->stop();
}

// A reader that keeps running holds what it read of the Downloads list: as
// a transfer moves on (its bytes received) and as it pauses, the row's new
// text is told.
TEST_F(ReaderEvents, ADownloadsRowTellsItsNewTextAsItsTransferMovesOnAndPauses) {
    signIn();
    const auto model = world.current();
    ASSERT_TRUE(showSongs(*model));
    Song song = model->songs().value()->front();
    song.size.reset();
    const auto file = fixtures::flac(fixtures::programFolder("accessible-tree"), "kept",
                                     fixtures::Tone{48000, 2, 16, 6 * 48000});
    std::ifstream in(file, std::ios::binary);
    world.server().setMedia(
        song.id, loopback::FakeMedia{.original = std::string(std::istreambuf_iterator<char>(in), {}),
                                     .contentType = "audio/flac",
                                     .mp3 = {}});
    // Slow enough that the bytes received read anew a few times a second.
    world.server().injectFault(loopback::FakeFault::throttle(4000), 1, "download");
    visit("Downloads");
    auto* view = window()->findChild<DownloadsView*>();
    ASSERT_NE(view, nullptr);
    DownloadsList& list = view->list();
    model->downloads().enqueue({song}, DownloadQuality::original);
    const auto job = [&]() -> std::optional<DownloadJob> {
        const auto& jobs = model->downloads().jobs().value();
        return jobs.size() == 1 ? std::optional(jobs.front()) : std::nullopt;
    };
    ASSERT_TRUE(
        waitUntil([&] { return job() && job()->receivedBytes.value_or(0) > 0 && list.rows().job(2); }));
    load();
    const auto shown = [&] { return list.model()->index(2, 0).data().toString(); };

    AccessibleEvents events;
    {
        SCOPED_TRACE("moving on");
        const HeldReading held(list, events);
        const QString before = shown();
        ASSERT_TRUE(waitUntil([&] { return shown() != before; }, std::chrono::seconds(20)));
        load();
        const QStringList stale = held.stale();
        EXPECT_TRUE(stale.isEmpty()) << stale.join(QLatin1Char('\n')).toStdString();
    }
    {
        SCOPED_TRACE("paused");
        const HeldReading held(list, events);
        model->downloads().pause(job()->id());
        ASSERT_TRUE(waitUntil([&] { return job() && job()->status == DownloadJob::paused; }));
        load();
        EXPECT_TRUE(shown().contains(QStringLiteral("Paused"))) << shown().toStdString();
        const QStringList stale = held.stale();
        EXPECT_TRUE(stale.isEmpty()) << stale.join(QLatin1Char('\n')).toStdString();
    }
}

// A reader that keeps running holds what it read of the search results: a
// new search that refills the rows, and the library going offline and back
// (a song not downloaded says it is unavailable), tell each row's new text.
TEST_F(ReaderEvents, SearchResultRowsTellTheirNewTextAsANewSearchOrOfflineRefillsThem) {
    signIn();
    const auto model = world.current();
    ASSERT_TRUE(showSongs(*model));
    SearchView* search = nullptr;
    const auto found = [&](const std::string& query) {
        model->setQuery(query);
        ASSERT_TRUE(waitUntil([&] {
            search = window()->findChild<SearchView*>();
            return search && search->isVisible() && model->loadedQuery() == query &&
                   !model->loading().value() && search->results()->rowCount() > 0;
        }));
        load();
    };
    // Each finds one song, whose row the viewport shows: the rows a reader
    // is told of (reader/changed_cells.h).
    found("Song 16");
    AccessibleEvents events;
    const struct {
        const char* what;
        std::function<void()> change;
    } changes[] = {
        {"a new search", [&] { found("Song 17"); }},
        {"offline",
         [&] {
             model->setForceOfflineMode(true);
             ASSERT_TRUE(waitUntil([&] { return model->isOffline().value(); }));
             load();
         }},
        {"online",
         [&] {
             model->setForceOfflineMode(false);
             ASSERT_TRUE(waitUntil([&] { return !model->isOffline().value(); }));
             load();
         }},
    };
    for (const auto& change : changes) {
        SCOPED_TRACE(change.what);
        const HeldReading held(*search->list(), events);
        change.change();
        ASSERT_EQ(search->results()->rowCount(), 2) << "the songs' header and a song";
        ASSERT_FALSE(HasFatalFailure());
        // The reader reads the list again: a new search's rows are objects
        // of their own, none in the place of a row it holds.
        accessibleNodes(*search->list());
        const QStringList stale = held.stale();
        EXPECT_TRUE(stale.isEmpty()) << stale.join(QLatin1Char('\n')).toStdString();
    }
}

// A song whose stream fails shows the error banner, which a reader hears as
// an alert named by its message, once, while the keyboard stays where it
// was; a new message is told, and one shown again in the same words.
TEST_F(ReaderEvents, AFailedSongIsToldAsAnAlertOnceWithoutMovingTheFocus) {
    SongListTable* table = focusedSongs();
    ASSERT_NE(table, nullptr);
    const auto model = world.current();
    ErrorBanner* banner = window()->banner();
    ASSERT_FALSE(banner->isVisible());

    AccessibleEvents events;
    ASSERT_NO_FATAL_FAILURE(playASongWhoseStreamFails());
    QAccessibleInterface* read = QAccessible::queryAccessibleInterface(banner);
    EXPECT_EQ(read->role(), QAccessible::AlertMessage);
    EXPECT_FALSE(banner->text().isEmpty());
    EXPECT_EQ(read->text(QAccessible::Name).toStdString(), banner->text().toStdString());
    std::vector<AccessibleEventSeen> alerts = events.about(banner, QAccessible::Alert);
    ASSERT_EQ(alerts.size(), 1u) << "the failure is told, once";
    EXPECT_EQ(alerts.front().name.toStdString(), banner->text().toStdString());
    EXPECT_EQ(QApplication::focusWidget(), table);
    for (const AccessibleEventSeen& seen : events.seen())
        if (seen.type == QAccessible::Focus) ADD_FAILURE() << "a focus told on " << seen.name.toStdString();

    // A new message, and the same one shown again: an alert each time, a
    // new name only for the new one.
    const QString other = QStringLiteral("The server did not answer.");
    for (const int renames : {1, 0}) {
        SCOPED_TRACE(renames);
        events.clear();
        model->showError(other.toStdString());
        ASSERT_TRUE(waitUntil([&] { return banner->text() == other; }));
        load();
        alerts = events.about(banner, QAccessible::Alert);
        ASSERT_EQ(alerts.size(), 1u);
        EXPECT_EQ(alerts.front().name.toStdString(), other.toStdString());
        const std::vector<AccessibleEventSeen> renamed = events.about(banner, QAccessible::NameChanged);
        ASSERT_EQ(renamed.size(), std::size_t(renames));
        if (renames) {
            EXPECT_EQ(renamed.front().name.toStdString(), other.toStdString());
        }
    }
    // The window drawn anew with no new message: nothing.
    events.clear();
    model->setQueuePresented(true);
    load();
    EXPECT_TRUE(events.about(banner, QAccessible::Alert).empty());
}

// A page change by Home's "All Albums" and by Back tells a reader of one
// focus, the widget's that has it: the sidebar's row that follows the page
// while the keyboard is on the page says nothing.
TEST_F(ReaderEvents, APageChangeTellsOfOneFocusTheKeyboards) {
    ASSERT_NO_FATAL_FAILURE(signInActive());
    const auto model = world.current();
    visit("Home");
    auto* home = dynamic_cast<HomePage*>(window()->pageHost()->page());
    ASSERT_NE(home, nullptr);
    ASSERT_FALSE(home->rows().empty());
    QWidget* allAlbums = home->rows().front()->allAlbumsButton();
    allAlbums->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(waitUntil([&] { return allAlbums->hasFocus(); }));
    settle();

    const auto toldOnce = [&](const AccessibleEvents& events) {
        load();
        QWidget* at = QApplication::focusWidget();
        ASSERT_NE(at, nullptr);
        QStringList told;
        for (const AccessibleEventSeen& seen : events.seen())
            if (seen.type == QAccessible::Focus)
                told << (seen.object ? QString::fromLatin1(seen.object->metaObject()->className())
                                     : QStringLiteral("a gone object"));
        ASSERT_EQ(told.size(), 1) << told.join(QStringLiteral(", ")).toStdString();
        for (const AccessibleEventSeen& seen : events.seen()) {
            if (seen.type == QAccessible::Focus) {
                EXPECT_EQ(seen.object.data(), at) << "the focus is on a " << at->metaObject()->className();
            }
        }
    };
    {
        SCOPED_TRACE("All Albums");
        AccessibleEvents events;
        QTest::keyClick(allAlbums, Qt::Key_Space);
        ASSERT_TRUE(waitUntil([&] { return dynamic_cast<AlbumsPage*>(window()->pageHost()->page()); }));
        toldOnce(events);
    }
    {
        SCOPED_TRACE("Back");
        AccessibleEvents events;
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left, Qt::AltModifier);
        ASSERT_TRUE(waitUntil([&] { return dynamic_cast<HomePage*>(window()->pageHost()->page()); }));
        toldOnce(events);
    }
    EXPECT_EQ(model->route().value(), std::optional<std::string>("Home"));
}

// Tab onto an artist link and Back into a grid tell a reader last of the
// link or tile the keyboard is on, not of the line or list that holds it.
TEST_F(ReaderEvents, TheLastFocusToldIsTheLinkOrTileTheKeyboardIsOn) {
    ASSERT_NO_FATAL_FAILURE(signInActive());
    const auto model = world.current();
    QMainWindow& main = *windows->mainWindow();
    const auto key = [&](Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QWidget* focus = QApplication::focusWidget();
        QTest::keyClick(focus ? focus : &main, key, modifiers);
        settle();
    };
    const auto lastFocus = [](const AccessibleEvents& events) {
        AccessibleEventSeen last;
        for (const AccessibleEventSeen& seen : events.seen())
            if (seen.type == QAccessible::Focus) last = seen;
        return last;
    };

    model->setRoute("album:" + model->albums().value()->front().id);
    load();
    auto* credits = window()->pageHost()->page()->findChild<ArtistLinks*>();
    ASSERT_NE(credits, nullptr);
    {
        AccessibleEvents events;
        for (int i = 0; i < 80 && !credits->hasFocus(); ++i)
            key(Qt::Key_Tab);
        ASSERT_TRUE(credits->hasFocus()) << "the album's artist is out of Tab's reach";
        load();
        const AccessibleEventSeen last = lastFocus(events);
        EXPECT_EQ(last.object.data(), credits);
        EXPECT_EQ(last.child, 0) << "the line is told after its link";
    }

    visit("Artists");
    auto* grid = window()->pageHost()->page()->findChild<TileGrid*>();
    ASSERT_NE(grid, nullptr);
    ASSERT_GT(grid->model()->rowCount(), 2);
    grid->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(waitUntil([&] { return grid->hasFocus(); }));
    key(Qt::Key_Right);
    key(Qt::Key_Right);
    const int opened = grid->currentIndex().row();
    ASSERT_GT(opened, 0);
    key(Qt::Key_Return);
    load();
    ASSERT_NE(model->route().value(), std::optional<std::string>("Artists"));
    {
        AccessibleEvents events;
        key(Qt::Key_Left, Qt::AltModifier);
        load();
        grid = window()->pageHost()->page()->findChild<TileGrid*>();
        ASSERT_NE(grid, nullptr);
        ASSERT_TRUE(grid->hasFocus());
        const AccessibleEventSeen last = lastFocus(events);
        EXPECT_EQ(last.object.data(), grid);
        EXPECT_EQ(last.child, opened) << "the list is told after its tile";
    }
}

// Tab into the sidebar and a song table tell a reader last of the row or
// cell the keyboard is on, by its own name, not of the tree or table that
// holds it.
TEST_F(ReaderEvents, TheLastFocusToldIsTheRowOfATreeOrTable) {
    ASSERT_NO_FATAL_FAILURE(signInActive());
    const auto model = world.current();
    const auto lastFocus = [](const AccessibleEvents& events) {
        AccessibleEventSeen last;
        for (const AccessibleEventSeen& seen : events.seen())
            if (seen.type == QAccessible::Focus) last = seen;
        return last;
    };
    // The name of the item a reader was told of last.
    const auto toldItem = [&](const AccessibleEvents& events, QObject* holder) -> QString {
        load();
        const AccessibleEventSeen last = lastFocus(events);
        EXPECT_EQ(last.object.data(), holder);
        if (last.object.data() != holder || last.child < 0) return QString();
        QAccessibleInterface* item = QAccessible::queryAccessibleInterface(holder)->child(last.child);
        return item ? item->text(QAccessible::Name) : QString();
    };
    const auto focusBy = [&](QAbstractItemView* view, Qt::FocusReason reason) {
        view->setFocus(reason);
        ASSERT_TRUE(waitUntil([&] { return view->hasFocus(); }));
    };

    visit("Songs");
    {
        SCOPED_TRACE("the sidebar");
        SidebarTree* tree = window()->sidebar()->tree();
        // From the page, as Shift+Tab comes.
        window()->pageHost()->focusPage();
        ASSERT_TRUE(waitUntil([&] { return !tree->hasFocus(); }));
        AccessibleEvents events;
        focusBy(tree, Qt::BacktabFocusReason);
        EXPECT_EQ(toldItem(events, tree), QStringLiteral("Songs"));
    }
    {
        SCOPED_TRACE("the song table");
        auto* table = window()->pageHost()->page()->findChild<SongListTable*>();
        ASSERT_NE(table, nullptr);
        ASSERT_TRUE(waitUntil([&] { return table->model()->rowCount() > 0; }));
        AccessibleEvents events;
        focusBy(table, Qt::TabFocusReason);
        ASSERT_TRUE(table->currentIndex().isValid());
        EXPECT_EQ(toldItem(events, table), table->currentIndex().data().toString());
    }
}

// Tab into a song table scrolled down tells a reader of the row the
// keyboard is on, one in view, not of the table's first row above it; the
// first Tab into the search results tells of a result, not of a header.
TEST_F(ReaderEvents, TabIntoAScrolledListTellsARowInView) {
    useLibraryWithCovers({.artists = 3, .albumsPerArtist = 2, .songsPerAlbum = 10});
    ASSERT_NO_FATAL_FAILURE(signInActive());
    const auto model = world.current();
    // The row of the item a reader was told of last, as the holder's
    // reading numbers it.
    const auto toldRow = [&](const AccessibleEvents& events, QAbstractItemView* holder) {
        load();
        AccessibleEventSeen last;
        for (const AccessibleEventSeen& seen : events.seen())
            if (seen.type == QAccessible::Focus) last = seen;
        EXPECT_EQ(last.object.data(), holder);
        if (last.object.data() != holder || last.child < 0) return -1;
        QAccessibleInterface* item = QAccessible::queryAccessibleInterface(holder)->child(last.child);
        return item && item->tableCellInterface() ? item->tableCellInterface()->rowIndex() : -1;
    };
    const auto shows = [](QAbstractItemView* view, int row) {
        const QRect rect = view->visualRect(view->model()->index(row, 0));
        return row >= 0 && rect.top() >= 0 && rect.bottom() < view->viewport()->height();
    };
    {
        SCOPED_TRACE("the Songs table");
        visit("Songs");
        auto* table = window()->pageHost()->page()->findChild<SongListTable*>();
        ASSERT_NE(table, nullptr);
        ASSERT_TRUE(waitUntil([&] { return table->model()->rowCount() == 60; }));
        QScrollBar* scroll = table->verticalScrollBar();
        ASSERT_TRUE(waitUntil([&] { return scroll->maximum() > 0; }));
        scroll->setValue(scroll->maximum());
        settle();
        AccessibleEvents events;
        table->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(waitUntil([&] { return table->hasFocus(); }));
        const int row = toldRow(events, table);
        EXPECT_TRUE(shows(table, row)) << "told of row " << row << ", out of view";
        EXPECT_EQ(row, table->currentIndex().row());
    }
    {
        SCOPED_TRACE("the search results");
        window()->sidebar()->tree()->setFocus(Qt::TabFocusReason);
        model->setQuery("1");
        SearchView* search = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            search = window()->findChild<SearchView*>();
            return search && search->isVisible() && search->results()->rowCount() > 2 &&
                   model->loadedQuery() == std::optional<std::string>("1") && !model->loading().value();
        }));
        load();
        QListView* list = search->list();
        AccessibleEvents events;
        list->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(waitUntil([&] { return list->hasFocus(); }));
        const int row = toldRow(events, list);
        ASSERT_GE(row, 0);
        using Kind = SearchResultsModel::Kind;
        const auto kind = Kind(list->model()->index(row, 0).data(SearchResultsModel::kindRole).toInt());
        EXPECT_TRUE(kind == Kind::artist || kind == Kind::album || kind == Kind::song)
            << "told of the header " << list->model()->index(row, 0).data().toString().toStdString();
        EXPECT_EQ(row, list->currentIndex().row());
    }
}

// What a search found is told once typing pauses, by a notice of its own:
// no search that ends between two keys is told, and the search box, which
// keeps the keyboard, is not told again with its name and text.
TEST_F(ReaderEvents, WhatASearchFoundIsToldOnceTypingPausesWithoutTheBoxAgain) {
    ASSERT_NO_FATAL_FAILURE(signInActive());
    const auto model = world.current();
    LibrarySearchField* field = window()->searchField();
    field->setFocus(Qt::ShortcutFocusReason);
    ASSERT_TRUE(waitUntil([&] { return field->hasFocus(); }));
    load();
    AccessibleEvents events;
    const auto told = [&] {
        std::vector<AccessibleEventSeen> shown;
        for (const AccessibleEventSeen& seen : events.seen())
            if (seen.type == QAccessible::ObjectShow && seen.object && !seen.name.isEmpty())
                if (QAccessibleInterface* read = QAccessible::queryAccessibleInterface(seen.object.data());
                    read && read->role() == QAccessible::Notification)
                    shown.push_back(seen);
        return shown;
    };
    SearchView* search = nullptr;
    QString typed;
    for (const QChar letter : QStringLiteral("12")) {
        QTest::keyClick(field, letter.toLatin1());
        typed += letter;
        ASSERT_TRUE(waitUntil([&] {
            search = window()->findChild<SearchView*>();
            return search && search->isVisible();
        }));
        // Typing goes on within the pause, however long a search takes here.
        search->setTypingPause(std::chrono::hours(1));
        ASSERT_TRUE(waitUntil([&] {
            return model->loadedQuery() == std::optional<std::string>(typed.toStdString()) &&
                   !model->loading().value() && search->results()->rowCount() > 0;
        }));
        load();
        EXPECT_TRUE(told().empty()) << "a search was told while typing went on, after \""
                                    << typed.toStdString() << "\"";
    }
    // The pause.
    search->setTypingPause(std::chrono::milliseconds(1));
    ASSERT_TRUE(waitUntil([&] {
        return !told().empty() || !events.about(field, QAccessible::Focus).empty();
    })) << "what the search found was never told";
    load();
    EXPECT_TRUE(events.about(field, QAccessible::Focus).empty()) << "the search box was told again";
    EXPECT_TRUE(events.about(field, QAccessible::DescriptionChanged).empty());
    const std::vector<AccessibleEventSeen> notices = told();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices.front().name, search->results()->headerTexts().join(QStringLiteral(", ")));
    EXPECT_TRUE(field->hasFocus());
}

// A menu the Menu key opens tells a reader of its first item as the
// keyboard lands on it, as Down would: the last focus told is that item, by
// its name.
TEST_F(ReaderEvents, AMenuTheMenuKeyOpensTellsItsFirstItemAsTheFocus) {
    ASSERT_NO_FATAL_FAILURE(signInActive());
    visit("Songs");
    auto* table = window()->pageHost()->page()->findChild<SongListTable*>();
    ASSERT_NE(table, nullptr);
    ASSERT_TRUE(waitUntil([&] { return table->model()->rowCount() > 1; }));
    table->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(waitUntil([&] { return table->hasFocus(); }));
    // The keyboard drives: a row is selected for the menu to act on.
    QTest::keyClick(table, Qt::Key_Down);
    settle();

    AccessibleEvents events;
    QTest::keyClick(table, Qt::Key_Menu);
    QMenu* menu = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        menu = table->openMenu();
        return menu && menu->isVisible();
    }));
    ASSERT_TRUE(waitUntil([&] { return !events.about(menu, QAccessible::Focus).empty(); }))
        << "the menu tells of no item";
    load();
    const QAction* first = nullptr;
    for (const QAction* action : menu->actions())
        if (!first && action->isVisible() && action->isEnabled() && !action->isSeparator()) first = action;
    ASSERT_EQ(menu->activeAction(), first);
    AccessibleEventSeen last;
    for (const AccessibleEventSeen& seen : events.seen())
        if (seen.type == QAccessible::Focus) last = seen;
    EXPECT_EQ(last.object.data(), menu) << "no focus told in the menu";
    EXPECT_EQ(last.child, menu->actions().indexOf(first));
    EXPECT_FALSE(last.name.isEmpty());
    EXPECT_EQ(last.name, first->text().remove(QLatin1Char('&')));
    escapeMenu(menu);
    ASSERT_TRUE(waitUntil([&] { return !table->openMenu(); }));
}

// The main window's name is its page's title, and a reader hears of each
// new one as the page changes, once.
TEST_F(ReaderEvents, TheWindowTellsItsNewNameAsThePageChanges) {
    signIn();
    QMainWindow& main = *windows->mainWindow();
    for (const char* route : {"Albums", "Artists", "Settings"}) {
        SCOPED_TRACE(route);
        AccessibleEvents events;
        visit(route);
        const QString name = QAccessible::queryAccessibleInterface(&main)->text(QAccessible::Name);
        EXPECT_TRUE(name.contains(QString::fromLatin1(route))) << name.toStdString();
        const std::vector<AccessibleEventSeen> told = events.about(&main, QAccessible::NameChanged);
        ASSERT_EQ(told.size(), 1u);
        EXPECT_EQ(told.back().name, name);
    }
}

// A reader's review of the whole tree over the accessibility bus, walk
// after walk, while an artist page refills under it: between the review's
// reading of a level and its asking for that level's children, another
// artist takes the page (by its route, Back or Forward) and its albums and
// their covers arrive, a dozen of them or one by turns. The page's scroll
// bar comes and goes with them, and with it a child of its scroll area.
// Every question reaches only objects that are there: a child past the end
// handed to Qt's accessibility as an object ends the program (under
// AddressSanitizer, where this runs in CI, with its report).
TEST_F(ReaderEvents, AReviewOfTheWholeTreeWhileAnArtistPageRefillsReachesOnlyObjectsThatAreThere) {
    useLibraryWithCovers(
        {.artists = 4, .albumsPerArtist = 12, .songsPerAlbum = 1, .playlists = 1, .songsPerPlaylist = 1});
    // The even artists keep their first album only.
    const std::set<std::string> few{"ar-2", "ar-4"};
    world.server().withLibrary([&](loopback::FakeLibrary& library) {
        std::set<std::string> kept;
        std::set<std::string> gone;
        std::erase_if(library.albums, [&](const nlohmann::json& album) {
            const std::string artist = album["artistId"];
            if (!few.count(artist) || kept.insert(artist).second) return false;
            gone.insert(album["id"].get<std::string>());
            return true;
        });
        std::erase_if(library.songs, [&](const nlohmann::json& song) {
            return gone.count(song["albumId"].get<std::string>());
        });
        for (nlohmann::json& artist : library.artists)
            if (few.count(artist["id"])) artist["albumCount"] = 1;
    });
    signIn();
    const auto model = world.current();
    ASSERT_EQ(model->artists().value()->size(), 4u);
    const auto page = [&] { return dynamic_cast<ArtistPage*>(window()->pageHost()->page()); };
    const auto many = [&](const std::string& route) { return !few.count(route.substr(route.find(':') + 1)); };
    visit("artist:ar-1");

    // Another artist of the kind asked for in the page's place: by Back or
    // Forward where they lead to one, else by its route.
    std::size_t moves = 0;
    const auto refill = [&](bool withMany) {
        const auto& back = model->backRoutes().value();
        const auto& forward = model->forwardRoutes().value();
        const std::string now = model->route().value().value_or("");
        std::string to;
        if (moves % 2 == 0 && !back.empty() && back.back().starts_with("artist:") &&
            many(back.back()) == withMany) {
            to = back.back();
            window()->goBack();
        } else if (!forward.empty() && forward.back().starts_with("artist:") &&
                   many(forward.back()) == withMany) {
            to = forward.back();
            window()->goForward();
        } else {
            const std::vector<std::string> kind =
                withMany ? std::vector<std::string>{"artist:ar-1", "artist:ar-3"}
                         : std::vector<std::string>{"artist:ar-2", "artist:ar-4"};
            to = kind[moves / 2 % 2] == now ? kind[1 - moves / 2 % 2] : kind[moves / 2 % 2];
            model->setRoute(to);
        }
        ++moves;
        const std::string id = to.substr(to.find(':') + 1);
        ASSERT_TRUE(waitUntil([&] {
            return page() && page()->artist().id == id && page()->albumsLoaded() &&
                   page()->albumGrid().isReady();
        }));
        settle();
    };

    const std::unique_ptr<ReaderReview> review = ReaderReview::start();
    ASSERT_NE(review, nullptr) << "the program is not on the accessibility bus";
    // The levels of one walk see a dozen albums and one by turns, the next
    // walk the other way round.
    while (review->walks() < 3) {
        ASSERT_TRUE(waitUntil([&] { return review->pause().has_value(); }));
        const ReaderReview::Pause at = *review->pause();
        refill((at.walk + at.level) % 2 == 1);
        ASSERT_FALSE(HasFatalFailure());
        review->goAhead();
    }
    review->stop();
    ASSERT_GE(moves, 12u);
    // The walks read the page in both its states, and its tiles.
    const std::set<QString> names = review->names();
    const QString read = QStringList(names.begin(), names.end()).join(QStringLiteral(" | "));
    EXPECT_TRUE(names.count(QStringLiteral("12 albums · 12 songs"))) << read.toStdString();
    EXPECT_TRUE(names.count(QStringLiteral("1 albums · 1 songs"))) << read.toStdString();
    EXPECT_TRUE(std::any_of(names.begin(), names.end(), [](const QString& name) {
        return name.startsWith(QStringLiteral("Album "));
    })) << read.toStdString();
}

// The nodes under `node`, hidden ones too (a reader also reads a closed
// drop-down's list), that say they are focused while the keyboard is
// elsewhere: an item speaks for the view it belongs to.
void focusedElsewhere(QAccessibleInterface* node, QObject* owner, const QString& path, QStringList& found) {
    if (node == nullptr || !node->isValid()) return;
    if (node->object() != nullptr) owner = node->object();
    const QString here = path + QStringLiteral(" > ") + node->text(QAccessible::Name);
    if (node->state().focused && owner != QApplication::focusWidget()) found << here;
    const int count = std::min(node->childCount(), 200);
    for (int i = 0; i < count; ++i)
        focusedElsewhere(node->child(i), owner, here, found);
}

// With the keyboard on the page, only what has it says it is focused: not
// the sidebar's row of the page, nor the choice of a closed drop-down.
TEST_F(AccessibleTree, OnlyTheFocusSaysItIsFocused) {
    ASSERT_NO_FATAL_FAILURE(signInActive());
    QMainWindow& main = *windows->mainWindow();
    for (const char* route : {"Albums", "Settings", "Songs"}) {
        SCOPED_TRACE(route);
        visit(route);
        window()->pageHost()->focusPage();
        load();
        ASSERT_TRUE(window()->pageHost()->isAncestorOf(QApplication::focusWidget()));
        QStringList found;
        focusedElsewhere(QAccessible::queryAccessibleInterface(&main), &main, QString(), found);
        EXPECT_TRUE(found.isEmpty()) << "the keyboard is on a "
                                     << QApplication::focusWidget()->metaObject()->className() << ":\n"
                                     << found.join(QLatin1Char('\n')).toStdString();
    }
    // Back in the sidebar, the keyboard is on the page's row, not on the
    // "Library" header above it.
    SidebarTree* tree = window()->sidebar()->tree();
    tree->setFocus(Qt::BacktabFocusReason);
    ASSERT_TRUE(waitUntil([&] { return tree->hasFocus(); }));
    EXPECT_EQ(tree->currentIndex(), tree->indexOf(std::string("Songs")));
}

// A row of a view the keyboard left no longer says it is focused, nor does
// any other of its rows; the view keeps the row, and the keyboard's return
// finds it focused there again.
TEST_F(AccessibleTree, ARowOfAViewTheKeyboardLeftIsNoLongerFocused) {
    ASSERT_NO_FATAL_FAILURE(signInActive());
    ASSERT_TRUE(showSongs(*world.current()));
    for (const View& shown : views()) {
        SCOPED_TRACE(shown.what);
        QAbstractItemView* view = shown.open();
        ASSERT_NE(view, nullptr);
        ASSERT_GT(view->model()->rowCount(), 0);
        focus(*view, Qt::TabFocusReason);
        ASSERT_FALSE(HasFatalFailure());
        const QPersistentModelIndex row = view->currentIndex();
        ASSERT_TRUE(row.isValid());
        QAccessibleInterface* cell = currentCell(*view);
        ASSERT_NE(cell, nullptr);
        EXPECT_TRUE(cell->state().focused) << "the row the keyboard is on";
        const QString name = cell->text(QAccessible::Name);

        QWidget* next = nextStop(*view);
        ASSERT_NE(next, nullptr);
        focus(*next, Qt::TabFocusReason);
        ASSERT_FALSE(HasFatalFailure());
        EXPECT_FALSE(cell->state().focused) << name.toStdString();
        QStringList found;
        focusedElsewhere(QAccessible::queryAccessibleInterface(view), view, QString(), found);
        EXPECT_TRUE(found.isEmpty()) << "the keyboard is on a " << next->metaObject()->className() << ":\n"
                                     << found.join(QLatin1Char('\n')).toStdString();

        focus(*view, Qt::BacktabFocusReason);
        ASSERT_FALSE(HasFatalFailure());
        EXPECT_EQ(view->currentIndex(), QModelIndex(row)) << "the keyboard comes back to its row";
        QAccessibleInterface* again = currentCell(*view);
        ASSERT_NE(again, nullptr);
        EXPECT_EQ(again->text(QAccessible::Name), name);
        EXPECT_TRUE(again->state().focused);
    }
}

// A reader keeps a row's focus as it read it until it is told otherwise: as
// the keyboard leaves a view by Tab, the reader is told that the row it was
// on lost the focus, which the row then says, before the next stop is
// told of.
TEST_F(ReaderEvents, AReaderIsToldTheRowLostTheFocusAsTheKeyboardLeavesItsView) {
    ASSERT_NO_FATAL_FAILURE(signInActive());
    ASSERT_TRUE(showSongs(*world.current()));
    for (const View& shown : views()) {
        SCOPED_TRACE(shown.what);
        QAbstractItemView* view = shown.open();
        ASSERT_NE(view, nullptr);
        focus(*view, Qt::TabFocusReason);
        ASSERT_FALSE(HasFatalFailure());
        const int cell = itemViewCurrentCellChild(*view);
        ASSERT_GE(cell, 0);
        QWidget* next = nextStop(*view);
        ASSERT_NE(next, nullptr);

        AccessibleEvents events;
        focus(*next, Qt::TabFocusReason);
        ASSERT_FALSE(HasFatalFailure());
        std::optional<std::size_t> toldAt;
        std::optional<std::size_t> nextToldAt;
        for (std::size_t at = 0; at < events.seen().size(); ++at) {
            const AccessibleEventSeen& seen = events.seen()[at];
            if (seen.object == view && seen.type == QAccessible::StateChanged && seen.child == cell &&
                seen.changed.focused) {
                EXPECT_FALSE(seen.state.focused) << "the row still says it is focused as it is told";
                toldAt = toldAt.value_or(at);
            }
            if (seen.type == QAccessible::Focus && !nextToldAt && within(seen.object.data(), next))
                nextToldAt = at;
        }
        ASSERT_TRUE(toldAt.has_value()) << "the reader is not told";
        if (nextToldAt) {
            EXPECT_LT(*toldAt, *nextToldAt) << "the reader would end on the row";
        }
    }
}

TEST_F(AccessibleTree, TheStartupFailurePageNamesItsControlsPlainly) {
    world.blockDataFolder();
    windows->showMain();
    ASSERT_TRUE(waitUntil([&] { return windows->content()->kind() == MainContentKind::startupFailure; }));
    load();
    const std::vector<AccessibleNode> nodes = read(QStringLiteral("startup failure"));
    EXPECT_TRUE(
        find(nodes, [](const AccessibleNode& node) { return node.name == "Unable to open your library"; }));
    const QStringList found = faultLines();
    EXPECT_TRUE(found.isEmpty()) << found.join(QLatin1Char('\n')).toStdString();
}

// What the screen reader's Press does on the tiles of the Artists, Genres
// and Albums pages and of an artist's albums, the player bar's cover, title
// and artist and the album page's artist: each is a named link or list item
// whose first action is Press, and Press opens what it shows.
TEST_F(AccessibleTree, TilesAndLinksOpenByPress) {
    windows->showMain();
    windows->mainWindow()->resize(1180, 780);
    ASSERT_TRUE(world.launch());
    ASSERT_TRUE(world.connect());
    ASSERT_TRUE(waitUntil([&] { return signedInWindow(*windows, world) != nullptr; }));
    const auto model = world.current();
    const auto route = [&] { return QString::fromStdString(model->route().value().value_or(std::string())); };
    const auto press = [&](QAccessibleInterface* node, QAccessible::Role role, const char* what) {
        ASSERT_NE(node, nullptr) << what;
        EXPECT_EQ(node->role(), role) << what;
        EXPECT_FALSE(node->text(QAccessible::Name).isEmpty()) << what;
        QAccessibleActionInterface* actions = node->actionInterface();
        ASSERT_NE(actions, nullptr) << what;
        ASSERT_EQ(actions->actionNames().value(0), QAccessibleActionInterface::pressAction()) << what;
        actions->doAction(QAccessibleActionInterface::pressAction());
        settle();
    };

    // The tile grids, each by the route its second tile opens.
    const auto routeOf = [](const QModelIndex& tile) {
        return tile.data(TileGridModel::RouteRole).toString();
    };
    const auto albumOf = [](const QModelIndex& tile) {
        return QStringLiteral("album:") + tile.data(AlbumGridModel::idRole).toString();
    };
    const struct {
        std::string page;
        std::function<QString(const QModelIndex&)> target;
    } grids[] = {{"Artists", routeOf},
                 {"Genres", routeOf},
                 {"Albums", albumOf},
                 {"artist:" + model->artists().value()->front().id, albumOf}};
    for (const auto& shown : grids) {
        SCOPED_TRACE(shown.page);
        model->setRoute(shown.page);
        load();
        QAbstractItemView* grid = nullptr;
        for (auto* view : window()->pageHost()->page()->findChildren<QAbstractItemView*>())
            if (view->isVisible() && (qobject_cast<TileGrid*>(view) || qobject_cast<AlbumGridView*>(view)))
                grid = view;
        ASSERT_NE(grid, nullptr);
        ASSERT_GT(grid->model()->rowCount(), 1);
        QAccessibleInterface* tiles = QAccessible::queryAccessibleInterface(grid);
        ASSERT_NE(tiles, nullptr);
        ASSERT_EQ(tiles->childCount(), grid->model()->rowCount());
        QAccessibleInterface* second = tiles->child(1);
        ASSERT_NE(second, nullptr);
        const QModelIndex tile = grid->model()->index(1, 0);
        EXPECT_TRUE(second->text(QAccessible::Name).startsWith(tile.data().toString()))
            << second->text(QAccessible::Name).toStdString();
        const QString target = shown.target(tile);
        press(second, QAccessible::ListItem, shown.page.c_str());
        EXPECT_EQ(route(), target);
    }

    ASSERT_TRUE(showSongs(*model));
    const Song song = soundingSong(world, model->songs().value()->front());
    PlaybackController* controller = model->playback().controller();
    controller->play({song}, std::nullopt, std::nullopt, std::nullopt);
    auto* bar = window()->findChild<PlayerBar*>();
    ASSERT_TRUE(waitUntil([&] { return bar->isVisible() && bar->coverLink()->isLinked(); }));
    controller->pause();
    const QString album = QStringLiteral("album:") + QString::fromStdString(*song.albumId);
    const QString artist = QStringLiteral("artist:") + QString::fromStdString(*song.artistId);
    const struct {
        const char* what;
        std::function<QAccessibleInterface*()> node;
        QString route;
    } links[] = {
        {"the cover", [&] { return QAccessible::queryAccessibleInterface(bar->coverLink()); }, album},
        {"the title", [&] { return QAccessible::queryAccessibleInterface(bar->titleLink()); }, album},
        {"the artist", [&] { return QAccessible::queryAccessibleInterface(bar->artists())->child(0); },
         artist},
    };
    for (const auto& link : links) {
        model->setRoute(std::string("Songs"));
        load();
        press(link.node(), QAccessible::Link, link.what);
        EXPECT_EQ(route(), link.route) << link.what;
    }
    model->setRoute(album.toStdString());
    load();
    auto* credits = window()->pageHost()->page()->findChild<ArtistLinks*>();
    ASSERT_NE(credits, nullptr);
    press(QAccessible::queryAccessibleInterface(credits)->child(0), QAccessible::Link, "the album's artist");
    EXPECT_EQ(route(), artist);
}

// What a reader receives over the bus: the showings of notifications since
// the events were last cleared, each by the name it reads.
std::vector<QString> notificationsShown(ReaderBusEvents& bus) {
    // Asking turns the loop, which may bring more events.
    const std::vector<BusEvent> seen = bus.seen();
    std::vector<QString> told;
    for (const BusEvent& event : seen)
        if (event.signal == QStringLiteral("StateChanged") && event.detail == QStringLiteral("showing") &&
            event.detail1 == 1 && bus.roleName(event) == QStringLiteral("notification"))
            told.push_back(bus.name(event));
    return told;
}

// The objects a reader was told have the focus.
std::vector<QAccessible::Id> focusesTold(const ReaderBusEvents& bus) {
    std::vector<QAccessible::Id> told;
    for (const BusEvent& event : bus.seen())
        if (event.family == QStringLiteral("Focus") ||
            (event.detail == QStringLiteral("focused") && event.detail1 == 1))
            told.push_back(event.id);
    return told;
}

QAccessible::Id readerId(QObject& object) {
    return QAccessible::uniqueId(QAccessible::queryAccessibleInterface(&object));
}

// An error the banner shows reaches a reader as a notification that shows,
// named by the message (the reader speaks it; Qt's bridge passes no alert
// on), once, while the keyboard stays where it was; a new message shows
// anew, and so does one shown again in the same words; the window drawn
// anew with no new message tells nothing.
TEST_F(ReaderEvents, EachNewErrorOfTheBannerReachesAReaderAsANotificationShownOnce) {
    SongListTable* table = focusedSongs();
    ASSERT_NE(table, nullptr);
    const auto model = world.current();
    ErrorBanner* banner = window()->banner();
    const std::unique_ptr<ReaderBusEvents> bus = ReaderBusEvents::start();
    ASSERT_NE(bus, nullptr) << "the bridge sends no events";

    ASSERT_NO_FATAL_FAILURE(playASongWhoseStreamFails());
    ASSERT_TRUE(bus->catchUp());
    EXPECT_EQ(notificationsShown(*bus), std::vector<QString>{banner->text()});
    EXPECT_TRUE(focusesTold(*bus).empty());
    EXPECT_EQ(QApplication::focusWidget(), table);

    const QString other = QStringLiteral("The server did not answer.");
    for (const char* when : {"new", "again"}) {
        SCOPED_TRACE(when);
        bus->clear();
        model->showError(other.toStdString());
        ASSERT_TRUE(waitUntil([&] { return banner->text() == other; }));
        load();
        ASSERT_TRUE(bus->catchUp());
        EXPECT_EQ(notificationsShown(*bus), std::vector<QString>{other});
        EXPECT_TRUE(focusesTold(*bus).empty());
    }
    bus->clear();
    model->setQueuePresented(true);
    load();
    ASSERT_TRUE(bus->catchUp());
    EXPECT_EQ(notificationsShown(*bus), std::vector<QString>{});
}

// A refresh that fails as the one before did, while the banner still shows
// its message (a user who asked again), reaches a reader as that message
// shown again.
TEST_F(ReaderEvents, ARefreshThatFailsAgainIsToldAgain) {
    SongListTable* table = focusedSongs();
    ASSERT_NE(table, nullptr);
    const auto model = world.current();
    ErrorBanner* banner = window()->banner();
    const std::unique_ptr<ReaderBusEvents> bus = ReaderBusEvents::start();
    ASSERT_NE(bus, nullptr) << "the bridge sends no events";
    world.server().injectFault(loopback::FakeFault::status(500), 100, "ping");
    QString message;
    for (const char* when : {"first", "again"}) {
        SCOPED_TRACE(when);
        ASSERT_TRUE(bus->catchUp());
        bus->clear();
        model->refresh();
        ASSERT_TRUE(waitUntil([&] { return !model->syncing().value() && banner->isVisible(); }));
        load();
        ASSERT_TRUE(bus->catchUp());
        if (message.isEmpty()) message = banner->text();
        ASSERT_FALSE(message.isEmpty());
        EXPECT_EQ(banner->text(), message) << "not the same words";
        EXPECT_EQ(notificationsShown(*bus), std::vector<QString>{message});
        EXPECT_TRUE(focusesTold(*bus).empty());
    }
    EXPECT_EQ(QApplication::focusWidget(), table);
}

// The library going offline reaches a reader as the status line's new text
// shown as a notification, once; the status line showing with the sidebar
// tells nothing, and as the library comes back and synchronises only its
// coming back is told, once.
TEST_F(ReaderEvents, GoingOfflineIsToldOnce) {
    ASSERT_NO_FATAL_FAILURE(signInActive());
    const auto model = world.current();
    const std::unique_ptr<ReaderBusEvents> bus = ReaderBusEvents::start();
    ASSERT_NE(bus, nullptr) << "the bridge sends no events";
    model->setForceOfflineMode(true);
    ASSERT_TRUE(waitUntil([&] { return model->isOffline().value(); }));
    load();
    ASSERT_TRUE(bus->catchUp());
    const QString status = window()->sidebar()->statusLine()->text();
    EXPECT_EQ(status, QString::fromUtf8(AppModel::offlineStatus));
    EXPECT_EQ(notificationsShown(*bus), std::vector<QString>{status});

    bus->clear();
    LibrarySidebar* sidebar = window()->sidebar();
    sidebar->hide();
    load();
    sidebar->show();
    load();
    model->setForceOfflineMode(false);
    ASSERT_TRUE(waitUntil([&] { return !model->isOffline().value() && !model->syncing().value(); }));
    load();
    ASSERT_TRUE(bus->catchUp());
    EXPECT_NE(sidebar->statusLine()->text(), status);
    // Read once the synchronisation ended, it reads as the status line then.
    EXPECT_EQ(notificationsShown(*bus), std::vector<QString>{sidebar->statusLine()->text()});
}

// The library coming back online after the server was out of reach reaches a
// reader as the status line's first text of the online state, once, as
// going offline did; the start, a first synchronisation included, is no
// coming back and tells nothing of the status line.
TEST_F(ReaderEvents, ComingBackOnlineIsToldOnceAndAStartIsNot) {
    const std::unique_ptr<ReaderBusEvents> bus = ReaderBusEvents::start();
    ASSERT_NE(bus, nullptr) << "the bridge sends no events";
    ASSERT_NO_FATAL_FAILURE(signInActive());
    const auto model = world.current();
    ASSERT_TRUE(waitUntil([&] { return !model->syncing().value(); }));
    load();
    ASSERT_TRUE(bus->catchUp());
    EXPECT_EQ(notificationsShown(*bus), std::vector<QString>{}) << "told at the start";

    // Every answer breaks off: the refresh fails, and ten seconds later the
    // library is offline.
    world.server().injectFault(loopback::FakeFault::dropAt(0), 1000000);
    model->refresh();
    ASSERT_TRUE(waitUntil([&] { return model->isOffline().value(); }, std::chrono::seconds(60)));
    load();
    ASSERT_TRUE(bus->catchUp());
    const std::vector<QString> offline = notificationsShown(*bus);
    ASSERT_FALSE(offline.empty());
    EXPECT_EQ(offline.back(), QString::fromUtf8(AppModel::offlineStatus));

    bus->clear();
    world.server().clearFaults();
    // Back, the library synchronises at once; nothing of that is news.
    ASSERT_TRUE(waitUntil([&] { return !model->isOffline().value(); }, std::chrono::seconds(60)));
    ASSERT_TRUE(waitUntil([&] { return !model->syncing().value(); }));
    load();
    ASSERT_TRUE(bus->catchUp());
    const QString status = window()->sidebar()->statusLine()->text();
    EXPECT_NE(status, QString::fromUtf8(AppModel::offlineStatus));
    EXPECT_EQ(notificationsShown(*bus), std::vector<QString>{status});
}

// A refresh asked for while the library is offline cannot start; a reader
// who asks, from the keys or Refresh Library, the second time too, is told
// why: the status line, shown as a notification once per ask, the keyboard
// staying where it was.
TEST_F(ReaderEvents, ARefreshAskedForOfflineIsAnsweredWithTheStatusLineEachTime) {
    SongListTable* table = focusedSongs();
    ASSERT_NE(table, nullptr);
    const auto model = world.current();
    QToolButton* refresh = window()->refreshButton();
    const std::unique_ptr<ReaderBusEvents> bus = ReaderBusEvents::start();
    ASSERT_NE(bus, nullptr) << "the bridge sends no events";
    model->setForceOfflineMode(true);
    ASSERT_TRUE(waitUntil([&] { return model->isOffline().value(); }));
    load();
    const QString status = window()->sidebar()->statusLine()->text();
    ASSERT_EQ(status, QString::fromUtf8(AppModel::offlineStatus));
    const auto ctrlR = [&] { QTest::keyClick(table, Qt::Key_R, Qt::ControlModifier); };
    const struct {
        const char* what;
        QWidget* keyboard;
        std::function<void()> ask;
    } asks[] = {
        {"Ctrl+R", table, ctrlR},
        {"Ctrl+R again", table, ctrlR},
        {"Space on Refresh Library", refresh, [&] { QTest::keyClick(refresh, Qt::Key_Space); }},
    };
    // A key reaches the window once a reader's keyboard listeners let it go.
    int asked = 0;
    QObject::connect(windows->commands().refreshLibrary(), &QAction::triggered, refresh, [&] { ++asked; });
    QObject::connect(refresh, &QToolButton::clicked, refresh, [&] { ++asked; });
    for (const auto& ask : asks) {
        SCOPED_TRACE(ask.what);
        ASSERT_NO_FATAL_FAILURE(focus(*ask.keyboard, Qt::TabFocusReason));
        ASSERT_TRUE(bus->catchUp());
        bus->clear();
        const int before = asked;
        ask.ask();
        ASSERT_TRUE(waitUntil([&] { return asked > before; }));
        load();
        ASSERT_TRUE(bus->catchUp());
        EXPECT_FALSE(model->syncing().value());
        EXPECT_EQ(notificationsShown(*bus), std::vector<QString>{status});
        EXPECT_TRUE(focusesTold(*bus).empty());
        EXPECT_EQ(QApplication::focusWidget(), ask.keyboard);
    }
}

// Refresh Library holding the keyboard through a refresh, pressed or
// started by the library itself, is told afresh once, as the refresh starts:
// a reader that reads that focus only once the refresh has ended, as one a
// moment behind does, reads it named. Its end is told by what the refresh
// came to (the status line it leaves, or the error the banner shows), not by
// the button told again, which would cut that short and leave the first
// telling nameless.
TEST_F(ReaderEvents, RefreshLibraryIsToldOnceNamedAndItsEndByWhatItCameTo) {
    ASSERT_NO_FATAL_FAILURE(signInActive());
    const auto model = world.current();
    ASSERT_TRUE(waitUntil([&] { return !model->syncing().value(); }));
    QToolButton* refresh = window()->refreshButton();
    ErrorBanner* banner = window()->banner();
    const std::unique_ptr<ReaderBusEvents> bus = ReaderBusEvents::start();
    ASSERT_NE(bus, nullptr) << "the bridge sends no events";
    const auto press = [&] { QTest::keyClick(refresh, Qt::Key_Space); };
    const auto statusLine = [&] { return window()->sidebar()->statusLine()->text(); };
    const struct {
        const char* what;
        std::function<void()> start;
        std::function<QString()> told;
    } cases[] = {
        {"pressed, up to date", press, statusLine},
        {"started by the library", [&] { model->refresh(); }, statusLine},
        {"pressed, failed",
         [&] {
             world.server().injectFault(loopback::FakeFault::status(500), 100, "ping");
             press();
         },
         [&] { return banner->text(); }},
    };
    // The key reaches the button once a reader's keyboard listeners let it
    // go, and a refresh of the loopback library may end between two looks.
    int refreshes = 0;
    const Subscription counted = model->syncing().subscribe([&](bool syncing) { refreshes += syncing; });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(focus(*refresh, Qt::TabFocusReason));
        ASSERT_TRUE(bus->catchUp());
        bus->clear();
        const int before = refreshes;
        c.start();
        ASSERT_TRUE(waitUntil([&] { return refreshes > before && !model->syncing().value(); }));
        load();
        ASSERT_TRUE(bus->catchUp());
        std::set<QAccessible::Id> focused;
        for (const BusEvent& event : bus->seen()) {
            if (event.detail == QStringLiteral("focused") && event.detail1 == 1 &&
                focused.insert(event.id).second) {
                EXPECT_EQ(bus->name(event), QStringLiteral("Refresh Library"));
            }
        }
        EXPECT_EQ(focused.size(), 1u) << "told afresh as often";
        const QString told = c.told();
        ASSERT_FALSE(told.isEmpty());
        EXPECT_EQ(notificationsShown(*bus), std::vector<QString>{told});
        EXPECT_EQ(QApplication::focusWidget(), refresh);
    }
    EXPECT_EQ(statusLine(), QString::fromUtf8(AppModel::failedStatus));
}

// The start-up failure page reaches a reader with why the library could not
// be opened, as a notification shown as the page appears.
TEST_F(ReaderEvents, TheStartupFailurePageTellsWhyAsItAppears) {
    world.blockDataFolder();
    const std::unique_ptr<ReaderBusEvents> bus = ReaderBusEvents::start();
    ASSERT_NE(bus, nullptr) << "the bridge sends no events";
    windows->showMain();
    ASSERT_TRUE(waitUntil([&] { return windows->content()->kind() == MainContentKind::startupFailure; }));
    load();
    auto* page = windows->mainWindow()->findChild<AppStartupFailure*>();
    ASSERT_NE(page, nullptr);
    const QString why = page->message()->text();
    ASSERT_FALSE(why.isEmpty());
    ASSERT_TRUE(bus->catchUp());
    EXPECT_EQ(notificationsShown(*bus), std::vector<QString>{why});
}

// What a reader is told of the main window's activation: each time it
// becomes active or inactive, once, with its new state, and before the row
// the keyboard is back on; never as a row's menu opens over it or closes.
// A reader that hears the window activated as the first menu after a
// sign-in opens reads the window's frame after the menu's first item.
TEST_F(ReaderEvents, EachActivationOfTheWindowIsToldOnceAndNoneAsARowMenuComesAndGoes) {
    SongListTable* table = focusedSongs();
    ASSERT_NE(table, nullptr);
    QMainWindow& main = *windows->mainWindow();
    QTest::keyClick(table, Qt::Key_Down);
    load();
    const std::unique_ptr<ReaderBusEvents> bus = ReaderBusEvents::start();
    ASSERT_NE(bus, nullptr) << "the bridge sends no events";
    // The states of the main window a client was told, in order, and where
    // among the events the last one came.
    const auto toldActive = [&] {
        std::vector<int> told;
        for (const BusEvent& event : bus->seen())
            if (event.id == readerId(main) && event.signal == QStringLiteral("StateChanged") &&
                event.detail == QStringLiteral("active"))
                told.push_back(event.detail1);
        return told;
    };
    const auto rowMenu = [&] {
        QTest::keyClick(table, Qt::Key_Menu);
        QMenu* menu = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            menu = table->openMenu();
            return menu && menu->isVisible();
        }));
        load();
        escapeMenu(menu);
        ASSERT_TRUE(waitUntil([&] { return !table->openMenu() && table->hasFocus(); }));
        load();
    };
    QWidget elsewhere;
    elsewhere.setWindowTitle(QStringLiteral("Elsewhere"));
    elsewhere.resize(300, 200);

    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(bus->catchUp());
        bus->clear();
        ASSERT_NO_FATAL_FAILURE(rowMenu());
        ASSERT_TRUE(bus->catchUp());
        EXPECT_EQ(toldActive(), std::vector<int>{}) << "as the menu came and went";

        // To another window and back.
        bus->clear();
        elsewhere.show();
        elsewhere.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&elsewhere));
        load();
        ASSERT_TRUE(bus->catchUp());
        EXPECT_EQ(toldActive(), std::vector<int>{0}) << "as another window took the keyboard";
        bus->clear();
        main.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
        ASSERT_TRUE(waitUntil([&] { return table->hasFocus(); }));
        load();
        ASSERT_TRUE(bus->catchUp());
        EXPECT_EQ(toldActive(), std::vector<int>{1}) << "as the window took the keyboard back";
        std::size_t activeAt = bus->seen().size();
        std::size_t focusAt = 0;
        for (std::size_t at = 0; at < bus->seen().size(); ++at) {
            const BusEvent& event = bus->seen()[at];
            if (event.id == readerId(main) && event.detail == QStringLiteral("active"))
                activeAt = std::min(activeAt, at);
            if (event.family == QStringLiteral("Focus")) focusAt = at;
        }
        EXPECT_LT(activeAt, focusAt) << "the row the keyboard is back on is told after the window";
        elsewhere.hide();
        load();
    }
}

// The first-run form, over the loopback server's address, HTTP consented.
ConnectionSettingsView* firstRunForm(AppWindows& windows, GuiModelWorld& world) {
    windows.showMain();
    QMainWindow& main = *windows.mainWindow();
    if (!world.launch() || !waitUntil([&] { return main.findChild<ConnectionSettingsView*>() != nullptr; }))
        return nullptr;
    main.activateWindow();
    if (!QTest::qWaitForWindowActive(&main)) return nullptr;
    auto* form = main.findChild<ConnectionSettingsView*>();
    form->addressField()->setText(QString::fromStdString(world.server().baseUrl()));
    form->usernameField()->setText(QStringLiteral("alice"));
    processEvents();
    form->consent()->toggle()->click();
    return form;
}

// A sign-in that fails gives the keyboard back to where it was (the field
// Return was pressed in, or Connect) and never on to what follows the form
// while it connects, and its message reaches a reader as a notification
// shown once, after the keyboard is back.
TEST_F(ReaderEvents, AFailedSignInGivesTheKeyboardBackAndIsToldOnce) {
    ConnectionSettingsView* form = firstRunForm(*windows, world);
    ASSERT_NE(form, nullptr);
    const std::unique_ptr<ReaderBusEvents> bus = ReaderBusEvents::start();
    ASSERT_NE(bus, nullptr) << "the bridge sends no events";
    for (const bool byReturn : {true, false}) {
        SCOPED_TRACE(byReturn);
        QWidget* from = byReturn ? static_cast<QWidget*>(form->passwordField()) : form->connectButton();
        form->passwordField()->setText(QStringLiteral("wrong"));
        focus(*from, Qt::TabFocusReason);
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(bus->catchUp());
        bus->clear();
        QTest::keyClick(from, byReturn ? Qt::Key_Return : Qt::Key_Space);
        ASSERT_TRUE(waitUntil([&] { return form->error().has_value() && !form->isWorking(); }));
        load();
        ASSERT_TRUE(bus->catchUp());
        EXPECT_EQ(QApplication::focusWidget(), from);
        const std::vector<QAccessible::Id> focused = focusesTold(*bus);
        for (const QAccessible::Id id : focused) {
            QAccessibleInterface* read = QAccessible::accessibleInterface(id);
            QObject* object = read ? read->object() : nullptr;
            EXPECT_TRUE(object == from || object == form)
                << "the keyboard went by " << (object ? object->metaObject()->className() : "another");
        }
        ASSERT_FALSE(focused.empty());
        EXPECT_EQ(focused.back(), readerId(*from));
        const QString message = QString::fromStdString(*form->error());
        EXPECT_EQ(notificationsShown(*bus), std::vector<QString>{message});
        // Spoken after the field, not cut short by it.
        std::size_t shownAt = 0;
        std::size_t focusedAt = 0;
        for (std::size_t at = 0; at < bus->seen().size(); ++at) {
            const BusEvent& event = bus->seen()[at];
            if (event.detail == QStringLiteral("showing") && event.detail1 == 1 &&
                event.id == readerId(*form->errorLabel()))
                shownAt = at;
            if (event.family == QStringLiteral("Focus")) focusedAt = at;
        }
        EXPECT_GT(shownAt, focusedAt);
    }
}

// No character of a password reaches a reader, by any event, as it is
// typed, erased, set or cleared: each text event of the field carries the
// field's mask instead, so that a reader still hears a key go in.
TEST_F(ReaderEvents, NoCharacterOfAPasswordReachesAReader) {
    ConnectionSettingsView* form = firstRunForm(*windows, world);
    ASSERT_NE(form, nullptr);
    QLineEdit* password = form->passwordField();
    focus(*password, Qt::TabFocusReason);
    ASSERT_FALSE(HasFatalFailure());
    const std::unique_ptr<ReaderBusEvents> bus = ReaderBusEvents::start();
    ASSERT_NE(bus, nullptr) << "the bridge sends no events";

    QTest::keyClicks(password, QStringLiteral("secret"));
    QTest::keyClick(password, Qt::Key_Backspace);
    QTest::keyClick(password, Qt::Key_Left);
    QTest::keyClick(password, Qt::Key_Delete);
    password->setText(QStringLiteral("hunter2"));
    password->selectAll();
    QTest::keyClick(password, Qt::Key_X);
    password->clear();
    load();
    ASSERT_TRUE(bus->catchUp());
    const QString secrets = QStringLiteral("secrthun2xSECRTHUNX");
    int inserted = 0;
    for (const BusEvent& event : bus->seen()) {
        for (const QChar character : event.text)
            EXPECT_FALSE(secrets.contains(character))
                << "\"" << event.text.toStdString() << "\" in " << event.signal.toStdString() << ":"
                << event.detail.toStdString();
        if (event.id == readerId(*password) && event.detail == QStringLiteral("insert"))
            inserted += event.detail2;
    }
    EXPECT_GE(inserted, 6) << "a reader no longer hears a key go in";
}

// A text field that takes the keyboard and moves its caret or selects its
// text as it does (Ctrl+F into the search field, Tab into a filled field)
// is told as focused, once, and nothing of a caret or selection comes
// before: Orca 43 takes a caret that moves before the focus is told for the
// focus, says nothing, and ignores the focus that follows as one it has.
// The caret's later moves are told.
TEST_F(ReaderEvents, AFieldIsToldAsFocusedOnceAndNothingOfACaretBefore) {
    signIn();
    auto* search = windows->mainWindow()->findChild<LibrarySearchField*>();
    ASSERT_NE(search, nullptr);
    search->setText(QStringLiteral("abc"));
    search->setCursorPosition(1);
    window()->sidebar()->tree()->setFocus(Qt::TabFocusReason);
    settle();
    const std::unique_ptr<ReaderBusEvents> bus = ReaderBusEvents::start();
    ASSERT_NE(bus, nullptr) << "the bridge sends no events";
    search->requestFocus();
    ASSERT_TRUE(waitUntil([&] { return search->hasFocus(); }));
    load();
    QTest::keyClick(search, Qt::Key_End);
    load();
    ASSERT_TRUE(bus->catchUp());
    QStringList told;
    for (const BusEvent& event : bus->seen())
        if (event.family == QStringLiteral("Focus") || event.signal == QStringLiteral("TextCaretMoved") ||
            event.signal == QStringLiteral("TextSelectionChanged"))
            told << event.signal;
    ASSERT_FALSE(told.isEmpty());
    EXPECT_EQ(told.front(), QStringLiteral("Focus")) << told.join(QStringLiteral(", ")).toStdString();
    EXPECT_EQ(told.count(QStringLiteral("Focus")), 1) << told.join(QStringLiteral(", ")).toStdString();
    EXPECT_EQ(focusesTold(*bus).back(), readerId(*search));
    EXPECT_TRUE(told.contains(QStringLiteral("TextCaretMoved"))) << "End moved the caret untold";
}

// Keys typed into the password field at once after Tab from Username, or
// after a click into it, reach a reader after the field's focus: a reader
// echoes each key typed until it knows a password field has the keyboard.
// Nothing of the fields' text, caret or selection comes before that focus
// (the field Tab left tells nothing of its selection going), and the focus
// is told once, never again after the keys.
TEST_F(ReaderEvents, KeysTypedAtOnceIntoThePasswordFieldComeAfterItsFocus) {
    ConnectionSettingsView* form = firstRunForm(*windows, world);
    ASSERT_NE(form, nullptr);
    QLineEdit* username = form->usernameField();
    QLineEdit* password = form->passwordField();
    const std::unique_ptr<ReaderBusEvents> bus = ReaderBusEvents::start();
    ASSERT_NE(bus, nullptr) << "the bridge sends no events";
    const struct {
        const char* how;
        std::function<void()> into;
    } ways[] = {
        {"Tab", [&] { QTest::keyClick(username, Qt::Key_Tab); }},
        {"a click",
         [&] { QTest::mouseClick(password, Qt::LeftButton, {}, QPoint(10, password->height() / 2)); }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.how);
        password->clear();
        // Username's text is selected, as Tab into it leaves it.
        focus(*username, Qt::TabFocusReason);
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(bus->catchUp());
        bus->clear();
        way.into();
        QTest::keyClicks(password, QStringLiteral("qzjxw"));
        ASSERT_TRUE(waitUntil([&] { return password->text() == QStringLiteral("qzjxw"); }));
        load();
        ASSERT_TRUE(bus->catchUp());
        QStringList before;
        std::vector<QAccessible::Id> focused;
        bool typed = false;
        for (const BusEvent& event : bus->seen()) {
            if (event.family == QStringLiteral("Focus")) {
                EXPECT_FALSE(typed) << "a focus told after a key went in";
                focused.push_back(event.id);
            }
            const bool text = event.signal == QStringLiteral("TextCaretMoved") ||
                              event.signal == QStringLiteral("TextSelectionChanged") ||
                              event.signal == QStringLiteral("TextChanged");
            if (text && focused.empty()) before << event.signal + QLatin1Char(' ') + event.detail;
            typed = typed || (event.signal == QStringLiteral("TextChanged") &&
                              event.detail == QStringLiteral("insert"));
        }
        EXPECT_TRUE(before.isEmpty())
            << "before the focus: " << before.join(QStringLiteral(", ")).toStdString();
        EXPECT_TRUE(typed);
        EXPECT_EQ(focused, std::vector<QAccessible::Id>{readerId(*password)});
    }
}

// What the keyboard listeners of the accessibility bus hear, standing in
// front of the window as Qt's bridge does for them: each key the window
// system gives is taken, heard, and given back a moment later, as the
// listeners' answer comes. Made after the program's windows, it is ahead of
// every filter installed before it, as Qt's is once a client comes or goes.
class KeyboardListener final : public QObject {
public:
    KeyboardListener() { qApp->installEventFilter(this); }
    ~KeyboardListener() override { qApp->removeEventFilter(this); }

    // The keys pressed, by their characters, or else their names.
    QStringList heard;
    // The keys taken and not given back yet.
    int keeping = 0;
    bool heardAny(const QString& characters) const {
        return std::any_of(heard.begin(), heard.end(),
                           [&](const QString& key) { return key.size() == 1 && characters.contains(key); });
    }

protected:
    bool eventFilter(QObject* receiver, QEvent* event) override {
        if ((event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease) ||
            !event->spontaneous())
            return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->type() == QEvent::KeyPress)
            heard << (key->text().trimmed().isEmpty() ? QKeySequence(key->key()).toString() : key->text());
        auto* answered = new QKeyEvent(key->type(), key->key(), key->modifiers(), key->nativeScanCode(),
                                       key->nativeVirtualKey(), key->nativeModifiers(), key->text(),
                                       key->isAutoRepeat(), key->count());
        ++keeping;
        QTimer::singleShot(20, this, [this, receiver = QPointer<QObject>(receiver), answered] {
            --keeping;
            if (receiver)
                QCoreApplication::postEvent(receiver, answered);
            else
                delete answered;
        });
        return true;
    }
};

// Keys typed at once into the password field after Tab from Username, or
// after a click into it, go as the window system gives them; they reach the
// field and none reaches a reader's keyboard listener, though the Tab is
// still with the listener as they come.
TEST_F(ReaderEvents, KeysTypedIntoThePasswordFieldReachNoKeyboardListener) {
    ConnectionSettingsView* form = firstRunForm(*windows, world);
    ASSERT_NE(form, nullptr);
    QLineEdit* username = form->usernameField();
    QLineEdit* password = form->passwordField();
    QWindow* window = windows->mainWindow()->windowHandle();
    KeyboardListener listener;
    const auto type = [&](const QString& text) {
        for (const QChar character : text)
            QTest::keyClick(window, character.toLatin1());
    };
    const struct {
        const char* how;
        std::function<void()> into;
    } ways[] = {
        {"Tab", [&] { QTest::keyClick(window, Qt::Key_Tab); }},
        {"a click",
         [&] { QTest::mouseClick(password, Qt::LeftButton, {}, QPoint(10, password->height() / 2)); }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.how);
        password->clear();
        focus(*password, Qt::TabFocusReason);
        focus(*username, Qt::TabFocusReason);
        ASSERT_FALSE(HasFatalFailure());
        listener.heard.clear();
        way.into();
        type(QStringLiteral("qzjxw"));
        ASSERT_TRUE(waitUntil([&] { return password->text() == QStringLiteral("qzjxw"); }))
            << password->text().toStdString();
        EXPECT_FALSE(listener.heardAny(QStringLiteral("qzjxw")))
            << listener.heard.join(QLatin1Char(' ')).toStdString();
        EXPECT_EQ(username->text(), QStringLiteral("alice"));
    }
}

// Typed into another field, keys reach the listeners; in the password field,
// a modifier alone (Ctrl stops speech) and every key while the reader's own
// modifier is held (its commands) do too, and a command given back goes into
// no field.
TEST_F(ReaderEvents, AKeyboardListenerStillHearsOtherFieldsModifiersAndAReadersCommands) {
    ConnectionSettingsView* form = firstRunForm(*windows, world);
    ASSERT_NE(form, nullptr);
    QLineEdit* username = form->usernameField();
    QLineEdit* password = form->passwordField();
    QWindow* window = windows->mainWindow()->windowHandle();
    KeyboardListener listener;
    username->clear();
    focus(*password, Qt::TabFocusReason);
    focus(*username, Qt::TabFocusReason);
    ASSERT_FALSE(HasFatalFailure());
    for (const char key : {'a', 'b', 'c'})
        QTest::keyClick(window, key);
    ASSERT_TRUE(waitUntil([&] { return username->text() == QStringLiteral("abc"); }));
    EXPECT_EQ(listener.heard, (QStringList{"a", "b", "c"}));

    focus(*password, Qt::MouseFocusReason);
    ASSERT_FALSE(HasFatalFailure());
    listener.heard.clear();
    QTest::keyClick(window, Qt::Key_Control);
    QTest::keyPress(window, Qt::Key_Insert);
    QTest::keyClick(window, Qt::Key_H);
    QTest::keyRelease(window, Qt::Key_Insert);
    QTest::keyClick(window, Qt::Key_K);
    ASSERT_TRUE(waitUntil([&] { return listener.keeping == 0 && password->text() == QStringLiteral("k"); }))
        << password->text().toStdString();
    EXPECT_EQ(listener.heard, (QStringList{QKeySequence(Qt::Key_Control).toString(),
                                           QKeySequence(Qt::Key_Insert).toString(), "h"}));
}

// A reader is told of a focus only where the keyboard is: a view whose
// current row moves while the keyboard is elsewhere (the queue follows the
// song that plays) tells of no focused cell.
TEST_F(ReaderEvents, AViewWithoutTheKeyboardTellsNoFocusAsItsCurrentRowMoves) {
    ASSERT_NO_FATAL_FAILURE(signInActive());
    ASSERT_TRUE(showSongs(*world.current()));
    const std::unique_ptr<ReaderBusEvents> bus = ReaderBusEvents::start();
    ASSERT_NE(bus, nullptr) << "the bridge sends no events";
    for (const View& shown : views()) {
        SCOPED_TRACE(shown.what);
        QAbstractItemView* view = shown.open();
        ASSERT_NE(view, nullptr);
        // The keyboard was on a row of the view, and then went on.
        focus(*view, Qt::TabFocusReason);
        ASSERT_FALSE(HasFatalFailure());
        QWidget* next = nextStop(*view);
        ASSERT_NE(next, nullptr);
        focus(*next, Qt::TabFocusReason);
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(bus->catchUp());
        bus->clear();

        QAbstractItemModel* rows = view->model();
        const int count = rows->rowCount(view->rootIndex());
        ASSERT_GE(count, 2);
        const int now = view->currentIndex().row();
        for (int step = 1; step <= 2; ++step)
            view->setCurrentIndex(rows->index((now + step) % count, 0, view->rootIndex()));
        load();
        ASSERT_TRUE(bus->catchUp());
        EXPECT_EQ(QApplication::focusWidget(), next);
        for (const QAccessible::Id id : focusesTold(*bus)) {
            QAccessibleInterface* read = QAccessible::accessibleInterface(id);
            ADD_FAILURE() << "a focus told on " << (read ? read->text(QAccessible::Name).toStdString() : "?");
        }
    }
}

// Alt with another key, let go of before it or after it as a quick hand
// does, acts and leaves the menu bar closed and the keyboard where the key
// put it, without a keyboard listener on the bus and with one, as a screen
// reader registers (Qt's bridge then holds each key for it and gives the
// window a copy once it answered): Back after a tile opened its artist,
// Forward, Alt+Up in the queue. Alt alone still opens the menu bar on File
// and Alt+F opens File's menu.
TEST_F(ReaderEvents, AltWithAKeyLeavesTheMenuBarClosedAndAltAloneOpensIt) {
    ASSERT_NO_FATAL_FAILURE(signInActive());
    const auto model = world.current();
    QMainWindow& main = *windows->mainWindow();
    QWindow* handle = main.windowHandle();
    QMenuBar* bar = main.menuBar();
    ASSERT_NE(bar, nullptr);
    QAction* file = bar->actions().front();
    std::unique_ptr<BusKeyboardListener> listener;

    // Alt, then `key` with it (none: Alt alone), each let go of in the
    // order given, as the window system gives them; then whatever the
    // listener held is given back.
    const auto chord = [&](Qt::Key key, bool altFirst) {
        if (listener) listener->clear();
        const QString text = key == Qt::Key_F ? QStringLiteral("f") : QString();
        QTest::simulateEvent(handle, true, Qt::Key_Alt, Qt::NoModifier, QString(), false);
        if (key != Qt::Key_unknown) QTest::simulateEvent(handle, true, key, Qt::AltModifier, text, false);
        Qt::Key last = Qt::Key_Alt;
        if (key == Qt::Key_unknown) {
            QTest::simulateEvent(handle, false, Qt::Key_Alt, Qt::AltModifier, QString(), false);
        } else if (altFirst) {
            QTest::simulateEvent(handle, false, Qt::Key_Alt, Qt::AltModifier, QString(), false);
            QTest::simulateEvent(handle, false, key, Qt::NoModifier, text, false);
            last = key;
        } else {
            QTest::simulateEvent(handle, false, key, Qt::AltModifier, text, false);
            QTest::simulateEvent(handle, false, Qt::Key_Alt, Qt::AltModifier, QString(), false);
        }
        if (listener) {
            ASSERT_TRUE(waitUntil([&] { return listener->gaveBack(QEvent::KeyRelease, last); }))
                << "the listener kept the keys";
        }
        load();
    };
    const auto onPage = [&](QWidget* focus) {
        return focus && window()->pageHost()->page()->isAncestorOf(focus);
    };
    const auto artistsGrid = [&]() -> TileGrid* {
        auto* grid = window()->pageHost()->page()->findChild<TileGrid*>();
        return grid && grid->isVisible() ? grid : nullptr;
    };
    const auto queueTable = [&]() -> QWidget* {
        for (auto* queue : window()->findChildren<QueueTableView*>())
            if (queue->isVisible()) return queue;
        return nullptr;
    };
    const auto openArtistFromATile = [&] {
        model->setQueuePresented(false);
        visit("Artists");
        TileGrid* grid = artistsGrid();
        ASSERT_NE(grid, nullptr);
        focus(*grid, Qt::TabFocusReason);
        // Through the window, as the keyboard sends them: a key held for a
        // listener while its receiver goes (the grid, with its page) is
        // never freed.
        QTest::keyClick(handle, Qt::Key_Right);
        QTest::keyClick(handle, Qt::Key_Return);
        ASSERT_TRUE(waitUntil([&] { return artistsGrid() == nullptr; }));
        load();
    };
    const auto intoTheQueue = [&] {
        PlaybackController* controller = model->playback().controller();
        ASSERT_TRUE(showSongs(*model));
        const auto& songs = *model->songs().value();
        ASSERT_GE(songs.size(), 2u);
        controller->play({soundingSong(world, songs[0]), soundingSong(world, songs[1])}, std::nullopt, 1,
                         std::nullopt);
        controller->pause();
        model->setQueuePresented(true);
        ASSERT_TRUE(waitUntil([&] { return queueTable() != nullptr; }));
        load();
        focus(*queueTable(), Qt::TabFocusReason);
    };

    const struct {
        const char* what;
        std::function<void()> reach;
        Qt::Key key;
        bool altFirst;
        std::function<bool()> done;
        // Where the keyboard is then.
        std::function<bool(QWidget*)> keyboard;
    } cases[] = {
        {"Back after a tile opened its artist, Alt let go of first", openArtistFromATile, Qt::Key_Left, true,
         [&] { return artistsGrid() != nullptr; }, [&](QWidget* focus) { return focus == artistsGrid(); }},
        {"Forward, Alt let go of first", [] {}, Qt::Key_Right, true, [&] { return artistsGrid() == nullptr; },
         onPage},
        {"Back, Left let go of first", [] {}, Qt::Key_Left, false, [&] { return artistsGrid() != nullptr; },
         [&](QWidget* focus) { return focus == artistsGrid(); }},
        {"Alt+Up in the queue", intoTheQueue, Qt::Key_Up, true, [] { return true; },
         [&](QWidget* focus) { return focus == queueTable(); }},
    };
    const auto run = [&] {
        for (const auto& c : cases) {
            if (HasFatalFailure()) return;
            SCOPED_TRACE(c.what);
            ASSERT_NO_FATAL_FAILURE(c.reach());
            ASSERT_NO_FATAL_FAILURE(chord(c.key, c.altFirst));
            ASSERT_TRUE(waitUntil(c.done));
            load();
            EXPECT_EQ(bar->activeAction(), nullptr)
                << "the menu bar is open on " << bar->activeAction()->text().toStdString();
            EXPECT_EQ(QApplication::activePopupWidget(), nullptr) << "a menu is open";
            QWidget* focus = QApplication::focusWidget();
            EXPECT_TRUE(c.keyboard(focus))
                << "the keyboard is on a " << (focus ? focus->metaObject()->className() : "nothing");
        }
        model->setQueuePresented(false);
        load();
        {
            SCOPED_TRACE("Alt alone");
            ASSERT_NO_FATAL_FAILURE(chord(Qt::Key_unknown, true));
            EXPECT_EQ(bar->activeAction(), file);
            EXPECT_TRUE(bar->hasFocus());
            QTest::keyClick(handle, Qt::Key_Escape);
            EXPECT_TRUE(waitUntil([&] { return bar->activeAction() == nullptr && !bar->hasFocus(); }));
            load();
        }
        {
            SCOPED_TRACE("Alt+F");
            ASSERT_NO_FATAL_FAILURE(chord(Qt::Key_F, false));
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            ASSERT_NE(menu, nullptr) << "File's menu did not open";
            EXPECT_EQ(menu, file->menu());
            // Escape closes the menu, and again leaves the menu bar.
            QTest::keyClick(handle, Qt::Key_Escape);
            EXPECT_TRUE(waitUntil([] { return QApplication::activePopupWidget() == nullptr; }));
            QTest::keyClick(handle, Qt::Key_Escape);
            EXPECT_TRUE(waitUntil([&] { return bar->activeAction() == nullptr && !bar->hasFocus(); }));
            load();
        }
    };
    {
        SCOPED_TRACE("no keyboard listener");
        run();
    }
    if (HasFatalFailure()) return;
    listener = BusKeyboardListener::start();
    ASSERT_NE(listener, nullptr) << "no keyboard listener on the bus";
    ASSERT_TRUE(listener->hearsKeysOf(*handle)) << "the bridge hands the listener no key";
    {
        SCOPED_TRACE("a keyboard listener");
        run();
    }
}

// The first focus a reader is told of names what has the keyboard: after
// Connect on the first-run page, the form, which holds the keyboard while
// it connects, as "Connecting…"; at a start with a saved login, the
// sidebar's row (the window's first page took the keyboard as it was made
// and was told first, an unnamed filler). After Connect, the sidebar's row
// is told next.
TEST_F(ReaderEvents, TheFirstFocusToldAfterConnectAndAtAStartNamesWhatHasTheKeyboard) {
    const std::unique_ptr<ReaderBusEvents> bus = ReaderBusEvents::start();
    ASSERT_NE(bus, nullptr) << "the bridge sends no events";
    // Each focus told, once (the bridge tells it by two events).
    const auto focusEvents = [&] {
        std::vector<BusEvent> told;
        for (const BusEvent& event : bus->seen())
            if ((event.family == QStringLiteral("Focus") ||
                 (event.detail == QStringLiteral("focused") && event.detail1 == 1)) &&
                (told.empty() || told.back().id != event.id))
                told.push_back(event);
        return told;
    };
    // The sidebar or the row it is on, which the keyboard is on, as a
    // reader reads them.
    const auto onTheSidebar = [&](const BusEvent& event) {
        SidebarTree* tree = window()->sidebar()->tree();
        if (!tree->hasFocus()) return false;
        const QString role = bus->roleName(event);
        const QString name = bus->name(event);
        return (role == QStringLiteral("tree") && name == tree->accessibleName()) ||
               (role == QStringLiteral("tree item") && name == tree->currentIndex().data().toString());
    };
    {
        SCOPED_TRACE("after Connect");
        ConnectionSettingsView* form = firstRunForm(*windows, world);
        ASSERT_NE(form, nullptr);
        form->passwordField()->setText(QStringLiteral("sesame"));
        focus(*form->passwordField(), Qt::TabFocusReason);
        ASSERT_FALSE(HasFatalFailure());
        // The server holds its answer until the reader has read the focus.
        world.server().injectFault(loopback::FakeFault::stalled(), 1, "ping");
        ASSERT_TRUE(bus->catchUp());
        bus->clear();
        // Through the window, as the keyboard sends it: a key held for the
        // listeners while its receiver goes (the form, once connected) is
        // never freed.
        QTest::keyClick(windows->mainWindow()->windowHandle(), Qt::Key_Return);
        ASSERT_TRUE(waitUntil([&] { return form->isWorking(); }));
        ASSERT_TRUE(bus->catchUp());
        std::vector<BusEvent> told = focusEvents();
        ASSERT_FALSE(told.empty());
        EXPECT_EQ(told.front().id, readerId(*form));
        EXPECT_EQ(bus->name(told.front()).toStdString(), "Connecting…");
        EXPECT_EQ(QApplication::focusWidget(), form);
        world.server().releaseStalled();
        ASSERT_TRUE(waitUntil([&] { return signedInWindow(*windows, world) != nullptr; }));
        load();
        ASSERT_TRUE(bus->catchUp());
        told = focusEvents();
        ASSERT_GE(told.size(), 2u);
        EXPECT_TRUE(onTheSidebar(told[1])) << "told of " << bus->name(told[1]).toStdString();
        EXPECT_FALSE(bus->name(told[1]).isEmpty());
    }
    {
        SCOPED_TRACE("a start with a saved login");
        closeWindows();
        world.restart();
        makeWindows();
        ASSERT_TRUE(bus->catchUp());
        bus->clear();
        // The window launches the model as it shows.
        windows->showMain();
        QMainWindow& main = *windows->mainWindow();
        main.resize(1180, 780);
        main.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
        ASSERT_TRUE(world.launch());
        ASSERT_TRUE(waitUntil([&] { return signedInWindow(*windows, world) != nullptr; }));
        load();
        ASSERT_TRUE(bus->catchUp());
        const std::vector<BusEvent> told = focusEvents();
        ASSERT_FALSE(told.empty());
        EXPECT_TRUE(onTheSidebar(told.front())) << "told of " << bus->roleName(told.front()).toStdString()
                                                << " \"" << bus->name(told.front()).toStdString() << "\"";
        EXPECT_FALSE(bus->name(told.front()).isEmpty());
    }
}

} // namespace
} // namespace sorvalind::test
