/*
 * Saves pictures of widgets once their window is at rest, and measures how far two pictures
 * differ, either by a plain per-channel difference or by the contrast ratio of their relative
 * luminance. saveScreenshot shows the widget, waits with waitUntilStill and then grabs it. The two
 * comparisons stand apart from it; pixelsStandingOut calls contrastRatio once per pixel.
 */
#include "support/widgets/screenshots.h"

#include "support/widgets/gui_wait.h"
#include "support/widgets/still_window.h"

#include <QColor>
#include <QDir>
#include <QImage>
#include <QPixmap>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>

namespace sorvalind::test {

QString saveScreenshot(QWidget& widget, const QString& folder, const QString& name) {
    if (!widget.isVisible()) widget.show();
    // Lets the show and its layout be handled before the window's animations are checked.
    processEvents();
    // Taken at rest, not halfway through a transition; a picture is still
    // saved should one never end.
    (void)waitUntilStill(*widget.window(), std::chrono::seconds(10));
    // The folder is appended straight after "screenshots/", so folder "player" and name "bar" give
    // <build>/screenshots/player/bar.png.
    const QString directory = QStringLiteral(SORVALIND_BUILD_DIR "/screenshots/") + folder;
    // mkpath also creates missing parents; when it fails, the empty string tells the caller
    // nothing was written.
    if (!QDir().mkpath(directory)) return {};
    const QString file = directory + QLatin1Char('/') + name + QStringLiteral(".png");
    return widget.grab().save(file) ? file : QString();
}

int plainlyChangedPixels(const QImage& before, const QImage& after) {
    // Pictures of unequal size count every pixel of `before` as changed.
    if (before.size() != after.size()) return before.width() * before.height();
    // Converting both to one format lets pixel() compare channels whatever the sources were; alpha
    // is not compared.
    const QImage a = before.convertToFormat(QImage::Format_ARGB32);
    const QImage b = after.convertToFormat(QImage::Format_ARGB32);
    int changed = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            // Only the largest channel gap counts: p (200,10,10) against q (150,80,10) gives gaps
            // 50, 70 and 0, so 70, which is counted.
            const int most = std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                       std::abs(qBlue(p) - qBlue(q))});
            if (most > 60) ++changed;
        }
    return changed;
}

namespace {

double linearChannel(double value) {
    // Decodes an sRGB channel in [0,1], as redF() gives it, to linear light.
    return value <= 0.04045 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
}

double relativeLuminance(const QColor& color) {
    // The weights sum to 1, so the luminance runs from 0 for black to 1 for white.
    return 0.2126 * linearChannel(color.redF()) + 0.7152 * linearChannel(color.greenF()) +
           0.0722 * linearChannel(color.blueF());
}

} // namespace

double contrastRatio(const QColor& one, const QColor& other) {
    // Adding 0.05 keeps the divisor above zero: white against black gives 1.05 / 0.05 = 21.
    const double a = relativeLuminance(one) + 0.05;
    const double b = relativeLuminance(other) + 0.05;
    return std::max(a, b) / std::min(a, b);
}

int pixelsStandingOut(const QImage& before, const QImage& after, double ratio) {
    // Unlike plainlyChangedPixels, pictures of unequal size count as no pixel standing out.
    if (before.size() != after.size()) return 0;
    int standing = 0;
    for (int y = 0; y < before.height(); ++y)
        for (int x = 0; x < before.width(); ++x)
            if (contrastRatio(before.pixelColor(x, y), after.pixelColor(x, y)) >= ratio) ++standing;
    return standing;
}

} // namespace sorvalind::test
