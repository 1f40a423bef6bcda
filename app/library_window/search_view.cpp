/*
 * Builds the search page as a list view over SearchResultsModel, drawn by SearchResultDelegate,
 * with a floating "Play Results" button and an overlay that holds the searching card and the
 * no-results panel. Model changes reach refreshResults through the adapter. It swaps in the
 * model's lists once a search has loaded, then calls refreshOverlay, which picks the panel to show
 * and calls tellResults. tellResults speaks only after the typing timer has run out, the load has
 * ended and the loaded query matches the typed one. Clicks, Return and menu keys pass through
 * eventFilter to activateRow or menuFor, whose actions hold the model weakly.
 */
#include "library_window/search_view.h"

#include "library_window/busy_indicator.h"
#include "library_window/empty_state.h"
#include "library_window/play_album.h"
#include "library_window/search_result_delegate.h"
#include "library_window/search_results_list.h"
#include "library_window/search_results_model.h"

#include "kit/artwork_slot.h"
#include "kit/favorite_controls.h"
#include "kit/focus_ring.h"
#include "kit/model_adapter.h"
#include "kit/notice_label.h"
#include "kit/plain_text.h"
#include "kit/rating_controls.h"
#include "kit/symbols.h"
#include "kit/text_styles.h"
#include "model/app_model.h"
#include "playback/playback_controller.h"
#include "runtime/freed_memory.h"
#include "songs/menu_widgets.h"
#include "songs/song_share_menu.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <tuple>

namespace sorvalind {

namespace {

// The "Searching…" panel: a spinner and its text on a rounded card, so it
// reads over earlier results.
class SearchingPanel final : public QWidget {
public:
    // Mouse events pass through the card to the rows beneath it, so earlier results under
    // "Searching…" can still be clicked.
    explicit SearchingPanel(QWidget* parent) : QWidget(parent) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(16, 10, 16, 10);
        layout->setSpacing(8);
        layout->addWidget(new BusyIndicator(QStringLiteral("Searching…"), this));
        QLabel* text = plainLabel(QStringLiteral("Searching…"), this);
        text->setObjectName(QStringLiteral("searchingText"));
        applySecondaryStyle(text);
        layout->addWidget(text);
    }

protected:
    // The window colour at 92% opacity lets rows faintly show through. The rectangle is inset half
    // a pixel so the antialiased edge of the 10-pixel rounded corners stays inside the widget.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        QColor fill = palette().color(QPalette::Window);
        fill.setAlphaF(0.92);
        painter.setBrush(fill);
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    }
};

// From the row's trailing edge, as the header's text is from its leading one.
constexpr int playResultsInset = 16;

// The query goes inside curly quotes as typed: "abba" gives No Results for “abba”.
QString noResultsTitle(const std::string& query) {
    return QStringLiteral("No Results for “%1”").arg(QString::fromStdString(query));
}

// Adds one action per case of DownloadQuality::allCases(), and each captures its own quality by
// value. The submenu is the connection's context, so the connections end when it is deleted.
void addDownloadMenu(QMenu& menu, std::function<void(DownloadQuality)> download) {
    QMenu* submenu = menu.addMenu(QStringLiteral("Download"));
    for (const DownloadQuality& quality : DownloadQuality::allCases())
        QObject::connect(submenu->addAction(menuText(QString::fromStdString(quality.label()))),
                         &QAction::triggered, submenu, [download, quality] { download(quality); });
}

} // namespace

