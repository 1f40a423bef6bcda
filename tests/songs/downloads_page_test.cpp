// The downloads page: its row model's update rules, the buttons each job
// offers, the header, the error box and its pictures.

#include "songs/content_unavailable_view.h"
#include "songs/downloads_buttons.h"
#include "songs/downloads_list.h"
#include "songs/downloads_model.h"
#include "songs/downloads_view.h"
#include "support/locale_environment.h"
#include "support/widgets/gui_model_world.h"
#include "support/widgets/gui_wait.h"
#include "support/widgets/screenshots.h"

#include "loopback/audio/audio_fixtures.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QContextMenuEvent>
#include <QCursor>
#include <QHelpEvent>
#include <QLabel>
#include <QMenu>
#include <QPaintEvent>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QToolTip>

#include <fstream>
#include <iterator>
#include <memory>

namespace sorvalind::test {
namespace {

// Folder name under which saveScreenshot stores this page's pictures.
const QString kDownloadsFolder = QStringLiteral("player");

// Builds a job for a song titled "Track <id>" by "The Band", always at original quality, so its
// identifier reads "<id>:original", for example "a:original".
DownloadJob job(const std::string& id, std::string_view status, double progress = 0) {
    Song song = Song::make(id, "Track " + id);
    song.artist = "The Band";
    DownloadJob made(song, DownloadQuality::original);
    made.status = std::string(status);
    made.progress = progress;
    return made;
}

// Builds a finished record titled "Kept <id>" whose quality defaults to mp3_320, so its identifier
// reads "<id>:mp3_320"; the byte count is fixed so that header sizes are stable.
DownloadRecord record(const std::string& id, DownloadQuality quality = DownloadQuality::mp3_320) {
    DownloadRecord made;
    made.song = Song::make(id, "Kept " + id);
    made.song.artist = "The Band";
    made.quality = quality;
    made.bytes = 4'200'000;
    return made;
}

TEST(DownloadsModelTest, TicksChangeRowsFinishedTransfersMoveAndTheRestResets) {
    DownloadsModel rows;
    // The tester checks every update against the item-model contract and aborts the test on the
    // first breach.
    QAbstractItemModelTester tester(&rows, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QSignalSpy resets(&rows, &QAbstractItemModel::modelReset);
    QSignalSpy changes(&rows, &QAbstractItemModel::dataChanged);
    QSignalSpy removals(&rows, &QAbstractItemModel::rowsRemoved);
    QSignalSpy insertions(&rows, &QAbstractItemModel::rowsInserted);

    rows.setContents({job("a", DownloadJob::downloading), job("b", DownloadJob::waiting)}, {record("r")});
    // The first setContents from an empty model resets it once.
    EXPECT_EQ(resets.size(), 1);
    // The first record arrived on its own row.
    EXPECT_EQ(insertions.size(), 1);
    insertions.clear();
    // Transfers, Cancel All, a, b, Available offline, r.
    ASSERT_EQ(rows.rowCount(), 6);
    EXPECT_EQ(rows.job(2)->id(), "a:original");
    EXPECT_EQ(rows.record(5)->id(), "r:mp3_320");
    EXPECT_EQ(rows.index(4).data().toString(), QStringLiteral("Available offline"));

    // A tick: same identifiers, one job moved on.
    rows.setContents({job("a", DownloadJob::downloading, 0.5), job("b", DownloadJob::waiting)},
                     {record("r")});
    // Only job a's progress changed, so there is one dataChanged for row 2 alone and no reset.
    EXPECT_EQ(resets.size(), 1);
    ASSERT_EQ(changes.size(), 1);
    EXPECT_EQ(changes[0][0].value<QModelIndex>().row(), 2);
    EXPECT_EQ(changes[0][1].value<QModelIndex>().row(), 2);
    rows.setContents({job("a", DownloadJob::downloading, 0.5), job("b", DownloadJob::waiting)},
                     {record("r")});
    // Identical contents emit no signal at all.
    EXPECT_EQ(changes.size(), 1) << "nothing changed";

    // "a" finishes: its row goes, its record comes, nothing resets.
    rows.setContents({job("b", DownloadJob::downloading)},
                     {record("a", DownloadQuality::original), record("r")});
    // After a finishes, row 2 (a) is removed and rows become Transfers, Cancel All, b, heading, so
    // a's new record is inserted at row 4, ahead of r as the record list orders them.
    EXPECT_EQ(resets.size(), 1);
    ASSERT_EQ(removals.size(), 1);
    EXPECT_EQ(removals[0][1].toInt(), 2);
    ASSERT_EQ(insertions.size(), 1);
    EXPECT_EQ(insertions[0][1].toInt(), 4);
    EXPECT_EQ(rows.record(4)->id(), "a:original");

    // The last job finishes: the transfer rows go with it.
    rows.setContents(
        {}, {record("a", DownloadQuality::original), record("b", DownloadQuality::original), record("r")});
    EXPECT_EQ(resets.size(), 1);
    ASSERT_EQ(removals.size(), 2);
    // With no jobs left, rows 0 to 2 (both transfer rows and b) leave in one removal, and the
    // offline heading moves to row 0 ahead of records a, b and r: four rows.
    EXPECT_EQ(removals[1][1].toInt(), 0);
    EXPECT_EQ(removals[1][2].toInt(), 2);
    ASSERT_EQ(rows.rowCount(), 4);
    EXPECT_EQ(rows.record(2)->id(), "b:original");

    // A job cancelled by itself leaves as a finished one does: its row alone.
    rows.setContents({job("c", DownloadJob::waiting), job("d", DownloadJob::waiting)}, rows.records());
    // c and d were just added as new jobs, which resets; the count is taken after that reset.
    const auto resetsBefore = resets.size();
    rows.setContents({job("d", DownloadJob::waiting)}, rows.records());
    EXPECT_EQ(resets.size(), resetsBefore);
    // c's row 2 is removed and d moves up into it.
    EXPECT_EQ(removals.back()[1].toInt(), 2);
    EXPECT_EQ(rows.job(2)->id(), "d:original");
    rows.setContents({}, rows.records());
    EXPECT_EQ(resets.size(), resetsBefore);

    // Anything else resets: a new job, a removal, a reordering.
    rows.setContents({job("c", DownloadJob::waiting)}, rows.records());
    // A job that was not there before cannot be inserted in place, so the model resets; the same
    // happens when records are dropped (the next call).
    EXPECT_EQ(resets.size(), resetsBefore + 1);
    rows.setContents(rows.jobs(), {record("r")});
    EXPECT_EQ(resets.size(), resetsBefore + 2);
    rows.setContents({}, {});
    // An empty model still keeps the offline heading as its single row.
    EXPECT_EQ(rows.rowCount(), 1) << "the offline heading stays";
}

// A tick names the display role too only where the row's status line reads
// anew, so that a screen reader is told the new text, and not the same one
// on every tick.
TEST(DownloadsModelTest, ATickNamesTheDisplayRoleOnlyWhereTheStatusLineReadsAnew) {
    // Fixes the locale, so the formatted status text compares the same on every machine.
    LocaleEnvironment::useLang("en_US.UTF-8");
    DownloadsModel rows;
    QSignalSpy changes(&rows, &QAbstractItemModel::dataChanged);
    // Builds job a with expected size 8,000,000 and the given received byte count and progress
    // fraction.
    const auto at = [](std::optional<std::int64_t> received, double progress) {
        DownloadJob made = job("a", DownloadJob::downloading, progress);
        made.receivedBytes = received;
        made.expectedBytes = 8'000'000;
        return made;
    };
    // Starts with no bytes received yet.
    rows.setContents({at(std::nullopt, 0)}, {});
    // Each row pairs a tick with whether its status line should read differently from the one
    // before.
    const struct {
        std::optional<std::int64_t> received;
        double progress;
        bool retold;
    } ticks[] = {
        {200, 0.1, true},           // the first bytes: no longer waiting for the server
        {200, 0.2, false},          // the fraction alone
        {4'000'000, 0.5, true},     // more bytes received
        {4'000'100, 0.5001, false}, // more, that read as many
    };
    for (const auto& tick : ticks) {
        SCOPED_TRACE(tick.received.value_or(-1));
        const QString before = rows.index(2).data().toString();
        changes.clear();
        rows.setContents({at(tick.received, tick.progress)}, {});
        // Each tick emits exactly one dataChanged, for the single job row.
        ASSERT_EQ(changes.size(), 1);
        const auto roles = changes[0][2].value<QList<int>>();
        EXPECT_TRUE(DownloadsModel::isTick(roles));
        EXPECT_EQ(roles.contains(Qt::DisplayRole), tick.retold);
        // The Display role is named exactly when the text at row 2 differs from the text before
        // the tick.
        EXPECT_EQ(rows.index(2).data().toString() != before, tick.retold)
            << rows.index(2).data().toString().toStdString();
    }
    // A new status is no tick.
    changes.clear();
    // Same bytes and progress as the last tick, with only the status changed.
    DownloadJob paused = at(4'000'100, 0.5001);
    paused.status = std::string(DownloadJob::paused);
    rows.setContents({paused}, {});
    ASSERT_EQ(changes.size(), 1);
    EXPECT_FALSE(DownloadsModel::isTick(changes[0][2].value<QList<int>>()));
}

// The record identifier includes the quality, so one song kept in two qualities gives two distinct
// rows below the heading: three in all.
TEST(DownloadsModelTest, SameSongInTwoQualitiesGivesTwoRecords) {
    DownloadsModel rows;
    rows.setContents({}, {record("s", DownloadQuality::original), record("s", DownloadQuality::mp3_192)});
    ASSERT_EQ(rows.rowCount(), 3);
    EXPECT_NE(rows.record(1)->id(), rows.record(2)->id());
}

// Fixture that fixes the locale at construction, then launches and connects a GuiModelWorld in
// SetUp and keeps its current model; any failed assertion there ends the test before its body
// runs.
class DownloadsPageTest : public ::testing::Test {
protected:
    DownloadsPageTest() { LocaleEnvironment::useLang("en_US.UTF-8"); }

    void SetUp() override {
        ASSERT_TRUE(world.launch());
        ASSERT_TRUE(world.connect());
        model = world.current();
        ASSERT_NE(model, nullptr);
    }

    GuiModelWorld world;
    std::shared_ptr<AppModel> model;
};

TEST_F(DownloadsPageTest, EachJobOffersTheActionOfItsStatusAndClicksRunIt) {
    // Each action appends "<verb> <id>" to calls, so the final comparison checks both which
    // actions ran and their order.
    std::vector<std::string> calls;
    DownloadsList::Actions actions;
    actions.cancelAll = [&] { calls.push_back("cancelAll"); };
    actions.pause = [&](const std::string& id) { calls.push_back("pause " + id); };
    actions.retry = [&](const std::string& id) { calls.push_back("retry " + id); };
    actions.cancel = [&](const std::string& id) { calls.push_back("cancel " + id); };
    actions.play = [&](const DownloadRecord& made) { calls.push_back("play " + made.id()); };
    actions.remove = [&](const DownloadRecord& made) { calls.push_back("remove " + made.id()); };
    DownloadsList list(model.get(), actions);
    list.resize(520, 600);
    list.show();
    DownloadJob failed = job("f", DownloadJob::failed);
    failed.error = "The server closed the connection.";
    // Rows: 0 Transfers, 1 Cancel All, 2 d, 3 v, 4 w, 5 p, 6 f, 7 offline heading, 8 r.
    list.rows().setContents({job("d", DownloadJob::downloading), job("v", DownloadJob::verifying),
                             job("w", DownloadJob::waiting), job("p", DownloadJob::paused), failed},
                            {record("r")});
    processEvents();

    // Asks the delegate where the given button is painted on the row; an empty rectangle means the
    // row does not offer that button, and nothing is clicked.
    auto click = [&](int row, DownloadsHit button) {
        const QRect cell = list.visualRect(list.model()->index(row, 0));
        const QRect target = list.cellDelegate().buttonRect(cell, row, button);
        if (target.isEmpty()) return false;
        QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, target.center());
        return true;
    };
    // Downloading and verifying jobs offer Pause; waiting, paused and failed jobs offer Retry.
    const std::vector<std::pair<int, DownloadsHit>> offered = {
        {2, DownloadsHit::pause}, {3, DownloadsHit::pause}, {4, DownloadsHit::retry},
        {5, DownloadsHit::retry}, {6, DownloadsHit::retry},
    };
    for (const auto& [row, action] : offered) {
        // Each row must lack the button it does not offer, for example Pause on waiting row 4.
        const DownloadsHit other = action == DownloadsHit::pause ? DownloadsHit::retry : DownloadsHit::pause;
        EXPECT_FALSE(click(row, other)) << row;
        EXPECT_TRUE(click(row, action)) << row;
    }
    EXPECT_TRUE(click(6, DownloadsHit::cancel));
    EXPECT_TRUE(click(1, DownloadsHit::cancelAll));
    // The record row offers Play but not Cancel.
    EXPECT_TRUE(click(8, DownloadsHit::play));
    EXPECT_FALSE(click(8, DownloadsHit::cancel));
    // A press that leaves its button before the release does nothing.
    const QRect cell = list.visualRect(list.model()->index(8, 0));
    // A press on Play followed by a release away from it; the expected calls hold only one "play",
    // so this added none.
    QTest::mousePress(list.viewport(), Qt::LeftButton, {},
                      list.cellDelegate().buttonRect(cell, 8, DownloadsHit::play).center());
    QTest::mouseRelease(list.viewport(), Qt::LeftButton, {}, cell.topLeft() + QPoint(30, 5));

    // Sends a tooltip help event at the button's centre and returns the tooltip's text, or an
    // empty string if none is shown.
    auto tip = [&](int row, DownloadsHit button) {
        const QRect cell = list.visualRect(list.model()->index(row, 0));
        const QPoint point = list.cellDelegate().buttonRect(cell, row, button).center();
        QHelpEvent help(QEvent::ToolTip, point, list.viewport()->mapToGlobal(point));
        QApplication::sendEvent(list.viewport(), &help);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    EXPECT_EQ(tip(2, DownloadsHit::cancel), QStringLiteral("Cancel download"));
    EXPECT_EQ(tip(8, DownloadsHit::play), QStringLiteral("Play offline copy"));
    EXPECT_EQ(tip(1, DownloadsHit::cancelAll), QString::fromLatin1(DownloadsDelegate::cancelAllHelp));

    // The null parent leaves ownership with the unique_ptr; a record row's menu has a single
    // Remove action, and a job row (row 2) gives no menu.
    std::unique_ptr<QMenu> menu(list.makeMenu(8, nullptr));
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(menu->actions()[0]->text(), QStringLiteral("Remove Local Download"));
    menu->actions()[0]->trigger();
    EXPECT_EQ(std::unique_ptr<QMenu>(list.makeMenu(2, nullptr)), nullptr);

    // The order follows the clicks above, with the failed press-and-release absent.
    EXPECT_EQ(calls, (std::vector<std::string>{"pause d:original", "pause v:original", "retry w:original",
                                               "retry p:original", "retry f:original", "cancel f:original",
                                               "cancelAll", "play r:mp3_320", "remove r:mp3_320"}));
}

// The keyboard's way to the painted buttons: Tab walks the buttons of the
// rows in view in row order, each named as the pointer's tooltip reads it,
// and Space presses the one it is on; rows out of view have none, a tick
// keeps them, and a job that stops offers its new button.
TEST_F(DownloadsPageTest, TabReachesEachPaintedButtonInViewAndSpacePressesIt) {
    std::vector<std::string> calls;
    DownloadsList::Actions actions;
    actions.cancelAll = [&] { calls.push_back("cancelAll"); };
    actions.pause = [&](const std::string& id) { calls.push_back("pause " + id); };
    actions.retry = [&](const std::string& id) { calls.push_back("retry " + id); };
    actions.cancel = [&](const std::string& id) { calls.push_back("cancel " + id); };
    actions.play = [&](const DownloadRecord& made) { calls.push_back("play " + made.id()); };
    QWidget page;
    // The list is a child of page, so the window's tab chain runs through its buttons; 40 records
    // are far more rows than 360 pixels can show.
    auto* list = new DownloadsList(model.get(), actions, &page);
    list->setGeometry(0, 0, 520, 360);
    page.resize(520, 360);
    std::vector<DownloadRecord> records;
    for (int i = 0; i < 40; ++i)
        records.push_back(record("r" + std::to_string(i)));
    list->rows().setContents({job("d", DownloadJob::downloading), job("w", DownloadJob::waiting)}, records);
    page.show();
    page.activateWindow();
    // Keyboard focus and Tab need an active window.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&page));
    processEvents();

    const std::vector<DownloadsRowButton*> shown = list->buttons().buttons();
    ASSERT_GE(shown.size(), 6u);
    // Buttons exist only for the rows in view, not for all 44 rows.
    EXPECT_LT(shown.size(), 20u) << "only the rows in view have buttons";
    QStringList names;
    for (std::size_t i = 0; i < 6; ++i)
        names << shown[i]->accessibleName();
    // In view order: Cancel All on row 1; then d offers Pause and Cancel, w offers Retry and
    // Cancel, and record r0 offers Play.
    EXPECT_EQ(names, (QStringList{"Cancel All Transfers", "Pause", "Cancel download", "Retry",
                                  "Cancel download", "Play offline copy"}));
    EXPECT_EQ(shown[1]->accessibleDescription(), QStringLiteral("Track d"));
    for (DownloadsRowButton* button : shown) {
        // Each covers the button painted on its row.
        const QRect cell = list->visualRect(list->model()->index(button->row(), 0));
        // Each button widget's geometry equals its painted rectangle mapped from viewport
        // coordinates into page coordinates.
        const QRect painted = list->cellDelegate().buttonRect(cell, button->row(), button->kind());
        EXPECT_EQ(button->geometry(),
                  QRect(list->viewport()->mapTo(&page, painted.topLeft()), painted.size()));
    }

    list->setFocus();
    ASSERT_TRUE(waitUntil([&] { return list->hasFocus(); }));
    for (std::size_t i = 0; i < 6; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        // Tab moves focus from the list through the buttons in the same order as shown.
        ASSERT_EQ(QApplication::focusWidget(), shown[i]) << i;
        QTest::keyClick(shown[i], Qt::Key_Space);
    }
    EXPECT_EQ(calls, (std::vector<std::string>{"cancelAll", "pause d:original", "cancel d:original",
                                               "retry w:original", "cancel w:original", "play r0:mp3_320"}));

    // A tick changes no button; the job that pauses offers "Retry" instead.
    DownloadJob ticked = job("d", DownloadJob::downloading, 0.5);
    // A progress tick on d keeps the very same button objects.
    list->rows().setContents({ticked, job("w", DownloadJob::waiting)}, records);
    processEvents();
    EXPECT_EQ(list->buttons().buttons(), shown);
    // d pausing changes its first button from Pause to Retry.
    list->rows().setContents({job("d", DownloadJob::paused), job("w", DownloadJob::waiting)}, records);
    processEvents();
    ASSERT_GE(list->buttons().buttons().size(), 2u);
    EXPECT_EQ(list->buttons().buttons()[1]->accessibleName(), QStringLiteral("Retry"));

    // The menu key opens the current record's menu.
    list->setCurrentIndex(list->model()->index(5, 0));
    list->setFocus();
    ASSERT_TRUE(waitUntil([&] { return list->hasFocus(); }));
    // A keyboard context-menu event on the current index (row 5, record r0) opens its menu as a
    // popup.
    QContextMenuEvent menuKey(QContextMenuEvent::Keyboard, QPoint(), QCursor::pos());
    QApplication::sendEvent(list->viewport(), &menuKey);
    ASSERT_TRUE(waitUntil([] { return QApplication::activePopupWidget() != nullptr; }));
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(menu->actions()[0]->text(), QStringLiteral("Remove Local Download"));
    // The menu is closed without running Remove.
    menu->close();

    // Scrolled to the end, the last record has its button and the first none.
    list->scrollToBottom();
    processEvents();
    // After scrolling to the end the buttons follow the rows now in view: the last belongs to r39,
    // and the header rows have none.
    const std::vector<DownloadsRowButton*> atEnd = list->buttons().buttons();
    ASSERT_FALSE(atEnd.empty());
    EXPECT_EQ(list->rows().record(atEnd.back()->row())->id(), "r39:mp3_320");
    EXPECT_GT(atEnd.front()->row(), 6);
}

// A tick that moves a transfer on repaints the end of its status line and
// its bar; anything else repaints more. Whatever was repainted, the list on
// screen must equal the list drawn afresh.
TEST_F(DownloadsPageTest, TicksRepaintTheirPartsAndLeaveTheWholePicture) {
    DownloadsList list(model.get(), DownloadsList::Actions{});
    list.resize(520, 400);
    list.show();
    // Progress is derived from the received bytes over 8,000,000, for example 700,000 bytes gives
    // 0.0875.
    auto transferring = [](const std::string& id, std::optional<std::int64_t> received) {
        DownloadJob made = job(id, DownloadJob::downloading, received ? *received / 8'000'000.0 : 0);
        made.receivedBytes = received;
        made.expectedBytes = 8'000'000;
        return made;
    };
    // Job a is on row 2 and job b on row 3.
    std::vector<DownloadJob> jobs = {transferring("a", std::nullopt), transferring("b", 1000)};
    list.rows().setContents(jobs, {record("r")});
    processEvents();

    // Gathers the regions of every paint on the viewport; returning false lets painting go ahead.
    struct PaintRecorder : QObject {
        QRegion painted;
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::Paint) painted += static_cast<QPaintEvent*>(event)->region();
            return false;
        }
    } recorder;
    list.viewport()->installEventFilter(&recorder);
    // Publishes the jobs with the records unchanged, returns the region repainted, and checks that
    // the pixels on screen match a full fresh render, so a partial repaint must leave nothing
    // stale.
    auto publish = [&] {
        recorder.painted = QRegion();
        list.rows().setJobs(jobs);
        processEvents();
        const QRegion painted = recorder.painted;
        const QImage shown =
            list.screen()->grabWindow(list.winId()).toImage().convertToFormat(QImage::Format_RGB32);
        const QImage drawn = list.grab().toImage().convertToFormat(QImage::Format_RGB32);
        EXPECT_EQ(shown, drawn);
        return painted;
    };
    const QRect b = list.visualRect(list.model()->index(3, 0));
    const QRect bTitle(b.left(), b.top(), b.width(), 24);
    const QRect bStatusStart(b.left() + 16, b.top() + 28, 40, 16);
    // Layout bands this test assumes for b's row: a 24-pixel title strip, the start of the status
    // line at offset 16,28, and a 5-pixel bar at offset 52, inset 16 pixels on each side.
    const QRect bBar(b.left() + 16, b.top() + 52, b.width() - 32, 5);

