// The queue table's rows and its drop rules, over plain queues.

#include "songs/queue_rows.h"
#include "songs/queue_table_model.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QMimeData>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace sorvalind {
namespace {

// Tests queueRows, which turns a QueueState into heading and song rows, and QueueTableModel, which
// holds those rows for Qt views. Small helpers build entries with fixed UUID identifiers and
// render rows as short strings, so a whole row list is compared in one check. The model's fixture
// records each move the model reports as a pair of the dragged entry's identifier and the entry it
// should go before; the model's own rows stay unchanged until the next update. Other tests cover
// drag payloads, item flags, when update reports a change and how few row signals one step through
// a long queue emits.
QueueEntry entry(const std::string& id, const std::string& title) {
    Song song;
    // The song id differs from the entry id, so a dropped song id can be told apart from a dropped
    // queue entry.
    song.id = "song-" + title;
    song.title = title;
    return QueueEntry(id, song);
}

// Entry identifiers are UUID-shaped because the drop tests refuse text that is not a UUID.
const std::string kCurrent = "00000000-0000-4000-8000-000000000001";
const std::string kManual = "00000000-0000-4000-8000-000000000002";
const std::string kContextA = "00000000-0000-4000-8000-000000000003";
const std::string kContextB = "00000000-0000-4000-8000-000000000004";
const std::string kPlayed = "00000000-0000-4000-8000-000000000005";

// One entry in each part: current, one manual, two context and one history.
QueueState fullQueue() {
    return QueueState::make(entry(kCurrent, "Now"), {entry(kManual, "Next")},
                            {entry(kContextA, "Later A"), entry(kContextB, "Later B")},
                            {entry(kPlayed, "Played")});
}

// Each row as text: "# heading", "* current title" or "- title".
std::vector<std::string> describe(const std::vector<QueueRow>& rows) {
    std::vector<std::string> out;
    for (const QueueRow& row : rows) {
        if (row.isHeading())
            out.push_back("# " + *row.heading);
        else
            out.push_back((row.current ? "* " : "- ") + row.entry->song->title);
    }
    return out;
}

TEST(QueueRows, SectionsFollowTheQueueAndNeverShowTheHistory) {
    // A current song with only history shows one section; a context with no current shows no Now
    // playing heading.
    const QueueState currentOnly =
        QueueState::make(entry(kCurrent, "Now"), {}, {}, {entry(kPlayed, "Played")});
    const QueueState contextOnly = QueueState::make(std::nullopt, {}, {entry(kContextA, "Later A")}, {});

    const std::vector<std::pair<QueueState, std::vector<std::string>>> cases = {
        {QueueState{}, {}},
        {currentOnly, {"# Now playing", "* Now"}},
        {fullQueue(),
         {"# Now playing", "* Now", "# Next in queue", "- Next", "# From your listening context", "- Later A",
          "- Later B"}},
        {contextOnly, {"# From your listening context", "- Later A"}},
    };
    for (const auto& [queue, expected] : cases)
        EXPECT_EQ(describe(queueRows(queue)), expected);
}

class QueueTableModelTest : public ::testing::Test {
protected:
    QueueTableModelTest()
        : model(
              [this](const std::string& id, const std::string& before) { moves.emplace_back(id, before); }) {
        model.update(fullQueue(), false, {});
    }

    static std::unique_ptr<QMimeData> payload(const QString& text) {
        auto data = std::make_unique<QMimeData>();
        data->setData(QStringLiteral("text/plain"), text.toUtf8());
        return data;
    }

