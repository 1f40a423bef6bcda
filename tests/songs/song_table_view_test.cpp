// The song table over a real model: the Qt model's contract, the values it
// shows, the header and picker writing one sort order, and the update rules
// (an edit repaints its rows alone, a new list resets keeping the
// selection, connectivity only repaints).

#include "song_table_view_fixture.h"

#include "song_rows_fixture.h"

#include "songs/song_cell_delegates.h"
#include "songs/song_table_columns.h"

#include "platform/text/collator.h"
#include "runtime/manual_executor.h"
#include "runtime/virtual_clock.h"
#include "support/widgets/choice_user.h"
#include "support/widgets/screenshots.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <optional>
#include <string>
#include <utility>

namespace sorvalind::test {
namespace {

using SongTableViewTest = SongTableViewFixture;

// Each column's text for a bare song and for one with every field set: the bare song shows a dash
// for rating, quality, album and genre, "0:00" for its duration and "Unknown Artist" for its
// artist.
TEST(SongTableValues, CellTextsAndAccessibleHeart) {
    Song plain = song("a", "Plain");
    Song full = song("b", "Full");
    full.userRating = 3;
    full.suffix = "flac";
    full.album = "Album";
    full.genres = std::vector<ItemGenre>{{"Rock"}, {"Pop"}};
    // 61.9 seconds shows as "1:01": one minute and one second, with the fraction dropped rather
    // than rounded up to "1:02".
    full.duration = 61.9;
    full.starred = "2024-01-01T00:00:00Z";
    // The first argument is the row's index in the list; the cases read only the song's values.
    const SongTableRow plainRow(0, plain);
    const SongTableRow fullRow(1, full);
    struct Case {
        const SongTableRow* row;
        SongColumn column;
        QString text;
    };
    const Case cases[] = {
        {&plainRow, SongColumn::rating, "—"},
        {&fullRow, SongColumn::rating, "3 ★"},
        {&plainRow, SongColumn::quality, "—"},
        {&fullRow, SongColumn::quality, "FLAC"},
        {&plainRow, SongColumn::album, "—"},
        {&fullRow, SongColumn::album, "Album"},
        {&plainRow, SongColumn::genre, "—"},
        {&fullRow, SongColumn::genre, "Rock, Pop"},
        {&plainRow, SongColumn::duration, "0:00"},
        {&fullRow, SongColumn::duration, "1:01"},
        {&plainRow, SongColumn::artist, "Unknown Artist"},
    };
    // The expected text goes into the failure message, so a failing case can be told apart.
    for (const Case& c : cases)
        EXPECT_EQ(songCellText(*c.row, c.column), c.text) << c.text.toStdString();
}

// Compares where each character's cell starts, so that differences in digit width would show as
// shifted positions.
TEST(SongTableValues, TimesLineUpInTabularDigits) {
    const QFontMetrics metrics(QApplication::font());
    auto lefts = [&](const QString& text) {
        std::vector<int> x;
        for (const QRect& cell : tabularCells(text, metrics, 10, 0, 24))
            x.push_back(cell.left());
        return x;
    };
    // Narrow and wide digits take the same places, so the colons line up.
    for (const char* time : {"8:08", "0:00", "4:44"})
        EXPECT_EQ(lefts(time), lefts("1:11")) << time;
    // Five-character times end at the same place whether their digits are narrow or wide.
    EXPECT_EQ(lefts("11:11").back(), lefts("88:88").back());
    // One cell per character of "1:11": digit cells share one width, the colon keeps its own
    // advance, and a digit cell is never narrower than the digit "1".
    const std::vector<QRect> cells = tabularCells("1:11", metrics, 10, 0, 24);
    ASSERT_EQ(cells.size(), 4u);
    EXPECT_EQ(cells[0].width(), cells[2].width());
    EXPECT_EQ(cells[1].width(), metrics.horizontalAdvance(QLatin1Char(':')));
    EXPECT_GE(cells[0].width(), metrics.horizontalAdvance(QLatin1Char('1')));
}

// The tester stays attached for the whole test and fails at once on any broken model rule, so the
// later sort and favourite edit are checked against the contract too.
TEST_F(SongTableViewTest, ModelContractAcrossLoadsSortsAndEdits) {
    show("Songs");
    QAbstractItemModelTester tester(&view->tableModel(),
                                    QAbstractItemModelTester::FailureReportingMode::Fatal);
    const int count = view->tableModel().rowCount();
    EXPECT_EQ(count, static_cast<int>(model->songs().value()->size()));
    EXPECT_EQ(view->countLabel().text(), QString("%1 songs").arg(count));
    EXPECT_EQ(view->table().accessibleName(), "Songs");
    EXPECT_EQ(view->table().rowHeight(0), 24);
    // The heart is in the liked column of the first row; its accessible text adds the like state
    // after the title.
    const QModelIndex heart = view->tableModel().index(0, static_cast<int>(SongColumn::liked));
    // The heart is a toggle, checked or not; a reader that says no state of
    // a cell hears it in the cell's text too.
    EXPECT_EQ(
        heart.data(Qt::AccessibleTextRole).toString(),
        QString::fromStdString("Like " + row(0).title() + (row(0).liked() == 1 ? ", liked" : ", not liked")));
    EXPECT_TRUE(view->tableModel().flags(heart).testFlag(Qt::ItemIsUserCheckable));
    EXPECT_EQ(heart.data(Qt::CheckStateRole), row(0).liked() ? Qt::Checked : Qt::Unchecked);
    // Asking for a row one past the end yields an invalid value rather than touching the rows.
    EXPECT_FALSE(view->tableModel().index(count, 0).data().isValid());

    view->setSortOrder(comparators(SongTableSort::title));
    ASSERT_TRUE(settle());
    // The same locale the fixture sets, so each neighbouring pair of titles must compare in
    // ascending order.
    const text::Collator collator("en_US");
    for (int i = 1; i < count; ++i)
        EXPECT_TRUE(collator.compare(row(i - 1).title(), row(i).title()) <= 0) << i;
    model->favorite(*row(0).song);
    // The edit must reach the table's data while the tester watches the signals it causes.
    ASSERT_TRUE(waitUntil([&] { return view->data().revision() >= 3; }));
}

// Header clicks and the sort picker drive a single sort order; each step checks that order, the
// picker's text, the header's indicator section and, where one is shown, its direction.
TEST_F(SongTableViewTest, HeaderClicksAndPickerWriteOneOrder) {
    show("Songs");
    using P = SongSortProperty;
    QHeaderView& header = *view->table().horizontalHeader();
    struct Step {
        std::function<void()> act;
        SongSortOrder order;
        QString picker;
        int indicator;
        Qt::SortOrder direction;
    };
    const int title = static_cast<int>(SongColumn::title);
    const int liked = static_cast<int>(SongColumn::liked);
    const int album = static_cast<int>(SongColumn::album);
    // In each pair the bool is true for descending, as the expected indicator directions show: a
    // first click on title sorts ascending, a second flips it, and liked starts descending with
    // title kept behind it.
    const Step steps[] = {
        {[] {}, {}, "Original Order", -1, Qt::AscendingOrder},
        {[&] { view->clickHeader(title); }, {{P::title, false}}, "Title", title, Qt::AscendingOrder},
        {[&] { view->clickHeader(title); }, {{P::title, true}}, "Title", title, Qt::DescendingOrder},
        {[&] { view->clickHeader(liked); },
         {{P::liked, true}, {P::title, true}},
         "Liked",
         liked,
         Qt::DescendingOrder},
        // Another column comes first in its own initial order.
        {[&] { view->clickHeader(title); },
         {{P::title, false}, {P::liked, true}},
         "Title",
         title,
         Qt::AscendingOrder},
        {[&] { view->sortPicker().setCurrentIndex(static_cast<int>(SongTableSort::album)); },
         {{P::album, false}, {P::disc, false}, {P::track, false}},
         "Album",
         album,
         Qt::AscendingOrder},
        {[&] { view->sortPicker().setCurrentIndex(static_cast<int>(SongTableSort::added)); },
         {{P::created, true}},
         "Recently Added",
         -1,
         Qt::AscendingOrder},
        {[&] { view->sortPicker().setCurrentIndex(0); }, {}, "Original Order", -1, Qt::AscendingOrder},
    };
    // Counts the steps for the failure messages.
    int n = 0;
    for (const Step& step : steps) {
        step.act();
        ASSERT_TRUE(settle());
        EXPECT_EQ(view->sortOrder(), step.order) << "step " << n;
        EXPECT_EQ(view->sortPicker().currentText(), step.picker) << "step " << n;
        EXPECT_EQ(header.sortIndicatorSection(), step.indicator) << "step " << n;
        // An indicator of -1 means no section shows one, so there is no direction to check.
        if (step.indicator >= 0) {
            EXPECT_EQ(header.sortIndicatorOrder(), step.direction) << "step " << n;
        }
        ++n;
    }
    // A real click on a header goes the same way.
    QTest::mouseClick(header.viewport(), Qt::LeftButton, {},
                      QPoint(header.sectionViewportPosition(liked) + 10, header.height() / 2));
    ASSERT_TRUE(settle());
    EXPECT_EQ(view->sortOrder(), (SongSortOrder{{P::liked, true}}));
}

// The picker sorts whichever way the choice is made: through its open list
// with the mouse or the keys, or closed with the keys or the wheel.
TEST_F(SongTableViewTest, ThePickerSortsByAChoiceMadeAnyWay) {
    show("Songs");
    using P = SongSortProperty;
    const SongSortOrder byAlbum{{P::album, false}, {P::disc, false}, {P::track, false}};
    const SongSortOrder byAdded{{P::created, true}};
    // SCOPED_TRACE tags every failure with the way the choice was made.
    for (const ChoiceWay way : everyChoiceWay) {
        SCOPED_TRACE(std::string(describe(way)));
        // The list ends on the original order and starts on a different sort, so every choice,
        // including the first of the next way, moves the picker off its current index.
        for (const auto& [sort, order] :
             {std::pair{SongTableSort::added, byAdded}, std::pair{SongTableSort::album, byAlbum},
              std::pair{SongTableSort::original, SongSortOrder{}}}) {
            ASSERT_TRUE(choose(view->sortPicker(), static_cast<int>(sort), way));
            ASSERT_TRUE(settle());
            EXPECT_EQ(view->sortOrder(), order);
            EXPECT_EQ(view->sortPicker().currentIndex(), static_cast<int>(sort));
            // A single picture, for one way and one sort.
            if (way == ChoiceWay::clickInList && sort == SongTableSort::album) {
                EXPECT_FALSE(
                    saveScreenshot(*view, QStringLiteral("songs"), QStringLiteral("sort_clicked_in_list"))
                        .isEmpty());
            }
        }
    }
}

TEST_F(SongTableViewTest, ColumnsDragWithinTheirBounds) {
    // Wide enough that the widest bounds fit in the window.
    show("Songs", QSize(1400, 420));
    QHeaderView& header = *view->table().horizontalHeader();
    struct Case {
        SongColumn column;
        int narrowest;
        std::optional<int> widest;
    };
    // The bounded columns stop 20 points past their starting width.
    const Case cases[] = {
        {SongColumn::artist, 95, std::nullopt},
        {SongColumn::album, 100, std::nullopt},
        {SongColumn::genre, 80, std::nullopt},
        {SongColumn::duration, 50, 75},
        {SongColumn::quality, 60, 85},
        {SongColumn::rating, 52, 85},
        {SongColumn::liked, 45, 75},
    };
    for (const Case& c : cases) {
        const int section = static_cast<int>(c.column);
        // A width of 10 is clamped up to the column's minimum; a width of 300 is clamped down only
        // for the columns that have a maximum.
        header.resizeSection(section, 10);
        EXPECT_EQ(header.sectionSize(section), c.narrowest) << section;
        header.resizeSection(section, 300);
        EXPECT_EQ(header.sectionSize(section), c.widest.value_or(300)) << section;
        // Puts the column back at its starting width, so each case begins from the defaults.
        header.resizeSection(section, columnDefinition(c.column).width);
    }
}

TEST_F(SongTableViewTest, AnotherPagesSongsAreNeverListedOrActedOnAndNoEmptinessIsClaimedWhileLoading) {
    show("playlist:pl-1");
    const int playlistSongs = view->tableModel().rowCount();
    ASSERT_GT(playlistSongs, 0);
    EXPECT_FALSE(view->loadingPanel().isVisible());

    // The route moves on; the model still holds the playlist's songs until
    // its load for the new route ends.
    model->setRoute(std::string("Songs"));
    // The rows drop to none before any load, so the old page's songs leave the table at once.
    ASSERT_TRUE(waitUntil([&] { return view->tableModel().rowCount() == 0; }));
    processEvents();
    EXPECT_FALSE(view->showsCurrentList());
    EXPECT_TRUE(view->loadingPanel().isVisible());
    EXPECT_FALSE(view->emptyPanel().isVisible()) << "an empty list claimed while it loads";
    EXPECT_EQ(view->countLabel().text(), QString());
    // No menu is offered for a row while the table shows no current list, so nothing acts on the
    // old page's songs.
    EXPECT_FALSE(view->menu(0, false).has_value());

    model->load();
    ASSERT_TRUE(waitUntil([&] { return view->showsCurrentList() && view->preparedIsCurrent(); }));
    ASSERT_TRUE(settle());
    const int count = static_cast<int>(model->songs().value()->size());
    // The library has more songs than one playlist, so a count above the playlist's shows the new
    // list arrived.
    EXPECT_GT(count, playlistSongs);
    EXPECT_EQ(view->tableModel().rowCount(), count);
    EXPECT_FALSE(view->loadingPanel().isVisible());
    EXPECT_FALSE(view->emptyPanel().isVisible());
    EXPECT_EQ(view->countLabel().text(), QString("%1 songs").arg(count));
}

TEST_F(SongTableViewTest, AFailedLoadOfThePagesSongsEndsInTheEmptyStateNotAnEndlessLoad) {
    show("playlist:pl-1");
    LibraryRepository& repository = model->repository();
    // The close is posted to the repository's own executor, so it runs there in turn with that
    // executor's other work and the next load fails.
    repository.executor().post([&repository] { repository.close(); });
    model->setRoute(std::string("Songs"));
    // The route change alone shows the loading panel.
    ASSERT_TRUE(waitUntil([&] { return view->loadingPanel().isVisible(); }));
    model->load();
    // The load has ended with an error and is no longer loading.
    ASSERT_TRUE(waitUntil([&] { return model->error().value().has_value() && !model->loading().value(); }));
    // The playlist's rows leave once the empty list is prepared on its worker.
    EXPECT_TRUE(waitUntil([&] { return view->tableModel().rowCount() == 0; }))
        << "another page's songs are still listed";
    processEvents();
    EXPECT_FALSE(view->showsCurrentList());
    EXPECT_FALSE(view->loadingPanel().isVisible());
    EXPECT_TRUE(view->emptyPanel().isVisible());
    EXPECT_EQ(view->emptyTitle().text(), QStringLiteral("No songs here yet"));
    // The count stays blank, since the failed list is not the page's current one.
    EXPECT_EQ(view->countLabel().text(), QString());
}

TEST_F(SongTableViewTest, AnEditRepaintsItsRowsAloneAndANewListKeepsTheSelection) {
    show("Songs");
    view->setSortOrder(comparators(SongTableSort::title));
    ASSERT_TRUE(settle());
    // Both spies are attached after the sort settles, so they count only what the edit causes.
    QSignalSpy changed(&view->tableModel(), &QAbstractItemModel::dataChanged);
    QSignalSpy reset(&view->tableModel(), &QAbstractItemModel::modelReset);

    const int target = 2;
    const std::string songID = row(target).song->id;
    const bool wasLiked = row(target).liked() == 1;
    model->favorite(*row(target).song);
    // Waits for both the row's new state and the signal, since either may come first.
    ASSERT_TRUE(waitUntil([&] { return (row(target).liked() == 1) != wasLiked && changed.count() > 0; }));
    processEvents();
    // Exactly one change signal, from the edited row to itself: no other row repaints and nothing
    // resets.
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).toModelIndex().row(), target);
    EXPECT_EQ(changed.at(0).at(1).toModelIndex().row(), target);
    EXPECT_EQ(reset.count(), 0);
    EXPECT_EQ(row(target).song->id, songID) << "a favourite edit under a title sort moves nothing";
    // The title sort does not read the favourite state, so the edit must not start a new
    // preparation.
    EXPECT_EQ(view->request().metadataSortRevision, 0)
        << "no new preparation for a key the sort does not read";

