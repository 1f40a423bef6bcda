#include "library_window/album_page.h"

#include "library_window/album_header.h"
#include "library_window/page_scroll.h"

#include "kit/model_adapter.h"
#include "songs/song_list_table.h"
#include "songs/song_table_model.h"
#include "songs/song_table_view.h"

#include <QItemSelectionModel>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace sorvalind {
namespace {

// The rows the song table keeps on screen however short the window: a small
// album shows whole, a long one scrolls in its table below the header.
constexpr int fewestRows = 4;
constexpr int mostRows = 8;
// Room for the empty-state panel.
constexpr int emptyRows = 6;

} // namespace

AlbumPage::AlbumPage(std::shared_ptr<AppModel> model, Executor& worker, PageChoice choice, QString title,
                     QWidget* parent)
    : LibraryPage(std::move(choice), std::move(title), parent), model_(std::move(model)),
      adapter_(new ModelAdapter(this)) {
    // Where the window is too short for the header and a few rows, the page
    // scrolls as one; otherwise the table takes the height below the header
    // and only the table scrolls.
    scroll_ = addPageScroll(this, QStringLiteral("albumScroll"));
    QWidget* content = scroll_->widget();
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    header_ = new AlbumHeader(model_, content);
    songs_ = new SongTableView(model_, worker, content);
    layout->addWidget(header_);
    layout->addWidget(songs_, 1);
    connect(songs_, &SongTableView::updated, this, &AlbumPage::fitSongs);
    // A revealed song, or the row the keys move to, is brought on screen
    // when the page scrolls as one.
    connect(songs_, &SongTableView::revealed, this, &AlbumPage::showRow);
    connect(songs_->table().selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) {
                if (current.isValid()) showRow(current.row());
            });
    fitSongs();

    adapter_->watch(model_->albums(), [this] { refreshAlbum(); });
    const auto songs = [this] { header_->refreshSongs(); };
    adapter_->watch(model_->songs(), songs);
    adapter_->watch(model_->route(), songs);
    const auto connection = [this] { header_->refreshConnection(); };
    adapter_->watch(model_->connected(), connection);
    adapter_->watch(model_->isOffline(), connection);
    header_->refreshSongs();
    refreshAlbum();
}

void AlbumPage::inputsChanged() {
    header_->refreshSongs();
    refreshAlbum();
}

void AlbumPage::fitSongs() {
    const int count = songs_->tableModel().rowCount();
    const int rows = count == 0 ? emptyRows : std::clamp(count, fewestRows, mostRows);
    songs_->setMinimumHeight(songs_->heightForRows(rows));
}

void AlbumPage::showRow(int row) {
    const SongListTable& table = songs_->table();
    const QRect place = table.visualRect(table.model()->index(row, 0));
    if (!place.isValid()) return;
    const QPoint centre = table.viewport()->mapTo(scroll_->widget(), place.center());
    scroll_->ensureVisible(centre.x(), centre.y(), 0, place.height());
}

void AlbumPage::refreshAlbum() {
    const auto& albums = *model_->albums().value();
    const auto found = std::find_if(albums.begin(), albums.end(),
                                    [&](const Album& album) { return album.id == choice().input; });
    header_->setVisible(found != albums.end());
    if (found != albums.end() && !(header_->album() == *found)) header_->setAlbum(*found);
}

} // namespace sorvalind
