#include "songs/queue_table_view.h"

#include "songs/queue_cell_delegate.h"

#include "reader/changed_cells.h"
#include "reader/item_view_accessible.h"

#include <QContextMenuEvent>
#include <QDrag>
#include <QHeaderView>
#include <QMenu>
#include <QMimeData>
#include <QPointer>

#include <utility>

namespace sorvalind {

QueueTableView::QueueTableView(AppModel* model, QueueTableModel& rows, Actions actions, QWidget* parent)
    : QTableView(parent), rows_(rows), delegate_(new QueueCellDelegate(model, rows, this)),
      actions_(std::move(actions)) {
    installItemViewAccessibleOnce<QueueTableView>();
    setModel(&rows_);
    setItemDelegate(delegate_);
    horizontalHeader()->hide();
    horizontalHeader()->setStretchLastSection(true);
    horizontalHeader()->setMinimumSectionSize(180);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setMinimumSectionSize(QueueCellDelegate::headingHeight);
    verticalHeader()->setDefaultSectionSize(QueueCellDelegate::songHeight);
    setShowGrid(false);
    // Tab leaves the queue for the panel's other parts.
    setTabKeyNavigation(false);
    setFrameShape(QFrame::NoFrame);
    setWordWrap(false);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setAttribute(Qt::WA_MacShowFocusRect, false);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDefaultDropAction(Qt::MoveAction);
    setAccessibleName(QStringLiteral("Playback queue"));
    // A reset keeps the header's sections as they were (Qt's header does not
    // clear them), so a row that was a heading and now shows a song would
    // keep the heading's height: the rows that were headings are sized again
    // too.
    connect(&rows_, &QAbstractItemModel::modelAboutToBeReset, this,
            [this] { formerHeadings_ = rows_.headingRows(); });
    connect(&rows_, &QAbstractItemModel::modelReset, this, &QueueTableView::sizeHeadings);
    // A step through the queue changes a few rows in place: each takes the
    // height of what it now shows.
    connect(&rows_, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex&, int first, int last) { sizeRows(first, last); });
    connect(&rows_, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& topLeft, const QModelIndex& bottomRight) {
                sizeRows(topLeft.row(), bottomRight.row());
            });
    connect(delegate_, &QueueCellDelegate::coverArrived, viewport(), qOverload<>(&QWidget::update));
    sizeHeadings();
}

void QueueTableView::sizeHeadings() {
    for (int position : std::exchange(formerHeadings_, {}))
        if (position < rows_.rowCount()) sizeRows(position, position);
    for (int position : rows_.headingRows())
        verticalHeader()->resizeSection(position, QueueCellDelegate::headingHeight);
}

void QueueTableView::sizeRows(int first, int last) {
    for (int position = first; position <= last; ++position)
        if (const std::optional<QueueRow> shown = rows_.row(position))
            verticalHeader()->resizeSection(position, shown->isHeading() ? QueueCellDelegate::headingHeight
                                                                         : QueueCellDelegate::songHeight);
}

void QueueTableView::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                                 const QList<int>& roles) {
    QTableView::dataChanged(topLeft, bottomRight, roles);
    tellChangedCells(*this, topLeft, bottomRight, roles);
}

void QueueTableView::startDrag(Qt::DropActions) {
    const QModelIndexList selected = selectionModel()->selectedRows();
    if (selected.isEmpty()) return;
    QMimeData* data = rows_.mimeData(selected);
    if (!data) return;
    // Qt would remove the dragged rows after a move; the controller's next
    // queue redraws them instead, so the drag's outcome is not acted on.
    auto* drag = new QDrag(this);
    drag->setMimeData(data);
    drag->exec(Qt::MoveAction, Qt::MoveAction);
}

QMenu* QueueTableView::makeMenu(int row, QWidget* parent) {
    const std::optional<QueueRow> shown = rows_.row(row);
    if (!shown || shown->isHeading()) return nullptr;
    auto* menu = new QMenu(parent);
    const Song song = *shown->entry->song;
    const std::string id = shown->entry->id;
    menu->addAction(QStringLiteral("Song Details…"), this, [this, song] {
        if (actions_.showDetails) actions_.showDetails(song);
    });
    if (id != rows_.currentID())
        menu->addAction(QStringLiteral("Remove from Queue"), this, [this, id] {
            if (actions_.remove) actions_.remove(id);
        });
    return menu;
}

void QueueTableView::contextMenuEvent(QContextMenuEvent* event) {
    // An item view's context event comes in viewport coordinates.
    QMenu* menu = makeMenu(rowAt(event->pos().y()), this);
    if (!menu) return;
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

} // namespace sorvalind
