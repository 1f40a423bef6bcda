// Names from the server are data, never markup or mnemonics: the whole
// window, over a library whose names hold "&", "<b>…</b>" and "<i>…</i>",
// walked page by page with its sheet, its menus and the player bar, shows
// every such name literally in every label, button, action, menu and
// tooltip, the tooltips of every item view's rows and cells included.

#include "windows_fixture.h"

#include "library_window/album_grid.h"
#include "library_window/artist_page.h"
#include "library_window/favorites_view.h"
#include "library_window/library_window.h"
#include "library_window/page_host.h"
#include "loopback/fake_library.h"
#include "model/playback_control.h"
#include "playback/playback_controller.h"
#include "runtime/thread_executor.h"
#include "shell/main_window_factory.h"
#include "songs/player_bar.h"
#include "songs/song_list_table.h"
#include "songs/song_table_model.h"
#include "songs/song_table_view.h"

#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QHeaderView>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QTest>
#include <QTextDocument>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace sorvalind::test {
namespace {

// The generated names and what the server calls them here.
const std::map<std::string, std::string> renamed = {
    {"Artist 1", "Lights & Shadows"},       {"Artist 2", "<b>Bold</b> Records"},
    {"Album 1", "<i>Whisper</i> Sessions"}, {"Album 2", "Rock & Roll"},
    {"Song 1", "<i>Whisper</i>"},           {"Song 2", "Salt & <b>Pepper</b>"},
    {"Playlist 1", "Mix & <b>Match</b>"},
};

// Walks any JSON value recursively and replaces each string equal to a key of renamed, so every
// field holding a generated name gets the server's name. The match is exact: "Artist 12" stays as
// it is. Iterating an object visits only its values, so object keys, numbers and booleans never
// change.
void rename(nlohmann::json& value) {
    if (value.is_string()) {
        if (const auto found = renamed.find(value.get<std::string>()); found != renamed.end())
            value = found->second;
    } else if (value.is_structured()) {
        for (auto& item : value)
            rename(item);
    }
}

// True selects the names holding "&" ("Lights & Shadows", "Rock & Roll", "Salt & <b>Pepper</b>",
// "Mix & <b>Match</b>"); false selects those holding "<". A name with both, like the last two, is
// in both lists.
QStringList markedNames(bool ampersands) {
    QStringList names;
    for (const auto& [generated, name] : renamed) {
        const QString text = QString::fromStdString(name);
        if (ampersands ? text.contains(QLatin1Char('&')) : text.contains(QLatin1Char('<'))) names << text;
    }
    return names;
}

// A substring match, so a label or prompt that embeds a name in a longer sentence still counts; an
// empty list gives false.
bool holdsAny(const QString& text, const QStringList& names) {
    for (const QString& name : names)
        if (text.contains(name)) return true;
    return false;
}

// Each test gets a loopback library renamed before the windows exist, a two-thread pool for song
// rows, and AppWindows over the shared coordinator; checks counts the snapshots taken.
class ServerText : public ::testing::Test {
protected:
    void SetUp() override {
        // The records are edited inside withLibrary before the windows are built, so every fetch
        // made after sign-in returns the renamed names.
        world.server().withLibrary([](loopback::FakeLibrary& library) {
            for (auto* records : {&library.artists, &library.albums, &library.songs})
                for (nlohmann::json& record : *records)
                    rename(record);
            // Playlists are keyed by id, so only the value is renamed; because rename recurses,
            // any generated names inside a playlist's record are renamed as well.
            for (auto& [id, playlist] : library.playlists)
                rename(playlist);
            // Starring the first two songs, albums and artists gives each Favorites scope rows
            // that carry marked names.
            for (const char* id : {"so-1", "so-2", "al-1", "al-2", "ar-1", "ar-2"})
                library.setStarred(id, true);
        });
        // songRowWorker points at the fixture's pool, which is declared before windows and so is
        // destroyed after it.
        ShellViews views = standInViews();
        views.songRowWorker = &workers;
        windows = std::make_unique<AppWindows>(world.sharedCoordinator(), world.mainActor(), std::move(views),
                                               [] {});
    }
    void TearDown() override {
        // Open menus are closed and playback is stopped before the windows are destroyed, so
        // teardown never runs with a menu open or a song playing.
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* menu = qobject_cast<QMenu*>(top)) menu->close();
        if (const auto model = world.current())
            if (PlaybackController* controller = model->playback().controller()) controller->stop();
        windows.reset();
    }

