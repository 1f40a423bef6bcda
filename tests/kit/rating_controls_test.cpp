// The favourite and rating controls show what they are given, report the
// user's choice and carry the texts people and screen readers meet: menu
// items, tooltips, accessible names and descriptions. A click on the current
// star rates it again; only "No Rating" and the clear button clear.

#include "kit/favorite_controls.h"
#include "kit/plain_text.h"
#include "kit/rating_controls.h"
#include "kit/symbols.h"
#include "kit/text_styles.h"

#include "support/widgets/gui_wait.h"
#include "support/widgets/screenshots.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QGridLayout>
#include <QLabel>
#include <QMenu>
#include <QTest>
#include <QToolButton>

namespace sorvalind::test {
namespace {

// Whether `button` shows symbol `name` in `colour` (a symbol that is not
// bundled would paint nothing and match an empty icon).
bool shows(const QToolButton& button, const QString& name, const QColor& colour) {
    if (!hasSymbol(name)) return false;
    const QSize size = button.iconSize();
    // Both images are converted to the same premultiplied format before comparing, so QImage
    // equality compares the pixels rather than the storage formats, and the symbol is painted at
    // the button's own icon size.
    return button.icon().pixmap(size).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied) ==
           symbolPixmap(name, size, colour).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// Each state gets a fresh menu, which checks three things: the label flips between adding and
// removing, an icon is present either way, and triggering calls the callback exactly once.
TEST(FavoriteMenuAction, OffersToAddOrRemoveAndRunsItsAction) {
    for (const bool favorite : {false, true}) {
        QMenu menu;
        int runs = 0;
        QAction* item = addFavoriteMenuAction(menu, favorite, [&] { ++runs; });
        EXPECT_EQ(item->text(),
                  favorite ? QStringLiteral("Remove from Favorites") : QStringLiteral("Add to Favorites"));
        EXPECT_FALSE(item->icon().isNull());
        item->trigger();
        EXPECT_EQ(runs, 1);
    }
}

// Each row pairs a stored rating with the index of the item expected to be checked; a missing
// rating and 0 both check item 0, "No Rating".
TEST(RatingMenu, ChecksTheEffectiveRatingAndReportsEveryChoice) {
    const struct {
        std::optional<std::int64_t> rating;
        int checked;
    } cases[] = {{std::nullopt, 0}, {0, 0}, {1, 1}, {3, 3}, {5, 5}};
    for (const auto& row : cases) {
        SCOPED_TRACE(row.checked);
        QMenu menu;
        std::vector<int> chosen;
        QMenu* rating = addRatingMenu(menu, row.rating, [&](int value) { chosen.push_back(value); });
        EXPECT_EQ(rating->title(), QStringLiteral("Rating"));
        EXPECT_FALSE(rating->icon().isNull());
        const QList<QAction*> items = rating->actions();
        // There are exactly six items, ordered by value: item 0 is "No Rating" and item n is n
        // stars, so items[value] also predicts the value the callback receives.
        ASSERT_EQ(items.size(), 6);
        const QStringList texts = {QStringLiteral("No Rating"), QStringLiteral("1 star"),
                                   QStringLiteral("2 stars"),   QStringLiteral("3 stars"),
                                   QStringLiteral("4 stars"),   QStringLiteral("5 stars")};
        for (int value = 0; value <= 5; ++value) {
            EXPECT_EQ(items[value]->text(), texts[value]);
            // Exactly one item is checked per row, the one at the effective rating.
            EXPECT_EQ(items[value]->isChecked(), value == row.checked) << value;
        }
        // Every item is triggered, including the one already checked, and each must report its
        // value once, in menu order.
        for (QAction* item : items)
            item->trigger();
        EXPECT_EQ(chosen, (std::vector<int>{0, 1, 2, 3, 4, 5}));
    }
}

TEST(FavoriteButton, ChangesSymbolTooltipNameAndStateTogetherAndClicksInBothStates) {
    int clicks = 0;
    // The name passed here and to setFavorite is the one that appears in the tooltip and
    // accessible name below.
    FavoriteButton button(false, QStringLiteral("Blue Train"), [&] { ++clicks; });
    button.show();
    // The button has a fixed 32 by 32 size once shown.
    EXPECT_EQ(button.size(), QSize(32, 32));
    // No foreground is given to this button, so the hearts are expected in the palette's button
    // text colour.
    const QColor ink = button.palette().color(QPalette::ButtonText);
    for (const bool favorite : {false, true, false}) {
        SCOPED_TRACE(favorite);
        button.setFavorite(favorite, QStringLiteral("Blue Train"));
        const QString title = favorite ? QStringLiteral("Remove Blue Train from Favorites")
                                       : QStringLiteral("Add Blue Train to Favorites");
        // The tooltip is the title run through plainToolTip, while the accessible name is the bare
        // title.
        EXPECT_EQ(button.toolTip(), plainToolTip(title));
        EXPECT_EQ(button.accessibleName(), title);
        EXPECT_EQ(button.accessibleDescription(),
                  favorite ? QStringLiteral("Favorite") : QStringLiteral("Not favorite"));
        // A favourite shows the filled heart and a non-favourite the outline, both in the ink
        // colour.
        EXPECT_TRUE(shows(button, favorite ? QStringLiteral("heart.fill") : QStringLiteral("heart"), ink));
        const int before = clicks;
        // A click reaches the callback once in either state; the state itself changes only through
        // setFavorite above.
        QTest::mouseClick(&button, Qt::LeftButton);
        EXPECT_EQ(clicks, before + 1);
    }
}

// Each row gives a stored rating, the effective rating it should become (a missing rating and 0
// both become 0) and the spoken description.
TEST(StarRatingControl, FillsStarsUpToTheRatingAndReadsItOut) {
    const struct {
        std::optional<std::int64_t> rating;
        int effective;
        const char* value;
    } cases[] = {{std::nullopt, 0, "No rating"},
                 {0, 0, "No rating"},
                 {1, 1, "1 out of 5 stars"},
                 {3, 3, "3 out of 5 stars"},
                 {5, 5, "5 out of 5 stars"}};
    for (const auto& row : cases) {
        SCOPED_TRACE(row.effective);
        // With no foreground (the third argument), filled stars are expected in accentColor and
        // empty stars and the clear button in the palette's secondary text colour.
        StarRatingControl control(row.rating, QStringLiteral("Blue Train"), std::nullopt, [](int) {});
        const QColor secondary = secondaryTextColor(control.palette());
        EXPECT_EQ(control.rating(), row.effective);
        EXPECT_EQ(control.accessibleName(), QStringLiteral("Rating for Blue Train"));
        EXPECT_EQ(control.accessibleDescription(), QString::fromLatin1(row.value));
        for (int value = 1; value <= 5; ++value) {
            SCOPED_TRACE(value);
            // Stars are numbered 1 to 5, matching the rating values.
            ToggleButton* star = control.star(value);
            EXPECT_EQ(star->size(), QSize(22, 24));
            // Every star up to the rating is filled, but only the star equal to the rating is on;
            // with rating 3, stars 1 to 3 are filled and only star 3 is on, and with rating 0 none
            // is on.
            const bool filled = value <= row.effective;
            EXPECT_TRUE(filled ? shows(*star, QStringLiteral("star.fill"), accentColor())
                               : shows(*star, QStringLiteral("star"), secondary));
            EXPECT_EQ(star->isOn(), value == row.effective) << "the selected star";
            // The text is singular for 1 and plural from 2 up.
            const QString help = value == 1 ? QStringLiteral("Rate Blue Train 1 star")
                                            : QStringLiteral("Rate Blue Train %1 stars").arg(value);
            EXPECT_EQ(star->toolTip(), plainToolTip(help));
            EXPECT_EQ(star->accessibleName(), help);
        }
        QToolButton* clear = control.clearButton();
        // The clear button is enabled only while the effective rating is nonzero.
        EXPECT_EQ(clear->isEnabled(), row.effective != 0);
        // Unlike the stars, the clear button's tooltip is compared as is and leaves out the name,
        // which only its accessible name carries.
        EXPECT_EQ(clear->toolTip(), QStringLiteral("Clear rating"));
        EXPECT_EQ(clear->accessibleName(), QStringLiteral("Clear rating for Blue Train"));
        EXPECT_TRUE(shows(*clear, QStringLiteral("xmark.circle"), secondary));
    }
}

TEST(StarRatingControl, AClickRatesThatStarAgainAndOnlyTheClearButtonClears) {
    std::vector<int> rated;
    // Every value the control reports is recorded in order.
    StarRatingControl control(5, QStringLiteral("Blue Train"), std::nullopt,
                              [&](int value) { rated.push_back(value); });
    control.show();
    // Clicking star 5 while the rating is 5 reports 5 again rather than clearing.
    QTest::mouseClick(control.star(5), Qt::LeftButton);
    QTest::mouseClick(control.star(2), Qt::LeftButton);
    QTest::mouseClick(control.clearButton(), Qt::LeftButton);
    // The clear button reports 0 through the same callback the stars use.
    EXPECT_EQ(rated, (std::vector<int>{5, 2, 0}));
    // The control keeps showing the rating it was given until it is given another.
    EXPECT_TRUE(control.star(5)->isOn());
    // Although star 2 was clicked, it is not on, because the control was never given 2.
    EXPECT_FALSE(control.star(2)->isOn());
    // Once the rating is 0 the clear button is disabled, so the click below reports nothing and
    // the count stays at 3.
    control.setRating(0);
    QTest::mouseClick(control.clearButton(), Qt::LeftButton);
    EXPECT_EQ(rated.size(), 3u) << "the clear button is disabled without a rating";

    // A foreground colour takes every star and the clear button alike.
    const QColor white(Qt::white);
    control.setRating(2);
    control.setForeground(white);
    // With rating 2, star 1 is filled and star 4 empty, so both symbols are checked in white,
    // replacing the accent and secondary colours.
    EXPECT_TRUE(shows(*control.star(1), QStringLiteral("star.fill"), white));
    EXPECT_TRUE(shows(*control.star(4), QStringLiteral("star"), white));
    EXPECT_TRUE(shows(*control.clearButton(), QStringLiteral("xmark.circle"), white));
}

// The pointer over a star previews its rating, the stars up to it filled,
// until it leaves; the style's hover panel never covers a star, which on a
// dark header in white left a plain white square, nor the clear button or
// the heart beside them.
TEST(StarRatingControl, ThePointerOverAStarPreviewsItsRatingAndKeepsItsSymbol) {
    // Each row gives a header background and an optional foreground; the dark row gives white both
    // to the palette's button text and to the control.
    const struct {
        const char* name;
        QColor background;
        std::optional<QColor> foreground;
    } cases[] = {{"a dark header in white", QColor(41, 51, 61), QColor(Qt::white)},
                 {"a light header in the default colours", QColor(236, 236, 236), std::nullopt}};
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        QWidget header;
        header.setAutoFillBackground(true);
        QPalette palette = header.palette();
        palette.setColor(QPalette::Window, row.background);
        // Setting ButtonText makes the heart, which takes its ink from the palette, white on the
        // dark header too.
        if (row.foreground) palette.setColor(QPalette::ButtonText, *row.foreground);
        header.setPalette(palette);
        // The heart and the control are created with new and are reparented to the header when the
        // layout adds them.
        auto* heart = new FavoriteButton(false, QStringLiteral("Blue Train"), [] {});
        auto* control = new StarRatingControl(1, QStringLiteral("Blue Train"), row.foreground, [](int) {});
        auto* layout = new QGridLayout(&header);
        layout->addWidget(heart, 0, 0);
        layout->addWidget(control, 0, 1);
        header.show();
        // Pending layout and paint events are processed so the grabs below see the laid-out,
        // painted header.
        processEvents();
        const auto shot = [&](QWidget* button) {
            // Each shot grabs the header's area under the button, so it includes the header
            // background and any hover panel the style paints, not only the icon.
            return header.grab(QRect(button->mapTo(&header, QPoint()), button->size())).toImage();
        };
        const auto star = [&](int value) { return shot(control->star(value)); };
        // The pointer is moved onto the widget, then the helper waits until Qt reports it under
        // the mouse; a false result stops the row through ASSERT_TRUE.
        const auto hover = [&](QWidget* widget) {
            QTest::mouseMove(widget);
            return waitUntil([&] { return widget->underMouse(); });
        };
        // With rating 1, star 1 is the reference image for a filled star and star 4 the reference
        // for an empty one.
        ASSERT_TRUE(star(2) == star(4)) << "stars after the rating are empty";
        ASSERT_TRUE(star(1) != star(2));
        // The clear button and the heart are grabbed before any hover, as baselines for the checks
        // after hovering.
        const QImage clear = shot(control->clearButton());
        const QImage unhovered = shot(heart);

        ASSERT_TRUE(hover(control->star(3)));
        EXPECT_TRUE(star(3) == star(1)) << "the hovered star, filled";
        EXPECT_TRUE(star(2) == star(1)) << "a star before it, filled";
        EXPECT_TRUE(star(4) != star(1)) << "a star after it, empty";
        // The preview changes only what is painted: the rating stays 1, star 1 stays on and star 3
        // stays off.
        EXPECT_EQ(control->rating(), 1) << "a preview rates nothing";
        EXPECT_TRUE(control->star(1)->isOn());
        EXPECT_FALSE(control->star(3)->isOn());

        // Moving onto the clear button both ends the star preview and hovers the clear button for
        // the next check.
        ASSERT_TRUE(hover(control->clearButton()));
        EXPECT_TRUE(star(2) == star(4)) << "the preview ends as the pointer leaves";
        EXPECT_EQ(plainlyChangedPixels(clear, shot(control->clearButton())), 0)
            << "the clear button keeps its symbol under at most a faint wash";
        ASSERT_TRUE(hover(heart));
        EXPECT_EQ(plainlyChangedPixels(unhovered, shot(heart)), 0) << "so does the heart";
    }
}

// Builds a labelled sheet of every control state and saves screenshots of it, its hovered form and
// both menus, for a person to inspect.
TEST(RatingControls, PicturesTheControlsAndTheirMenus) {
    QWidget sheet;
    sheet.setAutoFillBackground(true);
    auto* grid = new QGridLayout(&sheet);
    const auto label = [&](const char* text, int row) {
        grid->addWidget(new QLabel(QString::fromLatin1(text)), row, 0);
    };
    label("Not a favourite", 0);
    grid->addWidget(new FavoriteButton(false, QStringLiteral("Blue Train"), [] {}), 0, 1, Qt::AlignLeft);
    label("Favourite", 1);
    grid->addWidget(new FavoriteButton(true, QStringLiteral("Blue Train"), [] {}), 1, 1, Qt::AlignLeft);
    label("No rating", 2);
    grid->addWidget(
        new StarRatingControl(std::nullopt, QStringLiteral("Blue Train"), std::nullopt, [](int) {}), 2, 1);
    label("3 stars", 3);
    grid->addWidget(new StarRatingControl(3, QStringLiteral("Blue Train"), std::nullopt, [](int) {}), 3, 1);
    label("5 stars", 4);
    grid->addWidget(new StarRatingControl(5, QStringLiteral("Blue Train"), std::nullopt, [](int) {}), 4, 1);
    // The tinted row repeats the dark header case: a dark window colour with a white foreground
    // given to the control.
    auto* tinted = new QWidget;
    tinted->setAutoFillBackground(true);
    QPalette dark = tinted->palette();
    dark.setColor(QPalette::Window, QColor(41, 51, 61));
    tinted->setPalette(dark);
    auto* tintedRow = new QGridLayout(tinted);
    tintedRow->addWidget(
        new StarRatingControl(4, QStringLiteral("Blue Train"), QColor(Qt::white), [](int) {}), 0, 0);
    label("4 stars on a tint", 5);
    grid->addWidget(tinted, 5, 1);
    EXPECT_FALSE(
        saveScreenshot(sheet, QStringLiteral("library-window"), QStringLiteral("rating-controls")).isEmpty());
    // The pointer over the third star on the tint: the first three lit.
    QTest::mouseMove(tinted->findChild<StarRatingControl*>()->star(3));
    processEvents();
    EXPECT_FALSE(
        saveScreenshot(sheet, QStringLiteral("library-window"), QStringLiteral("rating-controls-hovered"))
            .isEmpty());

    QMenu menu;
    // The favourite item and a submenu with rating 3 are added to the menu that is pictured.
    addFavoriteMenuAction(menu, true, [] {});
    QMenu* rating = addRatingMenu(menu, 3, [](int) {});
    // Each menu is popped up at the origin so it is visible before it is grabbed; the submenu is
    // shown on its own rather than by hovering its item.
    menu.popup(QPoint(0, 0));
    processEvents();
    EXPECT_FALSE(saveScreenshot(menu, QStringLiteral("library-window"), QStringLiteral("rating-context-menu"))
                     .isEmpty());
    rating->popup(QPoint(0, 0));
    processEvents();
    EXPECT_FALSE(saveScreenshot(*rating, QStringLiteral("library-window"), QStringLiteral("rating-submenu"))
                     .isEmpty());
    // Both popups are hidden before the menus go out of scope.
    rating->hide();
    menu.hide();
}

} // namespace
} // namespace sorvalind::test
