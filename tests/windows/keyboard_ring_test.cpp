// The accent ring around the sidebar, the song table and a grid's tile is for
// the keyboard: a mouse user who started the program, clicked a page or a
// song sees none; a key that moves the focus brings it, and a click takes it
// away again.
// Pictures go to <build>/screenshots/keyboard/.

#include "windows_fixture.h"

#include "support/widgets/mouse_user.h"
#include "support/widgets/screenshots.h"
#include "support/widgets/still_window.h"

#include "kit/text_styles.h"
#include "library_window/album_grid_view.h"
#include "library_window/library_sidebar.h"
#include "library_window/library_window.h"
#include "library_window/page_host.h"
#include "library_window/sidebar_tree.h"
#include "runtime/thread_executor.h"
#include "songs/song_list_table.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QMainWindow>
#include <QTest>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace sorvalind::test {
namespace {

class KeyboardRing : public ::testing::Test {
protected:
    void SetUp() override {
        ShellViews views = standInViews();
        views.songRowWorker = &workers;
        windows = std::make_unique<AppWindows>(world.sharedCoordinator(), world.mainActor(), std::move(views),
                                               [] {});
    }
    void TearDown() override { windows.reset(); }

    void settle() {
        for (int i = 0; i < 4; ++i)
            processEvents();
    }
    static QWidget* focus() { return QApplication::focusWidget(); }
    void key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(focus() ? focus() : windows->mainWindow(), Qt::Key(key), modifiers);
        settle();
    }
    void click(QWidget* where, QPoint at) {
        QTest::mouseClick(where, Qt::LeftButton, Qt::NoModifier, at);
        settle();
    }
    SidebarTree* tree() const { return window->sidebar()->tree(); }
    SongListTable* table() const {
        for (SongListTable* each : window->pageHost()->findChildren<SongListTable*>())
            if (each->isVisible()) return each;
        return nullptr;
    }

    // Accent pixels in `area` of `part` as the window shows it.
    int accentIn(const QWidget* part, QRect area) {
        QMainWindow& main = *windows->mainWindow();
        EXPECT_TRUE(waitUntilStill(main));
        const QImage shown = main.grab().toImage();
        const QRect place = area.translated(part->mapTo(&main, QPoint()));
        const QColor accent = accentColor();
        const auto near = [&](QColor c) {
            return std::abs(c.red() - accent.red()) < 40 && std::abs(c.green() - accent.green()) < 40 &&
                   std::abs(c.blue() - accent.blue()) < 40;
        };
        int count = 0;
        for (int x = place.left(); x <= place.right(); ++x)
            for (int y = place.top(); y <= place.bottom(); ++y)
                if (near(shown.pixelColor(x, y))) ++count;
        return count;
    }
    // Along the top and bottom edges of `part`: a ring runs round the whole
    // edge, nothing else there is the accent (a selected row never touches
    // either edge).
    int accentOnEdges(const QWidget* part) {
        return accentIn(part, QRect(0, 0, part->width(), 2)) +
               accentIn(part, QRect(0, part->height() - 2, part->width(), 2));
    }

    GuiModelWorld world{
        {.artists = 2, .albumsPerArtist = 2, .songsPerAlbum = 4, .playlists = 1, .songsPerPlaylist = 3}};
    WorkerPool workers{2, "keyboard-ring-test"};
    std::unique_ptr<AppWindows> windows;
    LibraryWindow* window = nullptr;
};

