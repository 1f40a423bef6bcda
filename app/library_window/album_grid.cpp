/*
 * Shows album tiles for a given list of albums, with a count, a favorites filter, a sort picker
 * and a bar acting on a multi-album selection. A change of albums, sort or filter goes to
 * runQuery, which reads the store's albums on the repository's executor; showDisplayed keeps only
 * the given identifiers and hands them to the grid model. A ScrollRestorer on the model's "albums"
 * key is ready only while isReady() holds and the grid is shown. An empty-state panel lies over
 * the view when no rows show and nothing is pending. The model is held weakly, and callbacks that
 * reach it lock it first.
 */
#include "library_window/album_grid.h"

#include "library_window/album_downloads.h"
#include "library_window/album_grid_view.h"
#include "library_window/play_album.h"

#include "kit/choice_box.h"
#include "kit/favorite_controls.h"
#include "kit/focus_ring.h"
#include "kit/library_grid.h"
#include "kit/model_adapter.h"
#include "kit/rating_controls.h"
#include "kit/scroll_restorer.h"
#include "kit/symbols.h"
#include "kit/text_styles.h"
#include "kit/view_task.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QSizePolicy>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <unordered_set>

namespace sorvalind {
namespace {

// One entry of the sort picker; the array's order is the picker's item order, so an item's index
// and its entry's index are the same number both ways.
struct SortEntry {
    const char* title;
    AlbumSort sort;
};

constexpr SortEntry sortEntries[] = {
    {"Artist", AlbumSort::artist},
    {"Title", AlbumSort::title},
    {"Year", AlbumSort::year},
    {"Recently Added", AlbumSort::added},
};

// Equal when both point to one list or hold equal albums; a null list counts as empty, so a null
// list and a fresh empty vector match (sizes 0 and 0).
bool sameAlbums(const AppModel::AlbumList& a, const AppModel::AlbumList& b) {
    if (a == b) return true;
    const std::size_t sizeA = a ? a->size() : 0;
    const std::size_t sizeB = b ? b->size() : 0;
    if (sizeA != sizeB) return false;
    return sizeA == 0 || *a == *b;
}

// One item per quality, in the pickers' order, each running `choose`.
void addQualityItems(QMenu& menu, std::function<void(DownloadQuality)> choose) {
    for (DownloadQuality quality : DownloadQuality::allCases())
        QObject::connect(menu.addAction(QString::fromStdString(quality.label())), &QAction::triggered, &menu,
                         [choose, quality] { choose(quality); });
}

} // namespace

bool operator==(const AlbumGridRequest& a, const AlbumGridRequest& b) {
    return a.sort == b.sort && a.favorites == b.favorites && sameAlbums(a.albums, b.albums);
}

// A null list is replaced with an empty one, so albums_ is never null; gridModel_ and query_ are
// built in the initializer list, ahead of the first runQuery that uses them.
AlbumGrid::AlbumGrid(std::shared_ptr<AppModel> model, AppModel::AlbumList albums, QWidget* parent)
    : QWidget(parent), model_(model), adapter_(new ModelAdapter(this)),
      albums_(albums ? std::move(albums) : std::make_shared<const std::vector<Album>>()),
      query_(std::make_unique<ViewTask<AlbumGridRequest>>(this)), gridModel_(new AlbumGridModel(this)) {
    // The store reads while the widgets are built.
    runQuery();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* header = new QWidget(this);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(24, 10, 24, 10);
    count_ = new QLabel(libraryCountText(0, QStringLiteral("albums")), header);
    count_->setObjectName(QStringLiteral("albumCount"));
    applyTextStyle(count_, TextStyle::callout);
    applySecondaryStyle(count_);
    favorites_ = new QCheckBox(QStringLiteral("Favorites"), header);
    favorites_->setFont(textFont(TextStyle::subheadline));
    FocusRing::outside(favorites_);
    sortPicker_ = new ChoiceBox(header);
    sortPicker_->setAccessibleName(QStringLiteral("Sort"));
    sortPicker_->setToolTip(QStringLiteral("Sort"));
    // 185 wide where the row has room; beside the open queue in a small
    // window it gives way rather than run past the page's edge.
    sortPicker_->setMinimumWidth(110);
    sortPicker_->setMaximumWidth(185);
    sortPicker_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The items go in before currentIndexChanged is connected, so the picker's move to its first
    // item as it fills calls no setSort.
    for (const SortEntry& entry : sortEntries)
        sortPicker_->addItem(QString::fromUtf8(entry.title));
    headerRow->addWidget(count_);
    headerRow->addStretch(1);
    headerRow->addWidget(favorites_);
    // Its share of the room outweighs the stretch's, so it reaches its
    // width before the gap beside the count grows.
    headerRow->addWidget(sortPicker_, 1000);
    layout->addWidget(header);

    selectionBar_ = new QWidget(this);
    selectionBar_->setObjectName(QStringLiteral("albumSelectionBar"));
    auto* barRow = new QHBoxLayout(selectionBar_);
    barRow->setContentsMargins(24, 12, 24, 12);
    selectionCount_ = new QLabel(selectionBar_);
    applySecondaryStyle(selectionCount_);
    auto* download = new QToolButton(selectionBar_);
    download->setText(QStringLiteral("Download Selection"));
    download->setPopupMode(QToolButton::InstantPopup);
    auto* downloadMenu = new QMenu(download);
    addQualityItems(*downloadMenu, [this](DownloadQuality quality) { downloadSelection(quality); });
    download->setMenu(downloadMenu);
    auto* clear = new QPushButton(QStringLiteral("Clear Selection"), selectionBar_);
    connect(clear, &QPushButton::clicked, this, &AlbumGrid::clearSelection);
    barRow->addWidget(selectionCount_);
    barRow->addStretch(1);
    barRow->addWidget(download);
    barRow->addWidget(clear);
    selectionBar_->hide();
    layout->addWidget(selectionBar_);

    auto& shown = *model; // the caller's, alive while the grid is built
    view_ = new AlbumGridView(model_, this);
    view_->setAccessibleName(QStringLiteral("Albums"));
    view_->setModel(gridModel_);
    view_->setArtworkConnected(artworkConnected(shown));
    layout->addWidget(view_, 1);
    // Room the rows do not take, on a page that scrolls as one, stays below
    // them, not between the header and the tiles.
    layout->addStretch(0);
    makeRestorer(*view_);

    // A child of the view, laid over it by placeEmptyPanel; mouse events pass through it to the
    // view beneath.
    emptyPanel_ = new QWidget(view_);
    emptyPanel_->setObjectName(QStringLiteral("albumsEmpty"));
    auto* emptyLayout = new QVBoxLayout(emptyPanel_);
    emptyLayout->setSpacing(6);
    auto* emptySymbol = new QLabel(emptyPanel_);
    emptySymbol->setPixmap(symbolPixmap(QStringLiteral("square.stack"), QSize(40, 40),
                                        secondaryTextColor(palette()), devicePixelRatioF()));
    emptySymbol->setAlignment(Qt::AlignCenter);
    auto* emptyTitle = new QLabel(QStringLiteral("No albums here"), emptyPanel_);
    applyTextStyle(emptyTitle, TextStyle::title2, QFont::Bold);
    emptyTitle->setAlignment(Qt::AlignCenter);
    auto* emptyDescription = new QLabel(
        QStringLiteral("Albums appear here as your library is synchronized. Adjust filters to see more."),
        emptyPanel_);
    applyTextStyle(emptyDescription, TextStyle::callout);
    applySecondaryStyle(emptyDescription);
    emptyDescription->setAlignment(Qt::AlignCenter);
    emptyDescription->setWordWrap(true);
    emptyLayout->addWidget(emptySymbol);
    emptyLayout->addWidget(emptyTitle);
    emptyLayout->addWidget(emptyDescription);
    emptyPanel_->setAttribute(Qt::WA_TransparentForMouseEvents);
    view_->installEventFilter(this);

    connect(favorites_, &QCheckBox::toggled, this, &AlbumGrid::setFavoritesOnly);
    connect(sortPicker_, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index >= 0 && index < static_cast<int>(std::size(sortEntries))) setSort(sortEntries[index].sort);
    });
    connect(view_, &AlbumGridView::tileClicked, this, &AlbumGrid::clickTile);
    connect(view_, &AlbumGridView::tileMenuRequested, this, [this](int row, const QPoint& position) {
        if (const Album* album = gridModel_->album(row)) tileMenu(*album, this)->popup(position);
    });
    const auto connection = [this] {
        if (auto model = model_.lock()) view_->setArtworkConnected(artworkConnected(*model));
    };
    adapter_->watch(shown.connected(), connection);
    adapter_->watch(shown.isOffline(), connection);
    adapter_->watch(shown.loading(), [this] { refreshEmptyState(); });

    // Settles the selection bar, the given identifiers and the empty panel once every widget they
    // touch exists.
    selectionChanged();
    collectGivenIDs();
    refreshEmptyState();
}

