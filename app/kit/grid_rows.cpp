#include "kit/grid_rows.h"

#include <QAbstractScrollArea>

namespace sorvalind {

LibraryColumns gridColumns(int viewportWidth, int margin) {
    // The viewport plus its margins; one point less: the list view wraps a
    // row that fills the width exactly, and would show a column less than
    // the tiles were sized for.
    return LibraryColumns::fit(viewportWidth + 2 * margin - 1);
}

void fitGridScrollBar(QAbstractScrollArea& grid, int margin, int tileCount,
                      const std::function<double(double tileWidth)>& rowHeight) {
    fitVerticalScrollBar(grid, margin, [&](int width) {
        const LibraryColumns columns = gridColumns(width, margin);
        const int rows = (tileCount + columns.count - 1) / columns.count;
        return double(rows) * rowHeight(columns.tileWidth);
    });
}

} // namespace sorvalind
