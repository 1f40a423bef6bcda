// The artist credits line: links only for credits with an identifier, ", "
// between credits, the fallback for none, one line cut with "…" (a link cut
// short still a link), the pointing hand only over links, and a click that
// emits the credit it landed on; the keyboard and a screen reader reach and
// press each link.

#include "kit/artist_links.h"
#include "kit/plain_text.h"
#include "kit/text_styles.h"

#include "support/widgets/gui_wait.h"
#include "support/widgets/screenshots.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QHelpEvent>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolTip>
#include <QVBoxLayout>

namespace sorvalind::test {
namespace {

// An empty id makes the credit a plain name rather than a link in the layouts below.
Artist credit(std::string id, std::string name) {
    return Artist::make(std::move(id), std::move(name));
}

// One font for every layout case keeps the widths in the table meaningful.
const QFont lineFont() {
    return QFont(QStringLiteral("DejaVu Sans"), 12);
}

// "text" for plain runs, "[text]" for links; a run cut short reads "…",
// whatever part of it the font lets show.
std::string describe(const std::vector<ArtistLinkRun>& runs) {
    std::string text;
    for (const ArtistLinkRun& run : runs) {
        // A run ending in the ellipsis is written as just the ellipsis, so the expectation does
        // not depend on how many letters of a cut name fit.
        const std::string shown = run.text.endsWith(QChar(0x2026)) ? "\xE2\x80\xA6" : run.text.toStdString();
        // Runs with an artist are links and get brackets; separators, plain names and the fallback
        // do not.
        text += run.artist ? "[" + shown + "]" : shown;
    }
    return text;
}

TEST(ArtistLinks, LaysOutLinksSeparatorsPlainNamesAndTheFallbackOnOneLine) {
    const std::vector<Artist> three = {credit("ar-1", "Harriet"), credit("", "Session Players"),
                                       credit("ar-3", "The Cartographers")};
    const struct {
        const char* name;
        std::vector<Artist> artists;
        qreal width;
        const char* runs;
    } cases[] = {
        {"no credits show the fallback", {}, 400, "Unknown Artist"},
        {"one credit has no comma", {credit("ar-1", "Harriet")}, 400, "[Harriet]"},
        {"an empty identifier is plain text between commas", three, 400,
         "[Harriet], Session Players, [The Cartographers]"},
        {"a link cut short stays a link", three, 230, "[Harriet], Session Players, [\xE2\x80\xA6]"},
        {"plain text cut short", three, 110, "[Harriet], \xE2\x80\xA6"},
        {"no room at all", three, 0, ""},
    };
    // Fractional metrics are used because run rectangles are compared with EXPECT_DOUBLE_EQ below.
    const QFontMetricsF metrics(lineFont());
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        const auto runs =
            layoutArtistLinks(row.artists, QStringLiteral("Unknown Artist"), metrics, row.width);
        EXPECT_EQ(describe(runs), row.runs);
        // Each run must start where the previous one ended, beginning at 0; with width 0 there are
        // no runs, x stays 0 and the overflow check still holds.
        qreal x = 0;
        for (const ArtistLinkRun& run : runs) {
            EXPECT_DOUBLE_EQ(run.rect.left(), x) << "runs follow each other";
            x = run.rect.right();
        }
        EXPECT_LE(x, row.width) << "the line never overflows";
    }
}

TEST(ArtistLinks, AClickOnALinkEmitsItsCreditAndNothingElseClicks) {
    ArtistLinks links;
    links.setFont(lineFont());
    links.setArtists(
        {credit("ar-1", "Harriet"), credit("", "Session Players"), credit("ar-3", "The Cartographers")},
        QStringLiteral("Unknown Artist"));
    links.resize(links.sizeHint());
    links.show();
    QSignalSpy clicked(&links, &ArtistLinks::artistClicked);
    const auto runs = links.runs();
    // Three credits make five runs: the names at 0, 2 and 4 and the ", " separators at 1 and 3.
    ASSERT_EQ(runs.size(), 5u);
    const auto centre = [&](std::size_t run) { return runs[run].rect.center().toPoint(); };

    QTest::mouseClick(&links, Qt::LeftButton, {}, centre(1)); // ", "
    QTest::mouseClick(&links, Qt::LeftButton, {}, centre(2)); // the plain name
    EXPECT_EQ(clicked.count(), 0);
    // Only the left button clicks, even on a link.
    QTest::mouseClick(&links, Qt::RightButton, {}, centre(0));
    EXPECT_EQ(clicked.count(), 0);
    // Pressed on one link and released on another: no click.
    QTest::mousePress(&links, Qt::LeftButton, {}, centre(0));
    QTest::mouseRelease(&links, Qt::LeftButton, {}, centre(4));
    EXPECT_EQ(clicked.count(), 0);

    QTest::mouseClick(&links, Qt::LeftButton, {}, centre(4));
    ASSERT_EQ(clicked.count(), 1);
    EXPECT_EQ(clicked.at(0).at(0).toString(), QStringLiteral("ar-3"));
    // The signal carries the credit's id and its index in the credit list: 2 for the third credit,
    // not 4, its run index.
    EXPECT_EQ(clicked.at(0).at(1).toInt(), 2);

    // The pointing hand over links only.
    const auto hover = [&](QPoint at) {
        // A move with no button pressed, as when hovering, is what sets the cursor.
        QMouseEvent move(QEvent::MouseMove, QPointF(at), links.mapToGlobal(QPointF(at)), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(&links, &move);
    };
    hover(centre(0));
    EXPECT_TRUE(links.testAttribute(Qt::WA_SetCursor));
    EXPECT_EQ(links.cursor().shape(), Qt::PointingHandCursor);
    hover(centre(2));
    EXPECT_EQ(links.cursor().shape(), Qt::ArrowCursor);
    // The accessible name joins every name, links and plain alike, with ", ".
    EXPECT_EQ(links.accessibleName(), QStringLiteral("Harriet, Session Players, The Cartographers"));

    // Each link's help names its artist; the plain name has none.
    const auto help = [&](QPoint at) {
        // A ToolTip help event at a point asks the widget for the help under it.
        QHelpEvent event(QEvent::ToolTip, at, links.mapToGlobal(at));
        QApplication::sendEvent(&links, &event);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    EXPECT_EQ(help(centre(4)), plainToolTip(QStringLiteral("Show The Cartographers")));
    // Over the plain name no help is given, and the tooltip left from the link has to disappear;
    // the test allows five seconds for that.
    help(centre(2));
    EXPECT_TRUE(waitUntil([] { return !QToolTip::isVisible(); }, std::chrono::seconds(5)));

    // A name is never read as markup in its help.
    links.setArtists({credit("ar-9", "<b>Bold</b> & Co")}, QStringLiteral("Unknown Artist"));
    links.resize(links.sizeHint());
    // The single link is run 0 after the new credits are set and the widget is resized.
    const QString shown = help(links.runs().front().rect.center().toPoint());
    EXPECT_EQ(shown, plainToolTip(QStringLiteral("Show <b>Bold</b> & Co")));
    EXPECT_FALSE(shown.contains(QStringLiteral("<b>")));
}

// Between two buttons, Tab stops on each link in turn and Shift+Tab goes
// back through them and on to the button before; Return and Enter press the
// link the ring is on, Space is left to the player. A screen reader finds
// the two links (not the plain name) as links that Press opens.
TEST(ArtistLinks, TabStepsThroughTheLinksReturnAndPressOpenThem) {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* before = new QPushButton(QStringLiteral("Before"), &window);
    auto* links = new ArtistLinks(&window);
    auto* after = new QPushButton(QStringLiteral("After"), &window);
    for (QWidget* widget : std::initializer_list<QWidget*>{before, links, after})
        layout->addWidget(widget);
    links->setFont(lineFont());
    links->setArtists(
        {credit("ar-1", "Harriet"), credit("", "Session Players"), credit("ar-3", "The Cartographers")},
        QStringLiteral("Unknown Artist"));
    window.show();
    window.activateWindow();
    // Keys go to the focus widget, so the window must be active before keyClick can reach it.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QSignalSpy clicked(links, &ArtistLinks::artistClicked);
    const auto key = [](int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(key), modifiers);
    };
    const auto at = [&] {
        // A link index is reported only while the links widget itself holds focus; elsewhere at()
        // is empty.
        return QApplication::focusWidget() == links ? links->focusedLink() : std::nullopt;
    };

    // The ring lies around the words, beyond the line's own edges.
    const auto shown = [&] { return window.grab(links->geometry().adjusted(-8, -8, 8, 8)).toImage(); };
    before->setFocus(Qt::TabFocusReason);
    // Captured with focus on the button before, so the ring shows up only in the later capture.
    const QImage unfocused = shown();
    key(Qt::Key_Tab);
    // The indexes are credit positions: 0 is "Harriet" and 2 is "The Cartographers", while
    // "Session Players" at 1 is skipped.
    EXPECT_EQ(at(), std::optional<std::size_t>(0));
    EXPECT_GE(pixelsStandingOut(unfocused, shown()), 50) << "the focused link shows no ring";
    key(Qt::Key_Tab);
    EXPECT_EQ(at(), std::optional<std::size_t>(2)) << "the plain name is no stop";
    key(Qt::Key_Return);
    key(Qt::Key_Space);
    // Return on credit 2 clicks once; Space adds nothing, so the count stays at one.
    ASSERT_EQ(clicked.count(), 1);
    EXPECT_EQ(clicked.at(0).at(0).toString(), QStringLiteral("ar-3"));
    key(Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), after);
    key(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(at(), std::optional<std::size_t>(2));
    key(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(at(), std::optional<std::size_t>(0));
    // Keypad Enter presses the focused link like Return, here credit 0.
    key(Qt::Key_Enter, Qt::KeypadModifier);
    ASSERT_EQ(clicked.count(), 2);
    EXPECT_EQ(clicked.at(1).at(0).toString(), QStringLiteral("ar-1"));
    key(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), before);

    QAccessibleInterface* line = QAccessible::queryAccessibleInterface(links);
    ASSERT_NE(line, nullptr);
    // Only the two credits with ids are children; the plain name is not one.
    ASSERT_EQ(line->childCount(), 2);
    QAccessibleInterface* second = line->child(1);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->role(), QAccessible::Link);
    EXPECT_EQ(second->text(QAccessible::Name), QStringLiteral("The Cartographers"));
    ASSERT_NE(second->actionInterface(), nullptr);
    EXPECT_EQ(second->actionInterface()->actionNames().value(0), QAccessibleActionInterface::pressAction());
    // The press action emits the same signal as a click, here for the second link, credit "ar-3".
    second->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    ASSERT_EQ(clicked.count(), 3);
    EXPECT_EQ(clicked.at(2).at(0).toString(), QStringLiteral("ar-3"));

    // Plain names alone are text: no stop for Tab.
    links->setArtists({credit("", "Session Players")}, QStringLiteral("Unknown Artist"));
    EXPECT_EQ(links->focusPolicy(), Qt::NoFocus);
    // The interface queried earlier is reused and now reports no children, since plain names give
    // no links.
    EXPECT_EQ(line->childCount(), 0);
}

TEST(ArtistLinks, AccentsOverCapitalsStayWhole) {
    const QString name = QString::fromUtf8("\u00dc\u00d1\u00c9\u00c5 \u014csaka");
    // Returns the ink height: rows from the first to the last holding any non-white pixel.
    const auto ink = [](const QImage& image) {
        int top = -1;
        int bottom = -1;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixel(x, y) != qRgb(255, 255, 255)) {
                    if (top < 0) top = y;
                    bottom = y;
                    break;
                }
        return bottom - top;
    };
    for (int pixels : {10, 11, 12, 13, 15, 17}) {
        SCOPED_TRACE(pixels);
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(pixels);
        ArtistLinks links;
        links.setFont(font);
        // An empty id makes the accented name plain text drawn in the line's own colour.
        links.setArtists({credit("", name.toStdString())}, QStringLiteral("Unknown Artist"));
        QPalette palette = links.palette();
        palette.setColor(QPalette::Window, Qt::white);
        links.setPalette(palette);
        links.setAutoFillBackground(true);
        links.resize(links.sizeHint());
        const QImage shown = links.grab().toImage().convertToFormat(QImage::Format_RGB32);

        // The same text alone, with room all around.
        QImage alone(shown.width() + 20, shown.height() + 40, QImage::Format_RGB32);
        alone.fill(Qt::white);
        {
            QPainter painter(&alone);
            painter.setFont(font);
            painter.setPen(Qt::black);
            painter.drawText(QPoint(0, alone.height() / 2), name);
        }
        // Equal ink heights mean the widget clipped neither the accents nor the descenders at this
        // size.
        EXPECT_EQ(ink(shown), ink(alone));
    }
}