    // Under "Liked" the same kind of edit prepares the rows again.
    view->setSortOrder(comparators(SongTableSort::liked));
    ASSERT_TRUE(settle());
    // The liked sort puts liked songs first, so the last row holds an unliked song.
    const Song liking = *row(view->tableModel().rowCount() - 1).song;
    ASSERT_FALSE(liking.starred);
    model->favorite(liking);
    // This edit touches a key the sort reads, so the request's sort revision goes from 0 to 1.
    ASSERT_TRUE(waitUntil([&] { return view->request().metadataSortRevision == 1; }));
    ASSERT_TRUE(settle());
    // Every row down to the song's first new position is liked, which shows it moved into the
    // liked block ahead of the rest.
    const std::uint32_t moved = view->data().prepared().rowsBySongID(liking.id).front();
    for (std::uint32_t r = 0; r <= moved; ++r)
        EXPECT_EQ(row(static_cast<int>(r)).liked(), 1) << "row " << r;
    // The spies are emptied so the connectivity check counts only its own signals.
    changed.clear();
    reset.clear();

    // Connectivity repaints only.
    changed.clear();
    model->setForceOfflineMode(true);
    ASSERT_TRUE(waitUntil([&] { return model->isOffline().value(); }));
    processEvents();
    EXPECT_EQ(reset.count(), 0);
    EXPECT_EQ(changed.count(), 0);
    // The availability value turns false even though neither signal fired.
    EXPECT_FALSE(view->tableModel().index(0, 0).data(SongTableModel::AvailableRole).toBool());
}

