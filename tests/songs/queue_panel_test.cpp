// The queue panel over a real model and playback controller: its header,
// empty state, menus and drops through the table, and its pictures.

#include "songs/content_unavailable_view.h"
#include "songs/queue_cell_delegate.h"
#include "songs/queue_panel.h"
#include "songs/queue_table_view.h"
#include "support/locale_environment.h"
#include "support/widgets/gui_model_world.h"
#include "support/widgets/gui_wait.h"
#include "support/widgets/screenshots.h"

#include "playback/playback_controller.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDropEvent>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QToolButton>

#include <memory>

namespace sorvalind::test {
namespace {

// Tests a QueuePanel built over a live AppModel from GuiModelWorld, steering its
// PlaybackController and checking what the panel shows. SetUp launches and connects the world,
// loads the Songs route, copies the loaded songs and shows the panel at 320×560. Controller
// changes reach the panel through events, so tests poll with waitUntil and then call settle before
// reading rows, buttons or heights. Drops are sent as real Qt drag events to the table's viewport.
// Two tests build a QueueTableModel and QueueTableView by hand to draw states the controller is
// not driven into, and every test saves pictures under kQueueFolder.
const QString kQueueFolder = QStringLiteral("player");

class QueuePanelTest : public ::testing::Test {
protected:
    // Two artists with one album of four songs each gives eight songs; fill needs at least six
    // distinct ones so its played and queued songs never overlap.
    QueuePanelTest()
        : world({.artists = 2,
                 .albumsPerArtist = 1,
                 .songsPerAlbum = 4,
                 .playlists = 0,
                 .songsPerPlaylist = 0}) {
        // The locale is fixed so headings, menu texts and the empty-state title compare against
        // English strings.
        LocaleEnvironment::useLang("en_US.UTF-8");
    }

    void SetUp() override {
        ASSERT_TRUE(world.launch());
        ASSERT_TRUE(world.connect());
        model = world.current();
        ASSERT_NE(model, nullptr);
        controller = model->playback().controller();
        ASSERT_NE(controller, nullptr);
        // The revision is read before load so the wait below notices this load's update and not an
        // earlier song list.
        const std::int64_t before = model->songsRevision().value();
        model->setRoute("Songs");
        model->load();
        ASSERT_TRUE(waitUntil(
            [&] { return model->songsRevision().value() != before && !model->songs().value()->empty(); }));
        // A snapshot of the songs; tests index into it, so later model updates do not shift these
        // positions.
        songs = *model->songs().value();
        panel = std::make_unique<QueuePanel>(model);
        panel->resize(320, 560);
        panel->show();
        settle();
    }

    void TearDown() override { panel.reset(); }

    // Events are processed on both sides of flush, so notifications queued before it and any work
    // it queues are both handled before the test reads the panel.
    void settle() {
        processEvents();
        panel->flush();
        processEvents();
    }

    // Plays the first four songs from the second and queues the last two by hand.
    void fill() {
        // Songs 0 to 3 start at index 1: songs[1] is current and songs[2] and songs[3] form the
        // context; pausing keeps playback from moving on during the test.
        controller->play({songs.begin(), songs.begin() + 4}, std::nullopt, 1, std::nullopt);
        controller->pause();
        controller->enqueue({songs.end() - 2, songs.end()}, true);
        // Waits for both hand-queued entries, since the panel shows them only after the
        // controller's queue reaches it.
        ASSERT_TRUE(waitUntil([&] {
            processEvents();
            panel->flush();
            return panel->queue().current && panel->queue().manual.size() == 2;
        }));
        settle();
    }

    // A drag of `text` dropped onto `point` of the table's viewport; true when accepted.
    bool drop(const QString& text, QPoint point) {
        // Enter, move and drop go to the viewport in that order as a real drag would; a refused
        // move sends no drop, matching a drag that cannot land there.
        QMimeData data;
        data.setData(QStringLiteral("text/plain"), text.toUtf8());
        QWidget* viewport = panel->table().viewport();
        QDragEnterEvent enter(point, Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &enter);
        QDragMoveEvent move(point, Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &move);
        if (!move.isAccepted()) return false;
        QDropEvent dropped(QPointF(point), Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &dropped);
        return dropped.isAccepted();
    }

