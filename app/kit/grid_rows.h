#pragma once
// The row arithmetic of the library's tile grids: list views in icon mode
// whose viewport keeps a margin on every side and lays tiles out in the
// columns of LibraryColumns. GUI thread only (widgets).

#include "kit/library_grid.h"

#include <functional>

class QAbstractScrollArea;

namespace sorvalind {

// The columns of a grid whose viewport is `viewportWidth` wide inside
// `margin`.
LibraryColumns gridColumns(int viewportWidth, int margin);

// The grid's vertical scroll bar on exactly when `tileCount` tiles, in rows
// `rowHeight(tileWidth)` tall at the columns of the width without the bar,
// are taller than the viewport (fitVerticalScrollBar).
void fitGridScrollBar(QAbstractScrollArea& grid, int margin, int tileCount,
                      const std::function<double(double tileWidth)>& rowHeight);

} // namespace sorvalind