// The restorer is made a child of `area`, which scrollWithPage checks to tell whether it already
// serves that area; its key starts not ready, and refreshScrollReady then applies the grid's
// state.
void AlbumGrid::makeRestorer(QAbstractScrollArea& area) {
    auto model = model_.lock();
    if (!model) return;
    // A model gone meanwhile makes no key current: nothing saved, nothing restored.
    restorer_ =
        new ScrollRestorer(area, model->browseScrollOffsets(), [weak = model_](const BrowseScrollKey& key) {
            auto model = weak.lock();
            return model && model->isCurrent(key);
        });
    restorer_->setKey(model->browseScrollKey("albums"), false);
    refreshScrollReady();
}

// A null page leaves the view scrolling by itself; a page makes the grid scroll as part of it.
void AlbumGrid::scrollWithPage(QScrollArea* page) {
    QAbstractScrollArea& area = page ? static_cast<QAbstractScrollArea&>(*page) : *view_;
    if (restorer_ && restorer_->parent() == &area) return;
    // The old area's offset is not the grid's any more: its restorer goes
    // before it could save one.
    delete restorer_;
    restorer_ = nullptr;
    view_->setScrollsWith(page);
    // The column's last item is the stretch added after the view: with a page the view keeps its
    // own height and the stretch takes the rest; with none the view fills the column.
    auto* column = static_cast<QVBoxLayout*>(layout());
    column->setStretchFactor(view_, page ? 0 : 1);
    column->setStretch(column->count() - 1, page ? 1 : 0);
    makeRestorer(area);
}

