#pragma once
// Pictures that cost most of a frame to draw (a rounded clip, a gradient, a
// blurred symbol, a circle cut from a cover) drawn once for each look and
// size, kept in the application's pixmap cache, and copied where they land.
//
// GUI thread only (the pixmap cache is the GUI thread's).

#include <QImage>
#include <QPixmap>
#include <QRectF>
#include <QSize>
#include <QString>

#include <functional>

class QPainter;

namespace sorvalind {

// The picture kept under `key` at `pixels` device pixels and `ratio`, or,
// the first time, the one `draw` paints on a transparent canvas of that size
// (given its rectangle in device-independent points), then kept. The key
// names the look; size and ratio are added to it here.
QPixmap cachedPicture(const QString& key, QSize pixels, qreal ratio,
                      const std::function<void(QPainter&, const QRectF&)>& draw);

// Copies `picture` to `rect`'s top-left corner pixel for pixel: smoothing,
// or a clip of several rectangles such as a partial repaint's, would send
// the copy through the raster engine's span-by-span path, ten times slower.
void drawPixelForPixel(QPainter& painter, const QRectF& rect, const QPixmap& picture);
void drawPixelForPixel(QPainter& painter, const QRectF& rect, const QImage& picture);

} // namespace sorvalind
