#pragma once
// The application's windows over a coordinator on the loopback server, with
// labelled stand-ins for the forms they embed, and a Quit that is only
// counted.

#include "shell/app_commands.h"
#include "shell/app_windows.h"
#include "shell/library_root.h"
#include "shell/main_content.h"
#include "shell/main_window_factory.h"

#include "support/widgets/gui_model_world.h"
#include "support/widgets/gui_wait.h"

#include "model/app_coordinator.h"
#include "model/app_model.h"

#include "library/song.h"

#include <gtest/gtest.h>

#include <QLabel>

#include <memory>
#include <optional>
#include <string>

namespace sorvalind::test {

inline QLabel* standIn(const char* name, QWidget* parent) {
    auto* label = new QLabel(QString::fromLatin1(name), parent);
    label->setObjectName(QString::fromLatin1(name));
    return label;
}

inline ShellViews standInViews() {
    return {
        .signInForm = [](std::shared_ptr<AppCoordinator>,
                         QWidget* parent) { return standIn("signInForm", parent); },
        .startupFailure = [](std::shared_ptr<AppCoordinator>,
                             QWidget* parent) { return standIn("startupFailure", parent); },
        .settingsPage = [](std::shared_ptr<AppModel>, std::shared_ptr<AppCoordinator>,
                           QWidget* parent) { return standIn("settingsPage", parent); },
        .help = [](QWidget* parent) { return standIn("help", parent); },
    };
}

// The library window over the model signed in last, once the shell shows
// it; null until then.
inline LibraryWindow* signedInWindow(AppWindows& windows, GuiModelWorld& world) {
    const LibraryRoot* root = windows.content()->libraryRoot();
    return root && root->model() == world.current() && root->factory() ? root->factory()->window() : nullptr;
}

// Shows the main window, launches, signs in to the loopback server and waits
// for the library window; null when one of those fails.
inline LibraryWindow* openSignedIn(AppWindows& windows, GuiModelWorld& world) {
    windows.showMain();
    if (!world.launch() || !world.connect()) return nullptr;
    if (!waitUntil([&] { return signedInWindow(windows, world) != nullptr; })) return nullptr;
    return signedInWindow(windows, world);
}

// Goes to the Songs page and waits for its own list.
inline bool showSongs(AppModel& model) {
    model.setRoute(std::string("Songs"));
    return waitUntil([&] {
        return !model.loading().value() && model.loadedSongRoute() == std::optional<std::string>("Songs");
    });
}

// A song of the library with the length and format of the loopback
// server's file for it, so that it really plays.
inline Song soundingSong(GuiModelWorld& world, Song song) {
    const Song playable = world.playableSong(song.id);
    song.duration = playable.duration;
    song.suffix = playable.suffix;
    return song;
}

struct WindowsFixture : ::testing::Test {
    GuiModelWorld world;
    int quits = 0;
    std::unique_ptr<AppWindows> windows;

    void makeWindows() {
        windows = std::make_unique<AppWindows>(world.sharedCoordinator(), world.mainActor(), standInViews(),
                                               [this] { ++quits; });
    }
    void SetUp() override { makeWindows(); }
    void TearDown() override { windows.reset(); }

    AppCommands& commands() { return windows->commands(); }
    MainContent& content() { return *windows->content(); }
    // Lets the windows follow what the model published.
    void settle() {
        for (int i = 0; i < 3; ++i)
            processEvents();
    }
    // Shows "main", which launches, and waits for the model.
    void launch() {
        windows->showMain();
        ASSERT_TRUE(world.launch());
        ASSERT_TRUE(waitUntil([&] { return content().libraryRoot() != nullptr; }));
        settle();
    }
    void signIn() {
        ASSERT_TRUE(world.connect());
        ASSERT_TRUE(waitUntil([&] {
            const LibraryRoot* root = content().libraryRoot();
            return root && root->model() == world.current();
        }));
        settle();
    }
};

} // namespace sorvalind::test
