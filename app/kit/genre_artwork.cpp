/*
 * Paints a genre's tile: a rounded diagonal gradient in the genre's hue, a faint white ring off
 * the lower right, and the genre's symbol in white over a soft dark shadow. paintGenreArtwork
 * draws straight onto the painter when the target does not land on whole device pixels, or when
 * the transform does more than translate. Otherwise it draws each look once per size through
 * cachedPicture and copies it pixel for pixel. GenreArtwork paints that tile as the largest
 * centred square it holds, and repaints when its genre changes.
 */
#include "kit/genre_artwork.h"

#include "kit/cached_picture.h"
#include "kit/genre_icon.h"
#include "kit/symbols.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <cmath>
#include <utility>

namespace sorvalind {

namespace {

QColor hsb(double hue, double saturation, double brightness) {
    return QColor::fromHsvF(static_cast<float>(hue), static_cast<float>(saturation),
                            static_cast<float>(brightness));
}

// A soft copy of the symbol's coverage: drawn small and scaled back up, which
// blurs it by about the shrink factor.
QPixmap softShadow(const QPixmap& symbol, qreal radius) {
    const QSize full = symbol.size();
    // The shrink is at least 2, and the +1 keeps every side at one pixel or more. For example, a
    // 68-pixel pixmap at ratio 2 with radius 8 shrinks by 8 to 9 pixels, since 8.5 + 1 truncates
    // to 9.
    const qreal shrink = std::max<qreal>(2.0, radius * symbol.devicePixelRatio() / 2.0);
    const QSize small((full.width() / shrink) + 1, (full.height() / shrink) + 1);
    const QImage reduced = symbol.toImage().scaled(small, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QPixmap blurred =
        QPixmap::fromImage(reduced.scaled(full, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    // The image scaled back up carries no ratio, so the symbol's ratio is set again here.
    blurred.setDevicePixelRatio(symbol.devicePixelRatio());
    return blurred;
}

void drawGenreArtwork(QPainter& painter, const QRectF& rect, const GenreIcon& icon) {
    const qreal w = rect.width();
    const qreal h = rect.height();

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(rect, 10, 10);
    painter.setClipPath(clip);

    QLinearGradient gradient(rect.topLeft(), rect.bottomRight());
    gradient.setColorAt(0, hsb(icon.hue, 0.65, 0.72));
    gradient.setColorAt(1, hsb(icon.hue, 0.8, 0.32));
    painter.fillRect(rect, gradient);

    // The ring is white at about 9% opacity (alpha 23).
    QPen ring(QColor(255, 255, 255, qRound(255 * 0.09)));
    ring.setWidthF(w * 0.16);
    ring.setCapStyle(Qt::FlatCap);
    ring.setJoinStyle(Qt::MiterJoin);
    painter.setPen(ring);
    painter.setBrush(Qt::NoBrush);
    const QSizeF ringSize(w * 0.85, h * 0.85);
    // Moved down and right by 0.3 of the tile, the ring runs past the bottom-right corner, where
    // the rounded clip cuts it.
    const QPointF ringCentre = rect.center() + QPointF(w * 0.3, h * 0.3);
    painter.drawEllipse(QRectF(ringCentre - QPointF(ringSize.width() / 2, ringSize.height() / 2), ringSize));

    const qreal side = w * 0.34;
    // A tile narrower than about 3 units gets no symbol, because its side would be under one
    // pixel.
    if (side >= 1) {
        const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
        const QSize symbolSize(qCeil(side), qCeil(side));
        const QRectF target(rect.center() - QPointF(side / 2, side / 2), QSizeF(side, side));
        // The shadow is the symbol in black at alpha 38, blurred, and then drawn 4 units below the
        // white symbol.
        const QPixmap shadow = softShadow(
            symbolPixmap(QString::fromStdString(icon.symbol), symbolSize, QColor(0, 0, 0, 38), ratio), 8);
        painter.drawPixmap(target.translated(0, 4), shadow, QRectF(shadow.rect()));
        const QPixmap symbol =
            symbolPixmap(QString::fromStdString(icon.symbol), symbolSize, Qt::white, ratio);
        painter.drawPixmap(target, symbol, QRectF(symbol.rect()));
    }
    painter.restore();
}

// This allows for rounding error left by mapping through the transform and the ratio.
bool isWhole(qreal value) {
    return std::abs(value - std::round(value)) < 1e-6;
}

} // namespace

void paintGenreArtwork(QPainter& painter, const QRectF& rect, const QString& genre) {
    if (rect.isEmpty()) return;
    const GenreIcon icon = GenreIcon::style(genre.toStdString());
    // The rounded clip, the gradient and the blurred symbol cost most of a
    // grid's frame: each look is drawn once for its size and copied, where
    // the copy lands on whole device pixels and so matches a fresh drawing.
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QPointF corner = painter.worldTransform().map(rect.topLeft()) * ratio;
    const QSizeF size = rect.size() * ratio;
    // A scale, a rotation or a fractional corner or size draws fresh. For example, at ratio 1.5 a
    // corner at x 3 maps to 4.5, so the tile is drawn directly.
    if (painter.worldTransform().type() > QTransform::TxTranslate || !isWhole(corner.x()) ||
        !isWhole(corner.y()) || !isWhole(size.width()) || !isWhole(size.height())) {
        drawGenreArtwork(painter, rect, icon);
        return;
    }
    const QString key =
        QStringLiteral("sorvalind-genre-tile:%1:%2").arg(QString::fromStdString(icon.symbol)).arg(icon.hue);
    const QPixmap tile =
        cachedPicture(key, size.toSize(), ratio,
                      [&icon](QPainter& inner, const QRectF& area) { drawGenreArtwork(inner, area, icon); });
    drawPixelForPixel(painter, rect, tile);
}

GenreArtwork::GenreArtwork(QString genre, QWidget* parent) : QWidget(parent), genre_(std::move(genre)) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void GenreArtwork::setGenre(const QString& genre) {
    if (genre == genre_) return;
    genre_ = genre;
    update();
}

void GenreArtwork::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Square, centred: the tile keeps its aspect ratio in any frame.
    const qreal side = std::min(width(), height());
    const QRectF square((width() - side) / 2, (height() - side) / 2, side, side);
    paintGenreArtwork(painter, square, genre_);
}

} // namespace sorvalind
