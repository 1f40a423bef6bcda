/*
 * Builds the album page's header and three free helpers it relies on. The constructor lays out the
 * cover beside a text column once; setAlbum then copies the album and fills every label and
 * control from it, refreshSongs swaps in the route's song list, and refreshConnection touches only
 * the cover's connection state. The summary's song count, Play and Download all read the same
 * songs_ list, which starts empty and is only ever replaced whole. Width changes go from
 * resizeEvent to fitCover, which gives up cover size before the text column loses room.
 */
#include "library_window/album_header.h"

#include "kit/artist_links.h"
#include "kit/artwork_slot.h"
#include "kit/artwork_view.h"
#include "kit/favorite_controls.h"
#include "kit/focus_ring.h"
#include "kit/rating_controls.h"
#include "kit/symbols.h"
#include "kit/text_styles.h"

#include "library/clock_text.h"

#include <QColor>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QResizeEvent>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace sorvalind {
namespace {

// The credits' links: blue, as links read on the page's background.
const QColor kCreditBlue(0, 110, 230);
// headerPadding is the row's margin on all four sides, so fitCover subtracts it twice from the
// width; headerSpacing is the single gap between cover and text column and is subtracted once.
constexpr int headerPadding = 24;
constexpr int headerSpacing = 20;
// The cover's side at full width, and the upper bound fitCover clamps to.
constexpr int coverSide = 140;
// How far the cover shrinks on a narrow page before the text column would be
// cut.
constexpr int smallestCoverSide = 64;

// The Play button's fill: the accent deepened until its white label stands
// out at 5:1, above the 4.5:1 that text needs.
QColor playFill() {
    // QColor::darker(130) divides the accent's value by 1.3; the pressed state darkens this fill
    // once more by 1.2.
    return accentColor().darker(130);
}

} // namespace

// Only the count is always present: a year of 1999, 12 songs and no duration give "1999 · 12
// songs". The count comes from the caller's song list, not from the album.
QString albumSummaryText(const Album& album, std::size_t songCount) {
    QStringList parts;
    if (album.year) parts << QString::number(*album.year);
    parts << QString::number(songCount) + QStringLiteral(" songs");
    if (album.duration) parts << QString::fromStdString(clockText(*album.duration));
    return parts.join(QStringLiteral(" · "));
}

// An empty list counts as absent, so an album with an empty albumArtists but filled artists shows
// the artists; the legacy credits are asked for only when both are missing or empty.
std::vector<Artist> albumCredits(const AppModel& model, const Album& album) {
    if (album.albumArtists && !album.albumArtists->empty()) return *album.albumArtists;
    if (album.artists && !album.artists->empty()) return *album.artists;
    return model.legacyArtistCredits(album.artist, album.artistId);
}

// A list still loaded for the previous route yields a fresh empty list, so callers never count,
// play or download another page's songs.
AppModel::SongList currentRouteSongs(const AppModel& model) {
    if (model.loadedSongRoute() == model.route().value()) return model.songs().value();
    return std::make_shared<const std::vector<Song>>();
}