    QueueTableModel model;
    std::vector<std::pair<std::string, std::string>> moves;
};

TEST_F(QueueTableModelTest, DropsLandAboveASongRowOfAnotherEntryAndAreRefusedElsewhere) {
    // Rows: 0 "Now playing", 1 current, 2 "Next in queue", 3 manual, 4 heading, 5 context A, 6 context B.
    const QModelIndex root;
    struct Case {
        const char* what;
        QString text;
        int row;
        int onRow; // a drop On that row (row -1), or -1
        std::optional<int> target;
    };
    const QString contextB = QString::fromStdString(kContextB);
    // The expected target is the row the dropped entry would go before: on a song row or just
    // above it both give that row. The target must be a song row of another entry that is neither
    // current nor history; a heading, the current row, the end or an empty parent refuse, as do
    // the current, history, unknown or non-UUID texts. Letter case of the identifier does not
    // matter.
    const std::vector<Case> cases = {
        {"above a manual row", contextB, 3, -1, 3},
        {"on a manual row", contextB, -1, 3, 3},
        {"below the manual row is above the next heading", contextB, 4, -1, std::nullopt},
        {"below a context row", QString::fromStdString(kManual), 6, -1, 6},
        {"on the current row", contextB, 1, -1, std::nullopt},
        {"on a heading", contextB, -1, 2, std::nullopt},
        {"below the last row", contextB, 7, -1, std::nullopt},
        {"onto the viewport", contextB, -1, -1, std::nullopt},
        {"the current entry dragged", QString::fromStdString(kCurrent), 5, -1, std::nullopt},
        {"not a UUID", QStringLiteral("song-Next"), 5, -1, std::nullopt},
        {"an unknown entry", QStringLiteral("00000000-0000-4000-8000-0000000000FF"), 5, -1, std::nullopt},
        {"a history entry", QString::fromStdString(kPlayed), 5, -1, std::nullopt},
        {"lower-case identifier", contextB.toLower(), 3, -1, 3},
    };
    for (const Case& each : cases) {
        const auto data = payload(each.text);
        const QModelIndex parent = each.onRow >= 0 ? model.index(each.onRow, 0) : root;
        EXPECT_EQ(model.dropTarget(data.get(), each.row, parent), each.target) << each.what;
        // canDropMimeData must agree with dropTarget, so Qt shows a drop indicator only where a
        // drop would be taken.
        EXPECT_EQ(model.canDropMimeData(data.get(), Qt::MoveAction, each.row, 0, parent),
                  each.target.has_value())
            << each.what;
    }

    const auto dragged = payload(contextB);
    EXPECT_FALSE(model.dropMimeData(dragged.get(), Qt::MoveAction, 1, 0, root));
    EXPECT_TRUE(moves.empty());
    // A drop above row 3 reports a move of context B to go before the manual entry.
    EXPECT_TRUE(model.dropMimeData(dragged.get(), Qt::MoveAction, 3, 0, root));
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_EQ(moves[0], std::make_pair(kContextB, kManual));
    // The rows wait for the controller's next queue.
    EXPECT_EQ(model.rowCount(), 7);
    // Refusing removeRows keeps Qt's move-drop cleanup from deleting the dragged source row.
    EXPECT_FALSE(model.removeRows(3, 1));
}

TEST_F(QueueTableModelTest, DragPayloadIsTheEntryIdentifierAndHeadingsAreNotSelectable) {
    // The payload is the entry identifier, not the song id, so two entries of the same song stay
    // distinct.
    const std::unique_ptr<QMimeData> data(model.mimeData({model.index(5, 0)}));
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->text().toStdString(), kContextA);
    EXPECT_EQ(std::unique_ptr<QMimeData>(model.mimeData({model.index(0, 0)})), nullptr);
    EXPECT_FALSE(model.flags(model.index(0, 0)).testFlag(Qt::ItemIsSelectable));
    EXPECT_FALSE(model.flags(model.index(0, 0)).testFlag(Qt::ItemIsDragEnabled));
    EXPECT_TRUE(model.flags(model.index(1, 0)).testFlag(Qt::ItemIsSelectable));
}