// One walk through the window, each step checked as it leaves the screen.
TEST_F(KeyboardRing, ShowsAfterKeysThatMoveTheFocusAndNeverAfterAClick) {
    // The program is started with the mouse.
    clickElsewhere();

    window = openSignedIn(*windows, world);
    ASSERT_NE(window, nullptr);
    QMainWindow& main = *windows->mainWindow();
    main.resize(1180, 780);
    main.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
    const std::shared_ptr<AppModel> model = world.current();
    ASSERT_TRUE(waitUntil([&] { return !window->pageLoad().isLoading() && !model->loading().value(); }));
    settle();

    const auto clickRow = [&](const char* route) {
        const QRect row = tree()->visualRect(tree()->indexOf(std::string(route)));
        click(tree()->viewport(), row.center());
        ASSERT_TRUE(waitUntil([&] { return !window->pageLoad().isLoading() && !model->loading().value(); }));
    };
    const auto clickSong = [&](int at) {
        ASSERT_TRUE(waitUntil([&] { return table() && table()->model()->rowCount() > at; }));
        click(table()->viewport(), table()->visualRect(table()->model()->index(at, 0)).center());
    };

    // `focused`: where the focus is after the step; `accent`: how much of
    // the accent shows where its ring would be.
    struct Step {
        const char* what;
        std::function<void()> act;
        std::function<QWidget*()> focused;
        std::function<int()> accent;
        bool ring;
    };
    const auto sidebar = [&]() -> QWidget* { return tree(); };
    const auto songs = [&]() -> QWidget* { return table(); };
    const auto grid = [&]() -> AlbumGridView* {
        for (AlbumGridView* each : window->pageHost()->findChildren<AlbumGridView*>())
            if (each->isVisible()) return each;
        return nullptr;
    };
    const auto onEdges = [&](const std::function<QWidget*()>& part) {
        return [&, part] { return accentOnEdges(part()); };
    };
    // The grid's current tile, whose delegate paints the ring.
    const auto onCurrentTile = [&] {
        AlbumGridView* view = grid();
        return accentIn(view->viewport(), view->visualRect(view->currentIndex()));
    };
    // Below the last row of tiles: a click there leaves the current tile.
    const auto clickBelowTheTiles = [&] {
        AlbumGridView* view = grid();
        const QModelIndex last = view->model()->index(view->model()->rowCount() - 1, 0);
        const QRect below(0, view->visualRect(last).bottom() + 10, view->viewport()->width(), 10);
        ASSERT_LT(below.bottom(), view->viewport()->height()) << "the grid has room below its tiles";
        click(view->viewport(), below.center());
    };
    // The song count above the table: a click there takes no focus.
    const auto clickBesideTable = [&] {
        QLabel* count = nullptr;
        for (QLabel* label : window->pageHost()->findChildren<QLabel*>())
            if (label->isVisible() && label->text().endsWith(QStringLiteral(" songs"))) count = label;
        ASSERT_NE(count, nullptr);
        click(count, count->rect().center());
    };
    const std::vector<Step> steps = {
        {"start-mouse", [] {}, sidebar, onEdges(sidebar), false},
        {"click-sidebar-row", [&] { clickRow("Albums"); }, sidebar, onEdges(sidebar), false},
        {"tab-to-album-grid",
         [&] {
             for (int i = 0; i < 300 && focus() != grid(); ++i)
                 key(Qt::Key_Tab);
             key(Qt::Key_Home);
         },
         grid, onCurrentTile, true},
        {"click-beside-the-tiles", clickBelowTheTiles, grid, onCurrentTile, false},
        {"click-sidebar-row-after-tab", [&] { clickRow("Artists"); }, sidebar, onEdges(sidebar), false},
        {"arrow-in-sidebar", [&] { key(Qt::Key_Down); }, sidebar, onEdges(sidebar), true},
        {"click-sidebar-row-after-arrow", [&] { clickRow("Songs"); }, sidebar, onEdges(sidebar), false},
        {"click-song-row", [&] { clickSong(2); }, songs, onEdges(songs), false},
        {"tab-away-and-back",
         [&] {
             key(Qt::Key_Tab);
             ASSERT_NE(focus(), table());
             key(Qt::Key_Backtab);
         },
         songs, onEdges(songs), true},
        {"click-beside-the-table", clickBesideTable, songs, onEdges(songs), false},
        {"tab-round-to-sidebar",
         [&] {
             key(Qt::Key_Tab);
             for (int i = 0; i < 300 && focus() != tree(); ++i)
                 key(Qt::Key_Tab);
         },
         sidebar, onEdges(sidebar), true},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.act();
        ASSERT_FALSE(HasFatalFailure());
        QWidget* focused = step.focused();
        ASSERT_NE(focused, nullptr);
        // The focus is where a ring would be: only the input decides.
        ASSERT_EQ(focus(), focused);
        const int accent = step.accent();
        if (step.ring) {
            EXPECT_GT(accent, 100) << "no ring";
        } else {
            EXPECT_LT(accent, 5) << "a ring after the mouse";
        }
        EXPECT_FALSE(saveScreenshot(main, QStringLiteral("keyboard"),
                                    QStringLiteral("ring-") + QLatin1String(step.what))
                         .isEmpty());
    }
}

} // namespace
} // namespace sorvalind::test
