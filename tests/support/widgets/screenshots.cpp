#include "support/widgets/screenshots.h"

#include "support/widgets/gui_wait.h"

#include <QDir>
#include <QImage>
#include <QPixmap>
#include <QWidget>

#include <algorithm>
#include <cstdlib>

namespace sorvalind::test {

QString saveScreenshot(QWidget& widget, const QString& folder, const QString& name) {
    if (!widget.isVisible()) widget.show();
    processEvents();
    const QString directory = QStringLiteral(SORVALIND_BUILD_DIR "/screenshots/") + folder;
    if (!QDir().mkpath(directory)) return {};
    const QString file = directory + QLatin1Char('/') + name + QStringLiteral(".png");
    return widget.grab().save(file) ? file : QString();
}

int plainlyChangedPixels(const QImage& before, const QImage& after) {
    if (before.size() != after.size()) return before.width() * before.height();
    const QImage a = before.convertToFormat(QImage::Format_ARGB32);
    const QImage b = after.convertToFormat(QImage::Format_ARGB32);
    int changed = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            const int most = std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                       std::abs(qBlue(p) - qBlue(q))});
            if (most > 60) ++changed;
        }
    return changed;
}

} // namespace sorvalind::test
