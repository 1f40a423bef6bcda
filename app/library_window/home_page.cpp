/*
 * Builds the home page and keeps it in step with the model. The constructor stacks a header
 * (heading and statistics line), the banner and a layout of album rows in one scroll area, then
 * subscribes through the ModelAdapter: an album change refreshes the statistics and the rows, the
 * other counts and the loading flags only the statistics, the two connection flags the rows'
 * artwork, and the motion preference the banner and every row. The model is held weakly, so each
 * model-reading refresh locks it first and does nothing once it is gone. The statistics, rows and
 * motion refreshes also run once at construction.
 */
#include "library_window/home_page.h"

#include "library_window/home_album_banner.h"
#include "library_window/home_album_row.h"

#include "kit/gui_executor.h"

#include "kit/artwork_slot.h"
#include "kit/layout_order.h"
#include "kit/model_adapter.h"
#include "kit/plain_text.h"
#include "kit/scroll_area_focus.h"
#include "kit/scroll_restorer.h"
#include "kit/text_styles.h"
#include "model/app_model.h"
#include "platform/motion_preference.h"
#include "platform/text/locale_number.h"
#include "reader/scroll_area.h"

#include <cstdint>
#include <string>

#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace sorvalind {

// Delegates with processCollectionKey() as the row cache's key.
HomePage::HomePage(std::shared_ptr<AppModel> model, Executor& worker, PageChoice choice, QString title,
                   QWidget* parent)
    : HomePage(std::move(model), worker, std::move(choice), std::move(title), processCollectionKey(),
               parent) {}

HomePage::HomePage(std::shared_ptr<AppModel> model, Executor& worker, PageChoice choice, QString title,
                   CollectionKey key, QWidget* parent)
    : LibraryPage(std::move(choice), std::move(title), parent), model_(model),
      adapter_(new ModelAdapter(this)), motion_(new MotionPreference(this)), cache_(key) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    scroll_ = new ScrollArea(this);
    scroll_->setObjectName(QStringLiteral("homeScroll"));
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    leaveFocusToContent(*scroll_);
    // The content fills the viewport and paints the page's background.
    scroll_->viewport()->setAutoFillBackground(false);
    outer->addWidget(scroll_);

    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(24, 24 + 8, 24, 24);
    column->setSpacing(28);

    auto* header = new QVBoxLayout;
    header->setSpacing(6);
    QLabel* heading = plainLabel(QStringLiteral("Your music"), content);
    applyTextStyle(heading, TextStyle::largeTitle, QFont::Bold);
    header->addWidget(heading);
    statistics_ = plainLabel(QString(), content);
    statistics_->setObjectName(QStringLiteral("homeStatistics"));
    applySecondaryStyle(statistics_);
    header->addWidget(statistics_);
    column->addLayout(header);

    banner_ = new HomeAlbumBanner(model, guiExecutor(), worker, content);
    column->addWidget(banner_);

    rowsLayout_ = new QVBoxLayout;
    rowsLayout_->setContentsMargins(0, 0, 0, 0);
    rowsLayout_->setSpacing(28);
    column->addLayout(rowsLayout_);
    column->addStretch(1);
    // With setWidgetResizable(true) the content follows the viewport's width; the horizontal bar
    // is off, so the column never scrolls sideways.
    scroll_->setWidget(content);

    restorer_ = new ScrollRestorer(*scroll_, *model);
    restorer_->setKey(model->browseScrollKey("home"), true);

    adapter_->watch(model->albums(), [this] {
        refreshStatistics();
        refreshRows();
    });
    adapter_->watch(model->artists(), [this] { refreshStatistics(); });
    adapter_->watch(model->librarySongCount(), [this] { refreshStatistics(); });
    adapter_->watch(model->loading(), [this] { refreshStatistics(); });
    adapter_->watch(model->syncing(), [this] { refreshStatistics(); });
    adapter_->watch(model->connected(), [this] { refreshConnected(); });
    adapter_->watch(model->isOffline(), [this] { refreshConnected(); });
    connect(motion_, &MotionPreference::changed, this, [this] { refreshMotion(); });
    refreshStatistics();
    refreshRows();
    refreshMotion();
}

