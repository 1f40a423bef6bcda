/*
 * Shows library tiles in a wrapping, fixed icon-mode list view, painted by a private delegate. The
 * cell size is recomputed from the viewport width on every resize, scroll-bar change or model
 * reset. The delegate draws the tile background, then genre artwork or an artist's round picture,
 * then up to two elided name lines and, except for genres, a one-line subtitle. Artwork lives in
 * ArtworkSlots keyed by route. Scrolling, showing and relayout queue at most one visibility pass
 * per event-loop turn; that pass makes slots for visible artist tiles and drops the rest, and
 * hiding drops them all. Clicks, Return or Enter, and accessibility presses all end in open, which
 * emits the tile's route.
 */
#include "library_window/tile_grid.h"

#include "kit/cached_picture.h"
#include "kit/elided_text.h"
#include "kit/focus_ring.h"
#include "kit/genre_artwork.h"
#include "kit/grid_rows.h"
#include "kit/library_grid.h"
#include "kit/text_styles.h"
#include "kit/visibility_tracker.h"
#include "reader/accessible_factory.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTimer>

#include <cmath>
#include <set>

namespace sorvalind {
namespace {

// Half the gap between tiles sits inside each cell, half in the viewport's margin.
constexpr int halfGap = LibraryColumns::spacing / 2;
// This is the vertical room for the name lines; the subtitle always starts this far below the
// name's top.
constexpr int nameHeight = 36;

int pictureGap(TileKind kind) {
    return kind == TileKind::genre ? 10 : 8;
}

bool hasSubtitle(TileKind kind) {
    return kind != TileKind::genre;
}

QFont nameFont() {
    QFont font = textFont(TextStyle::callout);
    font.setWeight(QFont::Medium);
    return font;
}

// The tile (with its padding) inside a cell.
QRectF tileRect(const QRect& cell) {
    // Each edge gives up halfGap, so two neighbouring cells together leave a full spacing between
    // their tiles.
    return QRectF(cell).adjusted(halfGap, halfGap, -halfGap, -halfGap);
}

class TileDelegate final : public QStyledItemDelegate {
public:
    explicit TileDelegate(TileGrid& grid) : QStyledItemDelegate(&grid), grid_(grid) {}

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
        return grid_.gridSize();
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        const QRectF tile = tileRect(option.rect);
        const bool pressed = grid_.pressedIndex() == index;
        painter->save();
        // Opacity, font and pen changes stay between save and restore, so the focus ring drawn
        // after restore is not faded on a pressed tile.
        painter->setOpacity(LibraryTileStyle::opacity(pressed));
        LibraryTileStyle::paintBackground(*painter, tile, pressed);
        const QRectF inner = tile.adjusted(LibraryTileStyle::padding, LibraryTileStyle::padding,
                                           -LibraryTileStyle::padding, -LibraryTileStyle::padding);
        // The picture is a square as wide as the tile's inner area.
        const double side = inner.width();
        const QRectF picture(inner.left(), inner.top(), side, side);
        const QString title = index.data(Qt::DisplayRole).toString();
        switch (grid_.kind()) {
        case TileKind::genre:
            paintGenreArtwork(*painter, picture, title);
            break;
        case TileKind::artist: {
            // The circle is cut from a picture painted apart, and kept: a
            // circular clip or a smoothing hint on the grid's painter would
            // send the copy through the raster engine's span-by-span path,
            // ten times slower than the pixel-for-pixel copy below, and
            // cutting it again on every repaint is most of a frame.
            const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
            // The device pixel ratio is passed so the cached pixmap is drawn at device resolution
            // and copied one pixel to one pixel.
            drawPixelForPixel(*painter, picture, roundTile(index, picture.size(), ratio, option.palette));
            break;
        }
        }

