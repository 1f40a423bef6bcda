// The menu commands in the three states of the application (no model yet, a
// signed-out model, a signed-in one), what they do, and the Playback menu
// following the controller of whichever model is current.

#include "windows_fixture.h"

#include "model/app_model.h"
#include "playback/playback_controller.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTest>

namespace sorvalind::test {
namespace {

// One row per application state, checked by expectState.
struct Expected {
    const char* state;
    const char* connectionTitle;
    bool modelCommands; // Settings… and the connection item
    bool refresh;
    bool playbackShown;
    // Covers both the Playback menu and Previous Track, which follow each other.
    bool playbackEnabled;
};

class Commands : public WindowsFixture {
protected:
    // Looks the menu up by its object name among the bar's children. It returns null if the menu
    // is not there, and the dereferences in expectState and below rely on it being found.
    QMenu* playbackMenu(QMainWindow& window) {
        return window.menuBar()->findChild<QMenu*>(QStringLiteral("playback"));
    }

    void expectState(const Expected& e) {
        SCOPED_TRACE(e.state);
        // Runs pending events first, so action states updated by queued signals match the current
        // state.
        settle();
        AppCommands& c = commands();
        EXPECT_EQ(c.connection()->text().toStdString(), e.connectionTitle);
        EXPECT_EQ(c.connection()->isEnabled(), e.modelCommands);
        EXPECT_EQ(c.settings()->isEnabled(), e.modelCommands);
        EXPECT_EQ(c.refreshLibrary()->isEnabled(), e.refresh);
        EXPECT_TRUE(c.help()->isEnabled());
        EXPECT_TRUE(c.quit()->isEnabled());
        // All four playback items are shown or hidden together.
        for (QAction* item : {c.playPause(), c.stop(), c.nextTrack(), c.previousTrack()})
            EXPECT_EQ(item->isVisible(), e.playbackShown) << item->text().toStdString();
        EXPECT_EQ(playbackMenu(*windows->mainWindow())->isEnabled(), e.playbackEnabled);
        EXPECT_EQ(c.previousTrack()->isEnabled(), e.playbackEnabled) << "Previous Track is always enabled";
        // Stop and Next Track stay disabled in all three states, because no queue is loaded in any
        // of them.
        EXPECT_FALSE(c.stop()->isEnabled()) << "nothing is loaded";
        EXPECT_FALSE(c.nextTrack()->isEnabled()) << "there is no next track";
    }
};

TEST_F(Commands, FollowTheThreeStatesOfTheApplication) {
    // Nothing published yet: the window is not even shown.
    expectState({"no model", "Connect to Server…", false, false, false, false});
    launch();
    expectState({"signed out", "Connect to Server…", true, false, true, false});
    signIn();
    expectState({"signed in", "Edit Connection Settings…", true, true, true, true});
    // Nothing is playing, so the toggle offers Play.
    EXPECT_EQ(commands().playPause()->text(), QStringLiteral("Play"));
}

TEST_F(Commands, TheirKeysComeFromTheKeyTableAndWorkFromEveryWindow) {
    AppCommands& c = commands();
    const struct {
        QAction* action;
        const char* keys;
    } cases[] = {
        {c.settings(), "Ctrl+,"},
        {c.connection(), "Ctrl+Shift+K"},
        {c.refreshLibrary(), "Ctrl+R"},
        {c.showSidebar(), "F9"},
        {c.nextTrack(), "Ctrl+Right"},
        {c.previousTrack(), "Ctrl+Left"},
        {c.help(), "F1"},
        {c.closeWindow(), "Ctrl+W"},
        {c.quit(), "Ctrl+Q"},
        {c.playPause(), "Space"},
        {c.stop(), ""},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.action->text().toStdString());
        // PortableText gives the same spelling on every platform, e.g. "Ctrl+," rather than a
        // platform symbol. Stop's empty string means it has no key.
        EXPECT_EQ(k.action->shortcut().toString(QKeySequence::PortableText).toStdString(), k.keys);
        // The application-wide context is what lets a key fire from the help window as well as the
        // main one.
        EXPECT_EQ(k.action->shortcutContext(), Qt::ApplicationShortcut);
    }
    // Both windows' bars hold the very same actions, and their keys work in
    // whichever window is in front.
    launch();
    signIn();
    windows->showHelp();
    QApplication::setActiveWindow(windows->helpWindow());
    ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == windows->helpWindow(); }));
    QTest::keyClick(windows->helpWindow(), Qt::Key_Comma, Qt::ControlModifier);
    EXPECT_EQ(world.current()->route().value(), std::optional<std::string>("Settings"));
    // The route is moved away from Settings so the next check proves that Ctrl+Shift+K alone sets
    // it back.
    world.current()->setRoute("Albums");
    // Settings brings the main window forward, so the help window is made active again before the
    // second key goes to it.
    QApplication::setActiveWindow(windows->helpWindow());
    QTest::keyClick(windows->helpWindow(), Qt::Key_K, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(world.coordinator().connectionPresented().value());
    EXPECT_EQ(world.current()->route().value(), std::optional<std::string>("Settings"));
    for (QMainWindow* window : {windows->mainWindow(), windows->helpWindow()}) {
        QList<QAction*> all;
        // Gathers every action from all menus in this window's bar. Pointer equality then shows
        // both bars share the same action objects rather than copies.
        for (QMenu* menu : window->menuBar()->findChildren<QMenu*>())
            all += menu->actions();
        for (QAction* action : {c.settings(), c.connection(), c.playPause(), c.help(), c.quit()})
            EXPECT_TRUE(all.contains(action)) << window->objectName().toStdString();
    }
}

