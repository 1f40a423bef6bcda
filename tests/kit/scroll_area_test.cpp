// A scroll area as a screen reader reads it: its viewport, then its scroll
// bar while the bar shows. A reader that counted the children before the bar
// went and asks for the last of them gets none, not an object read from past
// the end of the list.

#include "reader/scroll_area.h"

#include "support/widgets/gui_wait.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QPoint>
#include <QScrollBar>
#include <QWidget>

namespace sorvalind::test {
namespace {

TEST(ScrollArea, AReaderFindsItsViewportAndShownBarAndNothingPastThem) {
    QWidget window;
    window.resize(300, 200);
    auto* area = new ScrollArea(&window);
    area->setGeometry(0, 0, 300, 200);
    area->setWidgetResizable(true);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget;
    content->setMinimumSize(100, 1000);
    area->setWidget(content);
    window.show();
    QScrollBar* bar = area->verticalScrollBar();
    ASSERT_TRUE(waitUntil([&] { return bar->isVisible(); }));

    QAccessibleInterface* read = QAccessible::queryAccessibleInterface(area);
    ASSERT_NE(read, nullptr);
    ASSERT_EQ(read->childCount(), 2);
    EXPECT_EQ(read->child(0)->object(), area->viewport());
    EXPECT_EQ(read->child(1)->object(), bar->parentWidget());
    EXPECT_EQ(read->indexOfChild(read->child(1)), 1);
    const QPoint onBar = bar->mapToGlobal(bar->rect().center());
    EXPECT_EQ(read->childAt(onBar.x(), onBar.y()), read->child(1));

    // The content shrinks and the bar goes; the reader asks for the second
    // child it counted.
    content->setMinimumSize(100, 10);
    ASSERT_TRUE(waitUntil([&] { return !bar->isVisible(); }));
    EXPECT_EQ(read->childCount(), 1);
    EXPECT_EQ(read->child(1), nullptr);
    EXPECT_EQ(read->child(-1), nullptr);
    EXPECT_EQ(read->child(0)->object(), area->viewport());
}

} // namespace
} // namespace sorvalind::test