// The restorer is ready only while isReady() holds and the grid is shown, which showEvent and
// hideEvent keep in shown_.
void AlbumGrid::refreshScrollReady() {
    if (restorer_) restorer_->setReady(isReady() && shown_);
}

void AlbumGrid::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    shown_ = true;
    refreshScrollReady();
}

void AlbumGrid::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    shown_ = false;
    refreshScrollReady();
}

void AlbumGrid::refreshEmptyState() {
    auto model = model_.lock();
    // Before the library's first read, and while a read may still bring
    // albums, an empty grid is not known to be empty. (During a sync it is:
    // its empty state says that albums come as the library synchronizes.)
    // A read that failed brings none: the error says why.
    const bool unread = !model || model->awaitsFirstRead();
    // A failure counts only for the request it came from; once sort, filter or albums change, the
    // grid is pending again until a new read ends.
    const bool failed = failedRequest_ && *failedRequest_ == currentRequest();
    const bool pending = unread || model->loading().value() || (!isReady() && !failed);
    // Example: with the model read, not loading, and the current request's read failed, pending is
    // false, so an empty grid shows the panel.
    emptyPanel_->setVisible(gridModel_->rowCount() == 0 && !pending);
    placeEmptyPanel();
}

// Each identifier enters the digest only the first time, so a list holding one album twice has the
// same set and digest as one holding it once, and givenIDs_.size() counts distinct albums.
void AlbumGrid::collectGivenIDs() {
    givenIDs_.clear();
    givenIDs_.reserve(albums_->size());
    IDSetDigest digest;
    for (const Album& album : *albums_)
        if (givenIDs_.insert(album.id).second) digest.add(album.id);
    givenDigest_ = digest;
}

AlbumGrid::~AlbumGrid() = default;

AlbumGridRequest AlbumGrid::currentRequest() const {
    return {albums_, sort_, favoritesOnly_};
}

// Calling again while pending does nothing. setAlbums(nullptr) clears to an empty list; the flag
// is set after it, so the later setAlbums with the real list is applied even if that list is empty
// too.
void AlbumGrid::setAlbumsPending() {
    if (albumsPending_) return;
    setAlbums(nullptr);
    albumsPending_ = true;
    // The route may have moved on while the albums stayed (none, say).
    refreshScrollKey();
    refreshScrollReady();
    refreshEmptyState();
}

