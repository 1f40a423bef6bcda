/*
 * Paints the rounded cover square into an alpha mask with a margin around it, blurs it with three
 * row and column box passes, and writes it out as black at the shadow's opacity; coverShadowRect
 * places that image around a cover, grown by the margin and moved down by the drop.
 */
#include "library_window/banner_shadow.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <vector>

namespace sorvalind {

namespace {

// One pass of a running-sum box blur along rows (step 1) or columns.
void boxBlur(std::vector<float>& values, int width, int height, int radius, bool rows) {
    // A row pass walks height lines of width values; a column pass walks width lines of height
    // values, read with stride width.
    const int lines = rows ? height : width;
    const int length = rows ? width : height;
    // Each line is copied first, so the running sum reads unblurred values while at() overwrites
    // them in place.
    std::vector<float> line(static_cast<std::size_t>(length));
    const float scale = 1.0f / float(2 * radius + 1);
    for (int l = 0; l < lines; ++l) {
        const auto at = [&](int i) -> float& {
            return rows ? values[std::size_t(l) * std::size_t(width) + std::size_t(i)]
                        : values[std::size_t(i) * std::size_t(width) + std::size_t(l)];
        };
        for (int i = 0; i < length; ++i)
            line[std::size_t(i)] = at(i);
        float sum = 0;
        // Values outside the line count as zero, so edges fade out; e.g. radius 2 at i = 0 sums
        // line[0], line[1] and line[2].
        for (int i = -radius; i <= radius; ++i)
            sum += (i >= 0 && i < length) ? line[std::size_t(i)] : 0.0f;
        // The window slides by one: the value leaving on the left is dropped and the one entering
        // on the right is added.
        for (int i = 0; i < length; ++i) {
            at(i) = sum * scale;
            const int out = i - radius;
            const int in = i + radius + 1;
            if (out >= 0) sum -= line[std::size_t(out)];
            if (in < length) sum += line[std::size_t(in)];
        }
    }
}

} // namespace

QImage coverShadow(int side, qreal ratio) {
    if (side <= 0 || ratio <= 0) return {};
    const int points = side + 2 * CoverShadow::margin;
    // The image is rounded to whole device pixels, never fewer than one.
    const int pixels = std::max(1, int(std::lround(points * ratio)));
    QImage shape(pixels, pixels, QImage::Format_Alpha8);
    shape.fill(0);
    {
        QPainter painter(&shape);
        painter.setRenderHint(QPainter::Antialiasing);
        // Scaling by ratio lets the rounded square be given in points while it fills device
        // pixels.
        painter.scale(ratio, ratio);
        QPainterPath square;
        square.addRoundedRect(QRectF(CoverShadow::margin, CoverShadow::margin, side, side), 8, 8);
        painter.fillPath(square, Qt::black);
    }
    std::vector<float> alpha(std::size_t(pixels) * std::size_t(pixels));
    for (int y = 0; y < pixels; ++y) {
        const uchar* row = shape.constScanLine(y);
        for (int x = 0; x < pixels; ++x)
            alpha[std::size_t(y) * std::size_t(pixels) + std::size_t(x)] = row[x] / 255.0f;
    }
    // Three box passes each way come close to a Gaussian whose spread is
    // half the blur radius.
    const int box = std::max(1, int(std::lround(CoverShadow::blur * ratio / 2)));
    for (int pass = 0; pass < 3; ++pass) {
        boxBlur(alpha, pixels, pixels, box, true);
        boxBlur(alpha, pixels, pixels, box, false);
    }
    QImage shadow(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < pixels; ++y) {
        auto* row = reinterpret_cast<QRgb*>(shadow.scanLine(y));
        for (int x = 0; x < pixels; ++x) {
            const float a = alpha[std::size_t(y) * std::size_t(pixels) + std::size_t(x)];
            // Premultiplied black is zero in every colour channel, so only alpha is set; the clamp
            // keeps rounding inside 0 to 255.
            row[x] = qRgba(0, 0, 0, std::clamp(int(std::lround(a * CoverShadow::opacity * 255)), 0, 255));
        }
    }
    // The pixel ratio makes the image paint at its size in points.
    shadow.setDevicePixelRatio(ratio);
    return shadow;
}

QRect coverShadowRect(const QRect& cover) {
    return cover
        .adjusted(-CoverShadow::margin, -CoverShadow::margin, CoverShadow::margin, CoverShadow::margin)
        .translated(0, CoverShadow::drop);
}

} // namespace sorvalind
