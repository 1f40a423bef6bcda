// The focus ring shows on every background: it lies on an outline of the
// colour that stands out from it, so that over white, black, a fill of the
// ring's own colour or a cover's tint, light or dark, part of it stands out
// from what lies beneath by at least 3 to 1, whatever the ring's colour. On
// small text links it lies around the words, leaving every letter whole,
// even where the link sits in a row with no room to spare. A ring over a
// splitter's pane, or one that climbs out of a pane for room, never becomes
// a pane of the splitter, even when the rings come on just before the
// window first shows.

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
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <QPushButton>
#include <QSplitter>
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

TEST(FocusRing, NeverBecomesASplittersPane) {
    const struct {
        const char* what;
        bool outside;
    } kinds[] = {{"a ring over a pane", false},
                 {"a ring outside a button that fills its pane's width", true}};
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.what);
        // Rings off, as at start.
        QWidget elsewhere;
        QMouseEvent click(QEvent::MouseButtonPress, QPointF(1, 1), QPointF(1, 1), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&elsewhere, &click);
        ASSERT_FALSE(focusRingsShown());

        QWidget window;
        window.resize(600, 200);
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* splitter = new QSplitter(Qt::Horizontal, &window);
        layout->addWidget(splitter);
        splitter->addWidget(new QWidget(splitter));
        QPushButton* button = nullptr;
        if (!kind.outside) {
            button = new QPushButton(QStringLiteral("Pane"), splitter);
            splitter->addWidget(button);
            new FocusRing(button, button, 4);
        } else {
            auto* pane = new QWidget(splitter);
            splitter->addWidget(pane);
            // Laid out, the ring has room in the pane; before that the
            // button fills the pane's width and the ring needs the splitter's.
            auto* paneLayout = new QVBoxLayout(pane);
            paneLayout->setContentsMargins(12, 12, 12, 12);
            button = new QPushButton(QStringLiteral("Outside"), pane);
            paneLayout->addWidget(button);
            FocusRing::outside(button, button);
            splitter->setGeometry(0, 0, 600, 200);
            pane->setGeometry(200, 0, 200, 200);
            button->setGeometry(0, 80, 200, 40);
        }
        splitter->addWidget(new QWidget(splitter));
        splitter->setSizes({200, 200, 200});
        const int panes = splitter->count();
        button->setFocus(Qt::OtherFocusReason);

        // A key turns the rings on while the window is built but not yet
        // shown, then the window shows.
        QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
        QApplication::sendEvent(&elsewhere, &down);
        ASSERT_TRUE(focusRingsShown());
        processEvents();
        EXPECT_EQ(splitter->count(), panes) << "before the show";
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        ASSERT_TRUE(waitUntil([&] {
            const QList<FocusRing*> rings = window.findChildren<FocusRing*>();
            return button->hasFocus() && rings.size() == 1 && rings.front()->isVisible();
        })) << "no ring shows around the focused button";

        EXPECT_EQ(splitter->count(), panes);
        const FocusRing* ring = window.findChild<FocusRing*>();
        EXPECT_EQ(qobject_cast<const QSplitter*>(ring->parentWidget()), nullptr);
        const QRect around(button->mapTo(&window, QPoint()), button->size());
        const QRect placed(ring->mapTo(&window, QPoint()), ring->size());
        if (kind.outside)
            EXPECT_EQ(placed, around.adjusted(-6, -6, 6, 6));
        else
            EXPECT_EQ(placed, around);
    }
}

} // namespace
} // namespace sorvalind::test