void AlbumGrid::setAlbums(AppModel::AlbumList albums) {
    if (!albums) albums = std::make_shared<const std::vector<Album>>();
    // An equal list is skipped only when no pending state needs ending.
    if (sameAlbums(albums, albums_) && !albumsPending_) return;
    albumsPending_ = false;
    albums_ = std::move(albums);
    // The read starts first: the identifiers are collected while it runs.
    refreshScrollKey();
    runQuery();
    collectGivenIDs();
    const std::size_t before = selection_.size();
    // Selected albums no longer in the given list leave the selection; the bar and tiles refresh
    // only if any left.
    std::erase_if(selection_, [this](const std::string& id) { return !givenIDs_.contains(id); });
    if (selection_.size() != before) selectionChanged();
}

// sort_ changes before the picker moves, so the currentIndexChanged that setCurrentIndex sends
// finds the sort equal and returns without a second read.
void AlbumGrid::setSort(AlbumSort sort) {
    if (sort == sort_) return;
    sort_ = sort;
    for (std::size_t i = 0; i < std::size(sortEntries); ++i)
        if (sortEntries[i].sort == sort) sortPicker_->setCurrentIndex(static_cast<int>(i));
    runQuery();
}

// As in setSort, the field changes first, so the toggled signal from setChecked comes back here
// and returns at once.
void AlbumGrid::setFavoritesOnly(bool favoritesOnly) {
    if (favoritesOnly == favoritesOnly_) return;
    favoritesOnly_ = favoritesOnly;
    favorites_->setChecked(favoritesOnly);
    runQuery();
}

// Only a new key reaches setKey, which starts a fresh state and puts the area back at the top; the
// ready flag it carries is the grid's current one.
void AlbumGrid::refreshScrollKey() {
    auto model = model_.lock();
    if (!model) return;
    BrowseScrollKey key = model->browseScrollKey("albums");
    if (restorer_ && (!restorer_->state() || !(restorer_->state()->key() == key)))
        restorer_->setKey(std::move(key), isReady() && shown_);
}

void AlbumGrid::runQuery() {
    refreshScrollReady();
    AlbumGridRequest request = currentRequest();
    // When isReady() already holds, a read still running is cancelled and none starts.
    if (isReady()) {
        query_->cancel();
        return;
    }
    auto model = model_.lock();
    if (!model) return;
    LibraryRepository& repository = model->repository();
    // The read takes sort and filter by value as they stand now; it reads the whole store with an
    // empty text, and the given list narrows the result afterwards.
    const AlbumSort sort = sort_;
    const bool favorites = favoritesOnly_;
    query_->run(
        request, repository.executor(),
        [&repository, sort, favorites](std::stop_token) { return repository.albums("", sort, favorites); },
        [this, request](Outcome<std::vector<Album>> outcome) mutable {
            // A failed read is remembered with its request, which lets refreshEmptyState stop
            // waiting and show the panel for that request.
            if (!outcome.hasValue()) {
                failedRequest_ = request;
                if (auto model = model_.lock()) model->reportError(outcome.error());
                refreshEmptyState();
                return;
            }
            showDisplayed(std::move(outcome.get()), std::move(request));
        });
}

void AlbumGrid::showDisplayed(std::vector<Album> stored, AlbumGridRequest request) {
    // A result is applied only for the current inputs: their identifiers.
    // The given list is often the store's own in the same order (every album
    // by artist): then a walk side by side shows that nothing goes, far
    // cheaper than looking every identifier up.
    const auto sameOrder = [&] {
        return std::equal(stored.begin(), stored.end(), albums_->begin(), albums_->end(),
                          [](const Album& a, const Album& b) { return a.id == b.id; });
    };
    // A sort or filter change reads the same albums in another order: a
    // digest over them, a few nanoseconds an album, shows it without the
    // look-ups, which cost a cache miss each.
    const auto sameSet = [&] {
        if (stored.size() != givenIDs_.size()) return false;
        IDSetDigest digest;
        for (const Album& album : stored)
            digest.add(album.id);
        return digest == givenDigest_;
    };
    // Example: given A, B, C and a read of A, B, C, D, the walk fails on the sizes and the digest
    // check on 4 against 3 identifiers, so D is erased.
    if (!sameOrder() && !sameSet())
        std::erase_if(stored, [this](const Album& album) { return !givenIDs_.contains(album.id); });
    count_->setText(libraryCountText(static_cast<std::int64_t>(stored.size()), QStringLiteral("albums")));
    gridModel_->setAlbums(std::move(stored));
    gridModel_->setSelection(selection_);
    displayedRequest_ = std::move(request);
    refreshEmptyState();
    view_->scheduleVisibleTiles();
    refreshScrollReady();
}

