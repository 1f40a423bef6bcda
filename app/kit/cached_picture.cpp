/*
 * cachedPicture draws through the callback once for each key, pixel size and ratio, into a
 * transparent image, and keeps the result in QPixmapCache. drawPixelForPixel copies a picture at
 * rect's top-left with smoothing turned off.
 */
#include "kit/cached_picture.h"

#include <QImage>
#include <QPainter>
#include <QPixmapCache>

#include <type_traits>
#include <utility>

namespace sorvalind {

QPixmap cachedPicture(const QString& key, QSize pixels, qreal ratio,
                      const std::function<void(QPainter&, const QRectF&)>& draw) {
    // For example, key "k" with 64×64 pixels at ratio 2 becomes "k:64x64:2".
    const QString sized =
        key + QStringLiteral(":%1x%2:%3").arg(pixels.width()).arg(pixels.height()).arg(ratio);
    QPixmap picture;
    if (QPixmapCache::find(sized, &picture)) return picture;
    QImage drawn(pixels, QImage::Format_ARGB32_Premultiplied);
    drawn.setDevicePixelRatio(ratio);
    drawn.fill(Qt::transparent);
    {
        QPainter painter(&drawn);
        draw(painter, QRectF(QPointF(0, 0), QSizeF(pixels) / ratio));
    }
    picture = QPixmap::fromImage(std::move(drawn));
    QPixmapCache::insert(sized, picture);
    return picture;
}

namespace {

template <class Picture> void copyPixels(QPainter& painter, const QRectF& rect, const Picture& picture) {
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    // When the painter already clips, the copy is also kept inside rect.
    if (painter.hasClipping()) painter.setClipRect(rect, Qt::IntersectClip);
    if constexpr (std::is_same_v<Picture, QPixmap>)
        painter.drawPixmap(rect.topLeft(), picture);
    else
        painter.drawImage(rect.topLeft(), picture);
    painter.restore();
}

} // namespace

void drawPixelForPixel(QPainter& painter, const QRectF& rect, const QPixmap& picture) {
    copyPixels(painter, rect, picture);
}

void drawPixelForPixel(QPainter& painter, const QRectF& rect, const QImage& picture) {
    copyPixels(painter, rect, picture);
}

} // namespace sorvalind
