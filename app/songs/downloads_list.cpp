/*
 * Connects the downloads list to its model and delegate, and turns pointer input into button
 * presses. Mouse events go through hitAt, which asks the delegate which painted button lies under
 * the point, and setPointer, which passes the hovered and held button to the delegate and
 * repaints. A press is remembered, and press() runs only when the release lands on the same button
 * of the same row. A timer moves the sweep of indeterminate bars back and forth.
 */
#include "songs/downloads_list.h"

#include "songs/downloads_buttons.h"

#include "reader/changed_cells.h"
#include "reader/item_view_accessible.h"

#include "platform/motion_preference.h"

#include <QAccessible>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPaintEvent>

namespace sorvalind {

DownloadsList::DownloadsList(AppModel* model, Actions actions, QWidget* parent)
    : QListView(parent), rows_(this), delegate_(new DownloadsDelegate(model, rows_, this)),
      actions_(std::move(actions)), motion_(new MotionPreference(this)) {
    installItemViewAccessibleOnce<DownloadsList>();
    setModel(&rows_);
    setItemDelegate(delegate_);
    setFrameShape(QFrame::NoFrame);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setUniformItemSizes(false);
    setMouseTracking(true);
    setAccessibleName(QStringLiteral("Downloads"));
    buttons_ = new DownloadsButtons(*this);
    connect(delegate_, &DownloadsDelegate::coverArrived, viewport(), qOverload<>(&QWidget::update));
    // Each tick moves the sweep by 0.025, so a pass from 0 to 1 takes 40 ticks, 1.6 seconds at
    // this interval; at either end the direction flips and the clamp keeps the value within 0 to
    // 1.
    sweepTimer_.setInterval(40);
    connect(&sweepTimer_, &QTimer::timeout, this, [this] {
        sweep_ += 0.025 * sweepDirection_;
        if (sweep_ >= 1 || sweep_ <= 0) sweepDirection_ = -sweepDirection_;
        sweep_ = std::clamp(sweep_, 0.0, 1.0);
        delegate_->setSweep(sweep_);
        viewport()->update();
    });
    connect(&rows_, &DownloadsModel::jobsPublished, this, &DownloadsList::updateSweep);
    // Stopping first lets updateSweep leave the timer off when reduced motion has just been turned
    // on.
    connect(motion_, &MotionPreference::changed, this, [this] {
        sweepTimer_.stop();
        updateSweep();
    });
}

void DownloadsList::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                                const QList<int>& roles) {
    // A change spanning several rows, or with other roles (an empty role list included), goes to
    // QAbstractItemView, which repaints without QListView's relayout.
    if (!DownloadsModel::isTick(roles) || topLeft != bottomRight) {
        // QListView would lay out every row again on each progress tick.
        QAbstractItemView::dataChanged(topLeft, bottomRight, roles);
    } else {
        // A progress tick: the row's title and buttons stay as they are.
        if (isVisible())
            for (const QRect& part : delegate_->progressParts(visualRect(topLeft), topLeft.row()))
                if (!part.isEmpty()) viewport()->update(part);
        // The base handler is skipped here, so assistive tools are told of the changed row
        // directly.
        if (QAccessible::isActive()) {
            QAccessibleTableModelChangeEvent event(this, QAccessibleTableModelChangeEvent::DataChanged);
            event.setFirstRow(topLeft.row());
            event.setLastRow(topLeft.row());
            event.setFirstColumn(0);
            event.setLastColumn(0);
            QAccessible::updateAccessibility(&event);
        }
    }
    // A reader holds a row's text until it is told of a new one.
    tellChangedCells(*this, topLeft, bottomRight, roles);
}

void DownloadsList::paintEvent(QPaintEvent* event) {
    // The region is set only while the view paints; clearing it afterwards makes any later paint
    // draw whole rows.
    delegate_->setExposed(event->region());
    QListView::paintEvent(event);
    delegate_->setExposed(std::nullopt);
}

void DownloadsList::updateSweep() {
    const bool sweeping = rows_.indeterminateJobs() > 0;
    // Starting a running timer would restart its interval, so it starts only when idle, and never
    // while reduced motion is on.
    if (sweeping && !motion_->reduceMotion() && !sweepTimer_.isActive()) sweepTimer_.start();
    if (!sweeping) sweepTimer_.stop();
}

