#pragma once
// The album grid's list: a static icon-mode list of uniform cells laid out
// by the kit's column rule (24 points of padding around it), scrolling per
// pixel. A click reports the tile with the modifiers the click carried; a
// right-click asks for the tile's menu. Each tile whose cover is at least
// 1 % on screen holds an artwork slot that loads it; the others hold none.
// Once the rows are replaced (a new list, a new order), the tiles are
// painted first and their covers asked for after that frame: preparing two
// dozen covers would hold back the frame that shows the new tiles. The
// scroll bar is on exactly when the rows at the width without it are taller
// than the viewport, so no width makes it come and go. A screen reader
// reads the tiles as items whose Press opens the album, as a click does.
//
// GUI thread only.

#include "library_window/album_tile_delegate.h"

#include "kit/artwork_slot.h"
#include "reader/accessible_items.h"

#include <QListView>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QScrollArea>

#include <memory>
#include <string>
#include <unordered_map>

namespace sorvalind {

class AppModel;

class AlbumGridView final : public QListView, public AccessibleItems {
    Q_OBJECT

public:
    AlbumGridView(std::weak_ptr<AppModel> model, QWidget* parent = nullptr);
    ~AlbumGridView() override;

    void setArtworkConnected(bool connected);
    const AlbumTileLayout& tileLayout() const noexcept { return layout_; }
    int columnCount() const noexcept { return columns_; }
    // The tiles holding an artwork slot now, by album identifier.
    std::size_t loadingTileCount() const noexcept { return slots_.size(); }
    const ArtworkSlot* slotFor(const QModelIndex& index) const;
    // Works out the column rule and which covers are on screen now.
    void relayout();
    void updateVisibleTiles();
    // The same on the next turn of the event loop, once however often asked
    // (after the next paint, once the rows were replaced).
    void scheduleVisibleTiles();
    void reset() override;
    // On a page that scrolls as a whole, `page`: no scroll bar of its own,
    // as tall as its rows at the current width, covers only for the tiles
    // the page shows, and the tile the keys move to brought into the page's
    // view. None: the grid scrolls itself.
    void setScrollsWith(QScrollArea* page);
    bool growsWithContent() const noexcept { return page_ != nullptr; }

    int accessibleItemCount() const override;
    AccessibleItem accessibleItem(int index) const override;
    void pressAccessibleItem(int index) override;
    int accessibleFocusedItem() const override;
    int accessibleItemAt(const QPoint& point) const override;

signals:
    void tileClicked(int row, Qt::KeyboardModifiers modifiers);
    void tileMenuRequested(int row, const QPoint& globalPosition);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void rowsInserted(const QModelIndex& parent, int start, int end) override;
    void rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) override;
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                     const QList<int>& roles = {}) override;

private:
    std::string idOf(const QModelIndex& index) const;
    std::unique_ptr<ArtworkSlot> makeSlot(AppModel& app, const QModelIndex& index) const;
    // A slot for a tile that has none yet but whose cover the cache holds
    // decoded; else none.
    const ArtworkSlot* adoptCachedCover(std::string id, const QModelIndex& index) const;

    void fitHeight();
    // The part of the viewport on screen: all of it, or on a page that
    // scrolls as one, what the page's viewport shows of it.
    QRect shownArea() const;

    std::weak_ptr<AppModel> model_;
    QPointer<QScrollArea> page_;
    AlbumTileLayout layout_;
    int columns_ = 1;
    bool artworkConnected_ = false;
    bool visibleScheduled_ = false;
    // The rows were replaced and not painted since.
    bool coversAfterPaint_ = false;
    // A slot made while painting needs no second paint for its picture.
    bool painting_ = false;
    QPersistentModelIndex pressed_;
    // Kept by pointer: a slot's load calls back into it.
    // Mutable: painting adopts the covers the cache already holds.
    mutable std::unordered_map<std::string, std::unique_ptr<ArtworkSlot>> slots_;
};

} // namespace sorvalind