// delegate_ is given model_.get() in the initialiser list; this works because model_ is declared
// before delegate_ in the class, so it has already been moved in by then.
SearchView::SearchView(std::shared_ptr<AppModel> model, PageChoice choice, QString title, QWidget* parent)
    : LibraryPage(std::move(choice), std::move(title), parent), model_(std::move(model)),
      adapter_(new ModelAdapter(this)), results_(new SearchResultsModel(this)),
      delegate_(new SearchResultDelegate(model_.get(), this)), list_(new SearchResultsList(this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(list_);

    list_->setObjectName(QStringLiteral("searchResults"));
    list_->setAccessibleName(QStringLiteral("Search results"));
    list_->setFrameShape(QFrame::NoFrame);
    // Rows are never selected, but the keyboard still moves the current index, which the Return
    // and menu-key handling in eventFilter reads.
    list_->setSelectionMode(QAbstractItemView::NoSelection);
    list_->setUniformItemSizes(true);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setMouseTracking(true);
    list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->setModel(results_);
    list_->setItemDelegate(delegate_);
    // eventFilter takes key and keyboard context-menu events from the list, and resize and pointer
    // context-menu events from its viewport.
    list_->installEventFilter(this);
    list_->viewport()->installEventFilter(this);
    connect(list_, &QListView::clicked, this, [this](const QModelIndex& index) { activateRow(index.row()); });
    // A cover that finishes loading repaints the visible rows so the delegate can draw it.
    connect(delegate_, &SearchResultDelegate::coverArrived, list_->viewport(), qOverload<>(&QWidget::update));

    // The lambda holds the model only weakly; once the model is gone, every song counts as
    // available.
    results_->setAvailability([weak = std::weak_ptr<AppModel>(model_)](const Song& song) {
        auto model = weak.lock();
        return !model || model->isSongAvailable(song);
    });
    // "Play Results" stands over the songs' header row as the page's own
    // button: inside the list it would be no part of the accessible tree,
    // which holds the list's rows alone.
    playResults_ = new QPushButton(QStringLiteral("Play Results"), this);
    playResults_->setObjectName(QStringLiteral("playResults"));
    playResults_->hide();
    // The style's focus on a button is a faint frame of the accent's tint.
    new FocusRing(playResults_, playResults_, 4);
    connect(playResults_, &QPushButton::clicked, this, &SearchView::playResults);
    const auto placeLater = [this] {
        // The rows are laid out at the next turn of the event loop.
        QMetaObject::invokeMethod(this, &SearchView::placePlayResults, Qt::QueuedConnection);
    };
    // On each reset the play icon is tinted again from the current palette's button text colour.
    connect(results_, &QAbstractItemModel::modelReset, this, [this, placeLater] {
        playResults_->setIcon(symbolIcon(QStringLiteral("play.fill"), palette().color(QPalette::ButtonText)));
        placeLater();
    });
    connect(results_, &QAbstractItemModel::layoutChanged, this, placeLater);
    // A scroll moves the header row at once, and its rows are already laid out, so the button is
    // placed directly here instead of being queued.
    connect(list_->verticalScrollBar(), &QScrollBar::valueChanged, this, &SearchView::placePlayResults);

    // The overlay is a mouse-transparent child of the viewport, so it covers only the visible rows
    // and never the scroll bar.
    overlay_ = new QWidget(list_->viewport());
    overlay_->setAttribute(Qt::WA_TransparentForMouseEvents);
    searching_ = new SearchingPanel(overlay_);
    // Built with the page, so that a search finding nothing only sets its text.
    noResults_ = new EmptyState(QStringLiteral("music.note.magnifyingglass"), QString(),
                                QStringLiteral("Check the spelling or try a new search."), overlay_);
    noResults_->hide();

    adapter_->watch(model_->artists(), [this] { refreshResults(); });
    adapter_->watch(model_->albums(), [this] { refreshResults(); });
    adapter_->watch(model_->songs(), [this] { refreshResults(); });
    // A search that found what the library already showed publishes no new
    // list, only the end of the load.
    adapter_->watch(model_->loading(), [this] { refreshResults(); });
    // Out of sight: a reader hears it as it shows, and the page shows the
    // results themselves. Hidden until it has something to tell.
    notice_ = new NoticeLabel(this);
    notice_->setObjectName(QStringLiteral("searchResultsNotice"));
    // The label is shown at zero size, so a reader can hear it without it taking any room on the
    // page.
    notice_->setGeometry(0, 0, 0, 0);
    notice_->hide();
    typing_ = new QTimer(this);
    typing_->setSingleShot(true);
    typing_->setInterval(typingPause);
    connect(typing_, &QTimer::timeout, this, &SearchView::tellResults);
    // A change to the query restarts the pause, and it updates the overlay without touching the
    // lists, which change only when the model publishes new ones.
    adapter_->watch(model_->query(), [this] {
        typing_->start();
        refreshOverlay();
    });
    // The first results are also told only after a pause.
    typing_->start();
    // These changes leave the lists as they are; only each song's availability is asked again.
    const auto availability = [this] { results_->availabilityChanged(); };
    adapter_->watch(model_->isOffline(), availability);
    adapter_->watch(model_->downloadedSongIDs(), availability);
    adapter_->watch(model_->connected(), [this] { delegate_->retryMissingCovers(); });
    // Fills the page from whatever the model already holds.
    refreshResults();
}

void SearchView::refreshResults() {
    // Until a search has been read the model still holds the page before
    // it: the whole library is no earlier result to keep under "Searching…".
    const std::optional<std::string> loaded = model_->loadedQuery();
    // The lists shown before may be the last copies of a whole library's
    // songs, albums and artists, whose freeing would hold up this thread:
    // they are let go of on a worker.
    const auto show = [this](AppModel::ArtistList artists, AppModel::AlbumList albums,
                             AppModel::SongList songs) {
        // The old lists are taken out before setResults replaces them. They live on in `replaced`
        // until a worker drops them.
        auto replaced = std::make_tuple(results_->artists(), results_->albums(), results_->songs());
        results_->setResults(std::move(artists), std::move(albums), std::move(songs));
        releaseOn(model_->workers(), std::move(replaced));
    };
    // With a search loaded, all three lists are replaced together if any one of them differs from
    // the model's. With none loaded, the rows are emptied, and only if there are any.
    if (loaded && !loaded->empty()) {
        if (results_->artists() != model_->artists().value() ||
            results_->albums() != model_->albums().value() || results_->songs() != model_->songs().value())
            show(model_->artists().value(), model_->albums().value(), model_->songs().value());
    } else if (results_->rowCount() > 0) {
        show(nullptr, nullptr, nullptr);
    }
    refreshOverlay();
}

// Only one panel can show. Loading shows the card. The no-results panel needs the load to be over,
// zero rows and a non-empty loaded query: for example "xyz" loaded with no rows shows No Results
// for “xyz”.
void SearchView::refreshOverlay() {
    const bool loading = model_->loading().value();
    const std::optional<std::string> loaded = model_->loadedQuery();
    // No search read yet (the 0.1-second pause): nothing to say about results.
    const bool empty = results_->rowCount() == 0 && loaded && !loaded->empty();
    searching_->setVisible(loading);
    const bool none = !loading && empty;
    // The title uses the query as typed, not the loaded one, so it follows the search box.
    if (none) noResults_->setTitle(noResultsTitle(model_->query().value()));
    noResults_->setVisible(none);
    // The panels are placed and raised on every refresh, so they sit over any row widgets in the
    // list.
    placeOverlay();
    overlay_->raise();
    tellResults();
}

// Runs both from the timer's timeout and from refreshOverlay. It returns early while typing is
// paused or a load is running, or while no search is loaded, or while the loaded query differs
// from the typed one.
void SearchView::tellResults() {
    const std::optional<std::string> loaded = model_->loadedQuery();
    if (typing_->isActive() || model_->loading().value() || !loaded || loaded->empty() ||
        *loaded != model_->query().value())
        return;
    const QStringList found = results_->headerTexts();
    // The header texts are joined with commas. With no headers, the no-results title is told
    // instead.
    const QString summary = found.isEmpty() ? noResults_->title() : found.join(QStringLiteral(", "));
    // Once for each search: the lists change with it or its end alone.
    const QString told = QString::fromStdString(*loaded) + QLatin1Char('\n') + summary;
    if (told == told_) return;
    told_ = told;
    // The same words for another search are told again.
    notice_->setNotice(QString());
    notice_->setNotice(summary);
    notice_->show();
}

void SearchView::setTypingPause(std::chrono::milliseconds pause) {
    typing_->setInterval(pause);
}

// Centres the card in the viewport: a 600×400 viewport and a 160×40 card put it at (220, 180). The
// no-results panel fills the whole viewport.
void SearchView::placeOverlay() {
    const QRect area = list_->viewport()->rect();
    overlay_->setGeometry(area);
    const QSize card = searching_->sizeHint();
    searching_->setGeometry(
        QRect(QPoint((area.width() - card.width()) / 2, (area.height() - card.height()) / 2), card));
    noResults_->setGeometry(QRect(QPoint(0, 0), area.size()));
}

bool SearchView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == list_->viewport() && event->type() == QEvent::Resize) {
        placeOverlay();
        // The button waits for the next turn of the event loop because the rows are laid out again
        // after the resize.
        QMetaObject::invokeMethod(this, &SearchView::placePlayResults, Qt::QueuedConnection);
    }
    if (watched == list_ && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
            list_->currentIndex().isValid()) {
            if (list_->currentIndex().flags().testFlag(Qt::ItemIsEnabled))
                activateRow(list_->currentIndex().row());
            // Return on a row that is not enabled is swallowed and does nothing.
            return true;
        }
        // The keys that open a menu open the row's where the keyboard is.
        if (key->key() == Qt::Key_Menu ||
            (key->key() == Qt::Key_F10 && key->modifiers() == Qt::ShiftModifier)) {
            popupCurrentRowMenu();
            return true;
        }
    }
    // A menu key the platform turns into a menu event goes to the list.
    if (watched == list_ && event->type() == QEvent::ContextMenu &&
        static_cast<QContextMenuEvent*>(event)->reason() == QContextMenuEvent::Keyboard) {
        popupCurrentRowMenu();
        return true;
    }
    // A pointer context menu is consumed even over empty space. Over a header row, menuFor gives
    // null and nothing appears.
    if (watched == list_->viewport() && event->type() == QEvent::ContextMenu) {
        const auto* context = static_cast<QContextMenuEvent*>(event);
        const QModelIndex index = list_->indexAt(context->pos());
        if (index.isValid()) popupMenu(index.row(), context->globalPos());
        return true;
    }
    // Every other event goes on to the base class.
    return LibraryPage::eventFilter(watched, event);
}

