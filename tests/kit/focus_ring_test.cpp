// The focus ring shows on every background: it lies on an outline of the
// colour that stands out from it, so that over white, black, a fill of the
// ring's own colour or a cover's tint, light or dark, part of it stands out
// from what lies beneath by at least 3 to 1, whatever the ring's colour.

#include "kit/focus_ring.h"
#include "kit/focus_visibility.h"
#include "kit/text_styles.h"
#include "support/widgets/screenshots.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QColor>
#include <QImage>
#include <QKeyEvent>
#include <QPainter>
#include <QWidget>

#include <algorithm>

namespace sorvalind::test {
namespace {

TEST(FocusRing, StandsOutFromEveryBackground) {
    // Rings show once a key has been pressed.
    QWidget widget;
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    QApplication::sendEvent(&widget, &down);
    ASSERT_TRUE(focusRingsShown());

    const struct {
        const char* name;
        QColor color;
    } backgrounds[] = {
        {"white", Qt::white},
        {"black", Qt::black},
        {"the accent", accentColor()},
        {"a mid grey", QColor(0x80, 0x80, 0x80)},
        {"a dark cover tint", QColor(0x4a, 0x2c, 0x1c)},
        {"a light peach tint", QColor(0xf5, 0xc9, 0xa0)},
    };
    const struct {
        const char* name;
        QColor color;
    } rings[] = {{"accent", QColor()}, {"white", Qt::white}, {"black", Qt::black}};
    for (const auto& background : backgrounds)
        for (const auto& ring : rings) {
            SCOPED_TRACE(std::string(ring.name) + " ring on " + background.name);
            QImage image(48, 48, QImage::Format_ARGB32_Premultiplied);
            image.fill(background.color);
            QPainter painter(&image);
            paintFocusRing(painter, QRectF(4, 4, 40, 40), 8, ring.color);
            painter.end();
            double best = 0;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    best = std::max(best, contrastRatio(image.pixelColor(x, y), background.color));
            EXPECT_GE(best, 3.0);
        }
}

} // namespace
} // namespace sorvalind::test