        const Qt::Alignment align = grid_.kind() == TileKind::artist ? Qt::AlignHCenter : Qt::AlignLeft;
        const QFont font = nameFont();
        const QFontMetricsF metrics(font);
        painter->setFont(font);
        painter->setPen(option.palette.color(QPalette::Text));
        double y = picture.bottom() + pictureGap(grid_.kind());
        // The name gets at most two lines, each elided to the picture's width and placed one line
        // spacing apart.
        for (const QString& line : elidedLines(title, font, static_cast<int>(side), 2)) {
            painter->drawText(QRectF(inner.left(), y, side, metrics.height()), align | Qt::AlignTop, line);
            y += metrics.lineSpacing();
        }
        const QString subtitle = index.data(TileGridModel::SubtitleRole).toString();
        if (hasSubtitle(grid_.kind()) && !subtitle.isEmpty()) {
            const QFont small = textFont(TextStyle::callout);
            painter->setFont(small);
            painter->setPen(secondaryTextColor(option.palette));
            // The subtitle's top is fixed at nameHeight below the name, so it sits at the same
            // height whether the name took one line or two.
            const double top = picture.bottom() + pictureGap(grid_.kind()) + nameHeight;
            painter->drawText(QRectF(inner.left(), top, side, QFontMetricsF(small).height()),
                              align | Qt::AlignTop,
                              QFontMetricsF(small).elidedText(subtitle, Qt::ElideRight, side));
        }
        painter->restore();
        if (option.state & QStyle::State_HasFocus)
            paintFocusRing(*painter, tile, LibraryTileStyle::cornerRadius);
    }

private:
    // The round picture of an artist's tile, finished: drawn once for each
    // picture, size and ink, then copied.
    QPixmap roundTile(const QModelIndex& index, const QSizeF& size, qreal ratio,
                      const QPalette& palette) const {
        // A row without a slot is drawn from a null image, which also gives 0 as the image part of
        // the cache key.
        const ArtworkSlot* slot = grid_.slotFor(index.row());
        const QImage none;
        const QImage& image = slot ? slot->image() : none;
        // The key joins the image's cache key with the text colour in hex, so a new picture or a
        // palette change draws a fresh circle; size and ratio go to cachedPicture separately.
        const QString key = QStringLiteral("sorvalind-round-tile:%1:%2")
                                .arg(image.isNull() ? 0 : image.cacheKey())
                                .arg(quint64(palette.color(QPalette::WindowText).rgba64()), 0, 16);
        return cachedPicture(key, (size * ratio).toSize(), ratio, [&](QPainter& inner, const QRectF& area) {
            paintTile(inner, area, index, QStringLiteral("person.fill"), palette);
            // Erases the corners around the circle; a composition touches
            // only what the path covers.
            inner.setRenderHint(QPainter::Antialiasing);
            // With DestinationOut, the odd-even path of the rectangle plus the ellipse covers only
            // the four corners outside the circle, and those corners become transparent.
            inner.setCompositionMode(QPainter::CompositionMode_DestinationOut);
            QPainterPath corners;
            corners.setFillRule(Qt::OddEvenFill);
            corners.addRect(area);
            corners.addEllipse(area);
            inner.fillPath(corners, Qt::black);
        });
    }

    void paintTile(QPainter& painter, const QRectF& rect, const QModelIndex& index,
                   const QString& placeholder, const QPalette& palette) const {
        // Without a slot, the person placeholder is painted over a null image.
        if (const ArtworkSlot* slot = grid_.slotFor(index.row()))
            slot->paint(painter, rect, palette);
        else
            paintArtwork(painter, rect, QImage(), placeholder, palette);
    }

    TileGrid& grid_;
};

} // namespace

TileGrid::TileGrid(TileKind kind, AppModel& model, QWidget* parent)
    : QListView(parent), kind_(kind), model_(model), tiles_(this) {
    installAccessibleOnce<TileGrid, AccessibleItemsList>();
    setViewMode(QListView::IconMode);
    setMovement(QListView::Static);
    setResizeMode(QListView::Adjust);
    setSelectionMode(QAbstractItemView::NoSelection);
    setDragEnabled(false);
    setDragDropMode(QAbstractItemView::NoDragDrop);
    setUniformItemSizes(true);
    setWrapping(true);
    setSpacing(0);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    verticalScrollBar()->setSingleStep(24);
    setViewportMargins(halfGap, halfGap, halfGap, halfGap);
    setMouseTracking(false);
    viewport()->setAutoFillBackground(false);
    setAttribute(Qt::WA_MacShowFocusRect, false);
    // The delegate is parented to the grid, and its sizeHint hands back the grid size that
    // relayout sets.
    setItemDelegate(new TileDelegate(*this));
    // The scroll bar coming or going changes the viewport's width only.
    viewport()->installEventFilter(this);
    setModel(&tiles_);
    // pressed_ is dropped so no tile keeps the pressed look across a reset.
    connect(&tiles_, &QAbstractItemModel::modelReset, this, [this] {
        pressed_ = QPersistentModelIndex();
        // Another count of tiles may want the scroll bar or not.
        relayout();
    });
    // clicked fires only when press and release land on the same index, which makes it the click
    // the header describes.
    connect(this, &QListView::clicked, this, [this](const QModelIndex& index) { open(index.row()); });
    relayout();
}

