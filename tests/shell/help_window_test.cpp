// The help window's content: where it opens, how topics change, the
// shortcut rows against the application's key table, and text that is
// neither cut off nor wider than its column at the window's smallest and
// the main window's default width; the topic's area, which the keyboard
// scrolls, is named and shows its focus.

#include "shell/help_topics.h"
#include "shell/help_window.h"

#include "kit/key_table.h"
#include "kit/text_styles.h"
#include "support/widgets/gui_wait.h"
#include "support/widgets/screenshots.h"

#include <gtest/gtest.h>

#include <QFontInfo>
#include <QGridLayout>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

namespace sorvalind::test {
namespace {

// Builds the QString from the pointer and the length together, because a std::string_view need not
// end in a null character; the length is cast to Qt's qsizetype.
QString title(HelpTopic topic) {
    const std::string_view text = HelpTopics::title(topic);
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Whether `page` shows `topic`: its heading is the first label.
bool shows(const HelpView& view, HelpTopic topic) {
    // Labels whose text is empty are passed over. The first label with text settles the answer, so
    // a page headed by another topic gives false at once and is not searched further.
    const QList<QLabel*> labels = view.page()->findChildren<QLabel*>();
    for (QLabel* label : labels)
        if (!label->text().isEmpty()) return label->text() == title(topic);
    // A page with no labels, or only empty ones, counts as showing no topic.
    return false;
}

// This test checks four things: the window's minimum size, that it opens on the connecting topic
// (listed as "Getting Started"), that the sidebar stays within its bounds, and that changing topic
// returns the page's scroll to its top.
TEST(HelpWindowTest, OpensOnGettingStartedAndStartsEveryTopicAtItsTop) {
    HelpView view;
    view.resize(820, 640);
    view.show();
    // Lets the show and the first layout finish before any size is read.
    processEvents();
    EXPECT_GE(view.minimumWidth(), 720);
    EXPECT_GE(view.minimumHeight(), 500);
    // An ASSERT, so that the checks on the list and page below run only when the window opened on
    // the expected topic.
    ASSERT_EQ(view.selection(), HelpTopic::connecting);
    EXPECT_EQ(view.topicList()->currentItem()->text(), QStringLiteral("Getting Started"));
    EXPECT_TRUE(shows(view, HelpTopic::connecting));
    EXPECT_GE(view.topicList()->width(), HelpView::sidebarMinimum);
    EXPECT_LE(view.topicList()->width(), HelpView::sidebarMaximum);
    // saveScreenshot gives back the saved file's path, and an empty path means nothing was
    // written.
    EXPECT_FALSE(
        saveScreenshot(view, QStringLiteral("shell"), QStringLiteral("help_getting_started")).isEmpty());

    // This topic is used because it is long enough to overflow a 640-high window, which the next
    // check requires before it scrolls.
    view.select(HelpTopic::troubleshooting);
    processEvents();
    QScrollBar* scroll = view.detail()->verticalScrollBar();
    ASSERT_GT(scroll->maximum(), 0) << "the page should be longer than the window";
    // The bottom of the page is reached first, so that a value of 0 after the switch proves a
    // reset. The same scroll bar pointer is read again later, so the detail area keeps one scroll
    // bar across topics.
    scroll->setValue(scroll->maximum());
    view.select(HelpTopic::library);
    processEvents();
    EXPECT_TRUE(shows(view, HelpTopic::library));
    EXPECT_EQ(scroll->value(), 0);

    // No selection: no row highlighted, the first page shown.
    view.select(std::nullopt);
    processEvents();
    EXPECT_EQ(view.selection(), std::nullopt);
    EXPECT_TRUE(view.topicList()->selectedItems().isEmpty());
    EXPECT_TRUE(shows(view, HelpTopic::connecting));

    // A new window opens on the first topic again.
    HelpView again;
    EXPECT_EQ(again.selection(), HelpTopic::connecting);
}

// The selected topic's row is filled with the accent: its symbol is drawn
// white there, as the main sidebar draws it, never in the accent itself.
TEST(HelpWindowTest, TheTopicsAreaTabReachesIsNamedAndShowsItsFocus) {
    HelpView view;
    view.resize(820, 640);
    view.show();
    view.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
    QScrollArea* area = view.detail();
    // Focus goes to the topic list with a tab reason, so that the next Tab moves focus along the
    // window's chain to the topic's area.
    view.topicList()->setFocus(Qt::TabFocusReason);
    processEvents();
    // Pending events run before each grab, so the image includes any repaint caused by the focus
    // change.
    const auto look = [&] {
        processEvents();
        return area->grab().toImage();
    };
    // The baseline image is taken while the topic list, not the area, has focus.
    const QImage unfocused = look();
    // Tab from the list must land on the area; the ASSERT stops the test if the focus chain skips
    // it.
    QTest::keyClick(view.topicList(), Qt::Key_Tab);
    ASSERT_TRUE(area->hasFocus());
    // Requires at least 20 pixels to differ plainly between the two grabs, so the focus must be a
    // visible mark.
    EXPECT_GE(plainlyChangedPixels(unfocused, look()), 20) << "the topic's area shows no focus";
    // The accessible name follows the topic shown, which is still the first topic because nothing
    // else was selected.
    EXPECT_EQ(area->accessibleName(), QStringLiteral("Getting Started"));
}

// The current row's icon, drawn in Selected mode, must contain a near-white opaque pixel. The same
// icon in Normal mode must contain a pixel exactly in the accent colour.
TEST(HelpWindowTest, TheSelectedTopicKeepsItsSymbolOnTheHighlight) {
    HelpView view;
    view.resize(820, 640);
    view.show();
    processEvents();
    QListWidget* list = view.topicList();
    ASSERT_NE(list->currentItem(), nullptr);
    const QColor accent = accentColor();
    const QIcon icon = list->currentItem()->icon();
    // Both modes are rendered at the list's own icon size, so the pixels compared are the ones the
    // list draws.
    const QImage selected = icon.pixmap(list->iconSize(), QIcon::Selected).toImage();
    const QImage normal = icon.pixmap(list->iconSize(), QIcon::Normal).toImage();
    bool anyWhite = false;
    bool anyAccent = false;
    // The loop runs over the selected image's size and reads the normal image at the same
    // coordinates; both come from one icon at one size.
    for (int y = 0; y < selected.height(); ++y)
        for (int x = 0; x < selected.width(); ++x) {
            // Only pixels above 200 alpha count, which leaves out anti-aliased edges. Lightness
            // above 240 on Qt's 0–255 scale counts as white.
            if (selected.pixelColor(x, y).alpha() > 200)
                anyWhite |= selected.pixelColor(x, y).lightness() > 240;
            if (normal.pixelColor(x, y).alpha() > 200)
                anyAccent |= normal.pixelColor(x, y).rgb() == accent.rgb();
        }
    EXPECT_TRUE(anyWhite);
    EXPECT_TRUE(anyAccent);
}

TEST(HelpWindowTest, ShowsTheScrollBarOnlyWhileThePageOverflows) {
    // One window through the cases in turn, so the bar must come and go.
    const struct {
        HelpTopic topic;
        int height;
        bool scrolls;
    } cases[] = {
        {HelpTopic::connecting, 640, false},
        {HelpTopic::troubleshooting, 640, true},
        {HelpTopic::connecting, 640, false},
        {HelpTopic::troubleshooting, 1800, false},
    };
    HelpView view;
    view.show();
    for (const auto& c : cases) {
        SCOPED_TRACE(HelpTopics::title(c.topic));
        SCOPED_TRACE(c.height);
        view.resize(820, c.height);
        view.select(c.topic);
        // Events are processed twice, so that work posted while handling the first round, such as
        // a relayout after the resize, also runs before the bar is checked.
        processEvents();
        processEvents();
        QScrollBar* scroll = view.detail()->verticalScrollBar();
        // Both visibility and range are compared, so a bar that is hidden but still scrolls fails,
        // as does one that is shown with nothing to scroll.
        EXPECT_EQ(scroll->isVisible(), c.scrolls);
        EXPECT_EQ(scroll->maximum() > 0, c.scrolls);
    }
}

TEST(HelpWindowTest, PrintsTheKeyTableRowByRow) {
    HelpView view;
    view.resize(820, 640);
    // The topic is chosen before the first show, so the shortcuts page is built without first
    // showing another topic.
    view.select(HelpTopic::shortcuts);
    view.show();
    processEvents();
    const QList<QGridLayout*> grids = view.page()->findChildren<QGridLayout*>();
    // Exactly one grid on the page, so grids.front() is the key table's grid.
    ASSERT_EQ(grids.size(), 1);
    QGridLayout* grid = grids.front();
    const std::vector<KeyBinding>& table = keyTable();
    // Each key binding has one grid row: column 0 holds the action and column 1 holds its keys.
    ASSERT_EQ(static_cast<std::size_t>(grid->rowCount()), table.size());
    int keysColumnLeft = -1;
    for (std::size_t row = 0; row < table.size(); ++row) {
        // qobject_cast gives null when the cell holds something other than a QLabel, and the
        // ASSERT below catches that.
        auto* action = qobject_cast<QLabel*>(grid->itemAtPosition(static_cast<int>(row), 0)->widget());
        auto* keys = qobject_cast<QLabel*>(grid->itemAtPosition(static_cast<int>(row), 1)->widget());
        ASSERT_TRUE(action && keys);
        EXPECT_EQ(action->text(), QString::fromUtf8(table[row].action));
        EXPECT_EQ(keys->text(), table[row].keysText());
        // QFontInfo reports the font actually resolved, not the one requested, so this checks the
        // font drawn. On failure it prints that font's family.
        EXPECT_TRUE(QFontInfo(keys->font()).fixedPitch()) << QFontInfo(keys->font()).family().toStdString();
        EXPECT_FALSE(QFontInfo(action->font()).fixedPitch());
        // One leading-aligned column of keys.
        if (keysColumnLeft < 0) keysColumnLeft = keys->x();
        EXPECT_EQ(keys->x(), keysColumnLeft);
    }
    EXPECT_FALSE(saveScreenshot(view, QStringLiteral("shell"), QStringLiteral("help_shortcuts")).isEmpty());
}

TEST(HelpWindowTest, EveryTextFitsItsColumnUncutAndCanBeSelected) {
    // 720 is the window's smallest width and 1180 is the main window's default width. Each topic
    // gets a fresh window at each width.
    for (int width : {720, 1180}) {
        for (HelpTopic topic : HelpTopics::all()) {
            SCOPED_TRACE(width);
            SCOPED_TRACE(HelpTopics::title(topic));
            HelpView view;
            view.resize(width, 640);
            view.select(topic);
            view.show();
            processEvents();
            // The text column is found by its object name, and every check below is measured
            // against it.
            QWidget* column = view.page()->findChild<QWidget*>(QStringLiteral("helpColumn"));
            ASSERT_NE(column, nullptr);
            EXPECT_LE(column->width(), HelpView::columnMaximum);
            // The column stays within its maximum width and at least pagePadding from the left,
            // and its right edge stays inside the viewport.
            EXPECT_GE(column->x(), HelpView::pagePadding);
            EXPECT_LE(column->x() + column->width(), view.detail()->viewport()->width());
            for (QLabel* label : view.page()->findChildren<QLabel*>()) {
                if (label->text().isEmpty()) continue;
                SCOPED_TRACE(label->text().left(40).toStdString());
                EXPECT_TRUE(label->textInteractionFlags() & Qt::TextSelectableByMouse);
                // Plain text format means any markup-like characters in the help text are shown
                // literally.
                EXPECT_EQ(label->textFormat(), Qt::PlainText);
                // A wrapped label must be as tall as its text needs at its current width. An
                // unwrapped label must be as wide as its size hint. Either way, no text is cut
                // off.
                if (label->wordWrap())
                    EXPECT_GE(label->height(), label->heightForWidth(label->width()));
                else
                    EXPECT_GE(label->width(), label->sizeHint().width());
                // The label's top-right corner, mapped into the column, must not pass the column's
                // right edge.
                EXPECT_LE(label->mapTo(column, QPoint(label->width(), 0)).x(), column->width());
            }
        }
    }
}

} // namespace
} // namespace sorvalind::test