    void settle() {
        for (int i = 0; i < 4; ++i)
            processEvents();
    }

    // Assumes a library root exists; every caller runs after openSignedIn has succeeded.
    LibraryWindow* window() { return windows->content()->libraryRoot()->factory()->window(); }

    // The page of the route, once its load has ended and it shows.
    void visit(const std::string& route) {
        const auto model = world.current();
        model->setRoute(route);
        // Both the window's page load and the model's loading flag must be clear before the page
        // is judged.
        ASSERT_TRUE(
            waitUntil([&] { return !window()->pageLoad().isLoading() && !model->loading().value(); }));
        // Ten rounds of processing with a 5 ms wait each, about 50 ms in all, let work posted
        // after the load ends reach the widgets.
        for (int i = 0; i < 10; ++i) {
            settle();
            QTest::qWait(5);
        }
    }

    // Every widget of every top-level window, hidden ones too: a text set
    // on a hidden control shows as it is once the control does.
    void check(const std::string& where) {
        SCOPED_TRACE(where);
        // A raw "&" in a shown text means a mnemonic was taken from it. An escaped "Lights &&
        // Shadows" does not contain "Lights & Shadows" and passes.
        const QStringList markup = markedNames(false);
        const QStringList ampersands = markedNames(true);
        auto checkToolTip = [&](const QString& tip, const QString& owner) {
            // Fails only when the tooltip both holds a marked name and looks like markup to Qt's
            // guess; "&lt;b&gt;Bold&lt;/b&gt; Records" holds no name and passes.
            EXPECT_FALSE(holdsAny(tip, markup) && Qt::mightBeRichText(tip))
                << owner.toStdString() << " has a tooltip read as markup: " << tip.toStdString();
        };
        // An item view shows a row's or cell's tooltip as the model gives it,
        // guessing markup from its tags.
        auto checkItems = [&](auto& self, const QAbstractItemModel& model, const QModelIndex& parent,
                              const QString& owner) -> void {
            for (int row = 0; row < model.rowCount(parent); ++row)
                for (int column = 0; column < model.columnCount(parent); ++column) {
                    const QModelIndex index = model.index(row, column, parent);
                    checkToolTip(index.data(Qt::ToolTipRole).toString(),
                                 owner + QStringLiteral(" row %1 column %2").arg(row).arg(column));
                    // Recursion goes only through column 0, where a tree model's children hang, so
                    // a flat table stops at its top level.
                    if (column == 0 && model.hasChildren(index)) self(self, model, index, owner);
                }
        };
        // A menu shows its items' tooltips only when asked to (an item's
        // tooltip is its text unless set).
        auto checkAction = [&](QAction* action, bool tooltipShown) {
            // An action's text is shown with "&" as a mnemonic marker, so the ampersand rule
            // applies whether or not its tooltip is shown.
            EXPECT_FALSE(holdsAny(action->text(), ampersands))
                << "action with a mnemonic in a name: " << action->text().toStdString();
            if (tooltipShown) checkToolTip(action->toolTip(), QStringLiteral("action ") + action->text());
        };
        // Every top-level widget, menus, dialogs and sheets included, is walked together with all
        // of its descendants.
        for (QWidget* top : QApplication::topLevelWidgets()) {
            QList<QWidget*> widgets = top->findChildren<QWidget*>();
            widgets.prepend(top);
            for (QWidget* widget : widgets) {
                const QString name = widget->metaObject()->className();
                checkToolTip(widget->toolTip(), name);
                // A header walks its table's model once more.
                if (auto* view = qobject_cast<QAbstractItemView*>(widget);
                    view && view->model() && !qobject_cast<QHeaderView*>(view))
                    checkItems(checkItems, *view->model(), view->rootIndex(), name);
                if (auto* label = qobject_cast<QLabel*>(widget)) {
                    // RichText always counts as markup, and AutoText counts when Qt's guess takes
                    // the text for markup; a PlainText label passes whatever it holds.
                    const bool rich =
                        label->textFormat() == Qt::RichText ||
                        (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text()));
                    EXPECT_FALSE(rich && holdsAny(label->text(), markup))
                        << "label read as markup: " << label->text().toStdString();
                }
                if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
                    EXPECT_FALSE(holdsAny(button->text(), ampersands))
                        << name.toStdString()
                        << " with a mnemonic in a name: " << button->text().toStdString();
                }
                // A menu's title takes mnemonics just as a button's text does.
                if (auto* titled = qobject_cast<QMenu*>(widget)) {
                    EXPECT_FALSE(holdsAny(titled->title(), ampersands))
                        << "menu with a mnemonic in a name: " << titled->title().toStdString();
                }
                // A menu's actions are its items, and their tooltips show only when the menu
                // allows it; actions on any other widget are judged with their tooltips shown.
                auto* menu = qobject_cast<QMenu*>(widget);
                for (QAction* action : widget->actions())
                    checkAction(action, !menu || menu->toolTipsVisible());
            }
        }
        // Counted once per call, so the test can confirm the walk covered enough snapshots.
        ++checks;
    }

    // Opens the song table's menu for its first row and checks it.
    void checkSongMenu(const std::string& where) {
        auto* table = window()->findChild<SongTableView*>();
        ASSERT_NE(table, nullptr) << where;
        // Row 0 is selected and its menu built, so the table must be showing its list with at
        // least one row first.
        ASSERT_TRUE(
            waitUntil([&] { return table->showsCurrentList() && table->tableModel().rowCount() > 0; }));
        table->table().selectRow(0);
        settle();
        const std::optional<MenuItem> items = table->menu(0, false);
        // No value means row 0 offers no menu, and the check fails with the page's name.
        ASSERT_TRUE(items.has_value()) << where;
        // The built menu is a top-level widget, so check walks it along with everything else.
        QMenu* menu = table->table().popupMenu(*items, QPoint(10, 10));
        settle();
        check(where + " menu");
        // Each submenu's item texts are held to the ampersand rule once more, whatever check saw
        // of them.
        for (QAction* action : menu->actions())
            if (QMenu* sub = action->menu()) {
                for (QAction* item : sub->actions())
                    EXPECT_FALSE(holdsAny(item->text(), markedNames(true))) << item->text().toStdString();
            }
        menu->close();
        settle();
    }

    // Two artists with two albums of three songs each, plus two playlists of three songs: every
    // generated name in renamed exists, and only those names get marked.
    GuiModelWorld world{
        {.artists = 2, .albumsPerArtist = 2, .songsPerAlbum = 3, .playlists = 2, .songsPerPlaylist = 3}};
    WorkerPool workers{2, "server-text-test"};
    std::unique_ptr<AppWindows> windows;
    // Incremented by each check; the test requires at least 15.
    int checks = 0;
};