void AlbumGrid::clickTile(int row, Qt::KeyboardModifiers modifiers) {
    const Album* album = gridModel_->album(row);
    if (!album) return;
    if (modifiers & Qt::ControlModifier) {
        // Ctrl toggles: erase returns 0 for an album not selected, which is then inserted.
        if (!selection_.erase(album->id)) selection_.insert(album->id);
        selectionChanged();
        return;
    }
    // The identifier is copied before setQuery and setRoute run, so the route's text does not
    // depend on the row staying in gridModel_.
    const std::string id = album->id;
    auto model = model_.lock();
    if (!model) return;
    model->setQuery(std::string());
    model->setRoute("album:" + id);
}

void AlbumGrid::clearSelection() {
    if (selection_.empty()) return;
    selection_.clear();
    selectionChanged();
}

void AlbumGrid::selectionChanged() {
    gridModel_->setSelection(selection_);
    selectionCount_->setText(QString::number(selection_.size()) + QStringLiteral(" albums selected"));
    selectionBar_->setVisible(!selection_.empty());
}

// The menu deletes itself on close; its actions hold the album by value and the model weakly, so
// each does nothing once the model is gone.
QMenu* AlbumGrid::tileMenu(const Album& album, QWidget* parent) {
    auto* menu = new QMenu(parent);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    std::weak_ptr<AppModel> weak = model_;
    addFavoriteMenuAction(*menu, album.starred.has_value(), [weak, album] {
        if (auto model = weak.lock()) model->favorite(album);
    });
    addRatingMenu(*menu, album.userRating, [weak, album](int rating) {
        if (auto model = weak.lock()) model->rate(album, rating);
    });
    QAction* play = menu->addAction(symbolIcon(QStringLiteral("play.fill"), palette().color(QPalette::Text)),
                                    QStringLiteral("Play"));
    connect(play, &QAction::triggered, menu, [weak, album] { playAlbum(weak.lock(), album); });
    QMenu* download = menu->addMenu(QStringLiteral("Download"));
    QPointer<AlbumGrid> grid = this;
    // While the grid is alive and holds a selection, any tile's download takes the whole
    // selection; otherwise it takes this album alone.
    addQualityItems(*download, [grid, weak, album](DownloadQuality quality) {
        if (grid && !grid->selection_.empty()) {
            grid->downloadSelection(quality);
            return;
        }
        if (auto model = weak.lock()) model->downloadAlbum(album, quality);
    });
    return menu;
}

// Walks the given list, so albums download in its order; a selected identifier absent from it is
// skipped.
void AlbumGrid::downloadSelection(DownloadQuality quality) {
    std::vector<Album> chosen;
    for (const Album& album : *albums_)
        if (selection_.contains(album.id)) chosen.push_back(album);
    downloadAlbums(model_.lock(), std::move(chosen), quality);
}

bool AlbumGrid::eventFilter(QObject* watched, QEvent* event) {
    if (watched == view_ && event->type() == QEvent::Resize) placeEmptyPanel();
    return QWidget::eventFilter(watched, event);
}

void AlbumGrid::placeEmptyPanel() {
    if (emptyPanel_->isHidden()) return;
    const QRect area = view_->rect();
    // At least 440 wide, never larger than the view, centred. Example: a 1000 by 600 view and a
    // 300 by 120 hint give 440 by 120 at (279, 239), as the rectangle's centre is (499, 299).
    const QSize size = emptyPanel_->sizeHint().expandedTo(QSize(440, 0)).boundedTo(area.size());
    emptyPanel_->setGeometry(QRect(area.center() - QPoint(size.width() / 2, size.height() / 2), size));
    emptyPanel_->raise();
}

} // namespace sorvalind
