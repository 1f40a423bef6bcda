/*
 * Builds an album tile as a button: a fixed-width column of the cover, a one-line name and a
 * one-line artist, with a focus ring over the cover. The constructor lays out the children and
 * then hands the album to setAlbum, which is also how later edits of the same album reach the
 * tile. Pointer clicks, Space and Return all leave as the activated signal.
 */
#include "library_window/home_album_tile.h"

#include "kit/artwork_view.h"
#include "kit/elided_text.h"
#include "kit/focus_ring.h"
#include "kit/text_styles.h"
#include "reader/accessible_text.h"

#include <QKeyEvent>
#include <QVBoxLayout>

namespace sorvalind {

HomeAlbumTile::HomeAlbumTile(AppModel& model, const Album& album, bool connected, QWidget* parent)
    : QAbstractButton(parent), albumId_(album.id) {
    setFixedWidth(kSide);
    setFocusPolicy(Qt::StrongFocus);
    // QAbstractButton's clicked covers a pointer release and Space, and keyPressEvent's click()
    // reaches it too, so every path ends in one activated.
    connect(this, &QAbstractButton::clicked, this, &HomeAlbumTile::activated);
    setCursor(Qt::PointingHandCursor);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(7);
    artwork_ = new ArtworkView(model, album.coverArt, kSide, QStringLiteral("music.note"), connected, this);
    layout->addWidget(artwork_);
    name_ = new ElidedTextLabel(1, this);
    applyTextStyle(name_, TextStyle::callout, QFont::Medium);
    layout->addWidget(name_);
    artist_ = new ElidedTextLabel(1, this);
    applyTextStyle(artist_, TextStyle::caption);
    applySecondaryStyle(artist_);
    layout->addWidget(artist_);
    layout->addStretch(1);
    new FocusRing(this, artwork_, 8);
    // Run last, once the labels and cover exist; albumId_ is set only here at construction and
    // setAlbum never changes it.
    setAlbum(album);
}

void HomeAlbumTile::setAlbum(const Album& album) {
    // As the tile reads: the album, then its artist.
    const QString name = QString::fromStdString(album.name);
    // For name "Blue" and artist "Joni" the reader hears "Blue, Joni"; with no artist, or an empty
    // one, just "Blue".
    updateAccessibleName(*this, album.artist && !album.artist->empty()
                                    ? name + QStringLiteral(", ") + QString::fromStdString(*album.artist)
                                    : name);
    name_->setText(QString::fromStdString(album.name));
    artist_->setText(QString::fromStdString(album.artist.value_or(std::string())));
    artwork_->setId(album.coverArt);
}

// QAbstractButton's paintEvent is pure virtual, so the override must exist even though it draws
// nothing.
void HomeAlbumTile::paintEvent(QPaintEvent*) {
    // The cover and texts draw themselves, the focus ring lies over them.
}

void HomeAlbumTile::keyPressEvent(QKeyEvent* event) {
    // Return opens the album as Space does.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !event->isAutoRepeat()) {
        click();
        return;
    }
    // Every other key, Space included, gets the stock button handling.
    QAbstractButton::keyPressEvent(event);
}

} // namespace sorvalind