TEST_F(QueueTableModelTest, ReloadsOnlyWhenWhatItShowsChanged) {
    // The fatal tester checks that every signal the model emits during these updates is consistent
    // with its rows.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QueueState queue = fullQueue();
    // update returns true only when the shown rows or how they are drawn change; the same queue
    // returns false.
    EXPECT_FALSE(model.update(queue, false, {}));
    queue = QueueState::make(*queue.current, queue.manual.toVector(), queue.context.toVector(), {});
    EXPECT_FALSE(model.update(queue, false, {})) << "the history is not shown";
    Song starred = *queue.context[0].song;
    starred.starred = "2026-01-01T00:00:00Z";
    ASSERT_TRUE(queue.updateSong(starred));
    // A song edit changes what a row shows, so it counts even though no row moves.
    EXPECT_TRUE(model.update(queue, false, {})) << "an edited song";
    // Turning offline with nothing downloaded makes songs unavailable, which changes how rows are
    // drawn.
    EXPECT_TRUE(model.update(queue, true, {})) << "offline";
    EXPECT_FALSE(model.isAvailable(*queue.context[0].song));
    EXPECT_TRUE(model.update(queue, true, {queue.context[0].song->id})) << "downloaded";
    EXPECT_TRUE(model.isAvailable(*queue.context[0].song));
    // Moving context B before the manual entry gives two manual rows.
    queue.move(kContextB, kManual);
    EXPECT_TRUE(model.update(queue, true, {queue.context[0].song->id})) << "moved into the manual part";
    EXPECT_EQ(model.manualCount(), 2);
    EXPECT_TRUE(model.update(QueueState{}, false, {}));
    EXPECT_EQ(model.rowCount(), 0);
}

// The model's rows described as queueRows() describes the queue's.
std::vector<std::string> describe(const QueueTableModel& model) {
    std::vector<QueueRow> rows;
    for (int position = 0; position < model.rowCount(); ++position)
        rows.push_back(*model.row(position));
    return describe(rows);
}

TEST(QueueTableModelSteps, AStepThroughTheQueueChangesOnlyTheRowsThatDiffer) {
    std::vector<Song> songs;
    // A thousand songs make the queue long enough that a reset or full rewrite would exceed the
    // bound below by hundreds.
    for (int index = 0; index < 1000; ++index)
        songs.push_back(Song::make("s" + std::to_string(index), "Song " + std::to_string(index)));
    QueueState queue;
    // Two manual entries follow, so the first steps move out of the manual part before reaching
    // the context.
    queue.replace(songs, std::nullopt, 2);
    queue.enqueue({Song::make("m1", "Manual 1"), Song::make("m2", "Manual 2")}, false);
    QueueTableModel model([](const std::string&, const std::string&) {});
    model.update(queue, false, {});
    // The tester and counters are attached after the first load, so only the steps' updates are
    // counted.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    int resets = 0;
    int touched = 0;
    QObject::connect(&model, &QAbstractItemModel::modelReset, [&] { ++resets; });
    // Inserted, removed and changed rows are added up, so the bound below limits every kind of
    // edit.
    auto count = [&](const QModelIndex&, int first, int last) { touched += last - first + 1; };
    QObject::connect(&model, &QAbstractItemModel::rowsInserted, count);
    QObject::connect(&model, &QAbstractItemModel::rowsRemoved, count);
    QObject::connect(
        &model, &QAbstractItemModel::dataChanged,
        [&](const QModelIndex& first, const QModelIndex& last) { touched += last.row() - first.row() + 1; });

    const std::vector<std::pair<const char*, std::function<void(QueueState&)>>> steps = {
        {"from the manual part", [](QueueState& q) { q.advance(); }},
        {"out of the manual part", [](QueueState& q) { q.advance(); }},
        {"into the context", [](QueueState& q) { q.advance(); }},
        {"back", [](QueueState& q) { q.previous(); }},
        {"back into the history", [](QueueState& q) { q.previous(); }},
        {"back twice more",
         [](QueueState& q) {
             q.previous();
             q.previous();
         }},
        {"to the end",
         [](QueueState& q) {
             // Advances until the context is empty, leaving the last song current; the next step
             // goes past the end.
             while (!q.context.empty())
                 q.advance();
         }},
        {"past the end", [](QueueState& q) { q.advance(); }},
        {"round again",
         [](QueueState& q) {
             // With repeat all, advancing past the end starts the list over, which must still be
             // done without a reset.
             q.repeatMode = RepeatMode::all;
             q.advance();
         }},
    };
    for (const auto& [what, step] : steps) {
        const int before = model.rowCount();
        step(queue);
        // touched is cleared after the step, since the step changes only the queue and the model
        // emits nothing until update.
        touched = 0;
        model.update(queue, false, {});
        EXPECT_EQ(describe(model), describe(queueRows(queue))) << what;
        // Rows that come or go, and at most a few more.
        EXPECT_LE(touched, std::abs(model.rowCount() - before) + 4) << what;
    }
    EXPECT_EQ(resets, 0);
}

} // namespace
} // namespace sorvalind
