/*
 * A QTableView whose behaviour comes mostly from std::function members that its owner sets: menus,
 * favourites, playing, and drag and drop all call back through them and do nothing when they are
 * empty. Column widths move in a loop: a header resize reaches clampSection, which keeps the
 * section within its limits and calls fitTitleColumn so the title takes the remaining width. The
 * `fitting_` flag stops the resizes the table makes itself from re-entering that loop. The mouse
 * and key handlers catch presses in the heart and rating columns before the base class can select
 * or drag. Drags are built here from dragData, and drops on this table are passed to dropSongs as
 * a row number.
 */
#include "songs/song_list_table.h"

#include "songs/menu_widgets.h"
#include "songs/song_cell_delegates.h"
#include "songs/song_drag.h"
#include "songs/song_table_columns.h"

#include "kit/row_in_view.h"
#include "reader/changed_cells.h"
#include "reader/item_view_accessible.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDateTime>
#include <QDrag>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QStyleHints>

#include <algorithm>

namespace sorvalind {
namespace {

// Used both as the default and as the minimum section size, so rows stay this height.
constexpr int kRowHeight = 24;

// SongColumn values are used as logical section numbers, and clampSection indexes songColumns by
// the same number.
int columnOf(SongColumn column) {
    return static_cast<int>(column);
}

// Whether more than one row is chosen, read from the selection's ranges
// (a chosen library may be many thousand rows).
bool severalRowsChosen(const QItemSelectionModel& selection) {
    const QItemSelection ranges = selection.selection();
    // Example: rows 3 to 7 chosen together form one range of height 5, which counts; rows 2 and 9
    // chosen with Ctrl form two ranges, which also counts.
    return ranges.size() > 1 || (ranges.size() == 1 && ranges.front().height() > 1);
}

} // namespace

SongListTable::SongListTable(QWidget* parent) : QTableView(parent) {
    installItemViewAccessibleOnce<SongListTable>();
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setAlternatingRowColors(true);
    setShowGrid(false);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    setFocusPolicy(Qt::StrongFocus);
    // Tab moves between the window's parts; the arrows move within the rows.
    setTabKeyNavigation(false);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setAccessibleName(QStringLiteral("Songs"));
    setFrameShape(QFrame::NoFrame);

    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(kRowHeight);
    verticalHeader()->setMinimumSectionSize(kRowHeight);

    QHeaderView* header = horizontalHeader();
    header->setSectionsClickable(true);
    header->setSortIndicatorShown(true);
    // Section -1 means no column shows a sort arrow at first.
    header->setSortIndicator(-1, Qt::AscendingOrder);
    header->setStretchLastSection(false);
    header->setHighlightSections(false);
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Every section resize, whether by the user or by code, passes through clampSection.
    connect(header, &QHeaderView::sectionResized, this, &SongListTable::clampSection);

    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDefaultDropAction(Qt::MoveAction);
    // Without overwrite mode, the drop indicator can fall between rows.
    setDragDropOverwriteMode(false);

    for (const SongColumnDefinition& definition : songColumns) {
        const auto kind = definition.column == SongColumn::title      ? SongCellDelegate::Kind::title
                          : definition.column == SongColumn::duration ? SongCellDelegate::Kind::duration
                          : definition.column == SongColumn::liked    ? SongCellDelegate::Kind::liked
                                                                      : SongCellDelegate::Kind::text;
        // Each delegate has this table as its parent, which owns it.
        setItemDelegateForColumn(columnOf(definition.column), new SongCellDelegate(kind, this));
    }
    connect(this, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
        // The heart column toggles on a press, so a double click there must never also play.
        if (!index.isValid() || index.column() == columnOf(SongColumn::liked)) return;
        if (playRow) playRow(index.row());
    });
}

void SongListTable::resizeEvent(QResizeEvent* event) {
    QTableView::resizeEvent(event);
    fitTitleColumn();
}

