/*
 * Serves the grid's rows to Qt views: display, accessible and custom roles are read from the
 * current album vector, and the selected flag is looked up in the model's own copy of the grid's
 * selection. Replacing the albums resets the model and parks the old vector in `retired_`. A
 * low-priority posted User event later empties `retired_`, and `releasePosted_` keeps at most one
 * such event queued. A selection change emits `dataChanged` only for rows whose selected state
 * flipped.
 */
#include "library_window/album_grid_model.h"

#include <QCoreApplication>
#include <QEvent>

#include <utility>

namespace sorvalind {

QString albumTileHelp() {
    return QStringLiteral("Open album · Ctrl-click to select multiple");
}

QString albumTileArtist(const Album& album) {
    return album.artist ? QString::fromStdString(*album.artist) : QStringLiteral("Unknown Artist");
}

AlbumGridModel::AlbumGridModel(QObject* parent) : QAbstractListModel(parent) {}

void AlbumGridModel::setAlbums(std::vector<Album> albums) {
    beginResetModel();
    std::vector<Album> before = std::exchange(albums_, std::move(albums));
    endResetModel();
    // An empty old list has nothing worth deferring, so no retired entry is made for it.
    if (before.empty()) return;
    // A second change before any paint (a hidden view paints none) lets the
    // earlier rows go without waiting for one.
    if (!retired_.empty()) releaseRetiredLater();
    // With two changes before a paint (lists A then B), the second call posts the release while A
    // is still parked and then parks B; the one event frees both.
    retired_.push_back(std::move(before));
}

void AlbumGridModel::releaseRetiredLater() {
    // No-op when nothing is parked or a release is already queued.
    if (retired_.empty() || releasePosted_) return;
    releasePosted_ = true;
    QCoreApplication::postEvent(this, new QEvent(QEvent::User), Qt::LowEventPriority);
}

void AlbumGridModel::customEvent(QEvent* event) {
    if (event->type() != QEvent::User) return;
    // The flag is cleared first so that a list retired after this can post again; assigning an
    // empty vector frees every parked list at once.
    releasePosted_ = false;
    retired_ = {};
}

void AlbumGridModel::setSelection(const std::set<std::string>& selection) {
    // An equal set returns before any row scan.
    if (selection == selection_) return;
    const std::set<std::string> before = std::exchange(selection_, selection);
    // Every row is checked, but only flipped rows signal, each with just `selectedRole`: selecting
    // one album among 500 emits one `dataChanged`.
    for (int row = 0; row < rowCount(); ++row) {
        const std::string& id = albums_[static_cast<std::size_t>(row)].id;
        if (before.contains(id) != selection_.contains(id)) {
            const QModelIndex changed = index(row);
            emit dataChanged(changed, changed, {selectedRole});
        }
    }
}

const Album* AlbumGridModel::album(int row) const {
    // Out-of-range rows, negative ones included, give nullptr.
    if (row < 0 || row >= rowCount()) return nullptr;
    return &albums_[static_cast<std::size_t>(row)];
}

int AlbumGridModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(albums_.size());
}

QVariant AlbumGridModel::data(const QModelIndex& index, int role) const {
    // An invalid index, or one from another model, gives an empty variant.
    const Album* album = index.isValid() && index.model() == this ? this->album(index.row()) : nullptr;
    if (!album) return {};
    switch (role) {
    case Qt::DisplayRole:
        return QString::fromStdString(album->name);
    case Qt::AccessibleTextRole:
        return QString::fromStdString(album->name) + QStringLiteral(", ") + albumTileArtist(*album);
    case Qt::ToolTipRole:
    case Qt::AccessibleDescriptionRole:
        return albumTileHelp();
    case idRole:
        return QString::fromStdString(album->id);
    case artistRole:
        return albumTileArtist(*album);
    case coverArtRole:
        // An album without cover art gives an invalid QVariant, which the view reads as no cover.
        return album->coverArt ? QVariant(QString::fromStdString(*album->coverArt)) : QVariant();
    case selectedRole:
        return selection_.contains(album->id);
    default:
        return {};
    }
}

Qt::ItemFlags AlbumGridModel::flags(const QModelIndex& index) const {
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemNeverHasChildren : Qt::NoItemFlags;
}

} // namespace sorvalind
