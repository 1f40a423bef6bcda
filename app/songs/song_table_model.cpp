/*
 * Exposes SongTableData's prepared rows to Qt views as a flat table of the eight songColumns,
 * reading them by reference at every call. The owner reports changes: rowsReplaced() after a full
 * publish, and rowsChanged() with the positions of an in-place edit. Cell text comes from
 * songCellText. Three roles beyond Qt's own tell the delegate whether a song is liked, playing or
 * available.
 */
#include "songs/song_table_model.h"

#include "songs/song_drag.h"

#include "kit/plain_text.h"

#include "library/clock_text.h"
#include "platform/text/text.h"

namespace sorvalind {
namespace {

// Shown for a missing album, genre, quality or rating.
const QString kDash = QStringLiteral("—");

QString orDash(const std::string& text) {
    return text.empty() ? kDash : QString::fromStdString(text);
}

} // namespace

// Missing values read as a dash. An album of none or "" gives "—", and a rating of 3 gives "3 ★"
// while 0 or less gives a dash. A suffix "flac" gives "FLAC", and a missing duration is formatted
// as zero.
QString songCellText(const SongTableRow& row, SongColumn column) {
    const Song& song = *row.song;
    switch (column) {
    case SongColumn::title:
        return QString::fromStdString(song.title);
    case SongColumn::artist:
        return QString::fromStdString(row.artist());
    case SongColumn::album:
        return orDash(song.album.value_or(""));
    case SongColumn::genre:
        return orDash(row.genre());
    case SongColumn::duration:
        return QString::fromStdString(clockText(song.duration.value_or(0)));
    case SongColumn::quality:
        return song.suffix ? QString::fromStdString(text::toUpper(*song.suffix)) : kDash;
    case SongColumn::rating:
        return row.rating() <= 0 ? kDash : QString::number(row.rating()) + QStringLiteral(" ★");
    case SongColumn::liked:
        // The liked column carries no text; its state comes through the check state and LikedRole.
        return {};
    }
    return {};
}

SongTableModel::SongTableModel(const SongTableData& data, QObject* parent)
    : QAbstractTableModel(parent), data_(data) {}

int SongTableModel::rowCount(const QModelIndex& parent) const {
    // Rows have no children: any valid parent has none.
    if (parent.isValid()) return 0;
    return static_cast<int>(data_.prepared().size());
}

int SongTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(songColumns.size());
}

const SongTableRow* SongTableModel::row(int position) const {
    // The pointer points into the prepared rows and holds only until the rows are next replaced.
    if (position < 0 || static_cast<std::size_t>(position) >= data_.prepared().size()) return nullptr;
    return &data_.prepared().rows()[static_cast<std::size_t>(position)];
}

QVariant SongTableModel::data(const QModelIndex& index, int role) const {
    ++dataCalls_;
    const SongTableRow* r = index.isValid() ? row(index.row()) : nullptr;
    if (r == nullptr || index.column() < 0 || index.column() >= static_cast<int>(songColumns.size()))
        return {};
    // Column positions follow the enum's order, which is the order songColumns lists them in.
    const auto column = static_cast<SongColumn>(index.column());
    switch (role) {
    case Qt::DisplayRole:
        return column == SongColumn::liked ? QVariant() : QVariant(songCellText(*r, column));
    case Qt::ToolTipRole:
        return column == SongColumn::title || column == SongColumn::artist || column == SongColumn::album
                   ? QVariant(plainToolTip(songCellText(*r, column)))
                   : QVariant();
    case Qt::AccessibleTextRole:
        // A toggle keeps its name; its check state says whether it is on,
        // but Orca 43 says no state of a table's cell: the cell's text says
        // it too.
        if (column == SongColumn::liked)
            return QStringLiteral("Like ") + QString::fromStdString(r->song->title) +
                   (r->liked() == 1 ? QStringLiteral(", liked") : QStringLiteral(", not liked"));
        return songCellText(*r, column);
    case Qt::CheckStateRole:
        if (column == SongColumn::liked) return r->liked() == 1 ? Qt::Checked : Qt::Unchecked;
        return {};
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
    case LikedRole:
        return r->liked() == 1;
    case PlayingRole:
        // Only the title cell carries the playing mark, and only when the row's song id matches
        // the current one.
        return column == SongColumn::title && currentSongID_ && *currentSongID_ == r->song->id;
    case AvailableRole:
        // With no availability function set, every song counts as available.
        return !available_ || available_(*r->song);
    default:
        return {};
    }
}

QVariant SongTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= static_cast<int>(songColumns.size()))
        return {};
    if (role == Qt::DisplayRole)
        return QString::fromUtf8(
            songColumns[static_cast<std::size_t>(section)].header.data(),
            static_cast<qsizetype>(songColumns[static_cast<std::size_t>(section)].header.size()));
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
    return {};
}

Qt::ItemFlags SongTableModel::flags(const QModelIndex& index) const {
    // The root index accepts drops, so a drop on the table outside any row is allowed.
    if (!index.isValid()) return Qt::ItemIsDropEnabled;
    const Qt::ItemFlags flags =
        Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled;
    // Checkable for a screen reader's sake: the table toggles the heart itself.
    return index.column() == static_cast<int>(SongColumn::liked) ? flags | Qt::ItemIsUserCheckable : flags;
}

QStringList SongTableModel::mimeTypes() const {
    return {QStringLiteral("text/plain"), QString::fromLatin1(SongDrag::listMimeType)};
}

void SongTableModel::rowsReplaced() {
    // The rows were already swapped in SongTableData; an empty reset makes the views read
    // everything again.
    beginResetModel();
    endResetModel();
}

// Merges consecutive positions into one dataChanged each. With eight columns, {2, 3, 4, 9} gives
// rows 2 to 4 and row 9, each across columns 0 to 7. The set is ascending, so once a range starts
// past the last row the rest do too, and the loop stops. A range that runs past the end is cut at
// the last row.
void SongTableModel::rowsChanged(const std::set<std::size_t>& positions) {
    const int rows = rowCount();
    const int lastColumn = columnCount() - 1;
    auto it = positions.begin();
    while (it != positions.end()) {
        const std::size_t first = *it;
        std::size_t last = first;
        for (++it; it != positions.end() && *it == last + 1; ++it)
            last = *it;
        if (static_cast<int>(first) >= rows) break;
        const int end = std::min(static_cast<int>(last), rows - 1);
        emit dataChanged(index(static_cast<int>(first), 0), index(end, lastColumn));
    }
}

} // namespace sorvalind
