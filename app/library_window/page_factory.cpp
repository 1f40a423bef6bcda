/*
 * Turns a PageChoice into a concrete LibraryPage by testing kinds in a fixed order, where the
 * first matching branch wins. Every branch needs a model, and several also need the song-row
 * worker. Anything left unmatched falls through to a PlaceholderPage, including every kind when
 * the model is null. HostedPage wraps plain widgets (settings, song table, downloads) so they can
 * serve as library pages. The queue panel comes from its callback, or else is a bare titled panel.
 */
#include "library_window/page_factory.h"

#include "library_window/album_page.h"
#include "library_window/albums_page.h"
#include "library_window/artist_page.h"
#include "library_window/browse_grid_page.h"
#include "library_window/favorites_view.h"
#include "library_window/home_page.h"
#include "library_window/search_view.h"
#include "library_window/statistics_page.h"

#include "kit/gui_executor.h"
#include "kit/plain_text.h"
#include "kit/text_styles.h"
#include "songs/downloads_view.h"
#include "songs/song_table_view.h"

#include <QLabel>
#include <QVBoxLayout>

namespace sorvalind {

// Kinds shown as a table of songs. Album is caught earlier whenever a worker exists, so only the
// other four reach the song table.
bool isSongListPage(PageKind kind) noexcept {
    switch (kind) {
    case PageKind::artistSongs:
    case PageKind::album:
    case PageKind::playlist:
    case PageKind::genre:
    case PageKind::songs:
        return true;
    default:
        return false;
    }
}

LibraryPage* PageFactory::build(const std::shared_ptr<AppModel>& model, const PageChoice& choice,
                                const QString& title, QWidget* parent) const {
    // The settings callback is given a null parent, and its widget is handed to HostedPage.
    if (model && choice.kind == PageKind::settings && settingsPage)
        return new HostedPage(choice, title, settingsPage(model, nullptr), parent);
    // Without a worker the banner's colours are sampled between events on the GUI thread.
    if (model && choice.kind == PageKind::home)
        return new HomePage(model, songRowWorker ? *songRowWorker : guiExecutor(), choice, title, parent);
    if (model && choice.kind == PageKind::albums) return new AlbumsPage(model, choice, title, parent);
    // Without a worker, an album also fails the song-list branch below, which needs one too, so it
    // ends as a placeholder.
    if (model && choice.kind == PageKind::album && songRowWorker)
        return new AlbumPage(model, *songRowWorker, choice, title, parent);
    if (model && (choice.kind == PageKind::artists || choice.kind == PageKind::genres))
        return new BrowseGridPage(model, choice, title, parent);
    // ArtistPage receives the worker pointer itself, which may be null, rather than a reference.
    if (model && choice.kind == PageKind::artist)
        return new ArtistPage(model, songRowWorker, choice, title, parent);
    if (model && isSongListPage(choice.kind) && songRowWorker)
        return new HostedPage(choice, title, new SongTableView(model, *songRowWorker), parent);
    if (model && choice.kind == PageKind::search) return new SearchView(model, choice, title, parent);
    if (model && choice.kind == PageKind::favorites && songRowWorker)
        return new FavoritesView(model, *songRowWorker, choice, title, parent);
    if (model && choice.kind == PageKind::downloads)
        return new HostedPage(choice, title, new DownloadsView(model), parent);
    if (model && choice.kind == PageKind::statistics)
        return new StatisticsPage(model, choice, title, {}, parent);
    // Reached for a null model, for a missing worker or settings callback, and for any kind not
    // handled above.
    return new PlaceholderPage(choice, title, parent);
}

// Delegates only when both the callback and the model are present; otherwise it builds a panel
// holding just a headline "Queue" label.
QWidget* PageFactory::buildQueuePanel(const std::shared_ptr<AppModel>& model, QWidget* parent) const {
    if (queuePanel && model) return queuePanel(model, parent);
    auto* panel = new QWidget(parent);
    auto* layout = new QVBoxLayout(panel);
    QLabel* name = plainLabel(QStringLiteral("Queue"), panel);
    applyTextStyle(name, TextStyle::headline);
    layout->addWidget(name);
    // The stretch keeps the title pinned to the top of the panel.
    layout->addStretch(1);
    return panel;
}

} // namespace sorvalind