void SongListTable::fitTitleColumn() {
    QHeaderView* header = horizontalHeader();
    // This waits until the model gives one section per column definition.
    if (header->count() != static_cast<int>(songColumns.size())) return;
    // An artist column still at the header's default size is taken to mean the columns were never
    // sized, so every column gets its defined width once; `fitting_` makes clampSection ignore
    // those resizes.
    if (!fitting_ && header->sectionSize(columnOf(SongColumn::artist)) == header->defaultSectionSize()) {
        fitting_ = true;
        for (const SongColumnDefinition& definition : songColumns)
            header->resizeSection(columnOf(definition.column), definition.width);
        fitting_ = false;
    }
    int others = 0;
    for (const SongColumnDefinition& definition : songColumns)
        if (definition.column != SongColumn::title)
            others += header->sectionSize(columnOf(definition.column));
    // Example: a viewport 900 wide with 600 in the other columns gives a title of 300; with 800 in
    // the others, the title stops at its minimum and the table scrolls sideways.
    const int title = std::max(columnDefinition(SongColumn::title).minimum, viewport()->width() - others);
    fitting_ = true;
    header->resizeSection(columnOf(SongColumn::title), title);
    fitting_ = false;
}

// Example: with a minimum of 60, a drag down to 40 is set back to 60. The corrective resize raises
// sectionResized again, and `fitting_` turns that call away.
void SongListTable::clampSection(int logical, int, int newSize) {
    if (fitting_ || logical < 0 || logical >= static_cast<int>(songColumns.size())) return;
    const SongColumnDefinition& definition = songColumns[static_cast<std::size_t>(logical)];
    int clamped = std::max(newSize, definition.minimum);
    if (definition.maximum) clamped = std::min(clamped, *definition.maximum);
    fitting_ = true;
    if (clamped != newSize) horizontalHeader()->resizeSection(logical, clamped);
    fitting_ = false;
    // A resize of the title column is not refitted here, so it keeps its clamped size until the
    // next resize of another column or of the view.
    if (definition.column != SongColumn::title) fitTitleColumn();
}

// Example: rows 2, 5 and 9 are selected and the current row 4 is not, so 9 is returned.
int SongListTable::reportedSelectedRow() const {
    const QModelIndexList rows =
        selectionModel() != nullptr ? selectionModel()->selectedRows() : QModelIndexList();
    if (rows.isEmpty()) return -1;
    const QModelIndex current = currentIndex();
    if (current.isValid() && selectionModel()->isRowSelected(current.row(), {})) return current.row();
    int last = -1;
    for (const QModelIndex& index : rows)
        last = std::max(last, index.row());
    return last;
}

QMenu* SongListTable::popupMenu(const MenuItem& content, const QPoint& globalPosition) {
    auto* menu = new QMenu(this);
    // The menu deletes itself once closed, and the QPointer in `openMenu_` then reads null.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    fillMenu(*menu, content);
    openMenu_ = menu;
    // popup() returns at once; the chosen item runs later.
    menu->popup(globalPosition);
    return menu;
}

void SongListTable::showContextMenu(int row, const QPoint& globalPosition) {
    if (!menuProvider) return;
    // The row may be -1, from a click below the last row or a keyboard request with no current
    // row; the provider decides whether that gives a menu.
    const std::optional<MenuItem> content = menuProvider(row, false);
    if (content) popupMenu(*content, globalPosition);
}

void SongListTable::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                                const QList<int>& roles) {
    QTableView::dataChanged(topLeft, bottomRight, roles);
    tellChangedCells(*this, topLeft, bottomRight, roles);
}

// Presses in the heart and rating columns are accepted and returned before the base class runs, so
// they neither change the selection nor start a drag.
void SongListTable::mousePressEvent(QMouseEvent* event) {
    const QModelIndex index = indexAt(event->position().toPoint());
    if (event->button() == Qt::LeftButton && index.isValid()) {
        if (index.column() == columnOf(SongColumn::liked)) {
            const qint64 now = QDateTime::currentMSecsSinceEpoch();
            // Example: with a 400 ms interval, a press on row 3 at t=1000 toggles and a press at
            // t=1250 does not. The time is updated on every press, so a third press at t=1500 is
            // also ignored.
            const bool secondPress =
                index.row() == lastHeartRow_ &&
                now - lastHeartPressMs_ <= QApplication::styleHints()->mouseDoubleClickInterval();
            lastHeartRow_ = index.row();
            lastHeartPressMs_ = now;
            if (!secondPress && toggleFavorite) toggleFavorite(index.row());
            event->accept();
            return;
        }
        // When the provider gives no rating menu, the press falls through to the base class and
        // selects as usual.
        if (index.column() == columnOf(SongColumn::rating) && menuProvider) {
            if (const std::optional<MenuItem> content = menuProvider(index.row(), true)) {
                popupMenu(*content, event->globalPosition().toPoint());
                event->accept();
                return;
            }
        }
    }
    QTableView::mousePressEvent(event);
}