// A screen reader hears a menu item by its name and its keys apart. Space,
// shown beside Play, is no shortcut: pressed in a window it goes to the
// focused widget and plays nothing.
TEST_F(Commands, MenuItemsAreNamedWithoutTheirKeysAndSpaceIsNoShortcut) {
    launch();
    signIn();
    for (QMenu* menu : windows->mainWindow()->menuBar()->findChildren<QMenu*>()) {
        QAccessibleInterface* read = QAccessible::queryAccessibleInterface(menu);
        ASSERT_NE(read, nullptr);
        for (int i = 0; i < read->childCount(); ++i) {
            const QString name = read->child(i)->text(QAccessible::Name);
            // A tab would mean the shortcut text had leaked into the item's accessible name.
            EXPECT_FALSE(name.contains(QLatin1Char('\t'))) << name.toStdString();
        }
    }
    QAccessibleInterface* playback =
        QAccessible::queryAccessibleInterface(playbackMenu(*windows->mainWindow()));
    // Play is expected as the menu's first item.
    QAccessibleInterface* play = playback->child(0);
    ASSERT_NE(play, nullptr);
    EXPECT_EQ(play->text(QAccessible::Name), QStringLiteral("Play"));
    EXPECT_EQ(play->text(QAccessible::Accelerator), QStringLiteral("Space"));

    PlaybackController* controller = world.current()->playback().controller();
    // A song is played and then paused, so a Space that reached the menu's Play would resume it
    // and flip isPlaying.
    controller->play({world.playableSong("so-1")}, std::nullopt, std::nullopt, std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return controller->isPlaying().value(); }));
    controller->pause();
    settle();
    windows->showHelp();
    QApplication::setActiveWindow(windows->helpWindow());
    ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == windows->helpWindow(); }));
    QWidget* focus = QApplication::focusWidget();
    // Space goes to the focused widget, or to the help window if nothing has focus.
    QTest::keyClick(focus ? focus : windows->helpWindow(), Qt::Key_Space);
    settle();
    EXPECT_FALSE(controller->isPlaying().value()) << "Space fired the menu's Play";
}

TEST_F(Commands, SettingsAndConnectionBringTheMainWindowBackOnTheSettingsPage) {
    launch();
    signIn();
    AppModel& model = *world.current();
    // The query is set so the check below can show that opening Settings clears it to "".
    model.setQuery("beatles");
    windows->mainWindow()->close();
    settle();
    ASSERT_FALSE(windows->mainWindow()->isVisible());

    commands().settings()->trigger();
    settle();
    EXPECT_TRUE(windows->mainWindow()->isVisible());
    EXPECT_EQ(model.route().value(), std::optional<std::string>("Settings"));
    EXPECT_EQ(model.query().value(), "");
    // Settings only changes the route; it does not present the connection dialog.
    EXPECT_FALSE(world.coordinator().connectionPresented().value());
    EXPECT_TRUE(content().findChild<QLabel*>(QStringLiteral("settingsPage")));

    model.setRoute("Albums");
    windows->mainWindow()->close();
    commands().connection()->trigger();
    settle();
    EXPECT_TRUE(windows->mainWindow()->isVisible());
    // Unlike Settings, the connection command also presents the connection dialog, and it still
    // lands on the Settings route.
    EXPECT_TRUE(world.coordinator().connectionPresented().value());
    EXPECT_EQ(model.route().value(), std::optional<std::string>("Settings"));

    // Counts search3 requests before the refresh. The refresh counts as done once syncing has
    // stopped and the count has risen.
    const std::size_t pages = world.server().requestCount("search3");
    commands().refreshLibrary()->trigger();
    ASSERT_TRUE(waitUntil(
        [&] { return !model.syncing().value() && world.server().requestCount("search3") > pages; }));
}

TEST_F(Commands, PlaybackActsOnTheControllerOfTheModelSignedInLast) {
    launch();
    // The second round signs in again, so the menu must now follow the newer model's controller,
    // not the first one.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        signIn();
        PlaybackController* controller = world.current()->playback().controller();
        ASSERT_NE(controller, nullptr);
        // Two songs starting at so-1, so Next can move once and then reaches the end of the queue.
        controller->play({world.playableSong("so-1"), world.playableSong("so-2")}, "so-1", std::nullopt,
                         std::nullopt);
        ASSERT_TRUE(waitUntil([&] { return controller->isPlaying().value(); }));
        settle();
        EXPECT_TRUE(commands().playPause()->text().startsWith(QStringLiteral("Pause")));
        EXPECT_TRUE(commands().stop()->isEnabled());
        EXPECT_TRUE(commands().nextTrack()->isEnabled());

        commands().nextTrack()->trigger();
        // The trigger moves the controller at once; only the action states need settle() to catch
        // up.
        EXPECT_EQ(controller->current()->id, "so-2");
        settle();
        EXPECT_FALSE(commands().nextTrack()->isEnabled()) << "the last song has no next one";
        EXPECT_TRUE(commands().previousTrack()->isEnabled());

        commands().playPause()->trigger();
        EXPECT_FALSE(controller->isPlaying().value());
        settle();
        EXPECT_TRUE(commands().playPause()->text().startsWith(QStringLiteral("Play")));

        // Previous works while paused and goes back from so-2 to so-1.
        commands().previousTrack()->trigger();
        EXPECT_EQ(controller->current()->id, "so-1");
        commands().stop()->trigger();
        // Stop rewinds the position to 0.0.
        EXPECT_EQ(controller->position().value(), 0.0);
    }
}

} // namespace
} // namespace sorvalind::test