TEST_F(ServerText, EveryPageSheetMenuAndTooltipShowsNamesLiterally) {
    ASSERT_NE(openSignedIn(*windows, world), nullptr);
    const auto model = world.current();
    windows->mainWindow()->resize(1180, 780);
    settle();

    // The song named "<i>Whisper</i>" plays, so the bar shows its title.
    visit("Songs");
    // so-1 is looked up in the loaded list to confirm its title arrived renamed before it is
    // played.
    Song whisper;
    for (const Song& song : *model->songs().value())
        if (song.id == "so-1") whisper = song;
    ASSERT_EQ(whisper.title, "<i>Whisper</i>");
    PlaybackController* controller = model->playback().controller();
    ASSERT_NE(controller, nullptr);
    // The one song plays, then pauses once the bar shows, so the bar holds its title while it is
    // checked.
    controller->play({soundingSong(world, whisper)}, std::nullopt, std::nullopt, std::nullopt);
    auto* bar = window()->findChild<PlayerBar*>();
    ASSERT_NE(bar, nullptr);
    ASSERT_TRUE(waitUntil([&] { return bar->isVisible(); }));
    controller->pause();
    check("Songs with the bar");
    checkSongMenu("Songs");

    // Each top-level page, both albums, the first playlist and the second artist are visited and
    // checked in turn.
    for (const std::string route : {"Home", "Albums", "Artists", "Genres", "Downloads", "album:al-1",
                                    "album:al-2", "playlist:pl-1", "artist:ar-2"}) {
        visit(route);
        check(route);
    }
    visit("artist:ar-1");
    check("artist:ar-1");
    // When the artist page is found it is checked again scoped to songs; without it only the
    // default scope is checked.
    if (auto* artist = window()->findChild<ArtistPage*>()) {
        artist->setScope(QStringLiteral("Songs"));
        settle();
        check("artist:ar-1 songs");
    }
    visit("Favorites");
    auto* favorites = window()->findChild<FavoritesView*>();
    ASSERT_NE(favorites, nullptr);
    // The trace label uses each scope's numeric value.
    for (const auto scope :
         {FavoritesView::Scope::songs, FavoritesView::Scope::albums, FavoritesView::Scope::artists}) {
        favorites->setScope(scope);
        settle();
        check("Favorites " + std::to_string(static_cast<int>(scope)));
    }
    visit("Albums");
    if (auto* grid = window()->findChild<AlbumGrid*>()) {
        for (const Album& album : *model->albums().value()) {
            // Each tile menu is checked and deleted before the next album's, so earlier tile menus
            // never show up in later walks.
            QMenu* menu = grid->tileMenu(album, grid);
            check("tile menu of " + album.name);
            delete menu;
        }
    }

    // The search page lists every kind of result.
    model->setQuery("Whisper");
    ASSERT_TRUE(waitUntil([&] { return !window()->pageLoad().isLoading() && !model->loading().value(); }));
    settle();
    check("search");
    model->setQuery("");

    // The playlist's prompts name it.
    Playlist mix;
    for (const Playlist& playlist : model->playlists().value())
        if (playlist.id == "pl-1") mix = playlist;
    ASSERT_EQ(mix.name, "Mix & <b>Match</b>");
    // The confirmation and the rename prompt are checked one after the other, then every visible
    // dialog is rejected so none carries over into the sheet's check.
    window()->confirmDeletePlaylist(mix);
    settle();
    check("delete confirmation");
    window()->openRenamePlaylist(mix);
    settle();
    check("rename prompt");
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<QDialog*>(top); dialog && dialog->isVisible()) dialog->reject();
    settle();

    // The details sheet of the song, with its links.
    model->setDetailsSong(whisper);
    // The sheet is matched by class name among top-level widgets, since it shows as a window of
    // its own.
    ASSERT_TRUE(waitUntil([&] {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->inherits("sorvalind::SongDetailsView") && top->isVisible()) return true;
        return false;
    }));
    // Twenty rounds with a 10 ms wait each, about 200 ms, let the sheet's content and links fill
    // in before the walk.
    for (int i = 0; i < 20; ++i) {
        settle();
        QTest::qWait(10);
    }
    check("details sheet");
    model->setDetailsSong(std::nullopt);
    settle();
    // Without the optional artist scope and tile menus, 19 checks still run: the bar, the song
    // menu, nine routes, the first artist, three favorites scopes, search, two prompts and the
    // sheet.
    EXPECT_GE(checks, 15);
}

} // namespace
} // namespace sorvalind::test
