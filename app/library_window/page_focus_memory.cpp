#include "library_window/page_focus_memory.h"

#include "library_window/library_page.h"

#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QApplication>
#include <QList>
#include <QMetaObject>
#include <QScrollArea>
#include <QWidget>

namespace sorvalind {

namespace {

QList<QAbstractItemView*> viewsOf(const LibraryPage& page) {
    return page.findChildren<QAbstractItemView*>();
}

QString classOf(const QWidget& widget) {
    return QString::fromLatin1(widget.metaObject()->className());
}

// The page's widgets of `className`, in the order the page made them.
QList<QWidget*> widgetsOf(const LibraryPage& page, const QString& className) {
    QList<QWidget*> found;
    for (QWidget* widget : page.findChildren<QWidget*>())
        if (classOf(*widget) == className) found.push_back(widget);
    return found;
}

bool takesKeyboard(const QWidget& widget, const LibraryPage& page) {
    return widget.isVisibleTo(&page) && widget.isEnabled() && (widget.focusPolicy() & Qt::TabFocus);
}

// Scrolled out of sight in a strip, the control comes into view once the
// page built again has laid it out (its place is not known before).
void scrollIntoViewLater(QWidget& control) {
    QMetaObject::invokeMethod(
        &control,
        [&control] {
            for (QWidget* up = control.parentWidget(); up != nullptr && !up->isWindow();
                 up = up->parentWidget())
                if (auto* area = qobject_cast<QScrollArea*>(up); area && area->widget())
                    area->ensureWidgetVisible(&control, 0, 0);
        },
        Qt::QueuedConnection);
}

} // namespace

PageFocusMemory::~PageFocusMemory() {
    stopWaiting();
}

void PageFocusMemory::leave(const LibraryPage& page) {
    const Key key{page.choice().kind, page.choice().input};
    spots_.erase(key);
    QWidget* focus = QApplication::focusWidget();
    if (!focus || !page.isAncestorOf(focus)) return;
    Spot spot;
    spot.viewClass = classOf(*focus);
    const auto* view = qobject_cast<const QAbstractItemView*>(focus);
    if (view) {
        if (!view->currentIndex().isValid()) return;
        for (const QAbstractItemView* other : viewsOf(page)) {
            if (other == view) break;
            if (classOf(*other) == spot.viewClass) ++spot.ordinal;
        }
        spot.row = true;
        spot.rowNumber = view->currentIndex().row();
        spot.identity = view->currentIndex().data(Qt::DisplayRole);
    } else {
        spot.ordinal = static_cast<int>(widgetsOf(page, spot.viewClass).indexOf(focus));
        spot.identity = focus->accessibleName();
    }
    spots_[key] = std::move(spot);
}

bool PageFocusMemory::restoreControl(LibraryPage& page, const Spot& spot) {
    const QList<QWidget*> candidates = widgetsOf(page, spot.viewClass);
    QWidget* control = nullptr;
    if (QWidget* same = candidates.value(spot.ordinal);
        same && same->accessibleName() == spot.identity.toString() && takesKeyboard(*same, page))
        control = same;
    // Moved among its kind (a row of tiles that changed meanwhile), a
    // named control is found by its name.
    for (int i = 0; control == nullptr && !spot.identity.toString().isEmpty() && i < candidates.size(); ++i)
        if (candidates[i]->accessibleName() == spot.identity.toString() &&
            takesKeyboard(*candidates[i], page))
            control = candidates[i];
    if (control == nullptr) return false;
    scrollIntoViewLater(*control);
    control->setFocus(Qt::OtherFocusReason);
    return true;
}

QModelIndex PageFocusMemory::find(const QAbstractItemView& view, const Spot& spot) {
    const QAbstractItemModel* model = view.model();
    if (!model) return {};
    const QModelIndex same = model->index(spot.rowNumber, 0);
    if (same.isValid() && same.data(Qt::DisplayRole) == spot.identity) return same;
    const QModelIndexList found =
        model->match(model->index(0, 0), Qt::DisplayRole, spot.identity, 1, Qt::MatchExactly);
    return found.value(0);
}

bool PageFocusMemory::restore(LibraryPage& page) {
    stopWaiting();
    const auto kept = spots_.find({page.choice().kind, page.choice().input});
    if (kept == spots_.end()) return false;
    const Spot& spot = kept->second;
    if (!spot.row) return restoreControl(page, spot);
    QAbstractItemView* view = nullptr;
    int ordinal = 0;
    for (QAbstractItemView* candidate : viewsOf(page))
        if (QString::fromLatin1(candidate->metaObject()->className()) == spot.viewClass &&
            ordinal++ == spot.ordinal) {
            view = candidate;
            break;
        }
    if (!view || !view->model() || !view->isVisibleTo(&page) || !view->isEnabled() ||
        !(view->focusPolicy() & Qt::TabFocus))
        return false;
    const QModelIndex index = find(*view, spot);
    if (index.isValid()) {
        view->setCurrentIndex(index);
        view->setFocus(Qt::OtherFocusReason);
        return true;
    }
    // Rows of the list shown before may come yet; a list that has its rows
    // and not the item has lost it.
    if (view->model()->rowCount() > 0) return false;
    waiting_ = view;
    awaited_ = spot;
    inserted_ =
        QObject::connect(view->model(), &QAbstractItemModel::rowsInserted, view, [this] { arrived(); });
    reset_ = QObject::connect(view->model(), &QAbstractItemModel::modelReset, view, [this] { arrived(); });
    view->setFocus(Qt::OtherFocusReason);
    return true;
}

void PageFocusMemory::arrived() {
    QAbstractItemView* view = waiting_;
    // Only while the keyboard waits on the list: a user who went on keeps
    // where they went.
    if (!view || !view->hasFocus()) {
        stopWaiting();
        return;
    }
    // A list emptied on its way to being loaded is not the one awaited; the
    // first that has rows is the one to look in, whether it holds the item
    // or not.
    if (view->model()->rowCount() == 0) return;
    const QModelIndex index = find(*view, awaited_);
    stopWaiting();
    if (index.isValid()) view->setCurrentIndex(index);
}

void PageFocusMemory::stopWaiting() {
    QObject::disconnect(inserted_);
    QObject::disconnect(reset_);
    waiting_ = nullptr;
}

} // namespace sorvalind
