#include "songs/downloads_buttons.h"

#include "songs/downloads_list.h"
#include "songs/downloads_model.h"

#include "kit/focus_ring.h"

#include <QEvent>
#include <QFocusEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>

namespace sorvalind {

namespace {

// The painted buttons of a row, in the order Tab visits them.
std::vector<DownloadsHit> rowButtons(const DownloadsModel& rows, int position) {
    // A job row offers pause or retry, whichever jobAction picks, before cancel. Headings and
    // positions without a row give nothing.
    const auto row = rows.row(position);
    if (!row) return {};
    switch (row->kind) {
    case DownloadsModel::Kind::cancelAll:
        return {DownloadsHit::cancelAll};
    case DownloadsModel::Kind::job:
        return {DownloadsDelegate::jobAction(rows.jobs()[row->item]), DownloadsHit::cancel};
    case DownloadsModel::Kind::record:
        return {DownloadsHit::play};
    default:
        return {};
    }
}

// What a row is, whatever its position: a button follows its job or record
// when rows come and go above it.
std::string rowIdentity(const DownloadsModel& rows, int position) {
    if (const DownloadJob* job = rows.job(position)) return "job " + job->id();
    if (const DownloadRecord* record = rows.record(position)) return "record " + record->id();
    return "row " + std::to_string(position);
}

// Row by row, and in a row as Tab visits its buttons.
bool inRowOrder(const DownloadsRowButton* a, const DownloadsRowButton* b) {
    // Orders by row, then within a row by the kind's enum value.
    return std::pair(a->row(), int(a->kind())) < std::pair(b->row(), int(b->kind()));
}

QString rowTitle(const DownloadsModel& rows, int position) {
    if (const DownloadJob* job = rows.job(position)) return QString::fromStdString(job->song.title);
    if (const DownloadRecord* record = rows.record(position))
        return QString::fromStdString(record->song.title);
    return {};
}

} // namespace

QString downloadsButtonName(DownloadsHit kind) {
    switch (kind) {
    case DownloadsHit::cancelAll:
        return QStringLiteral("Cancel All Transfers");
    case DownloadsHit::pause:
        return QStringLiteral("Pause");
    case DownloadsHit::retry:
        return QStringLiteral("Retry");
    case DownloadsHit::cancel:
        return QStringLiteral("Cancel download");
    case DownloadsHit::play:
        return QStringLiteral("Play offline copy");
    case DownloadsHit::none:
        break;
    }
    return {};
}

DownloadsRowButton::DownloadsRowButton(DownloadsList& list, DownloadsHit kind, QWidget* parent)
    : QAbstractButton(parent), list_(list), kind_(kind) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::TabFocus);
    setText(downloadsButtonName(kind));
    setAccessibleName(downloadsButtonName(kind));
}

void DownloadsRowButton::paintEvent(QPaintEvent*) {
    // The list paints the button itself; this paints only where the focus is.
    if (!hasFocus()) return;
    QPainter painter(this);
    paintFocusRing(painter, rect(), 6);
}

void DownloadsRowButton::focusInEvent(QFocusEvent* event) {
    QAbstractButton::focusInEvent(event);
    // A button Tab reaches at the view's edge comes fully into view.
    list_.scrollTo(list_.model()->index(row_, 0));
}

// Parented to the list, so it is destroyed with the list.
DownloadsButtons::DownloadsButtons(DownloadsList& list) : QObject(&list), list_(list) {
    const DownloadsModel& rows = list.rows();
    connect(&rows, &QAbstractItemModel::modelReset, this, &DownloadsButtons::schedule);
    connect(&rows, &QAbstractItemModel::layoutChanged, this, &DownloadsButtons::schedule);
    connect(&rows, &QAbstractItemModel::rowsInserted, this, &DownloadsButtons::schedule);
    connect(&rows, &QAbstractItemModel::rowsRemoved, this, &DownloadsButtons::schedule);
    connect(&rows, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex&, const QModelIndex&, const QList<int>& roles) {
                // A tick moves a transfer on and changes no button.
                if (DownloadsModel::isTick(roles)) return;
                schedule();
            });
    // Scrolling changes which rows are in view, so each value change reschedules.
    connect(list.verticalScrollBar(), &QScrollBar::valueChanged, this, &DownloadsButtons::schedule);
    list.installEventFilter(this);
    list.viewport()->installEventFilter(this);
}

