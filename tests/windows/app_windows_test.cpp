// The two windows: their sizes and limits, the help window made when asked
// and deleted when closed, and an application that keeps running with both
// closed.

#include "windows_fixture.h"

#include <QApplication>
#include <QMainWindow>
#include <QPointer>
#include <QTest>

namespace sorvalind::test {
namespace {

using AppWindowsTest = WindowsFixture;

TEST_F(AppWindowsTest, OpenAtTheirSizesAndGoNoSmallerThanTheirContent) {
    launch();
    QMainWindow& main = *windows->mainWindow();
    EXPECT_EQ(main.objectName(), QStringLiteral("main"));
    EXPECT_EQ(main.windowTitle(), QStringLiteral("Sorvalind"));
    EXPECT_EQ(main.size(), QSize(1180, 780));
    // Asks for a size below the minimum. The window holds at its content's minimum, so only lower
    // bounds are checked, not exact sizes. settle() lets the resize and layout events run first.
    main.resize(400, 300);
    settle();
    EXPECT_GE(main.width(), 780);
    EXPECT_GE(main.height(), 540);

    commands().help()->trigger();
    // A QPointer turns null if the window is deleted, so later checks can tell a window that was
    // destroyed from one that is still alive.
    QPointer<QMainWindow> help = windows->helpWindow();
    ASSERT_TRUE(help);
    EXPECT_EQ(help->objectName(), QStringLiteral("help"));
    EXPECT_EQ(help->windowTitle(), QStringLiteral("Sorvalind Help"));
    EXPECT_EQ(help->size(), QSize(820, 640));
    EXPECT_TRUE(help->isVisible());
    // Asking again brings the same window forward.
    commands().help()->trigger();
    // The same pointer as before means a second trigger raised the existing window instead of
    // building another one.
    EXPECT_EQ(windows->helpWindow(), help.data());
}

// Escape closes the help window, as Ctrl+W does.
TEST_F(AppWindowsTest, EscapeClosesTheHelpWindow) {
    launch();
    commands().help()->trigger();
    QPointer<QMainWindow> help = windows->helpWindow();
    ASSERT_TRUE(help);
    QApplication::setActiveWindow(help);
    ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == help.data(); }));
    QWidget* focus = QApplication::focusWidget();
    // The key goes where a real keypress would: the focused widget if it lies inside the help
    // window, else the help window itself.
    QTest::keyClick(focus && help->isAncestorOf(focus) ? focus : help.data(), Qt::Key_Escape);
    // The pointer is polled, since the window is only gone once the event loop has run its
    // deletion.
    EXPECT_TRUE(waitUntil([&] { return help.isNull(); })) << "Escape left the help open";
}

TEST_F(AppWindowsTest, ClosingBothWindowsKeepsTheApplicationAndTheCommandsReopenThem) {
    launch();
    commands().help()->trigger();
    QPointer<QMainWindow> help = windows->helpWindow();
    // Only the help window is deleted on close; the main window is just hidden, so its pointer
    // stays valid for the checks below.
    help->close();
    windows->mainWindow()->close();
    ASSERT_TRUE(waitUntil([&] { return help.isNull(); })) << "the help window is deleted when closed";
    EXPECT_FALSE(windows->mainWindow()->isVisible());
    // `quits` counts quit requests, so zero shows that closing the last window does not end the
    // application.
    EXPECT_EQ(quits, 0);

    // The help window was deleted, so this trigger must build a new one.
    commands().help()->trigger();
    ASSERT_TRUE(windows->helpWindow());
    EXPECT_NE(windows->helpWindow(), nullptr);
    EXPECT_TRUE(windows->helpWindow()->isVisible());
    commands().settings()->trigger();
    EXPECT_TRUE(windows->mainWindow()->isVisible());
    EXPECT_EQ(content().kind(), MainContentKind::library) << "the main window kept its content";

    commands().quit()->trigger();
    // Only the Quit command raises the count.
    EXPECT_EQ(quits, 1);
}

} // namespace
} // namespace sorvalind::test
