// The focus ring shows on every background: it lies on an outline of the
// colour that stands out from it, so that over white, black, a fill of the
// ring's own colour or a cover's tint, light or dark, part of it stands out
// from what lies beneath by at least 3 to 1, whatever the ring's colour. On
// small text links it lies around the words, leaving every letter whole,
// even where the link sits in a row with no room to spare.

#include "kit/artist_links.h"
#include "kit/focus_ring.h"
#include "kit/focus_visibility.h"
#include "kit/link_area.h"
#include "kit/text_styles.h"
#include "support/widgets/gui_wait.h"
#include "support/widgets/screenshots.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QColor>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPalette>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>
#include <functional>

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

TEST(FocusRing, GoesAroundTheWordsOfATextLink) {
    const QString words = QString::fromUtf8("\u00dcber Gr\u00e4ber jagt");
    // Each link, in a row with no margins, and where its words lie in it.
    const struct {
        const char* what;
        std::function<QWidget*(QWidget* row)> make;
        std::function<QRect(QWidget* link)> area;
    } links[] = {
        {"an artist line",
         [&](QWidget* row) {
             auto* line = new ArtistLinks(row);
             line->setArtists({Artist::make("ar-1", words.toStdString())}, QStringLiteral("Unknown Artist"));
             return line;
         },
         [](QWidget* link) { return static_cast<ArtistLinks*>(link)->accessibleItem(0).rect; }},
        {"a linked label",
         [&](QWidget* row) {
             auto* label = new QLabel(words);
             label->setFixedSize(label->sizeHint());
             auto* area = new LinkArea(label, row);
             area->setLinked(true);
             return area;
         },
         [](QWidget* link) { return link->rect(); }},
        {"a flat text button",
         [&](QWidget* row) {
             auto* button = new QPushButton(words, row);
             button->setStyleSheet(
                 QStringLiteral("QPushButton { border: none; padding: 0px; outline: none; }"));
             FocusRing::outside(button, button);
             return button;
         },
         [](QWidget* link) { return link->rect(); }},
    };
    for (const auto& c : links) {
        SCOPED_TRACE(c.what);
        QWidget window;
        QPalette palette = window.palette();
        palette.setColor(QPalette::Window, Qt::white);
        window.setPalette(palette);
        window.setAutoFillBackground(true);
        auto* column = new QVBoxLayout(&window);
        column->setContentsMargins(16, 16, 16, 16);
        auto* before = new QPushButton(QStringLiteral("Before"), &window);
        column->addWidget(before);
        auto* row = new QWidget(&window);
        auto* rowLayout = new QVBoxLayout(row);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        QWidget* link = c.make(row);
        rowLayout->addWidget(link, 0, Qt::AlignLeft);
        column->addWidget(row);
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        before->setFocus(Qt::TabFocusReason);
        processEvents();
        const QImage unfocused = window.grab().toImage();
        QTest::keyClick(before, Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), link);
        ASSERT_TRUE(focusRingsShown());
        processEvents();
        const QImage focused = window.grab().toImage();

        const QRect area = c.area(link).translated(link->mapTo(&window, QPoint()));
        ASSERT_FALSE(area.isEmpty());
        EXPECT_EQ(unfocused.copy(area), focused.copy(area)) << "the ring lies over the words";
        const QRect around = area.adjusted(-8, -8, 8, 8);
        EXPECT_GE(pixelsStandingOut(unfocused.copy(around), focused.copy(around)),
                  2 * (area.width() + area.height()))
            << "no ring around the words";
        EXPECT_FALSE(saveScreenshot(window, QStringLiteral("kit"),
                                    QStringLiteral("focus-ring-around-") +
                                        QString::fromLatin1(c.what).replace(' ', '-'))
                         .isEmpty());
    }
}

} // namespace
} // namespace sorvalind::test