void SongListTable::mouseDoubleClickEvent(QMouseEvent* event) {
    const QModelIndex index = indexAt(event->position().toPoint());
    // The double click's second press on a heart was the toggle's own.
    if (index.isValid() && index.column() == columnOf(SongColumn::liked)) {
        event->accept();
        return;
    }
    // Swallowing the double click here keeps the base class from emitting doubleClicked, so a song
    // is not played from its rating cell.
    if (index.isValid() && index.column() == columnOf(SongColumn::rating)) {
        event->accept();
        return;
    }
    QTableView::mouseDoubleClickEvent(event);
}

void SongListTable::contextMenuEvent(QContextMenuEvent* event) {
    int row = -1;
    QPoint at = event->globalPos();
    if (event->reason() == QContextMenuEvent::Mouse) {
        row = rowAt(event->pos().y());
        // A right click on a row that is already selected keeps the whole selection, so the menu
        // acts on every chosen song.
        if (row >= 0 && !selectionModel()->isRowSelected(row, {})) {
            selectionModel()->setCurrentIndex(model()->index(row, 0), QItemSelectionModel::ClearAndSelect |
                                                                          QItemSelectionModel::Rows);
        }
    } else {
        // A keyboard request anchors the menu 20 pixels in from the left, at the bottom of the
        // current row's first cell, and maps it from viewport to global coordinates.
        row = currentIndex().isValid() ? currentIndex().row() : -1;
        if (row >= 0) {
            const QRect rect = visualRect(model()->index(row, 0));
            at = viewport()->mapToGlobal(QPoint(rect.left() + 20, rect.bottom()));
        }
    }
    event->accept();
    showContextMenu(row, at);
}

void SongListTable::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (playRow) {
            // With nothing selected, the row the focus shows (the first,
            // where Tab brought the keyboard), which a screen reader named.
            const bool noneSelected = selectionModel() == nullptr || !selectionModel()->hasSelection();
            const int row =
                noneSelected && currentIndex().isValid() ? currentIndex().row() : reportedSelectedRow();
            if (row >= 0) playRow(row);
        }
        event->accept();
        return;
    case Qt::Key_Space:
        // Play and pause belong to the window's shortcut.
        event->ignore();
        return;
    case Qt::Key_Menu:
    case Qt::Key_F10:
        // Only Shift alone counts, so Ctrl+Shift+F10 and plain F10 go to the base class.
        if (event->key() == Qt::Key_Menu || event->modifiers() == Qt::ShiftModifier) {
            // The pointer position is used only when there is no current row; otherwise
            // contextMenuEvent replaces it with the row's position.
            QContextMenuEvent menuEvent(QContextMenuEvent::Keyboard, QPoint(), QCursor::pos());
            contextMenuEvent(&menuEvent);
            return;
        }
        break;
    default:
        break;
    }
    QTableView::keyPressEvent(event);
}

void SongListTable::startDrag(Qt::DropActions) {
    if (!dragData || selectionModel() == nullptr) return;
    std::vector<int> rows;
    for (const QModelIndex& index : selectionModel()->selectedRows())
        rows.push_back(index.row());
    // The rows are sorted into display order, as dragData expects, whatever order the selection
    // lists them in.
    std::sort(rows.begin(), rows.end());
    if (rows.empty()) return;
    QMimeData* data = dragData(rows);
    if (data == nullptr) return;
    // The drag runs here rather than in the base class, which would remove
    // the dragged rows from the model after a move.
    auto* drag = new QDrag(this);
    drag->setMimeData(data);
    // The result of exec() is not used; any reorder happens in dropEvent, through dropSongs.
    drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::MoveAction);
}