TEST(ArtistLinks, PicturesEveryCase) {
    QWidget sheet;
    sheet.setAutoFillBackground(true);
    auto* column = new QVBoxLayout(&sheet);
    // The empty list shows the fallback, then one link, then links around a plain name.
    const std::vector<std::vector<Artist>> lines = {
        {},
        {credit("ar-1", "Harriet")},
        {credit("ar-1", "Harriet"), credit("", "Session Players"), credit("ar-3", "The Cartographers")},
    };
    for (const auto& artists : lines) {
        auto* links = new ArtistLinks(&sheet);
        links->setFont(textFont(TextStyle::title3));
        links->setLinkColor(QColor(0x1E, 0x64, 0xD2));
        links->setArtists(artists, QStringLiteral("Unknown Artist"));
        column->addWidget(links);
    }
    auto* narrow = new ArtistLinks(&sheet);
    narrow->setArtists(lines[2], QStringLiteral("Unknown Artist"));
    // At 180 pixels the three credits cannot fit, so the screenshot shows the cut line.
    narrow->setFixedWidth(180);
    column->addWidget(narrow);
    sheet.resize(360, 150);
    EXPECT_FALSE(
        saveScreenshot(sheet, QStringLiteral("library-window"), QStringLiteral("artist-links")).isEmpty());
}

} // namespace
} // namespace sorvalind::test