std::pair<int, DownloadsHit> DownloadsList::hitAt(const QPoint& point) const {
    const QModelIndex index = indexAt(point);
    // A point below the last row gives row -1 and no button.
    if (!index.isValid()) return {-1, DownloadsHit::none};
    return {index.row(), delegate_->hit(visualRect(index), index.row(), point)};
}

void DownloadsList::setPointer(int row, DownloadsHit hovered, DownloadsHit pressed) {
    // Mouse moves arrive constantly, so an unchanged pointer state causes no repaint.
    if (row == pointerRow_ && hovered == hovered_ && pressed == pressed_) return;
    pointerRow_ = row;
    hovered_ = hovered;
    pressed_ = pressed;
    delegate_->setPointer(row, hovered, pressed);
    viewport()->update();
}

void DownloadsList::mouseMoveEvent(QMouseEvent* event) {
    const auto [row, hit] = hitAt(event->position().toPoint());
    setPointer(row, hit, pressed_);
    QListView::mouseMoveEvent(event);
}

void DownloadsList::mousePressEvent(QMouseEvent* event) {
    const auto [row, hit] = hitAt(event->position().toPoint());
    // A left press on a painted button is consumed here, so the selection and current row do not
    // move; any other press goes to QListView.
    if (event->button() == Qt::LeftButton && hit != DownloadsHit::none) {
        setPointer(row, hit, hit);
        event->accept();
        return;
    }
    QListView::mousePressEvent(event);
}

void DownloadsList::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && pressed_ != DownloadsHit::none) {
        // The held button and its row are read before setPointer clears them; dragging off the
        // button before releasing runs nothing.
        const DownloadsHit pressed = pressed_;
        const int pressedRow = pointerRow_;
        const auto [row, hit] = hitAt(event->position().toPoint());
        setPointer(row, hit, DownloadsHit::none);
        if (row == pressedRow && hit == pressed) press(row, hit);
        event->accept();
        return;
    }
    QListView::mouseReleaseEvent(event);
}

void DownloadsList::leaveEvent(QEvent* event) {
    // Leaving the view also drops a held button, so a later release outside runs nothing.
    setPointer(-1, DownloadsHit::none, DownloadsHit::none);
    QListView::leaveEvent(event);
}

void DownloadsList::press(int row, DownloadsHit button) {
    // The button runs only from the row that shows it, and an unset action is skipped.
    if (button == DownloadsHit::cancelAll) {
        if (rows_.row(row) && rows_.row(row)->kind == DownloadsModel::Kind::cancelAll && actions_.cancelAll)
            actions_.cancelAll();
        return;
    }
    if (const DownloadJob* job = rows_.job(row)) {
        const std::string id = job->id();
        if (button == DownloadsHit::cancel && actions_.cancel) actions_.cancel(id);
        // Pause and Retry run only when the job currently shows that button, so a press on a
        // button whose job has since changed state does nothing.
        if (button == DownloadsDelegate::jobAction(*job)) {
            if (button == DownloadsHit::pause && actions_.pause) actions_.pause(id);
            if (button == DownloadsHit::retry && actions_.retry) actions_.retry(id);
        }
        return;
    }
    if (const DownloadRecord* record = rows_.record(row))
        if (button == DownloadsHit::play && actions_.play) actions_.play(*record);
}

QMenu* DownloadsList::makeMenu(int row, QWidget* parent) {
    const DownloadRecord* record = rows_.record(row);
    if (!record) return nullptr;
    auto* menu = new QMenu(parent);
    // The record is copied into the action, so removal acts on the clicked row even if the model's
    // records change while the menu is open.
    menu->addAction(QStringLiteral("Remove Local Download"), this, [this, copy = *record] {
        if (actions_.remove) actions_.remove(copy);
    });
    return menu;
}

void DownloadsList::contextMenuEvent(QContextMenuEvent* event) {
    // From the keyboard (the menu key, Shift+F10) the menu is the current
    // row's, under that row.
    const bool keyboard = event->reason() == QContextMenuEvent::Keyboard;
    // An index off the rows gives row -1, which makeMenu answers with no menu.
    const QModelIndex index = keyboard ? currentIndex() : indexAt(event->pos());
    QMenu* menu = makeMenu(index.row(), this);
    if (!menu) return;
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const QRect cell = visualRect(index);
    // The cell is in viewport coordinates, so the menu is placed from the viewport, 20 pixels in
    // from the row's left edge.
    menu->popup(keyboard ? viewport()->mapToGlobal(QPoint(cell.left() + 20, cell.bottom()))
                         : event->globalPos());
}

} // namespace sorvalind