void SongListTable::dragEnterEvent(QDragEnterEvent* event) {
    // Drags from other widgets or programs are refused. The base class still runs for the drop
    // indicator and auto-scroll, and the action is then forced to a move.
    if (event->source() == this && acceptsMoves && acceptsMoves()) {
        QTableView::dragEnterEvent(event);
        event->setDropAction(Qt::MoveAction);
        event->accept();
        return;
    }
    event->ignore();
}

void SongListTable::dragMoveEvent(QDragMoveEvent* event) {
    if (event->source() == this && acceptsMoves && acceptsMoves()) {
        QTableView::dragMoveEvent(event);
        event->setDropAction(Qt::MoveAction);
        event->accept();
        return;
    }
    event->ignore();
}

int SongListTable::dropRowAt(const QPoint& position) const {
    const int count = model() != nullptr ? model()->rowCount() : 0;
    const int row = rowAt(position.y());
    // Below the last row, or with no model, the drop goes to the end (row count, which is 0
    // without a model).
    if (row < 0) return count;
    const QRect rect = visualRect(model()->index(row, 0));
    // A drop on a row goes above it; the lower quarter means below.
    return position.y() > rect.top() + rect.height() * 3 / 4 ? row + 1 : row;
}

void SongListTable::dropEvent(QDropEvent* event) {
    if (event->source() != this || !acceptsMoves || !acceptsMoves() || !dropSongs) {
        event->ignore();
        return;
    }
    const int count = model()->rowCount();
    int row = count;
    // A drop below the last row leaves `row` at the count, which means the end.
    const int at = rowAt(event->position().toPoint().y());
    if (at >= 0) {
        // AboveItem and OnItem both place the songs before the row under the pointer.
        switch (dropIndicatorPosition()) {
        case QAbstractItemView::BelowItem:
            row = at + 1;
            break;
        case QAbstractItemView::OnViewport:
            row = count;
            break;
        default:
            row = at;
            break;
        }
    }
    // The payload is the mime text that dragData produced.
    const bool accepted = dropSongs(event->mimeData()->text(), row);
    event->setDropAction(Qt::MoveAction);
    if (accepted)
        event->accept();
    else
        event->ignore();
    // The base dropEvent is not called, so the auto-scroll, drag state and drop indicator it would
    // clear are reset here.
    stopAutoScroll();
    setState(NoState);
    viewport()->update();
}

void SongListTable::focusInEvent(QFocusEvent* event) {
    // The keyboard that Tab brings in stands on a row the user can see: the
    // current row while it shows, else the first row in view, rather than
    // the first of the table (which Qt makes current) or a row the table
    // has scrolled away from. It is chosen, so that it shows and the Menu
    // key, Shift+F10 and Return all act on the row a screen reader named,
    // unless the user chose several rows (by Ctrl or Shift, with the
    // pointer or the keys): those stay chosen, and the keyboard stands on
    // the row in view beside them. A click chooses its own row; a menu, a
    // window or the program that gives the focus back leaves the choice as
    // it was.
    const Qt::FocusReason reason = event->reason();
    const bool tab = reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason;
    QItemSelectionModel* selection = selectionModel();
    if (selection != nullptr && tab) {
        const QModelIndex shown = rowInView(*this);
        if (shown.isValid() && shown.row() != currentIndex().row())
            selection->setCurrentIndex(shown,
                                       severalRowsChosen(*selection)
                                           ? QItemSelectionModel::NoUpdate
                                           : QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
    QTableView::focusInEvent(event);
    // After the base class has settled the current index, a Tab arrival with nothing selected
    // selects the current row, so Return and the menu act on the row that was announced.
    if (selection != nullptr && !selection->hasSelection() && currentIndex().isValid() && tab)
        selection->select(currentIndex(), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // Repainting here and on focus-out redraws anything painted differently with focus.
    viewport()->update();
}

void SongListTable::focusOutEvent(QFocusEvent* event) {
    QTableView::focusOutEvent(event);
    viewport()->update();
}

} // namespace sorvalind
