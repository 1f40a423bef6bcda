/*
 * Draws album or track artwork as a rounded tile: a faint fill with the picture scaled to cover
 * it, or with a placeholder symbol when there is no picture. Finished tiles are kept as pixel
 * images and copied onto the painter when its transform is at most a translation; other transforms
 * draw directly each time. The placeholder tile is shared through the pixmap cache, keyed by
 * symbol, colour, size and ratio. ArtworkSlot owns one load, and each change of the load converts
 * the image, drops its own cached tile and calls repaint, so that the next paint builds the tile
 * again.
 */
#include "kit/artwork_slot.h"

#include "kit/cached_picture.h"
#include "kit/symbols.h"

#include "model/app_model.h"
#include "platform/qt_image_decoder.h"

#include <QPainter>
#include <QPainterPath>

namespace sorvalind {

namespace {

// Clips to a rectangle rounded by 5, fills it with the text colour at 8% opacity, then draws
// either the image or the symbol.
void drawArtwork(QPainter& painter, const QRectF& rect, const QImage& image, const QString& placeholder,
                 const QPalette& palette) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addRoundedRect(rect, 5, 5);
    painter.setClipPath(clip);
    QColor fill = palette.color(QPalette::WindowText);
    fill.setAlphaF(0.08f);
    painter.fillRect(rect, fill);
    if (!image.isNull()) {
        // Scaled to fill: the shorter side fits, the longer one is cropped.
        QSizeF drawn = QSizeF(image.size()).scaled(rect.size(), Qt::KeepAspectRatioByExpanding);
        // The image is centred before cropping. For example, a 200×100 image in a 50×50 tile
        // scales to 100×50 and starts 25 to the left, so both sides are cut evenly.
        const QRectF target(rect.center() - QPointF(drawn.width() / 2, drawn.height() / 2), drawn);
        painter.drawImage(target, image);
    } else {
        const qreal side = rect.width() * 0.28;
        // On a tile under about 4 pixels wide, the symbol would be below one pixel, so only the
        // fill is drawn.
        if (side >= 1) {
            QColor tint = palette.color(QPalette::WindowText);
            tint.setAlphaF(0.3f);
            // A painter with no device is drawn at ratio 1.
            const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
            const QPixmap symbol = symbolPixmap(placeholder, QSize(qCeil(side), qCeil(side)), tint, ratio);
            const QRectF target(rect.center() - QPointF(side / 2, side / 2), QSizeF(side, side));
            painter.drawPixmap(target, symbol, QRectF(symbol.rect()));
        }
    }
    painter.restore();
}

// The empty tile, drawn once for each size, colour and symbol: its rounded
// clip costs most of a first frame, when no tile has its picture yet.
QPixmap placeholderTile(const QSizeF& size, qreal ratio, const QString& placeholder,
                        const QPalette& palette) {
    const QColor ink = palette.color(QPalette::WindowText);
    // The colour is part of the key, so a palette change builds a new tile. cachedPicture adds
    // size and ratio to the key.
    const QString key =
        QStringLiteral("sorvalind-placeholder:%1:%2").arg(placeholder).arg(quint64(ink.rgba64()), 0, 16);
    return cachedPicture(key, (size * ratio).toSize(), ratio, [&](QPainter& inner, const QRectF& area) {
        drawArtwork(inner, area, QImage(), placeholder, palette);
    });
}

} // namespace

void paintArtwork(QPainter& painter, const QRectF& rect, const QImage& image, const QString& placeholder,
                  const QPalette& palette) {
    if (rect.isEmpty()) return;
    // A cached pixel copy cannot be scaled or rotated, so the placeholder is cached only under a
    // plain translation.
    if (image.isNull() && painter.worldTransform().type() <= QTransform::TxTranslate) {
        const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
        drawPixelForPixel(painter, rect, placeholderTile(rect.size(), ratio, placeholder, palette));
        return;
    }
    drawArtwork(painter, rect, image, placeholder, palette);
}

bool artworkConnected(const AppModel& model) {
    // Artwork counts as reachable only while connected and not offline.
    return model.connected().value() && !model.isOffline().value();
}

ArtworkLoad::ClientProvider artworkClient(const AppModel& model) {
    // Captures the model by reference, so the model must outlive every load that holds this
    // provider. Offline, the provider gives no client.
    return [&model]() -> std::shared_ptr<APIClient> {
        return model.isOffline().value() ? nullptr : model.api();
    };
}

ArtworkSlot::ArtworkSlot(ArtworkSource& source, ArtworkLoad::ClientProvider client, QString placeholder,
                         std::function<void()> repaint)
    : load_(source, std::move(client)), placeholder_(std::move(placeholder)), repaint_(std::move(repaint)) {
    // A new image makes the kept tile stale, so it is dropped before the repaint.
    load_.setChanged([this] {
        image_ = qImageOf(load_.image());
        drawn_ = QImage();
        if (repaint_) repaint_();
    });
}

ArtworkSlot::ArtworkSlot(AppModel& model, QString placeholder, std::function<void()> repaint)
    : ArtworkSlot(model.artwork(), artworkClient(model), std::move(placeholder), std::move(repaint)) {}

void ArtworkSlot::paint(QPainter& painter, const QRectF& rect, const QPalette& palette) const {
    // Scaling the picture through a rounded clip costs most of a scrolled
    // grid's frame, so the finished tile is kept for its size and copied.
    if (image_.isNull() || rect.isEmpty() || painter.worldTransform().type() > QTransform::TxTranslate) {
        paintArtwork(painter, rect, image_, placeholder_, palette);
        return;
    }
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QSize pixels = (rect.size() * ratio).toSize();
    const QColor fill = palette.color(QPalette::WindowText);
    // The tile is rebuilt only when its pixel size, ratio or fill colour changes. Otherwise each
    // frame just copies it.
    if (drawn_.size() != pixels || drawn_.devicePixelRatio() != ratio || drawnFill_ != fill) {
        drawn_ = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        drawn_.setDevicePixelRatio(ratio);
        drawn_.fill(Qt::transparent);
        drawnFill_ = fill;
        QPainter inner(&drawn_);
        drawArtwork(inner, QRectF(QPointF(0, 0), QSizeF(pixels) / ratio), image_, placeholder_, palette);
    }
    drawPixelForPixel(painter, rect, drawn_);
}

} // namespace sorvalind
