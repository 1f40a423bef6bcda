/*
 * A home-page shelf: a title line with scroll arrows and an "All Albums" link above a horizontal
 * strip of album tiles. setAlbums keeps tiles whose album id is still listed, makes and tracks
 * tiles for new ones, deletes the rest and puts them in list order. Every change of the strip's
 * scroll value or range, and every viewport resize, goes through geometryChanged, which rebuilds
 * geometry_ and sets the arrows; scrollBy aims from that geometry. Mostly vertical wheel turns
 * over the strip scroll the page instead. Activating a tile or the link sets the model's route.
 */
#include "library_window/home_album_row.h"

#include "library_window/home_album_tile.h"

#include "kit/artwork_slot.h"
#include "kit/artwork_view.h"
#include "kit/elided_text.h"
#include "kit/focus_ring.h"
#include "kit/layout_order.h"
#include "kit/plain_text.h"
#include "kit/scroll_area_focus.h"
#include "kit/symbols.h"
#include "kit/text_styles.h"
#include "kit/visibility_tracker.h"
#include "model/app_model.h"
#include "reader/scroll_area.h"

#include <QBoxLayout>
#include <QCoreApplication>
#include <QEasingCurve>
#include <QHBoxLayout>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace sorvalind {
namespace {

QToolButton* arrowButton(const QString& symbol, const QString& label, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setIcon(symbolIcon(symbol, parent->palette().color(QPalette::ButtonText)));
    button->setIconSize(QSize(20, 20));
    button->setAccessibleName(label);
    setPlainToolTip(button, label);
    button->setAutoRaise(false);
    // The style's focus on a button is a faint frame of the accent's tint.
    new FocusRing(button, button, 4);
    // Hidden arrows keep their room, so when geometryChanged hides them the title and "All Albums"
    // do not move.
    QSizePolicy policy = button->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    button->setSizePolicy(policy);
    return button;
}

} // namespace

HomeAlbumRow::HomeAlbumRow(std::shared_ptr<AppModel> model, const HomeRow& row, QAbstractScrollArea* page,
                           QWidget* parent)
    : QWidget(parent), model_(model), title_(QString::fromStdString(row.title)), page_(page) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(14);

    auto* titleLine = new QHBoxLayout;
    titleLine->setSpacing(6);
    // Cut with an ellipsis on a narrow page rather than widening it.
    auto* title = new ElidedTextLabel(1, this);
    title->setText(title_);
    applyTextStyle(title, TextStyle::title2, QFont::DemiBold);
    titleLine->addWidget(title);
    titleLine->addStretch(1);
    left_ = arrowButton(QStringLiteral("chevron.left"), QStringLiteral("Scroll %1 left").arg(title_), this);
    right_ =
        arrowButton(QStringLiteral("chevron.right"), QStringLiteral("Scroll %1 right").arg(title_), this);
    titleLine->addWidget(left_);
    titleLine->addWidget(right_);
    titleLine->addSpacing(8);
    auto* allAlbums = new QPushButton(QStringLiteral("All Albums"), this);
    allAlbums->setFlat(true);
    allAlbums->setCursor(Qt::PointingHandCursor);
    allAlbums->setStyleSheet(QStringLiteral(
        "QPushButton { border: none; outline: none; padding: 2px 4px; color: palette(link); }"));
    // Each shelf has one: the name says whose.
    allAlbums->setAccessibleName(QStringLiteral("All Albums, ") + title_);
    allAlbums_ = allAlbums;
    // Its style sheet takes the style's focus frame.
    FocusRing::outside(allAlbums, allAlbums);
    titleLine->addWidget(allAlbums);
    layout->addLayout(titleLine);

    strip_ = new ScrollArea(this);
    strip_->setFrameShape(QFrame::NoFrame);
    strip_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    strip_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    leaveFocusToContent(*strip_);
    strip_->setWidgetResizable(false);
    strip_->setBackgroundRole(QPalette::Window);
    // The page and the tiles paint the background; the viewport between
    // them would paint it a third time.
    strip_->viewport()->setAutoFillBackground(false);
    tiles_ = new QWidget;
    tiles_->setBackgroundRole(QPalette::Window);
    auto* tileLayout = new QHBoxLayout(tiles_);
    tileLayout->setContentsMargins(0, 0, 0, 0);
    // Spacing is the stride less one tile's side, so each tile begins kRowTileStride after the one
    // before it.
    tileLayout->setSpacing(int(kRowTileStride) - HomeAlbumTile::kSide);
    tileLayout->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    // With a fixed-size layout and a non-resizable strip, tiles_ is as wide as its tiles, and that
    // width sets the scroll range.
    tileLayout->setSizeConstraint(QLayout::SetFixedSize);
    // The tracker must exist before setAlbums, which registers each new tile's artwork with it.
    tracker_ = new VisibilityTracker(*strip_);
    setAlbums(row.albums);
    strip_->setWidget(tiles_);
    // The strip is fixed to one row of tiles; both scroll bars stay off and scrolling is done
    // through the arrows and the animation.
    strip_->setFixedHeight(tiles_->sizeHint().height());
    strip_->viewport()->installEventFilter(this);
    layout->addWidget(strip_);

    animation_ = new QPropertyAnimation(strip_->horizontalScrollBar(), "value", this);
    animation_->setDuration(250);
    animation_->setEasingCurve(QEasingCurve::InOutQuad);

    QScrollBar* bar = strip_->horizontalScrollBar();
    connect(bar, &QScrollBar::valueChanged, this, [this] { geometryChanged(); });
    connect(bar, &QScrollBar::rangeChanged, this, [this] { geometryChanged(); });
    connect(left_, &QToolButton::clicked, this, [this] { scrollBy(-1); });
    connect(right_, &QToolButton::clicked, this, [this] { scrollBy(+1); });
    connect(allAlbums, &QPushButton::clicked, this, [this] {
        if (auto shared = model_.lock()) shared->setRoute(std::string("Albums"));
    });
    // Sets the arrows once before any scroll-bar signal has arrived.
    geometryChanged();
}