    QRect rowRect(int row) const {
        QueueTableView& table = panel->table();
        return table.visualRect(table.model()->index(row, 0));
    }

    // Every row is as high as what it shows: a song or a section title.
    void expectHeightsFollowKinds(const char* when) const {
        const QueueTableView& table = panel->table();
        for (int row = 0; row < table.model()->rowCount(); ++row)
            EXPECT_EQ(table.rowHeight(row), table.rows().row(row)->isHeading()
                                                ? QueueCellDelegate::headingHeight
                                                : QueueCellDelegate::songHeight)
                << when << ", row " << row;
    }

    // Reads the controller's queue, not the panel's rows, so it sees a move before the panel has
    // been refreshed.
    std::vector<std::string> upcomingIDs() const {
        std::vector<std::string> ids;
        for (const QueueEntry& entry : controller->queue().value().upcoming())
            ids.push_back(entry.id);
        return ids;
    }

    GuiModelWorld world;
    std::shared_ptr<AppModel> model;
    PlaybackController* controller = nullptr;
    std::vector<Song> songs;
    std::unique_ptr<QueuePanel> panel;
};

TEST_F(QueuePanelTest, EmptyQueueShowsTheEmptyStateAndNoClear) {
    EXPECT_EQ(panel->table().model()->rowCount(), 0);
    EXPECT_FALSE(panel->clearButton().isVisible());
    EXPECT_TRUE(panel->emptyState().isVisible());
    EXPECT_EQ(panel->emptyState().title(), QStringLiteral("Your queue is clear"));
    EXPECT_EQ(panel->table().accessibleName(), QStringLiteral("Playback queue"));
    EXPECT_FALSE(saveScreenshot(*panel, kQueueFolder, "queue-empty").isEmpty());

    panel->closeButton().click();
    EXPECT_FALSE(model->queuePresented().value());
}

TEST_F(QueuePanelTest, FullQueueRowsHeightsClearAndMenus) {
    // Playing one song with nothing after it leaves only the Now playing heading and the current
    // row.
    controller->play({songs.front()}, std::nullopt, 0, std::nullopt);
    controller->pause();
    ASSERT_TRUE(waitUntil([&] {
        panel->flush();
        return panel->queue().current != nullptr;
    }));
    settle();
    EXPECT_EQ(panel->table().model()->rowCount(), 2) << "current only";
    EXPECT_FALSE(panel->clearButton().isVisible());
    EXPECT_FALSE(panel->emptyState().isVisible());

    fill();
    QueueTableView& table = panel->table();
    // Now playing, current, Next in queue, 2 manual, From your listening context, 2 context.
    ASSERT_EQ(table.model()->rowCount(), 8);
    EXPECT_TRUE(panel->clearButton().isVisible());
    EXPECT_EQ(table.rowHeight(0), QueueCellDelegate::headingHeight);
    EXPECT_EQ(table.rowHeight(1), QueueCellDelegate::songHeight);
    EXPECT_EQ(table.rowHeight(2), QueueCellDelegate::headingHeight);
    EXPECT_EQ(table.rowHeight(5), QueueCellDelegate::headingHeight);
    EXPECT_EQ(table.rowHeight(7), QueueCellDelegate::songHeight);

    auto texts = [&](int row) {
        std::unique_ptr<QMenu> menu(table.makeMenu(row, nullptr));
        QStringList out;
        if (menu)
            for (QAction* action : menu->actions())
                out << action->text();
        return out;
    };
    // Headings get no menu and the current row cannot be removed; a row past the end, like 99,
    // also yields no menu.
    EXPECT_EQ(texts(0), QStringList());
    EXPECT_EQ(texts(1), QStringList({QStringLiteral("Song Details…")}));
    EXPECT_EQ(texts(3), QStringList({QStringLiteral("Song Details…"), QStringLiteral("Remove from Queue")}));
    EXPECT_EQ(texts(99), QStringList());

    // Row 6 is the first context row, so its first action, Song Details…, must pick context[0].
    std::unique_ptr<QMenu> menu(table.makeMenu(6, nullptr));
    menu->actions().at(0)->trigger();
    ASSERT_TRUE(model->detailsSong().value().has_value());
    EXPECT_EQ(model->detailsSong().value()->id, controller->queue().value().context[0].song->id);
    EXPECT_FALSE(saveScreenshot(*panel, kQueueFolder, "queue-full").isEmpty());

    // Clear drops the Next in queue heading and both manual rows: 8 − 3 = 5 rows.
    panel->clearButton().click();
    EXPECT_TRUE(controller->queue().value().manual.empty());
    settle();
    EXPECT_FALSE(panel->clearButton().isVisible());
    EXPECT_EQ(table.model()->rowCount(), 5);

    // Steps change rows in place; every row keeps the height of what it
    // shows, the section title that comes back with a step back too.
    controller->next();
    // From songs[1] with songs[2] and songs[3] left, two steps make songs[3] current with nothing
    // after it; one step back restores songs[3] as the context under its heading, giving 4 rows.
    controller->next();
    settle();
    ASSERT_EQ(table.model()->rowCount(), 2) << "the last song";
    expectHeightsFollowKinds("at the end");
    controller->previous();
    settle();
    ASSERT_EQ(table.model()->rowCount(), 4);
    expectHeightsFollowKinds("a step back");
    EXPECT_FALSE(saveScreenshot(*panel, kQueueFolder, "queue-after-steps").isEmpty());
}

// Queuing by hand reloads the rows, and a reload moves the section titles:
// a row that was a title and now shows a song is as high as a song, and
// stays so once the track changes.
TEST_F(QueuePanelTest, RowsKeepTheirHeightsWhenSongsAreQueuedByHand) {
    // Starting at index 0 leaves songs[1] to songs[3] as context, so the manual rows added below
    // shift the context heading down a row at a time.
    controller->play({songs.begin(), songs.begin() + 4}, std::nullopt, 0, std::nullopt);
    controller->pause();
    auto shows = [&](std::size_t manual) {
        return waitUntil([&] {
            processEvents();
            panel->flush();
            return panel->queue().current && panel->queue().manual.size() == manual;
        });
    };
    ASSERT_TRUE(shows(0));
    settle();
    expectHeightsFollowKinds("played from the list");
    // Going by this test's labels, false is Add to Queue and true is Play Next; both land in the
    // manual part.
    controller->enqueue({songs[5]}, false);
    ASSERT_TRUE(shows(1));
    settle();
    expectHeightsFollowKinds("after Add to Queue");
    controller->enqueue({songs[6]}, true);
    ASSERT_TRUE(shows(2));
    settle();
    QueueTableView& table = panel->table();
    // Now playing, current, Next in queue, 2 by hand, From your listening context, 3 context.
    ASSERT_EQ(table.model()->rowCount(), 9);
    expectHeightsFollowKinds("after Play Next");
    EXPECT_FALSE(saveScreenshot(*panel, kQueueFolder, "queue-after-play-next").isEmpty());
    // The track change consumes one manual entry, so the rows reload once more with the headings
    // moved back up.
    controller->next();
    ASSERT_TRUE(shows(1));
    settle();
    expectHeightsFollowKinds("after the track changed");
}

TEST_F(QueuePanelTest, DropsThroughTheTableMoveOnceAndWaitForTheController) {
    fill();
    const QueueState queue = controller->queue().value();
    const QString manualFirst = QString::fromStdString(queue.manual[0].id);
    const QString contextLast = QString::fromStdString(queue.context.back().id);
    const int rows = panel->table().model()->rowCount();
    const auto before = upcomingIDs();

    // Points 2 px inside a row's top or bottom edge make Qt drop above or below that row; x = 40
    // keeps them inside the first column.
    auto above = [&](int row) { return rowRect(row).topLeft() + QPoint(40, 2); };
    auto below = [&](int row) { return rowRect(row).bottomLeft() + QPoint(40, -2); };
    // Each refused drop below must leave the controller's order as it was, checked once after all
    // of them.
    EXPECT_FALSE(drop(contextLast, above(1))) << "on the current row";
    EXPECT_FALSE(drop(contextLast, rowRect(5).center())) << "on a heading";
    EXPECT_FALSE(drop(contextLast, below(rows - 1))) << "below the last row";
    EXPECT_FALSE(drop(QStringLiteral("not a queue entry"), above(3))) << "not a UUID";
    // Well formed but naming no entry in the queue.
    EXPECT_FALSE(drop(QStringLiteral("00000000-0000-4000-8000-0000000000FF"), above(3))) << "unknown entry";
    EXPECT_EQ(upcomingIDs(), before);

    auto& shown = *static_cast<QueueTableModel*>(panel->table().model());
    // Dropping the last context entry above the first manual row asks the controller to move it
    // there.
    EXPECT_TRUE(drop(contextLast, above(3)));
    EXPECT_EQ(shown.rowCount(), rows) << "no row removed by Qt";
    // Right after the drop the table still shows the old order: the model reports the move and
    // waits for the controller's next queue instead of moving rows itself.
    EXPECT_EQ(shown.row(3)->entry->id, manualFirst.toStdString()) << "the rows wait for the controller";
    const auto after = upcomingIDs();
    ASSERT_EQ(after.size(), before.size());
    EXPECT_EQ(after.front(), contextLast.toStdString());
    EXPECT_EQ(after[1], manualFirst.toStdString());
    settle();
    // Once settled, the moved entry leads the manual part, which grows from 2 to 3, while the
    // context shrinks by one, so the row count stays 8.
    EXPECT_EQ(controller->queue().value().manual.size(), 3u);
    EXPECT_EQ(shown.row(3)->entry->id, contextLast.toStdString());
    EXPECT_EQ(shown.rowCount(), rows);
}

// Going offline while a song plays lets the controller move past what cannot
// play; the faded look of the rest is drawn over a queue handed in directly.
TEST_F(QueuePanelTest, OfflineFadesSongsThatAreNotDownloaded) {
    fill();
    const QueueState queue = controller->queue().value();
    // The move callback does nothing because no drop is made here.
    QueueTableModel rows([](const std::string&, const std::string&) {});
    // Offline with only the current song and context[0] downloaded, so every other song counts as
    // unavailable.
    rows.update(queue, true, {queue.current->song->id, queue.context[0].song->id});
    QueueTableView table(model.get(), rows, {});
    table.resize(320, 420);
    EXPECT_TRUE(rows.isAvailable(*queue.context[0].song));
    EXPECT_FALSE(rows.isAvailable(*queue.manual[0].song));
    EXPECT_FALSE(saveScreenshot(table, kQueueFolder, "queue-offline").isEmpty());
}

TEST_F(QueuePanelTest, CoversAreAskedForOnlyForPaintedRows) {
    std::vector<QueueEntry> context;
    // Forty context entries cycle through the eight songs, but each gets its own cover name, so
    // every requested cover stands for one painted row.
    for (int i = 0; i < 40; ++i) {
        Song song = songs[static_cast<std::size_t>(i) % songs.size()];
        song.coverArt = "cover-" + std::to_string(i);
        context.emplace_back(song);
    }
    // No current entry, so the rows are one context heading followed by the 40 songs.
    const QueueState queue = QueueState::make(std::nullopt, {}, std::move(context), {});
    QueueTableModel rows([](const std::string&, const std::string&) {});
    rows.update(queue, false, {});
    QueueTableView table(model.get(), rows, {});
    table.resize(320, 300);
    table.show();
    processEvents();
    const std::size_t asked = table.cellDelegate().requestedCovers().size();
    EXPECT_GT(asked, 0u);
    // The 300 px table shows only the first few rows, so the last entry's cover must never be
    // requested.
    EXPECT_LE(asked, 8u) << "about six rows fit";
    EXPECT_FALSE(table.cellDelegate().requestedCovers().contains("cover-39"));
}

} // namespace
} // namespace sorvalind::test
