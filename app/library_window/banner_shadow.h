#pragma once
// The shadow the featured banner's cover casts: its rounded square (radius
// 8) in black at a quarter opacity, blurred over 16 points and dropped 8
// points down. Painted once into an image per size and drawn under the
// cover, rather than through a graphics effect that would blur the cover on
// every frame.
//
// GUI thread only (QPainter on a QImage; any thread would do).

#include <QImage>
#include <QRect>

namespace sorvalind {

struct CoverShadow {
    static constexpr int blur = 16;
    static constexpr int drop = 8;
    static constexpr double opacity = 0.25;
    // How far the painted image reaches beyond the square on each side.
    static constexpr int margin = 24;
};

// The shadow of a square of `side` points at `ratio` device pixels a point.
QImage coverShadow(int side, qreal ratio);
// Where that image goes for a cover at `cover`.
QRect coverShadowRect(const QRect& cover);

} // namespace sorvalind