// The menu leaves the unique_ptr and deletes itself when closed. openMenu_ is a QPointer, so it
// reads null once the menu is gone.
void SearchView::popupMenu(int row, const QPoint& globalPosition) {
    if (std::unique_ptr<QMenu> menu = menuFor(row)) {
        QMenu* shown = menu.release();
        shown->setAttribute(Qt::WA_DeleteOnClose);
        openMenu_ = shown;
        shown->popup(globalPosition);
    }
}

void SearchView::popupCurrentRowMenu() {
    const QModelIndex current = list_->currentIndex();
    if (!current.isValid()) return;
    const QRect row = list_->visualRect(current);
    // The keyboard's menu opens 20 pixels in from the row's left edge, along its bottom edge, in
    // screen coordinates.
    popupMenu(current.row(), list_->viewport()->mapToGlobal(QPoint(row.left() + 20, row.bottom())));
}

// A negative header row means there is no songs section, which hides the button. Its right edge
// sits playResultsInset pixels inside whichever is nearer, the row's or the viewport's right edge:
// a right edge of 779 and a button 100 wide put it at x 664, ending at 763. It is centred on the
// row vertically, and mapped from viewport to page coordinates because the page is its parent.
void SearchView::placePlayResults() {
    const int header = results_->songsHeaderRow();
    const QRect row = header < 0 ? QRect() : list_->visualRect(results_->index(header));
    const QRect view = list_->viewport()->rect();
    // As the list's own row widgets, it goes with its row out of view.
    if (row.isEmpty() || !view.intersects(row)) {
        playResults_->hide();
        return;
    }
    const QSize size = playResults_->sizeHint();
    const QPoint place(std::min(row.right(), view.right()) - playResultsInset - size.width() + 1,
                       row.center().y() - size.height() / 2);
    playResults_->setGeometry(QRect(list_->viewport()->mapTo(this, place), size));
    playResults_->show();
    playResults_->raise();
}

