/*
 * Shows the grid's albums as wrapped icon-mode tiles whose size follows the viewport width, and
 * keeps artwork slots that load covers only for tiles on screen. `relayout` works out the column
 * count and tile layout; when the view scrolls with a page, it also fixes the view's height to fit
 * every row, so the page does the scrolling. `scheduleVisibleTiles` folds requests into one
 * zero-delay `updateVisibleTiles` pass, which keeps slots for visible tiles and drops the rest;
 * after a model reset that pass waits for the first paint. Presses, Return/Enter and accessible
 * presses become `tileClicked`, and right-clicks on a tile become `tileMenuRequested`.
 */
#include "library_window/album_grid_view.h"

#include "library_window/album_grid_model.h"

#include "kit/grid_rows.h"
#include "kit/library_grid.h"
#include "kit/visibility_tracker.h"
#include "model/app_model.h"
#include "reader/accessible_factory.h"

#include <QContextMenuEvent>
#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <utility>

namespace sorvalind {
namespace {

// Half the grid's padding sits outside the cells, the other half inside
// them, so that the cells can carry the spacing evenly.
constexpr int outerMargin = LibraryColumns::padding - LibraryColumns::spacing / 2;

} // namespace

AlbumGridView::AlbumGridView(std::weak_ptr<AppModel> model, QWidget* parent)
    : QListView(parent), model_(std::move(model)),
      layout_(AlbumTileLayout::measured(LibraryColumns::minimumTile)) {
    installAccessibleOnce<AlbumGridView, AccessibleItemsList>();
    setViewMode(QListView::IconMode);
    setMovement(QListView::Static);
    setFlow(QListView::LeftToRight);
    setWrapping(true);
    setResizeMode(QListView::Adjust);
    // Qt's own selection and dragging are off; the selected look comes from the model's
    // `selectedRole`.
    setSelectionMode(QAbstractItemView::NoSelection);
    setDragEnabled(false);
    setDragDropMode(QAbstractItemView::NoDragDrop);
    setUniformItemSizes(true);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    setMouseTracking(true);
    // `outerMargin` on every side; the cells hold the other half of the padding.
    setViewportMargins(outerMargin, outerMargin, outerMargin, outerMargin);
    viewport()->setAutoFillBackground(false);
    setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    verticalScrollBar()->setSingleStep(24);
    // The delegate reads `layout_`, the slots and `pressed_` through lambdas, so it always sees
    // their current values.
    setItemDelegate(new AlbumTileDelegate([this]() -> const AlbumTileLayout& { return layout_; },
                                          [this](const QModelIndex& index) { return slotFor(index); },
                                          [this](const QModelIndex& index) { return index == pressed_; },
                                          this));
    // Sets the first grid size and column count.
    relayout();
}

AlbumGridView::~AlbumGridView() = default;

void AlbumGridView::setArtworkConnected(bool connected) {
    artworkConnected_ = connected;
    // Only existing slots are updated here; slots made later take `artworkConnected_` in
    // `makeSlot`.
    for (auto& [id, slot] : slots_)
        slot->load().setConnected(connected);
}

const ArtworkSlot* AlbumGridView::slotFor(const QModelIndex& index) const {
    // Called from the delegate while painting; a tile with neither a slot nor a cover in memory
    // gets nullptr.
    std::string id = idOf(index);
    auto found = slots_.find(id);
    if (found != slots_.end()) return found->second.get();
    return adoptCachedCover(std::move(id), index);
}

std::unique_ptr<ArtworkSlot> AlbumGridView::makeSlot(AppModel& app, const QModelIndex& index) const {
    // The load callback needs a non-const view. It skips the update while `painting_` is set, so a
    // slot made or loaded during a paint does not queue another repaint of that same frame.
    auto* view = const_cast<AlbumGridView*>(this);
    auto slot = std::make_unique<ArtworkSlot>(app, QStringLiteral("music.note"), [view] {
        if (!view->painting_) view->viewport()->update();
    });
    slot->load().setConnected(artworkConnected_);
    slot->load().setVisible(true);
    // A missing cover role leaves `cover` empty, and the slot is given no id.
    std::optional<std::string> cover;
    if (QVariant value = index.data(AlbumGridModel::coverArtRole); value.isValid())
        cover = value.toString().toStdString();
    slot->load().setId(std::move(cover));
    return slot;
}

const ArtworkSlot* AlbumGridView::adoptCachedCover(std::string id, const QModelIndex& index) const {
    // Tiles get their slots on the turn after a paint (after a sort change,
    // once the new rows were painted): a cover already decoded would show
    // the placeholder for a frame, a flicker on every change. A memory
    // look-up now paints it at once; the next pass of `updateVisibleTiles`
    // keeps the slot or lets it go like any other.
    const auto app = model_.lock();
    const QVariant cover = index.data(AlbumGridModel::coverArtRole);
    // Gives nothing when the app model is gone, the album has no cover, or its image is not
    // decoded in memory; the tile then waits for the next `updateVisibleTiles` pass.
    if (!app || !cover.isValid() || !app->artwork().cachedImage(cover.toString().toStdString()))
        return nullptr;
    std::unique_ptr<ArtworkSlot> slot = makeSlot(*app, index);
    slot->load().show();
    // The slot is filed under the album identifier, where `updateVisibleTiles` will find and reuse
    // it.
    return slots_.emplace(std::move(id), std::move(slot)).first->second.get();
}

std::string AlbumGridView::idOf(const QModelIndex& index) const {
    return index.data(AlbumGridModel::idRole).toString().toStdString();
}

void AlbumGridView::relayout() {
    if (!page_)
        fitGridScrollBar(*this, outerMargin, model() ? model()->rowCount() : 0, [](double tileWidth) {
            return AlbumTileLayout::measured(tileWidth).cell().height();
        });
    const LibraryColumns columns = gridColumns(viewport()->width(), outerMargin);
    AlbumTileLayout layout = AlbumTileLayout::measured(columns.tileWidth);
    // Any change in cell size, tile width or column count moves the tiles.
    const bool changed =
        layout.cell() != layout_.cell() || columns.count != columns_ || layout.tileWidth != layout_.tileWidth;
    layout_ = layout;
    columns_ = columns.count;
    fitHeight();
    // When nothing moved and the grid size already matches, repeated calls stop here, so no extra
    // slot pass is scheduled.
    if (!changed && gridSize() == layout_.cell()) return;
    setGridSize(layout_.cell());
    // Tile positions changed, so the set of visible tiles must be worked out again.
    scheduleVisibleTiles();
}

void AlbumGridView::reset() {
    QListView::reset();
    // New rows get their slots only after they are painted; until then `adoptCachedCover` fills in
    // covers already in memory.
    coversAfterPaint_ = true;
    relayout();
}

void AlbumGridView::setScrollsWith(QScrollArea* page) {
    if (page == page_) return;
    // Undoes the hooks on the previous page: its scroll-bar connection to this view and the
    // viewport filter.
    if (page_) {
        page_->verticalScrollBar()->disconnect(this);
        page_->viewport()->removeEventFilter(this);
    }
    page_ = page;
    if (page) {
        // The page scrolls the grid, so the grid's own bar stays hidden.
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // The page moves the grid without telling it: its scrolling and
        // resizing decide which tiles show.
        connect(page->verticalScrollBar(), &QScrollBar::valueChanged, this,
                [this] { scheduleVisibleTiles(); });
        page->viewport()->installEventFilter(this);
    } else {
        // Drops the fixed height that `fitHeight` set while a page was scrolling the grid.
        setMinimumHeight(0);
        setMaximumHeight(QWIDGETSIZE_MAX);
    }
    relayout();
    scheduleVisibleTiles();
}

bool AlbumGridView::eventFilter(QObject* watched, QEvent* event) {
    // A page viewport resize changes `shownArea`, so the visible tiles are worked out again.
    if (page_ && watched == page_->viewport() && event->type() == QEvent::Resize) scheduleVisibleTiles();
    return QListView::eventFilter(watched, event);
}

QRect AlbumGridView::shownArea() const {
    const QRect own = viewport()->rect();
    // Without a page holding this grid, the whole viewport counts as shown.
    if (!page_ || !page_->viewport()->isAncestorOf(viewport())) return own;
    const QWidget* shown = page_->viewport();
    // The page viewport's origin is mapped into grid coordinates. Example: with the grid's top 400
    // px above a 600 px page viewport, the origin maps to y 400, and the shown band runs from y
    // 400 to y 1000.
    return own.intersected(QRect(viewport()->mapFrom(shown, QPoint(0, 0)), shown->size()));
}

void AlbumGridView::scrollTo(const QModelIndex& index, ScrollHint hint) {
    QListView::scrollTo(index, hint);
    // Only a grid inside the page's widget also asks the page to scroll.
    if (!page_ || !index.isValid() || !page_->widget() || !page_->widget()->isAncestorOf(viewport())) return;
    const QRect tile = visualRect(index);
    const QPoint centre = viewport()->mapTo(page_->widget(), tile.center());
    // The page brings the tile's centre into view with half a tile plus the margin around it, so
    // the whole tile and its margin show.
    page_->ensureVisible(centre.x(), centre.y(), tile.width() / 2 + outerMargin,
                         tile.height() / 2 + outerMargin);
}

void AlbumGridView::fitHeight() {
    if (!page_) return;
    const int count = model() ? model()->rowCount() : 0;
    // Rounds up and treats zero columns as one: 10 albums in 4 columns give 3 rows.
    const int rows = (count + std::max(1, columns_) - 1) / std::max(1, columns_);
    // An empty grid keeps room for its empty-state panel.
    constexpr int emptyHeight = 240;
    const int height = count == 0 ? emptyHeight : rows * layout_.cell().height() + 2 * outerMargin;
    // Skips `setFixedHeight` when both limits already match, so an unchanged height starts no new
    // layout.
    if (minimumHeight() == height && maximumHeight() == height) return;
    setFixedHeight(height);
}

void AlbumGridView::scheduleVisibleTiles() {
    // A viewport that cannot paint now would never ask: then the next turn.
    if (coversAfterPaint_ && viewport()->isVisible() && !viewport()->rect().isEmpty()) return;
    // At most one zero-delay pass is pending at a time.
    if (visibleScheduled_) return;
    visibleScheduled_ = true;
    QTimer::singleShot(0, this, [this] {
        visibleScheduled_ = false;
        updateVisibleTiles();
    });
}

void AlbumGridView::updateVisibleTiles() {
    std::unordered_map<std::string, std::unique_ptr<ArtworkSlot>> kept;
    QAbstractItemModel* items = model();
    const auto app = model_.lock();
    const QRect shown = shownArea();
    // A hidden view, a lost app model, no item model or an empty shown area keeps no slots, so
    // every slot is freed.
    if (items && app && isVisible() && !shown.isEmpty()) {
        const QRectF area = shown;
        const int cellHeight = std::max(1, layout_.cell().height());
        // A row range is estimated first, one row of slack on each side. Example: cell height 200,
        // offset 1000, shown height 600 give rows 4 through 9; with 4 columns that is items 16 to
        // 39, capped at the count.
        const int top = verticalScrollBar()->value() + shown.top();
        const int firstRow = std::max(0, top / cellHeight - 1);
        const int lastRow = (top + shown.height()) / cellHeight + 1;
        const int count = items->rowCount();
        const int first = std::min(count, firstRow * columns_);
        const int last = std::min(count, (lastRow + 1) * columns_);
        for (int row = first; row < last; ++row) {
            const QModelIndex index = items->index(row, 0);
            // Within that range, only tiles whose artwork rectangle `isTileVisible` accepts
            // against the shown area keep a slot.
            if (!isTileVisible(layout_.artwork(visualRect(index)), area)) continue;
            const std::string id = idOf(index);
            auto found = slots_.find(id);
            std::unique_ptr<ArtworkSlot> slot;
            if (found != slots_.end()) {
                // An existing slot moves to `kept`, and its cover id is read again in case the
                // album's cover changed.
                slot = std::move(found->second);
                slots_.erase(found);
                std::optional<std::string> cover;
                if (QVariant value = index.data(AlbumGridModel::coverArtRole); value.isValid())
                    cover = value.toString().toStdString();
                slot->load().setId(std::move(cover));
            } else {
                slot = makeSlot(*app, index);
            }
            // `show` is called only for a slot not yet shown.
            if (!slot->load().isShown()) slot->load().show();
            kept.emplace(id, std::move(slot));
        }
    }
    // Tiles off screen let their pictures go.
    slots_.swap(kept);
    // After the swap, `kept` holds the slots for tiles off screen; clearing it frees them here.
    kept.clear();
    // Repaints so that kept and newly made slots show their current state.
    viewport()->update();
}

void AlbumGridView::paintEvent(QPaintEvent* event) {
    // `painting_` stops slot callbacks from queueing updates during this paint.
    painting_ = true;
    QListView::paintEvent(event);
    painting_ = false;
    // The first paint after a reset starts the deferred slot pass.
    if (std::exchange(coversAfterPaint_, false)) scheduleVisibleTiles();
    // The rows this paint replaced on screen go once the frame is out.
    if (auto* albums = qobject_cast<AlbumGridModel*>(model())) albums->releaseRetiredLater();
}

void AlbumGridView::resizeEvent(QResizeEvent* event) {
    // Relayout runs first, so the grid size fits the new width before the base class handles the
    // resize.
    relayout();
    QListView::resizeEvent(event);
    scheduleVisibleTiles();
}

void AlbumGridView::scrollContentsBy(int dx, int dy) {
    QListView::scrollContentsBy(dx, dy);
    scheduleVisibleTiles();
}

void AlbumGridView::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        // `pressed_` drives the delegate's pressed look; making it current lets Return act on the
        // same tile.
        pressed_ = indexAt(event->position().toPoint());
        if (pressed_.isValid()) setCurrentIndex(pressed_);
        setFocus(Qt::MouseFocusReason);
        viewport()->update();
    }
    // The base class would move the current index and start rubber bands.
    event->accept();
}

