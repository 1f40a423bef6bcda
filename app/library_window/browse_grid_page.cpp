/*
 * Shows the library's artists or genres as a tile grid, depending on the page's kind, with a count
 * header above it and an empty-state panel in the same cell. The constructor builds the widgets
 * and has the adapter call refreshTiles whenever the list or the loading flag changes. For artists
 * only, it also calls refreshConnected when the connection or offline state changes. refreshTiles
 * replaces the tiles, the count and the empty panel's visibility, lays the grid out, then tells
 * the scroll restorer it is ready only once loading is over. Artists also get a context menu to
 * favourite or rate one artist.
 */
#include "library_window/browse_grid_page.h"

#include "kit/favorite_controls.h"
#include "kit/library_grid.h"
#include "kit/model_adapter.h"
#include "kit/rating_controls.h"
#include "kit/scroll_restorer.h"
#include "library_window/empty_state.h"
#include "library_window/tile_grid.h"
#include "model/app_model.h"

#include <QGridLayout>
#include <QLabel>
#include <QMenu>
#include <QVBoxLayout>

namespace sorvalind {
namespace {

// True only for the artists kind; every other kind is handled as genres throughout this page.
bool isArtists(const PageChoice& choice) {
    return choice.kind == PageKind::artists;
}

} // namespace

BrowseGridPage::BrowseGridPage(std::shared_ptr<AppModel> model, PageChoice choice, QString title,
                               QWidget* parent)
    : LibraryPage(std::move(choice), std::move(title), parent), model_(std::move(model)),
      adapter_(new ModelAdapter(this)) {
    const bool artists = isArtists(this->choice());
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    QWidget* header =
        makeLibraryCount(0, artists ? QStringLiteral("artists") : QStringLiteral("genres"), this);
    // The count label is found by object name inside the header that makeLibraryCount built, so
    // refreshTiles can change its text later; this needs that header to hold a QLabel named
    // "libraryCount".
    count_ = header->findChild<QLabel*>(QStringLiteral("libraryCount"));
    layout->addWidget(header);

    auto* stack = new QWidget(this);
    auto* overlay = new QGridLayout(stack);
    overlay->setContentsMargins(0, 0, 0, 0);
    grid_ = new TileGrid(artists ? TileKind::artist : TileKind::genre, *model_, stack);
    grid_->setObjectName(artists ? QStringLiteral("artistGrid") : QStringLiteral("genreGrid"));
    grid_->setAccessibleName(artists ? QStringLiteral("Artists") : QStringLiteral("Genres"));
    empty_ =
        artists
            ? new EmptyState(QStringLiteral("person.2"), QStringLiteral("No artists yet"),
                             QStringLiteral("Artists appear here as your library is synchronized."), stack)
            : new EmptyState(QStringLiteral("guitars"), QStringLiteral("No genres yet"),
                             QStringLiteral("Genres appear here when your music has genre tags."), stack);
    // Grid and empty panel share cell (0, 0), so the panel lies over the grid; it lets clicks
    // through and is visible only when the count is zero.
    overlay->addWidget(grid_, 0, 0);
    overlay->addWidget(empty_, 0, 0);
    layout->addWidget(stack, 1);

    restorer_ = new ScrollRestorer(*grid_, *model_);
    connect(grid_, &TileGrid::routeRequested, this,
            [this](const QString& route) { model_->setRoute(route.toStdString()); });

    if (artists) {
        grid_->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(grid_, &QWidget::customContextMenuRequested, this, [this](const QPoint& point) {
            // Off any tile indexAt gives an invalid index whose row is -1, which artistMenu
            // rejects, so no menu appears.
            if (QMenu* menu = artistMenu(grid_->indexAt(point).row()))
                menu->popup(grid_->viewport()->mapToGlobal(point));
        });
    }
    if (artists)
        adapter_->watch(model_->artists(), [this] { refreshTiles(); });
    else
        adapter_->watch(model_->genres(), [this] { refreshTiles(); });
    // Rebuilding on the loading flag as well lets refreshTiles report readiness to the restorer
    // when loading ends, even if the list itself did not change.
    adapter_->watch(model_->loading(), [this] { refreshTiles(); });
    if (artists) {
        adapter_->watch(model_->connected(), [this] { refreshConnected(); });
        adapter_->watch(model_->isOffline(), [this] { refreshConnected(); });
    }
    // Sets the grid's connected state now, before any change is reported.
    refreshConnected();
    // The key belongs to the route this page was built for; its offset comes
    // back only once the loaded list is in place.
    restorer_->setKey(model_->browseScrollKey(artists ? "artists" : "genres"), false);
    refreshTiles();
}

BrowseGridPage::~BrowseGridPage() = default;

void BrowseGridPage::refreshTiles() {
    const bool artists = isArtists(choice());
    std::size_t count = 0;
    if (artists) {
        const AppModel::ArtistList& list = model_->artists().value();
        // A null artist list counts as zero artists: the grid is emptied and the empty panel
        // shows; the genre list below is a plain container and needs no null check.
        count = list ? list->size() : 0;
        grid_->tiles().setTiles(list ? artistTiles(*list) : std::vector<GridTile>{});
    } else {
        const auto& list = model_->genres().value();
        count = list.size();
        grid_->tiles().setTiles(genreTiles(list));
    }
    count_->setText(libraryCountText(static_cast<std::int64_t>(count),
                                     artists ? QStringLiteral("artists") : QStringLiteral("genres")));
    empty_->setVisible(count == 0);
    // Lay the tiles out now, so that the content height is final before the
    // saved offset is measured against it.
    grid_->doItemsLayout();
    // Readiness follows the loading flag, so the restorer is told only after the last refresh of a
    // load.
    restorer_->setReady(!model_->loading().value());
}

// Returns null when there is no list or the row is out of range; otherwise a new menu owned by the
// page that deletes itself on close. The artist is copied, so the actions use the artist as it was
// when the menu opened, and the weak pointer makes an action after the model is released do
// nothing.
QMenu* BrowseGridPage::artistMenu(int row) {
    const AppModel::ArtistList& list = model_->artists().value();
    if (!list || row < 0 || row >= static_cast<int>(list->size())) return nullptr;
    const Artist artist = (*list)[static_cast<std::size_t>(row)];
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    std::weak_ptr<AppModel> weak = model_;
    addFavoriteMenuAction(*menu, artist.starred.has_value(), [weak, artist] {
        if (auto model = weak.lock()) model->favorite(artist);
    });
    addRatingMenu(*menu, artist.userRating, [weak, artist](int rating) {
        if (auto model = weak.lock()) model->rate(artist, rating);
    });
    return menu;
}

void BrowseGridPage::refreshConnected() {
    // Tiles count as connected only while the model is connected and not offline.
    grid_->setConnected(model_->connected().value() && !model_->isOffline().value());
}

} // namespace sorvalind