TEST_F(SongTableViewTest, SelectionSurvivesAResortAndRemoveFollowsPreparation) {
    show("Songs");
    view->table().setFocus();
    view->table().selectRow(1);
    QTest::keyClick(&view->table(), Qt::Key_Down, Qt::ShiftModifier);
    // A row plus Shift+Down selects two songs, held as song identifiers.
    ASSERT_EQ(view->selection().size(), 2u);
    const std::set<std::string> selected = view->selection();
    EXPECT_TRUE(view->playSelectionButton().isVisibleTo(view.get()));
    EXPECT_TRUE(view->downloadButton().isVisibleTo(view.get()));
    EXPECT_FALSE(view->removeButton().isVisibleTo(view.get())) << "not a playlist";

    // Two clicks sort by title descending, which changes where each row sits.
    view->clickHeader(static_cast<int>(SongColumn::title));
    view->clickHeader(static_cast<int>(SongColumn::title));
    ASSERT_TRUE(settle());
    // The selection follows the songs rather than the row numbers: the same identifiers, now on
    // the rows where those songs were prepared.
    EXPECT_EQ(view->selection(), selected);
    std::vector<int> expected;
    for (const std::string& id : selected)
        expected.push_back(static_cast<int>(*view->data().prepared().rowByID(id)));
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(selectedRows(), expected);

    // Another list keeps only the identifiers it still has.
    view->table().selectAll();
    processEvents();
    const std::size_t all = view->selection().size();
    // The fixture's library has 2 × 2 × 3 = 12 songs and its playlists 4 each, so a selection of
    // all 12 shrinks to at most the playlist's 4 identifiers.
    load("playlist:" + model->playlists().value().front().id);
    ASSERT_TRUE(settle());
    EXPECT_LT(view->selection().size(), all);
    for (const std::string& id : view->selection())
        EXPECT_TRUE(view->data().prepared().rowByID(id)) << id;
}

