#include "kit/scroll_restorer.h"

#include "model/app_model.h"

#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QCoreApplication>
#include <QEvent>
#include <QScrollBar>
#include <QWidget>

#include <cmath>

namespace sorvalind {

namespace {

// Delivers the layout requests waiting for `widget` and the widgets inside
// it, the innermost first: a widget laid out asks its parent again, and the
// parent comes after it, so one pass settles the whole content however deep
// it is. Other windows' and pages' requests wait for the event loop.
void layOutWithin(QWidget& widget) {
    for (QObject* child : widget.children())
        if (auto* inner = qobject_cast<QWidget*>(child); inner && !inner->isWindow()) layOutWithin(*inner);
    QCoreApplication::sendPostedEvents(&widget, QEvent::LayoutRequest);
}

} // namespace

ScrollRestorer::ScrollRestorer(QAbstractScrollArea& area, ScrollRestoration::Offsets& offsets,
                               ScrollRestoration::IsCurrent isCurrent)
    : QObject(&area), area_(&area), offsets_(offsets), isCurrent_(std::move(isCurrent)) {
    QScrollBar* bar = area.verticalScrollBar();
    connect(bar, &QScrollBar::valueChanged, this, [this] { geometryChanged(); });
    connect(bar, &QScrollBar::rangeChanged, this, [this] { geometryChanged(); });
    area.viewport()->installEventFilter(this);
}

ScrollRestorer::ScrollRestorer(QAbstractScrollArea& area, AppModel& model)
    : ScrollRestorer(area, model.browseScrollOffsets(),
                     [&model](const BrowseScrollKey& key) { return model.isCurrent(key); }) {}

void ScrollRestorer::setKey(BrowseScrollKey key, bool ready) {
    if (state_ && state_->key() == key) {
        setReady(ready);
        return;
    }
    state_ = std::make_unique<ScrollRestoration>(std::move(key), offsets_, isCurrent_);
    // The new page starts at the top; the old page's offset is not this one's.
    if (area_) {
        const QSignalBlocker quiet(area_->verticalScrollBar());
        area_->verticalScrollBar()->setValue(area_->verticalScrollBar()->minimum());
    }
    scrollTo(state_->setReady(ready));
    geometryChanged();
}

void ScrollRestorer::setReady(bool ready) {
    if (!state_) return;
    if (ready && !state_->isReady() && !state_->isRestored()) layOutNow();
    scrollTo(state_->setReady(ready));
}

void ScrollRestorer::layOutNow() {
    if (!area_) return;
    // Rows that came this turn are laid out on a later one, and a page's
    // content takes its new height when its layout request arrives: until
    // then the area measures the old content, and a restore would clamp
    // the offset to it.
    if (auto* view = qobject_cast<QAbstractItemView*>(area_.data())) {
        view->doItemsLayout();
    } else {
        layOutWithin(*area_);
        // The area takes its content's size, whether or not a request came.
        QEvent request(QEvent::LayoutRequest);
        QCoreApplication::sendEvent(area_.data(), &request);
    }
    geometryChanged();
}

bool ScrollRestorer::eventFilter(QObject*, QEvent* event) {
    if (event->type() == QEvent::Resize) geometryChanged();
    return false;
}

void ScrollRestorer::geometryChanged() {
    if (!state_ || !area_) return;
    const QScrollBar* bar = area_->verticalScrollBar();
    const double viewport = area_->viewport()->height();
    const ScrollRestoration::Geometry geometry{double(bar->value()), double(bar->maximum()) + viewport,
                                               viewport};
    scrollTo(state_->geometryChanged(geometry));
}

void ScrollRestorer::scrollTo(std::optional<double> target) {
    if (!target || !area_) return;
    area_->verticalScrollBar()->setValue(static_cast<int>(std::lround(*target)));
}

} // namespace sorvalind