TileGrid::~TileGrid() = default;

void TileGrid::setConnected(bool connected) {
    // Slots made later read connected_ when they are created, so live slots are the only ones
    // updated here.
    if (connected == connected_) return;
    connected_ = connected;
    for (auto& [route, slot] : slots_)
        slot->load().setConnected(connected);
}

QSize TileGrid::tileSize() const {
    return tileSizeFor(tileWidth_);
}

QSize TileGrid::tileSizeFor(double tileWidth) const {
    // For example, a tile width of 180.6 is floored to a width of 180. Its height is twice the
    // padding plus the picture side, the picture gap and nameHeight, plus one callout line for
    // artists, rounded up. A side is never negative.
    const double side = std::max(0.0, tileWidth - 2 * LibraryTileStyle::padding);
    double height = 2 * LibraryTileStyle::padding + side + pictureGap(kind_) + nameHeight;
    if (hasSubtitle(kind_)) height += QFontMetricsF(textFont(TextStyle::callout)).height();
    return {static_cast<int>(std::floor(tileWidth)), static_cast<int>(std::ceil(height))};
}

int TileGrid::columnCount() const {
    return columns_;
}

const ArtworkSlot* TileGrid::slotFor(int row) const {
    // Out-of-range rows and rows whose tile has no slot both give nullptr.
    if (row < 0 || row >= static_cast<int>(tiles_.tiles().size())) return nullptr;
    const auto found = slots_.find(tiles_.tiles()[static_cast<std::size_t>(row)].route);
    return found == slots_.end() ? nullptr : found->second.get();
}

void TileGrid::relayout() {
    // The scroll bar is settled first because its presence changes the viewport width that
    // gridColumns reads next.
    fitGridScrollBar(*this, halfGap, tiles_.rowCount(), [this](double tileWidth) {
        return tileSizeFor(tileWidth).height() + LibraryColumns::spacing;
    });
    const LibraryColumns columns = gridColumns(viewport()->width(), halfGap);
    tileWidth_ = columns.tileWidth;
    columns_ = columns.count;
    const QSize tile = tileSize();
    const QSize cell(tile.width() + LibraryColumns::spacing, tile.height() + LibraryColumns::spacing);
    // The grid size is set only on a real change, since each set makes the list view lay out its
    // items again.
    if (cell != gridSize()) setGridSize(cell);
    scheduleVisibility();
}

bool TileGrid::eventFilter(QObject* watched, QEvent* event) {
    // A scroll bar appearing or vanishing resizes the viewport but not the grid, so this filter is
    // what catches that change.
    if (watched == viewport() && event->type() == QEvent::Resize) relayout();
    return QListView::eventFilter(watched, event);
}

void TileGrid::resizeEvent(QResizeEvent* event) {
    QListView::resizeEvent(event);
    relayout();
}

void TileGrid::scrollContentsBy(int dx, int dy) {
    QListView::scrollContentsBy(dx, dy);
    scheduleVisibility();
}

void TileGrid::showEvent(QShowEvent* event) {
    QListView::showEvent(event);
    scheduleVisibility();
}

void TileGrid::hideEvent(QHideEvent* event) {
    QListView::hideEvent(event);
    // A hidden page holds no pictures.
    slots_.clear();
}

void TileGrid::mousePressEvent(QMouseEvent* event) {
    QListView::mousePressEvent(event);
    // The base press runs first; only a left press on a tile records it and repaints that tile
    // pressed.
    const QModelIndex index = indexAt(event->position().toPoint());
    if (event->button() == Qt::LeftButton && index.isValid()) {
        pressed_ = index;
        viewport()->update(visualRect(index));
    }
}