// Index in layout order, which arrangeInOrder keeps equal to the album order; null past the end.
QWidget* HomeAlbumRow::tile(int index) const {
    auto* item = tiles_->layout()->itemAt(index);
    return item ? item->widget() : nullptr;
}

int HomeAlbumRow::tileCount() const {
    return int(tileList_.size());
}

void HomeAlbumRow::setConnected(bool connected) {
    for (HomeAlbumTile* tile : tileList_)
        tile->artwork()->setConnected(connected);
}

// Does nothing once the model is gone. A reused tile keeps its artwork view and tracking and only
// takes the new album's data.
void HomeAlbumRow::setAlbums(const std::vector<Album>& albums) {
    auto shared = model_.lock();
    if (!shared) return;
    auto* layout = static_cast<QBoxLayout*>(tiles_->layout());
    std::vector<HomeAlbumTile*> old = std::move(tileList_);
    tileList_.clear();
    for (const Album& album : albums) {
        const auto found = std::find_if(old.begin(), old.end(), [&](const HomeAlbumTile* tile) {
            return tile && tile->albumId() == album.id;
        });
        HomeAlbumTile* tile = nullptr;
        if (found != old.end()) {
            tile = *found;
            *found = nullptr;
            tile->setAlbum(album);
        } else {
            tile = new HomeAlbumTile(*shared, album, artworkConnected(*shared), tiles_);
            connect(tile, &HomeAlbumTile::activated, this, [this, id = album.id] {
                if (auto model = model_.lock()) model->setRoute("album:" + id);
            });
            tracker_->track(tile->artwork(),
                            [view = tile->artwork()](bool visible) { view->setScrollVisible(visible); });
        }
        tileList_.push_back(tile);
    }
    for (HomeAlbumTile* gone : old)
        if (gone) {
            // Untracked before deletion so the tracker holds no pointer to the destroyed view.
            tracker_->untrack(gone->artwork());
            layout->removeWidget(gone);
            delete gone;
        }
    arrangeInOrder(*layout, tileList_, Qt::AlignTop);
}

// direction is -1 for left, +1 for right.
void HomeAlbumRow::scrollBy(int direction) {
    // From the strip's last report, not from an earlier click's aim.
    const double target = geometry_.target(direction);
    target_ = target;
    QScrollBar* bar = strip_->horizontalScrollBar();
    // Stopping first matters: geometry_ is refreshed on every value change, so a click during an
    // animation aims from where the strip is now and the old animation cannot overwrite the new
    // aim.
    animation_->stop();
    const int value = int(std::lround(target));
    // With reduced motion the bar jumps to the target; valueChanged then refreshes the arrows as
    // the animation would.
    if (reduceMotion_) {
        bar->setValue(value);
        return;
    }
    animation_->setStartValue(bar->value());
    animation_->setEndValue(value);
    animation_->start();
}

void HomeAlbumRow::geometryChanged() {
    const QScrollBar* bar = strip_->horizontalScrollBar();
    geometry_ = RowGeometry::fromBar(bar->value(), strip_->viewport()->width(), bar->maximum());
    // Arrows that are not needed are hidden as well as disabled; at either end only the blocked
    // arrow is disabled.
    const bool shown = geometry_.arrowsShown();
    left_->setVisible(shown);
    right_->setVisible(shown);
    left_->setEnabled(shown && geometry_.canScrollLeft());
    right_->setEnabled(shown && geometry_.canScrollRight());
}

bool HomeAlbumRow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == strip_->viewport()) {
        if (event->type() == QEvent::Resize) geometryChanged();
        if (event->type() == QEvent::Wheel && page_) {
            auto* wheel = static_cast<QWheelEvent*>(event);
            const QPoint delta = wheel->angleDelta();
            // The strict comparison leaves equal or mostly sideways turns to the strip; mostly
            // vertical ones go to the page's vertical bar and are consumed, so the strip does not
            // take them.
            if (std::abs(delta.y()) > std::abs(delta.x())) {
                QCoreApplication::sendEvent(page_->verticalScrollBar(), wheel);
                return true;
            }
        }
    }
    // Resize events, and wheel events without a page, still go on to the base filter.
    return QWidget::eventFilter(watched, event);
}

} // namespace sorvalind
