/*
 * Builds tile lists for artists and genres and serves them through a flat list model. Artist
 * routes are "artist:" plus the id, and genre routes are "genre:" plus the name. Only artist tiles
 * carry a subtitle and cover art. setTiles resets the model only when the new list differs from
 * the current one, so views that react to a reset do so only on a real change.
 */
#include "library_window/tile_grid_model.h"

#include "kit/plain_text.h"
#include "platform/text/locale_number.h"

namespace sorvalind {

QString albumCountText(const std::optional<std::int64_t>& count) {
    // An absent count gives empty text, which the delegate skips. A count of 1 gives "1 album" and
    // a count of 3 gives "3 albums", with the number grouped in the user's locale.
    if (!count) return {};
    return QString::fromStdString(text::countText(*count, text::userLocaleId())) +
           (*count == 1 ? QStringLiteral(" album") : QStringLiteral(" albums"));
}

std::vector<GridTile> artistTiles(const std::vector<Artist>& artists) {
    std::vector<GridTile> tiles;
    tiles.reserve(artists.size());
    for (const Artist& artist : artists)
        tiles.push_back({"artist:" + artist.id, QString::fromStdString(artist.name),
                         albumCountText(artist.albumCount), artist.coverArt});
    return tiles;
}

std::vector<GridTile> genreTiles(const std::vector<std::string>& genres) {
    std::vector<GridTile> tiles;
    tiles.reserve(genres.size());
    for (const std::string& genre : genres)
        tiles.push_back({"genre:" + genre, QString::fromStdString(genre), {}, std::nullopt});
    return tiles;
}

void TileGridModel::setTiles(std::vector<GridTile> tiles) {
    if (tiles == tiles_) return;
    beginResetModel();
    tiles_ = std::move(tiles);
    endResetModel();
}

int TileGridModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(tiles_.size());
}

QVariant TileGridModel::data(const QModelIndex& index, int role) const {
    // Indexes that are invalid, or that have a valid parent, yield an empty QVariant.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) return {};
    const GridTile& tile = tiles_[static_cast<std::size_t>(index.row())];
    switch (role) {
    case Qt::DisplayRole:
    // Screen readers get the same title that is displayed.
    case Qt::AccessibleTextRole:
        return tile.title;
    case Qt::ToolTipRole:
        return plainToolTip(tile.title);
    case RouteRole:
        return QString::fromStdString(tile.route);
    case SubtitleRole:
        return tile.subtitle;
    case CoverArtRole:
        // A tile without cover art gives a null QVariant rather than an empty string.
        return tile.coverArt ? QVariant(QString::fromStdString(*tile.coverArt)) : QVariant();
    default:
        return {};
    }
}

} // namespace sorvalind