AlbumHeader::AlbumHeader(std::shared_ptr<AppModel> model, QWidget* parent)
    : QWidget(parent), model_(std::move(model)), songs_(std::make_shared<const std::vector<Song>>()) {
    setObjectName(QStringLiteral("albumHeader"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(headerPadding, headerPadding, headerPadding, headerPadding);
    row->setSpacing(headerSpacing);
    // Created with no artwork id; setAlbum supplies the album's cover id later.
    artwork_ = new ArtworkView(*model_, std::nullopt, coverSide, QStringLiteral("music.note"),
                               artworkConnected(*model_), this);
    // Bottom-aligned, so a cover that fitCover shrinks keeps to the foot of the row.
    row->addWidget(artwork_, 0, Qt::AlignBottom);

    auto* column = new QVBoxLayout();
    // Kept so fitCover can read the column's minimum width.
    textColumn_ = column;
    column->setSpacing(8);
    title_ = new QLabel(this);
    title_->setTextFormat(Qt::PlainText);
    // A long title takes a second line rather than widening the page.
    title_->setWordWrap(true);
    title_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    applyTextStyle(title_, TextStyle::largeTitle, QFont::Bold);
    credits_ = new ArtistLinks(this);
    applyTextStyle(credits_, TextStyle::title3);
    credits_->setLinkColor(kCreditBlue);
    summary_ = new QLabel(this);
    summary_->setTextFormat(Qt::PlainText);
    summary_->setObjectName(QStringLiteral("albumSummary"));
    applyTextStyle(summary_, TextStyle::callout);
    applySecondaryStyle(summary_);

    auto* controls = new QHBoxLayout();
    controls->setSpacing(12);
    // The callbacks read album_ when clicked, so they act on whatever album setAlbum last stored.
    favorite_ = new FavoriteButton(
        false, QString(), [this] { model_->favorite(album_); }, this);
    rating_ = new StarRatingControl(
        std::nullopt, QString(), std::nullopt, [this](int rating) { model_->rate(album_, rating); }, this);
    controls->addWidget(favorite_, 0, Qt::AlignVCenter);
    controls->addWidget(rating_, 0, Qt::AlignVCenter);
    controls->addStretch(1);

    auto* actions = new QHBoxLayout();
    actions->setContentsMargins(0, 6, 0, 0);
    play_ = new QPushButton(symbolIcon(QStringLiteral("play.fill"), QColor(Qt::white)),
                            QStringLiteral("Play"), this);
    play_->setObjectName(QStringLiteral("albumPlay"));
    play_->setDefault(true);
    // A flat fill of its own: the style would lighten a palette's accent
    // into a pale orange under which the white label no longer reads.
    play_->setStyleSheet(QStringLiteral("QPushButton#albumPlay { color: white; background: %1; border: none;"
                                        " border-radius: 6px; padding: 5px 14px; }"
                                        " QPushButton#albumPlay:pressed { background: %2; }")
                             .arg(playFill().name(), playFill().darker(120).name()));
    // The style's focus frame is the accent too, lost on the accent fill.
    new FocusRing(play_, play_, 6, palette().color(QPalette::WindowText));
    connect(play_, &QPushButton::clicked, this, &AlbumHeader::play);
    download_ = new QToolButton(this);
    download_->setText(QStringLiteral("Download"));
    download_->setIcon(symbolIcon(QStringLiteral("arrow.down"), palette().color(QPalette::ButtonText)));
    download_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // InstantPopup makes a press open the quality menu at once; the button has no action of its
    // own.
    download_->setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(download_);
    // One action per DownloadQuality case, each lambda capturing its quality by value.
    for (DownloadQuality quality : DownloadQuality::allCases())
        connect(menu->addAction(QString::fromStdString(quality.label())), &QAction::triggered, this,
                [this, quality] { download(quality); });
    download_->setMenu(menu);
    new FocusRing(download_, download_, 6);
    actions->addWidget(play_);
    actions->addWidget(download_);
    actions->addStretch(1);

    column->addWidget(title_);
    column->addWidget(credits_);
    column->addWidget(summary_);
    column->addLayout(controls);
    column->addLayout(actions);
    row->addLayout(column, 1);

    connect(credits_, &ArtistLinks::artistClicked, this, [this](const QString&, int index) {
        const auto& artists = credits_->artists();
        // The index is checked against the links' current artists, so a signal index past the end
        // of the list is ignored.
        if (index >= 0 && static_cast<std::size_t>(index) < artists.size())
            model_->showArtist(artists[static_cast<std::size_t>(index)]);
    });
}

void AlbumHeader::setAlbum(const Album& album) {
    // Stored first: refreshText and the favourite and rating callbacks all read album_.
    album_ = album;
    title_->setText(QString::fromStdString(album.name));
    credits_->setArtists(albumCredits(*model_, album), album.artist ? QString::fromStdString(*album.artist)
                                                                    : QStringLiteral("Unknown Artist"));
    const QString name = QString::fromStdString(album.name);
    favorite_->setFavorite(album.starred.has_value(), name);
    rating_->setItemName(name);
    rating_->setRating(album.userRating);
    artwork_->setId(album.coverArt);
    // The summary is rebuilt with the new album but the songs already held; refreshSongs updates
    // the count separately.
    refreshText();
}

void AlbumHeader::refreshSongs() {
    songs_ = currentRouteSongs(*model_);
    refreshText();
}

void AlbumHeader::refreshConnection() {
    artwork_->setConnected(artworkConnected(*model_));
}

void AlbumHeader::refreshText() {
    summary_->setText(albumSummaryText(album_, songs_->size()));
}

void AlbumHeader::play() {
    // The whole list from its start, with no chosen song or position.
    model_->playback().play(*songs_, std::nullopt, std::nullopt, std::nullopt);
}

void AlbumHeader::download(DownloadQuality quality) {
    model_->downloads().enqueue(*songs_, quality);
}

QSize AlbumHeader::minimumSizeHint() const {
    // As narrow as the smallest cover allows; resizeEvent() fits the cover.
    QSize size = QWidget::minimumSizeHint();
    // Qt's hint counts the cover at its current minimum width; taking off the difference down to
    // 64 lets the layout accept widths where fitCover will shrink the cover, e.g. a minimum of 140
    // lowers the hint by 76.
    size.setWidth(size.width() - (artwork_->minimumWidth() - smallestCoverSide));
    return size;
}

void AlbumHeader::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    fitCover();
}

void AlbumHeader::fitCover() {
    // The cover gives way before the text column, whose controls would
    // otherwise be cut at the page's edge.
    const int room = width() - 2 * headerPadding - headerSpacing - textColumn_->minimumSize().width();
    // Width 500 with a 250-wide text column leaves 500 − 48 − 20 − 250 = 182, clamped to 140;
    // width 400 leaves 82, used as is; width 300 leaves −18, raised to 64.
    artwork_->setSide(std::clamp(room, smallestCoverSide, coverSide));
}

} // namespace sorvalind