void AlbumGridView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    // `pressed_` is cleared before anything else, so the pressed look goes even when the release
    // lands on another tile.
    const QPersistentModelIndex pressed = std::exchange(pressed_, QPersistentModelIndex());
    viewport()->update();
    const QModelIndex released = indexAt(event->position().toPoint());
    // A click fires only when the release lands on the tile that was pressed; moving off it
    // cancels the click.
    if (pressed.isValid() && released == pressed) emit tileClicked(released.row(), event->modifiers());
    event->accept();
}

void AlbumGridView::keyPressEvent(QKeyEvent* event) {
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && currentIndex().isValid()) {
        // The modifiers go along, so a modified Return is handled like a click with those
        // modifiers.
        emit tileClicked(currentIndex().row(), event->modifiers());
        return;
    }
    // Other keys reach the base class, which moves the current index.
    QListView::keyPressEvent(event);
}

int AlbumGridView::accessibleItemCount() const {
    return model() ? model()->rowCount() : 0;
}

AccessibleItem AlbumGridView::accessibleItem(int index) const {
    const QModelIndex tile = model()->index(index, 0);
    AccessibleItem item;
    item.name = tile.data(Qt::AccessibleTextRole).toString();
    item.description = tile.data(Qt::AccessibleDescriptionRole).toString();
    // `visualRect` is in viewport coordinates; the viewport's offset turns it into view
    // coordinates.
    item.rect = visualRect(tile).translated(viewport()->geometry().topLeft());
    item.focused = currentIndex() == tile;
    return item;
}