// The route and id are copied out before the model is changed, because artist, album and song
// point into lists held by results_, which the change may release.
void SearchView::activateRow(int row) {
    // The model is held here: emptying the query may take this page down.
    const std::shared_ptr<AppModel> model = model_;
    if (const Artist* artist = results_->artist(row)) {
        const std::string route = "artist:" + artist->id;
        model->setQuery({});
        model->setRoute(route);
    } else if (const Album* album = results_->album(row)) {
        const std::string route = "album:" + album->id;
        model->setQuery({});
        model->setRoute(route);
    } else if (const Song* song = results_->song(row)) {
        // An unavailable song does nothing, which matches the disabled row that Return skips.
        if (!results_->isAvailable(*song)) return;
        const std::string id = song->id;
        // The whole song list plays, starting at the chosen song.
        model->playback().play(*results_->songs(), id, std::nullopt, std::nullopt);
    }
}

// Plays the song list from its start, and does nothing when there are no songs.
void SearchView::playResults() {
    if (results_->songs() && !results_->songs()->empty())
        model_->playback().play(*results_->songs(), std::nullopt, std::nullopt, std::nullopt);
}

// `with` forwards the action's arguments to the model call, while `act` drops them. Both lock the
// weak model when triggered, so a menu that outlives the model does nothing. Each item is copied
// by value, so its actions do not depend on the result rows staying in place.
std::unique_ptr<QMenu> SearchView::menuFor(int row) {
    std::weak_ptr<AppModel> weak = model_;
    auto with = [weak](auto fn) {
        return [weak, fn](auto&&... args) {
            if (auto model = weak.lock()) fn(*model, args...);
        };
    };
    // Menu items pass their checked state: the model actions take none.
    auto act = [weak](auto fn) {
        return [weak, fn] {
            if (auto model = weak.lock()) fn(*model);
        };
    };
    auto menu = std::make_unique<QMenu>(this);
    if (const Artist* found = results_->artist(row)) {
        const Artist artist = *found;
        addFavoriteMenuAction(*menu, artist.starred.has_value(),
                              act([artist](AppModel& m) { m.favorite(artist); }));
        addRatingMenu(*menu, artist.userRating,
                      with([artist](AppModel& m, int value) { m.rate(artist, value); }));
        return menu;
    }
    if (const Album* found = results_->album(row)) {
        const Album album = *found;
        addFavoriteMenuAction(*menu, album.starred.has_value(),
                              act([album](AppModel& m) { m.favorite(album); }));
        addRatingMenu(*menu, album.userRating,
                      with([album](AppModel& m, int value) { m.rate(album, value); }));
        connect(menu->addAction(QStringLiteral("Play")), &QAction::triggered, this,
                [weak, album] { playAlbum(weak.lock(), album); });
        addDownloadMenu(
            *menu, with([album](AppModel& m, DownloadQuality quality) { m.downloadAlbum(album, quality); }));
        return menu;
    }
    // A header row has no artist, album or song, so it gets no menu.
    const Song* found = results_->song(row);
    if (!found) return nullptr;
    // The single song is wrapped in a vector because the queue, share, download and playlist calls
    // all take a list.
    const std::vector<Song> songs{*found};
    const auto enqueue = [act, songs](bool next) {
        return act([songs, next](AppModel& m) {
            // Nothing is queued while playback has no controller.
            if (PlaybackController* controller = m.playback().controller()) controller->enqueue(songs, next);
        });
    };
    connect(menu->addAction(QStringLiteral("Play Next")), &QAction::triggered, this, enqueue(true));
    connect(menu->addAction(QStringLiteral("Add to Queue")), &QAction::triggered, this, enqueue(false));
    // Whether sharing is under way is read once, when the menu is built.
    addSubmenu(*menu, songShareMenu(
                          songs, model_->creatingShare().value(),
                          [model = model_](const std::vector<Song>& s, SongShareDestination d) {
                              return model->canShare(s, d);
                          },
                          with([](AppModel& m, const std::vector<Song>& s, SongShareDestination d) {
                              m.share(s, d);
                          })));
    const Song song = *found;
    // The label comes from the song's starred state when the menu is built, and m.favorite is
    // called either way.
    connect(menu->addAction(song.starred ? QStringLiteral("Remove from Favorites")
                                         : QStringLiteral("Add to Favorites")),
            &QAction::triggered, this, act([song](AppModel& m) { m.favorite(song); }));
    QMenu* rating = menu->addMenu(QStringLiteral("Rating"));
    // Builds six actions: 0 is "No Rating", and 1 to 5 are "n stars".
    for (int value = 0; value <= 5; ++value) {
        const QString text = value == 0 ? QStringLiteral("No Rating") : QStringLiteral("%1 stars").arg(value);
        connect(rating->addAction(text), &QAction::triggered, this,
                act([song, value](AppModel& m) { m.rate(song, value); }));
    }
    addDownloadMenu(*menu, with([songs](AppModel& m, DownloadQuality quality) {
        m.downloads().enqueue(songs, quality);
    }));
    QMenu* playlists = menu->addMenu(QStringLiteral("Add to Playlist"));
    connect(playlists->addAction(QStringLiteral("New Playlist…")), &QAction::triggered, this,
            act([songs](AppModel& m) { m.setNewPlaylistSongs(songs); }));
    // Playlists are read when the menu is built. The separator after "New Playlist…" appears only
    // when there is at least one playlist.
    const auto& known = model_->playlists().value();
    if (!known.empty()) playlists->addSeparator();
    for (const Playlist& playlist : known)
        connect(playlists->addAction(menuText(QString::fromStdString(playlist.name))), &QAction::triggered,
                this, act([playlist, songs](AppModel& m) { m.addToPlaylist(playlist, songs); }));
    return menu;
}

} // namespace sorvalind