void HomePage::refreshStatistics() {
    auto model = model_.lock();
    if (!model) return;
    const auto& albums = model->albums().value();
    const auto& artists = model->artists().value();
    const std::int64_t albumCount = albums ? std::int64_t(albums->size()) : 0;
    const std::int64_t artistCount = artists ? std::int64_t(artists->size()) : 0;
    const std::int64_t songCount = model->librarySongCount().value();
    // Nothing read yet, or a sync still filling an empty store: the library
    // is not known to be empty, so the line says it is on its way. A first
    // read that failed brings nothing more: the line counts what is shown,
    // beside the error.
    const bool nothingYet = albumCount == 0 && artistCount == 0 && songCount == 0;
    const bool unread = model->awaitsFirstRead();
    // With 0 albums, 0 artists and 0 songs, already read and neither loading nor syncing, the line
    // reads "0 albums · 0 artists · 0 songs"; with 12 albums while syncing the counts show too,
    // since nothingYet is false.
    if (unread || (nothingYet && (model->loading().value() || model->syncing().value()))) {
        setPlainText(statistics_, QStringLiteral("Loading library…"));
        return;
    }
    const std::string locale = text::userLocaleId();
    // Each count is formatted for the user's locale.
    setPlainText(statistics_, QString::fromStdString(text::countText(albumCount, locale) + " albums · " +
                                                     text::countText(artistCount, locale) + " artists · " +
                                                     text::countText(songCount, locale) + " songs"));
}

void HomePage::refreshRows() {
    auto model = model_.lock();
    if (!model) return;
    const std::vector<HomeRow>& rows = cache_.rows(model->albums().value());
    // An unchanged derivation count means the rows on screen are already these, so no widget is
    // touched.
    if (cache_.derivations() == shownDerivation_) return;
    shownDerivation_ = cache_.derivations();
    // A row that stays on the page is updated in place, so that its scroll
    // position and tiles live on; rows are known by their titles.
    std::vector<HomeAlbumRow*> old = std::move(rows_);
    rows_.clear();
    for (const HomeRow& row : rows) {
        // With old rows "Recently added" and "Most played" and new titles "Most played" and
        // "Favourites": "Most played" is reused through setAlbums, "Favourites" is built, and
        // "Recently added" is deleted below.
        const auto found = std::find_if(old.begin(), old.end(), [&](const HomeAlbumRow* widget) {
            return widget && widget->title() == QString::fromStdString(row.title);
        });
        HomeAlbumRow* widget = nullptr;
        if (found != old.end()) {
            widget = *found;
            *found = nullptr;
            widget->setAlbums(row.albums);
        } else {
            // Handing over scroll_ lets a vertical wheel over the new row's strip scroll the page.
            widget = new HomeAlbumRow(model, row, scroll_, scroll_->widget());
        }
        rows_.push_back(widget);
    }
    for (HomeAlbumRow* gone : old)
        if (gone) {
            // Only rows no longer listed are still non-null here.
            rowsLayout_->removeWidget(gone);
            delete gone;
        }
    // rows_ holds reused and new rows alike in the derived order, and the layout is arranged after
    // it.
    arrangeInOrder(*rowsLayout_, rows_);
    // Rows built above start without reduced motion, so the current preference is applied again.
    refreshMotion();
}

void HomePage::refreshConnected() {
    auto model = model_.lock();
    if (!model) return;
    // Both the connected and the offline watch land here; artworkConnected turns the model into
    // the one flag every row gets.
    const bool connected = artworkConnected(*model);
    for (HomeAlbumRow* row : rows_)
        row->setConnected(connected);
}

void HomePage::refreshMotion() {
    // Rows built later get the preference from refreshRows.
    banner_->setReduceMotion(motion_->reduceMotion());
    for (HomeAlbumRow* row : rows_)
        row->setReduceMotion(motion_->reduceMotion());
}

} // namespace sorvalind
