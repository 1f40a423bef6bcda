#include "library_window/page_focus_memory.h"

#include "library_window/library_page.h"

#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QApplication>
#include <QList>

namespace sorvalind {

namespace {

QList<QAbstractItemView*> viewsOf(const LibraryPage& page) {
    return page.findChildren<QAbstractItemView*>();
}

} // namespace

PageFocusMemory::~PageFocusMemory() {
    stopWaiting();
}

void PageFocusMemory::leave(const LibraryPage& page) {
    const Key key{page.choice().kind, page.choice().input};
    spots_.erase(key);
    const auto* view = qobject_cast<const QAbstractItemView*>(QApplication::focusWidget());
    if (!view || !page.isAncestorOf(view) || !view->currentIndex().isValid()) return;
    Spot spot;
    spot.viewClass = QString::fromLatin1(view->metaObject()->className());
    for (const QAbstractItemView* other : viewsOf(page)) {
        if (other == view) break;
        if (QString::fromLatin1(other->metaObject()->className()) == spot.viewClass) ++spot.ordinal;
    }
    spot.row = view->currentIndex().row();
    spot.identity = view->currentIndex().data(Qt::DisplayRole);
    spots_[key] = std::move(spot);
}

QModelIndex PageFocusMemory::find(const QAbstractItemView& view, const Spot& spot) {
    const QAbstractItemModel* model = view.model();
    if (!model) return {};
    const QModelIndex same = model->index(spot.row, 0);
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