int AlbumGridView::accessibleFocusedItem() const {
    return itemViewFocusedItem(*this);
}

int AlbumGridView::accessibleItemAt(const QPoint& point) const {
    return itemViewItemAt(*this, point);
}

void AlbumGridView::pressAccessibleItem(int index) {
    // A press carries no modifiers: it opens the album, never selects it.
    emit tileClicked(index, Qt::NoModifier);
}

void AlbumGridView::contextMenuEvent(QContextMenuEvent* event) {
    const QModelIndex index = indexAt(event->pos());
    // A right-click on empty space opens no menu.
    if (!index.isValid()) return;
    emit tileMenuRequested(index.row(), event->globalPos());
}

void AlbumGridView::showEvent(QShowEvent* event) {
    QListView::showEvent(event);
    scheduleVisibleTiles();
}

void AlbumGridView::hideEvent(QHideEvent* event) {
    QListView::hideEvent(event);
    // A hidden view lets every picture go; `showEvent` schedules a new pass.
    slots_.clear();
}

void AlbumGridView::rowsInserted(const QModelIndex& parent, int start, int end) {
    QListView::rowsInserted(parent, start, end);
    // The row count changes the scroll range or fixed height, so the layout is redone.
    relayout();
    scheduleVisibleTiles();
}

void AlbumGridView::rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) {
    QListView::rowsAboutToBeRemoved(parent, start, end);
    // The rows are still counted here.
    QTimer::singleShot(0, this, [this] { relayout(); });
}

void AlbumGridView::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                                const QList<int>& roles) {
    QListView::dataChanged(topLeft, bottomRight, roles);
    // Repaints the whole viewport, so a change to `selectedRole` shows at once.
    viewport()->update();
}

} // namespace sorvalind