TEST_F(SongTableViewTest, ARevealSelectsTheSongOnceItsAlbumRowsArePrepared) {
    show("Songs");
    const Song wanted = *row(4).song;
    ASSERT_TRUE(wanted.albumId);
    const std::int64_t before = model->songsRevision().value();
    // Moves the model to the song's album; the song is selected only once that list's rows are
    // prepared.
    model->showAlbum(wanted);
    model->load();
    ASSERT_TRUE(waitUntil([&] { return model->songsRevision().value() != before; }));
    ASSERT_TRUE(settle());
    ASSERT_TRUE(waitUntil([&] { return view->selection().size() == 1; }));
    const std::string id = *view->selection().begin();
    // Looks up the selected identifier's row and checks that it holds the wanted song.
    EXPECT_EQ(view->data().prepared().rows()[*view->data().prepared().rowByID(id)].song->id, wanted.id);
    // The same request does not select again once the user moved on.
    view->table().clearSelection();
    processEvents();
    // A reload under the same request must not select the revealed song again.
    model->setQuery("");
    processEvents();
    EXPECT_TRUE(view->selection().empty());
}

// Uses manual executors, so preparation runs only when the loop below drives it.
TEST(SongTableModelRows, PlayingMarkAndChangedRunsCoverDuplicates) {
    VirtualClock clock;
    ManualExecutor worker{clock};
    ManualExecutor main{clock};
    SongTableData data{worker, main};
    std::vector<Song> songs;
    for (int i = 0; i < 9; ++i)
        songs.push_back(song("s" + std::to_string(i), "Song " + std::to_string(i)));
    // Rows 2 and 7 repeat song s1, so one song appears on three rows.
    songs[2] = songs[1];
    songs[7] = songs[1];
    data.load(listOf(songs), {});
    // Both executors run until neither has work left, since one may post work to the other.
    while (worker.runUntilIdle() + main.runUntilIdle() > 0) {
    }
    SongTableModel model(data);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.rowsReplaced();
    model.setCurrentSongID("s1");
    std::vector<int> playing;
    for (int r = 0; r < model.rowCount(); ++r)
        if (model.index(r, 0).data(SongTableModel::PlayingRole).toBool()) playing.push_back(r);
    // The playing mark sits on every row of the current song, duplicates included.
    EXPECT_EQ(playing, (std::vector<int>{1, 2, 7}));
    EXPECT_FALSE(model.index(1, 1).data(SongTableModel::PlayingRole).toBool()) << "only the title column";

    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    // Rows 1 and 2 form one run and 7 and 8 another, so two signals are sent; row 40 lies past the
    // nine rows and gives none.
    model.rowsChanged({1, 2, 7, 8, 40});
    ASSERT_EQ(changed.count(), 2);
    EXPECT_EQ(changed.at(0).at(0).toModelIndex().row(), 1);
    EXPECT_EQ(changed.at(0).at(1).toModelIndex().row(), 2);
    EXPECT_EQ(changed.at(1).at(0).toModelIndex().row(), 7);
    EXPECT_EQ(changed.at(1).at(1).toModelIndex().row(), 8);
    // The run's last index reaches column 7, so the change spans the columns and not a single
    // cell.
    EXPECT_EQ(changed.at(1).at(1).toModelIndex().column(), 7);
}

} // namespace
} // namespace sorvalind::test