    // b moves on: the end of its line and its bar only.
    jobs[1] = transferring("b", 700'000);
    // Going from 1,000 to 700,000 bytes repaints b's bar and the end of its status line, but not
    // its title, the start of its line, or row a.
    QRegion painted = publish();
    EXPECT_TRUE(painted.intersects(bBar));
    EXPECT_FALSE(painted.intersects(bTitle));
    EXPECT_FALSE(painted.intersects(bStatusStart));
    EXPECT_FALSE(painted.intersects(list.visualRect(list.model()->index(2, 0))));
    // A transfer that starts over moves its bar back: the span between the
    // two ends, not the bar's start.
    jobs[1] = transferring("b", 400'000);
    // Dropping back from 700,000 to 400,000 bytes repaints only the span between the two bar ends,
    // about 5% and 8.75% of the bar, so neither 10-pixel end is touched.
    painted = publish();
    EXPECT_TRUE(painted.intersects(bBar));
    EXPECT_FALSE(painted.intersects(QRect(bBar.topLeft(), QSize(10, 5))));
    EXPECT_FALSE(painted.intersects(QRect(bBar.right() - 10, bBar.top(), 10, 5)));

    // a's first bytes turn "Waiting for server…" into a count: its whole line.
    jobs[0] = transferring("a", 5000);
    // Row a's first bytes change the start of its line as well, but still not its title.
    painted = publish();
    const QRect a = list.visualRect(list.model()->index(2, 0));
    EXPECT_TRUE(painted.intersects(QRect(a.left() + 16, a.top() + 28, 40, 16)));
    EXPECT_FALSE(painted.intersects(QRect(a.left(), a.top(), a.width(), 24)));

    // A failure changes the row's text and buttons: the whole row.
    jobs[1].status = std::string(DownloadJob::failed);
    jobs[1].error = "The server closed the connection.";
    // The failed status changes the row's text and buttons, so its title band is repainted too.
    painted = publish();
    EXPECT_TRUE(painted.intersects(bTitle));
    // Retried, it counts again from its error line.
    jobs[1] = transferring("b", 900'000);
    // The first tick after the failure replaces the error line; only the one after it is a narrow
    // tick again.
    publish();
    jobs[1] = transferring("b", 1'200'000);
    painted = publish();
    EXPECT_FALSE(painted.intersects(bStatusStart));

    // Too narrow for the line: it is elided whole, and the ticks still agree.
    list.resize(260, 400);
    // At 260 pixels the status line is elided, and each publish still compares the screen with a
    // fresh render.
    processEvents();
    jobs[1] = transferring("b", 2'400'000);
    publish();
    jobs[1] = transferring("b", 3'600'000);
    publish();
}

TEST_F(DownloadsPageTest, EmptyPageHeaderAndEmptyState) {
    DownloadsView view(model);
    view.resize(640, 480);
    view.show();
    processEvents();
    // An empty page's summary starts with a count of zero files.
    EXPECT_TRUE(view.summary().text().startsWith(QStringLiteral("0 files · ")))
        << view.summary().text().toStdString();
    EXPECT_FALSE(view.removeAllButton().isEnabled());
    EXPECT_TRUE(view.emptyState().isVisible());
    EXPECT_EQ(view.emptyState().title(), QStringLiteral("Take your music with you"));
    // The only row is the offline heading.
    EXPECT_EQ(view.list().model()->rowCount(), 1);
    EXPECT_FALSE(saveScreenshot(view, kDownloadsFolder, "downloads-empty").isEmpty());
}

TEST_F(DownloadsPageTest, FinishedDownloadShowsInHeaderAndEnablesRemoveAll) {
    DownloadsView view(model);
    view.resize(640, 520);
    view.show();
    // Keeps the songs revision, so the wait below sees a new load arrive.
    const std::int64_t before = model->songsRevision().value();
    model->setRoute("Songs");
    model->load();
    ASSERT_TRUE(waitUntil(
        [&] { return model->songsRevision().value() != before && !model->songs().value()->empty(); }));
    // The generated library's size and length belong to no file; the download checks both.
    Song song = model->songs().value()->front();
    // These values describe no real file, so they are reset before the download checks the file
    // against them.
    song.size.reset();
    song.duration = 1.0;
    const auto file = fixtures::flac(fixtures::programFolder("downloads-page"), "song",
                                     fixtures::Tone{48000, 2, 16, 48000});
    std::ifstream in(file, std::ios::binary);
    // The loopback server serves the fixture file's bytes as the song's original, with no MP3
    // version.
    world.server().setMedia(
        song.id, loopback::FakeMedia{.original = std::string(std::istreambuf_iterator<char>(in), {}),
                                     .contentType = "audio/flac",
                                     .mp3 = {}});
    model->downloads().enqueue({song}, DownloadQuality::original);
    // Flushes the view on each poll, and passes when one record exists and no job remains, within
    // ten seconds.
    const bool finished = waitUntil(
        [&] {
            view.flush();
            return model->downloads().records().value().size() == 1 &&
                   model->downloads().jobs().value().empty();
        },
        std::chrono::seconds(10));
    ASSERT_TRUE(finished) << model->downloads().jobs().value().at(0).status << " "
                          << model->downloads().jobs().value().at(0).error.value_or("");
    processEvents();
    view.flush();
    // The summary now counts the one downloaded file.
    EXPECT_TRUE(view.summary().text().startsWith(QStringLiteral("1 files · ")));
    EXPECT_TRUE(view.removeAllButton().isEnabled());
    EXPECT_FALSE(view.emptyState().isVisible());

    // The picture shows transfers in every state beside the real record.
    DownloadJob failed = job("f", DownloadJob::failed);
    // Jobs are placed straight into the view's row model, beside the real record, only for the
    // picture; the model's download queue is not changed.
    failed.error = "The server closed the connection.";
    DownloadJob waitingLength = job("n", DownloadJob::downloading);
    DownloadJob running = job("d", DownloadJob::downloading, 0.62);
    running.expectedBytes = 9'000'000;
    running.receivedBytes = 5'580'000;
    view.list().rows().setContents({running, waitingLength, job("p", DownloadJob::paused), failed},
                                   model->downloads().records().value());
    EXPECT_FALSE(saveScreenshot(view, kDownloadsFolder, "downloads-full").isEmpty());

    // Remove All empties the records; the button disables once the view has flushed.
    view.removeAllButton().click();
    ASSERT_TRUE(waitUntil([&] {
        view.flush();
        return model->downloads().records().value().empty();
    }));
    view.flush();
    EXPECT_FALSE(view.removeAllButton().isEnabled());
}

TEST_F(DownloadsPageTest, ClosingTheErrorBoxClearsTheError) {
    DownloadsView view(model);
    view.resize(640, 480);
    view.show();
    // Setting an error on the model and flushing the view opens an alert showing its text.
    model->downloads().setError("The file could not be removed.");
    view.flush();
    processEvents();
    ASSERT_NE(view.alert(), nullptr);
    EXPECT_TRUE(view.alert()->informativeText().contains(QStringLiteral("The file could not be removed.")));
    EXPECT_FALSE(saveScreenshot(*view.alert(), kDownloadsFolder, "downloads-alert").isEmpty());
    // Rejecting the alert clears the model's error, and after the next flush the view holds no
    // alert.
    view.alert()->reject();
    processEvents();
    EXPECT_FALSE(model->downloads().error().value().has_value());
    view.flush();
    processEvents();
    EXPECT_EQ(view.alert(), nullptr);

    model->downloads().setError("Again.");
    view.flush();
    ASSERT_NE(view.alert(), nullptr);
    // Escape on a new alert also clears the error.
    QTest::keyClick(view.alert(), Qt::Key_Escape);
    processEvents();
    EXPECT_FALSE(model->downloads().error().value().has_value());
}

} // namespace
} // namespace sorvalind::test
