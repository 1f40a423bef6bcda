#pragma once
// The application's two windows and what ties them together. "main"
// (1180 × 780, no smaller than its content's 780 × 540) holds the main
// content and lives as long as the application: closing it only hides it.
// "help" (820 × 640, no smaller than its content) is made when asked for and
// deleted when closed. Each has its own menu bar over the one set of
// commands. Closing both leaves the application running; coming back to the
// front runs the activation.
//
// GUI thread only.

#include "shell/shell_views.h"

#include <QMainWindow>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

namespace sorvalind {

class AppActivation;
class AppCommands;
class AppCoordinator;
class AppModel;
class Executor;
class MainContent;
class WindowActivity;

class AppWindows : public QObject {
    Q_OBJECT
public:
    static constexpr int mainWidth = 1180;
    static constexpr int mainHeight = 780;
    static constexpr int helpWidth = 820;
    static constexpr int helpHeight = 640;

    AppWindows(std::shared_ptr<AppCoordinator> coordinator, Executor& mainActor, ShellViews views,
               std::function<void()> quit, QObject* parent = nullptr);
    ~AppWindows() override;

    // Shows the window, or brings it to the front when it is open.
    void showMain();
    void showHelp();
    // The keyboard to the first field of the connection form the main
    // window shows, once it shows one within `turns` turns of the event
    // loop.
    void focusConnectionForm(int turns = 50);
    // The keyboard to the settings page's first control, once the main
    // window shows the page within `turns` turns, unless it is on the page.
    void focusSettingsPage(int turns = 50);
    // Asks `model` for a refresh through the library window that shows it,
    // which answers the user; without one, of the model alone.
    void refreshLibrary(AppModel& model);

    QMainWindow* mainWindow() const noexcept { return main_.get(); }
    // None while the help window is closed.
    QMainWindow* helpWindow() const noexcept { return help_; }
    MainContent* content() const noexcept { return content_; }
    AppCommands& commands() const noexcept { return *commands_; }
    WindowActivity& activity() const noexcept { return *activity_; }
    AppActivation& activation() const noexcept { return *activation_; }

private:
    static void bringForward(QMainWindow& window);
    // Calls `focus` now and at each of the next `turns` turns of the event
    // loop until it answers that it found what takes the keyboard: a page
    // made to show something shows it a few turns later (its layout shows
    // its parts at the next turn).
    void focusOnceShown(std::function<bool()> focus, int turns);

    std::shared_ptr<AppCoordinator> coordinator_;
    ShellViews views_;
    AppCommands* commands_;
    AppActivation* activation_;
    WindowActivity* activity_;
    std::unique_ptr<QMainWindow> main_;
    MainContent* content_;
    QPointer<QMainWindow> help_;
};

} // namespace sorvalind
