#pragma once
// A library window over a real model on the loopback server, with a
// labelled stand-in for the settings page, the song table on a worker of
// its own and preferences in memory. Screenshots go to
// <build>/screenshots/library-window/.

#include "library_window/busy_indicator.h"
#include "library_window/library_window.h"

#include "support/widgets/gui_model_world.h"
#include "support/widgets/gui_wait.h"
#include "support/widgets/screenshots.h"

#include "kit/text_styles.h"
#include "model/app_model.h"
#include "runtime/thread_executor.h"
#include "services/in_memory_preferences.h"

#include <gtest/gtest.h>

#include <QLabel>

#include <memory>
#include <string>

namespace sorvalind::test {

class LibraryWindowFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(world.launch());
        ASSERT_TRUE(world.connect());
        model = world.current();
        ASSERT_NE(model, nullptr);
    }

    void TearDown() override { window.reset(); }

    // Starts the program again on the same profile, as the next launch would
    // (after the world's keyring or password was set up for it); false when
    // the launch fails.
    [[nodiscard]] bool relaunch() {
        model.reset();
        world.restart();
        if (!world.launch()) return false;
        model = world.current();
        return model != nullptr;
    }

    LibraryWindowParts parts() {
        LibraryWindowParts parts;
        parts.pages.songRowWorker = &workers;
        parts.pages.settingsPage = [](std::shared_ptr<AppModel>, QWidget* parent) {
            auto* label = new QLabel(QStringLiteral("Settings page"), parent);
            label->setObjectName(QStringLiteral("settingsPage"));
            return label;
        };
        parts.preferences = &preferences;
        return parts;
    }

    void show(QSize size = QSize(1180, 780), std::optional<LibraryWindowParts> given = std::nullopt) {
        window = std::make_unique<LibraryWindow>(model, world.sharedCoordinator(), given ? *given : parts());
        // The accent the main window gives its content.
        window->setPalette(accentPalette(window->palette()));
        window->resize(size);
        window->show();
        ASSERT_TRUE(waitUntil([&] { return !model->playlists().value().empty(); }));
        ASSERT_TRUE(pageLoaded());
    }

    // Brings the window up to the model, waits for its own load of what it
    // shows (the model takes it up a loop turn after the window asks, so
    // the model's flag alone can still be false before it starts) and for
    // any other load of the model, then lets the window follow. A load that
    // starts while the window follows (a sync's news) is waited for too.
    // Pictures of a settled state are taken after this; false while the
    // toolbar still says it loads.
    bool pageLoaded() {
        window->render();
        const auto idle = [&] { return !window->pageLoad().isLoading() && !model->loading().value(); };
        return waitUntil([&] {
            if (!idle()) return false;
            settle();
            return idle() && window->loadingIndicator()->isHidden();
        });
    }

    // Lets the window follow what the model published.
    void settle() {
        for (int i = 0; i < 4; ++i)
            processEvents();
    }

    bool loaded(const std::string& route) {
        return waitUntil([&] {
            return (!window || !window->pageLoad().isLoading()) && !model->loading().value() &&
                   model->loadedSongRoute() == std::optional<std::string>(route);
        });
    }

    std::size_t requests(const std::string& method) {
        std::size_t count = 0;
        for (const auto& request : world.server().requests())
            count += request.restMethod == method;
        return count;
    }

    void screenshot(QWidget& widget, const char* name) {
        EXPECT_FALSE(
            saveScreenshot(widget, QStringLiteral("library-window"), QString::fromUtf8(name)).isEmpty())
            << name;
    }

    // The window as it is, pictured at both sizes the frame pictures use
    // ("<name>-1180", "<name>-780"); the window keeps its size.
    void screenshotBothWidths(const std::string& name) {
        const QSize was = window->size();
        for (const QSize size : {QSize(1180, 780), QSize(780, 540)}) {
            window->resize(size);
            settle();
            screenshot(*window, (name + '-' + std::to_string(size.width())).c_str());
        }
        window->resize(was);
        settle();
    }

    GuiModelWorld world{
        {.artists = 2, .albumsPerArtist = 2, .songsPerAlbum = 3, .playlists = 3, .songsPerPlaylist = 3}};
    WorkerPool workers{2, "library-window-test"};
    InMemoryPreferences preferences;
    std::shared_ptr<AppModel> model;
    std::unique_ptr<LibraryWindow> window;
};

} // namespace sorvalind::test
