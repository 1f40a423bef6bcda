// The library's tile grids settle at every size: near the height where the
// scroll bar becomes needed, the room the bar takes makes the tiles, and so
// the rows, shorter; a grid that let the bar follow its own layout switched
// it on and off on every turn of the loop for as long as the window stayed
// that size. Each size gets a few layouts at most, and a grid without its bar
// shows its last row whole.

#include "library_window_fixture.h"

#include "library_window/album_grid_model.h"
#include "library_window/album_grid_view.h"
#include "library_window/tile_grid.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QScrollBar>

#include <string>
#include <vector>

namespace sorvalind::test {
namespace {

// Counts the times the scroll bar comes or goes.
class BarChanges final : public QObject {
public:
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Show || event->type() == QEvent::Hide) ++count;
        return false;
    }
};

// Sweeps the heights around those where the bar turns on, a point at a
// time, at two widths.
void expectSettles(QAbstractScrollArea& grid, const QAbstractItemView& view, const char* what) {
    BarChanges changes;
    grid.verticalScrollBar()->installEventFilter(&changes);
    grid.show();
    for (const int width : {780, 1000}) {
        for (int height = 380; height <= 700; ++height) {
            grid.resize(width, height);
            changes.count = 0;
            for (int turn = 0; turn < 12; ++turn)
                processEvents();
            ASSERT_LE(changes.count, 2) << what << " at " << width << "x" << height << " does not settle";
            if (!grid.verticalScrollBar()->isVisible()) {
                const QModelIndex last = view.model()->index(view.model()->rowCount() - 1, 0);
                ASSERT_LE(view.visualRect(last).bottom(), grid.viewport()->height())
                    << what << " at " << width << "x" << height << ": rows hidden without a scroll bar";
            }
        }
    }
    grid.verticalScrollBar()->removeEventFilter(&changes);
}

class GridLayoutTest : public LibraryWindowFixture {};

TEST_F(GridLayoutTest, ATileGridSettlesAtEverySize) {
    for (const TileKind kind : {TileKind::genre, TileKind::artist}) {
        TileGrid grid(kind, *model);
        std::vector<std::string> names;
        for (int i = 0; i < 8; ++i)
            names.push_back("Genre " + std::to_string(i));
        if (kind == TileKind::genre) {
            grid.tiles().setTiles(genreTiles(names));
        } else {
            std::vector<Artist> artists;
            for (const std::string& name : names)
                artists.push_back(Artist::make("id-" + name, name));
            grid.tiles().setTiles(artistTiles(artists));
        }
        expectSettles(grid, grid, kind == TileKind::genre ? "genre grid" : "artist grid");
    }
}

TEST_F(GridLayoutTest, AnAlbumGridSettlesAtEverySize) {
    AlbumGridModel albums;
    std::vector<Album> list;
    for (int i = 0; i < 8; ++i)
        list.push_back(Album::make("al-" + std::to_string(i), "Album " + std::to_string(i), "Artist"));
    albums.setAlbums(std::move(list));
    AlbumGridView grid(model);
    grid.setModel(&albums);
    expectSettles(grid, grid, "album grid");
}

} // namespace
} // namespace sorvalind::test