bool DownloadsButtons::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::Resize:
    case QEvent::Move:
    case QEvent::Show:
        schedule();
        break;
    case QEvent::Hide:
        if (watched == &list_)
            for (const auto& [key, button] : buttons_)
                button->hide();
        break;
    default:
        break;
    }
    return false;
}

QWidget* DownloadsButtons::layer() const {
    return list_.parentWidget() ? list_.parentWidget() : &list_;
}

void DownloadsButtons::schedule() {
    // Collapses bursts: a dozen signals in one turn give one place().
    if (scheduled_) return;
    scheduled_ = true;
    QMetaObject::invokeMethod(this, &DownloadsButtons::place, Qt::QueuedConnection);
}

void DownloadsButtons::place() {
    // Cleared first, so a change made during placing schedules a fresh pass.
    scheduled_ = false;
    const DownloadsModel& rows = list_.rows();
    QWidget* viewport = list_.viewport();
    QWidget* over = layer();
    std::map<std::pair<std::string, DownloadsHit>, std::pair<int, QRect>> wanted;
    if (list_.isVisible()) {
        const QRect view = viewport->rect();
        // Starts at the row under the viewport's top edge, one pixel in from the left so the point
        // falls inside a cell.
        QModelIndex index = list_.indexAt(QPoint(view.left() + 1, view.top()));
        for (; index.isValid(); index = index.siblingAtRow(index.row() + 1)) {
            const QRect cell = list_.visualRect(index);
            // Stops at the first row starting below the viewport, since rows follow one another
            // downwards.
            if (cell.top() > view.bottom()) break;
            for (DownloadsHit kind : rowButtons(rows, index.row())) {
                const QRect rect = list_.cellDelegate().buttonRect(cell, index.row(), kind);
                // A button cut by the view's edge is left to the next scroll.
                if (rect.isEmpty() || !view.contains(rect)) continue;
                wanted[{rowIdentity(rows, index.row()), kind}] = {
                    index.row(), QRect(viewport->mapTo(over, rect.topLeft()), rect.size())};
            }
        }
    }
    for (auto it = buttons_.begin(); it != buttons_.end();) {
        if (wanted.count(it->first)) {
            ++it;
            continue;
        }
        // The focus stays on the page when its button scrolls away or goes.
        if (it->second->hasFocus()) list_.setFocus(Qt::OtherFocusReason);
        delete it->second;
        it = buttons_.erase(it);
    }
    std::vector<DownloadsRowButton*> order;
    for (const auto& [key, place] : wanted) {
        DownloadsRowButton*& button = buttons_[key];
        if (!button) {
            button = new DownloadsRowButton(list_, key.second, over);
            connect(button, &QAbstractButton::clicked, this,
                    [this, button] { list_.press(button->row(), button->kind()); });
        }
        button->setRow(place.first);
        button->setAccessibleDescription(rowTitle(rows, place.first));
        button->setGeometry(place.second);
        // Raised above the list it overlaps.
        button->raise();
        button->show();
        order.push_back(button);
    }
    std::sort(order.begin(), order.end(), inRowOrder);
    QWidget* previous = &list_;
    for (DownloadsRowButton* button : order) {
        QWidget::setTabOrder(previous, button);
        previous = button;
    }
}

std::vector<DownloadsRowButton*> DownloadsButtons::buttons() const {
    std::vector<DownloadsRowButton*> all;
    for (const auto& [key, button] : buttons_)
        all.push_back(button);
    // Sorted for the same reason as in place(): the map follows identity strings.
    std::sort(all.begin(), all.end(), inRowOrder);
    return all;
}

} // namespace sorvalind