void TileGrid::mouseReleaseEvent(QMouseEvent* event) {
    // The old index is copied before pressed_ is cleared, so that tile's rect can be repainted
    // without the pressed look.
    const QModelIndex was = pressed_;
    pressed_ = QPersistentModelIndex();
    if (was.isValid()) viewport()->update(visualRect(was));
    QListView::mouseReleaseEvent(event);
}

void TileGrid::keyPressEvent(QKeyEvent* event) {
    // Return opens the tile as a click does; Space stays the player's.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && currentIndex().isValid()) {
        // An auto-repeated Return is swallowed: holding the key opens the tile once and sends
        // nothing on to the list view.
        if (!event->isAutoRepeat()) open(currentIndex().row());
        return;
    }
    QListView::keyPressEvent(event);
}

void TileGrid::open(int row) {
    // The row check covers stale rows from accessibility presses, which can arrive after the model
    // has changed.
    if (row < 0 || row >= tiles_.rowCount()) return;
    emit routeRequested(tiles_.index(row).data(TileGridModel::RouteRole).toString());
}

int TileGrid::accessibleItemCount() const {
    return tiles_.rowCount();
}

AccessibleItem TileGrid::accessibleItem(int index) const {
    const QModelIndex tile = tiles_.index(index);
    AccessibleItem item;
    item.name = tile.data(Qt::DisplayRole).toString();
    item.description = tile.data(TileGridModel::SubtitleRole).toString();
    // visualRect is in viewport coordinates; shifting by the viewport's position gives the grid's
    // own coordinates.
    item.rect = visualRect(tile).translated(viewport()->geometry().topLeft());
    item.focused = currentIndex() == tile;
    return item;
}

int TileGrid::accessibleFocusedItem() const {
    return itemViewFocusedItem(*this);
}

int TileGrid::accessibleItemAt(const QPoint& point) const {
    return itemViewItemAt(*this, point);
}

void TileGrid::scheduleVisibility() {
    // Many scrolls or resizes in one turn lead to a single evaluation once the queued zero-delay
    // timer fires.
    if (scheduled_) return;
    scheduled_ = true;
    QTimer::singleShot(0, this, [this] {
        scheduled_ = false;
        evaluateVisibility();
    });
}

void TileGrid::evaluateVisibility() {
    // A grid that is hidden by the time the pass runs drops its slots, as hideEvent does.
    if (!isVisible()) {
        slots_.clear();
        return;
    }
    const QRectF viewportRect = viewport()->rect();
    std::set<std::string> onScreen;
    const auto& tiles = tiles_.tiles();
    // Tiles have one size and sit in row order: only the rows that meet the
    // viewport are asked.
    const QModelIndex first = indexAt(QPoint(halfGap, 0));
    int start = first.isValid() ? first.row() : 0;
    start = std::max(0, start - columns_);
    for (int row = start; row < static_cast<int>(tiles.size()); ++row) {
        const QRectF rect = tileRect(visualRect(tiles_.index(row)));
        // Tiles are in row order, so the first tile whose top is below the viewport ends the scan.
        if (rect.top() > viewportRect.bottom()) break;
        // Genre tiles never get a slot; other tiles get one only when isTileVisible accepts them.
        if (kind_ == TileKind::genre || !isTileVisible(rect, viewportRect)) continue;
        const GridTile& tile = tiles[static_cast<std::size_t>(row)];
        onScreen.insert(tile.route);
        auto& slot = slots_[tile.route];
        if (!slot) {
            slot = std::make_unique<ArtworkSlot>(
                model_, QStringLiteral("person.fill"), [this, route = tile.route] {
                    const auto& list = tiles_.tiles();
                    for (std::size_t i = 0; i < list.size(); ++i)
                        if (list[i].route == route)
                            viewport()->update(visualRect(tiles_.index(static_cast<int>(i))));
                });
            // A new slot starts its load with the tile's cover art and the current connection
            // flag.
            slot->load().setRequest({tile.coverArt, connected_, true});
            slot->load().show();
        } else {
            // An existing slot keeps its load and is only given the tile's current cover art id.
            slot->load().setId(tile.coverArt);
        }
    }
    // Slots for tiles not seen in this pass are destroyed, which releases their pictures.
    std::erase_if(slots_, [&](const auto& entry) { return !onScreen.contains(entry.first); });
}

} // namespace sorvalind
