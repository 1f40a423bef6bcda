// A screen reader's questions to the library's tile grids, answered from
// the grid's current tile and geometry: the item at a point is the tile
// drawn there (up to each tile's edges, on a grid scrolled part way, with
// none past the last tile or outside the viewport), and the focused item is
// the current tile while the grid has the keyboard.

#include "library_window_fixture.h"

#include "library_window/album_grid_model.h"
#include "library_window/album_grid_view.h"
#include "library_window/tile_grid.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QScrollBar>
#include <QTest>

#include <string>
#include <vector>

namespace sorvalind::test {
namespace {

class GridAccessibilityTest : public LibraryWindowFixture {};

void expectAnswersFromGeometry(QAbstractItemView& grid, const char* what) {
    SCOPED_TRACE(what);
    grid.resize(900, 500);
    grid.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
    for (int turn = 0; turn < 4; ++turn)
        processEvents();
    QScrollBar& bar = *grid.verticalScrollBar();
    ASSERT_GT(bar.maximum(), 0) << "the grid scrolls";
    bar.setValue(bar.maximum() / 2);
    processEvents();

    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(&grid);
    ASSERT_NE(list, nullptr);
    const QRect viewport = grid.viewport()->geometry();
    int asked = 0;
    for (int row = 0; row < grid.model()->rowCount(); ++row) {
        const QRect tile = grid.visualRect(grid.model()->index(row, 0)).translated(viewport.topLeft());
        const QRect shown = tile.intersected(viewport);
        if (shown.isEmpty()) continue;
        // Each corner of the part that shows, a point inside.
        for (const QPoint corner : {shown.topLeft() + QPoint(1, 1), shown.bottomRight() - QPoint(1, 1),
                                    QPoint(shown.right() - 1, shown.top() + 1)}) {
            ++asked;
            QAccessibleInterface* found =
                list->childAt(grid.mapToGlobal(corner).x(), grid.mapToGlobal(corner).y());
            ASSERT_NE(found, nullptr) << "row " << row << " at " << corner.x() << "," << corner.y();
            EXPECT_EQ(list->indexOfChild(found), row) << "at " << corner.x() << "," << corner.y();
        }
    }
    EXPECT_GT(asked, 0);
    // Outside the viewport (its margin) nothing is found.
    const QPoint margin = grid.mapToGlobal(QPoint(viewport.left() - 1, viewport.center().y()));
    EXPECT_EQ(list->childAt(margin.x(), margin.y()), nullptr);
    // Past the last tile of a last row that is not full.
    bar.setValue(bar.maximum());
    processEvents();
    const QModelIndex last = grid.model()->index(grid.model()->rowCount() - 1, 0);
    const QRect lastTile = grid.visualRect(last).translated(viewport.topLeft());
    ASSERT_LT(lastTile.right() + 20, viewport.right()) << "the last row has room after its last tile";
    const QPoint after = grid.mapToGlobal(QPoint(lastTile.right() + 10, lastTile.center().y()));
    EXPECT_EQ(list->childAt(after.x(), after.y()), nullptr);

    // The current tile is the focused item, only while the grid has the keyboard.
    grid.setCurrentIndex(grid.model()->index(5, 0));
    grid.clearFocus();
    processEvents();
    EXPECT_EQ(list->focusChild(), nullptr);
    grid.activateWindow();
    grid.setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&grid));
    ASSERT_TRUE(grid.hasFocus());
    QAccessibleInterface* focused = list->focusChild();
    ASSERT_NE(focused, nullptr);
    EXPECT_EQ(list->indexOfChild(focused), 5);
    grid.hide();
}

TEST_F(GridAccessibilityTest, TheItemAtAPointAndTheFocusedItemComeFromTheGridItself) {
    {
        TileGrid grid(TileKind::artist, *model);
        std::vector<Artist> artists;
        for (int i = 0; i < 61; ++i)
            artists.push_back(Artist::make("ar-" + std::to_string(i), "Artist " + std::to_string(i)));
        grid.tiles().setTiles(artistTiles(artists));
        expectAnswersFromGeometry(grid, "artist grid");
    }
    {
        AlbumGridModel albums;
        std::vector<Album> list;
        for (int i = 0; i < 61; ++i)
            list.push_back(Album::make("al-" + std::to_string(i), "Album " + std::to_string(i), "Artist"));
        albums.setAlbums(std::move(list));
        AlbumGridView grid(model);
        grid.setModel(&albums);
        expectAnswersFromGeometry(grid, "album grid");
    }
}

} // namespace
} // namespace sorvalind::test
