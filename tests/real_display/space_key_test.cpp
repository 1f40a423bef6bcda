// The space bar in the real program on a real X server, typed and held as
// a keyboard does: in the search field it types a space, with the song
// table focused it plays or pauses once, and held down (the server
// repeating it) it still plays or pauses once; on a focused button it
// presses the button and leaves playback alone. Pressed once as soon as
// the window appears, before the library has opened, it plays the saved
// queue, and the program goes on.
// Each step waits for what it checks, never for a fixed span: a loaded
// machine makes the test slower, never wrong.

#include "real_display/real_display_fixture.h"
#include "real_display/seeded_profile.h"

#include "loopback/audio/audio_fixtures.h"
#include "loopback/fake_subsonic_server.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

namespace sorvalind::test {
namespace {

using namespace std::chrono_literals;

constexpr const char* mprisObjectPath = "/org/mpris/MediaPlayer2";
constexpr const char* mprisPlayerInterface = "org.mpris.MediaPlayer2.Player";

struct SpaceKey : RealDisplay {
    std::unique_ptr<loopback::FakeSubsonicServer> server;

    void SetUp() override {
        RealDisplay::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        ASSERT_TRUE(session().startKeyring()) << "no keyring";
        ASSERT_TRUE(session().startSoundServer()) << "no sound server";
        ::setenv("DBUS_SESSION_BUS_ADDRESS", session().busAddress().c_str(), 1);
        session().enter(*profile);
    }

    // A server whose songs all play one short real FLAC, and the profile
    // signed in to it with a queue of its first songs.
    SeededProfile seed() {
        server = std::make_unique<loopback::FakeSubsonicServer>();
        static const std::string flac = [] {
            const fixtures::Tone tone{22050, 1, 16, 22050LL * 30};
            const auto file = fixtures::flac(fixtures::programFolder("real-display-space"), "song", tone);
            std::ifstream in(file, std::ios::binary);
            return std::string{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        }();
        for (int i = 1; i <= 3; ++i)
            server->setMedia("so-" + std::to_string(i),
                             {.original = flac, .contentType = "audio/flac", .mp3 = {}});
        SeededProfile seeded(*profile, *server);
        seeded.saveLogin();
        seeded.saveQueue({"so-1", "so-2", "so-3"}, 0);
        return seeded;
    }

    // "Playing", "Paused" or "Stopped", as the desktop's media controls read it.
    std::string status() {
        const auto name = playerName();
        if (!name) return {};
        const auto reply =
            session().call({"--dest=" + *name, mprisObjectPath, "org.freedesktop.DBus.Properties.Get",
                            std::string("string:") + mprisPlayerInterface, "string:PlaybackStatus"});
        if (!reply) return {};
        for (const char* known : {"Playing", "Paused", "Stopped"})
            if (reply->find(std::string("\"") + known + "\"") != std::string::npos) return known;
        return {};
    }

    // The program's main window: its title follows the page shown.
    std::optional<TopWindow> mainWindow() {
        for (const auto& window : display().topWindows()) {
            if (!window.shown || window.title.empty() || window.title == helpTitle) continue;
            const auto box = display().box(window.id);
            if (box && box->width >= 600 && box->height >= 400) return window;
        }
        return std::nullopt;
    }
    std::string shownTitle() {
        const auto window = mainWindow();
        return window ? window->title : std::string();
    }

    // Down or up through the sidebar, one step at a time, to `route`'s page;
    // a step taken late may overshoot, and the next one comes back.
    bool goTo(const std::string& route) {
        const std::vector<std::string> order{"Home",   "Albums",    "Artists",  "Songs",
                                             "Genres", "Favorites", "Downloads"};
        const auto place = [&](const std::string& title) {
            return std::find(order.begin(), order.end(), title) - order.begin();
        };
        return waitUntil([&] {
            const std::string title = shownTitle();
            if (title == route) return true;
            // No page of the sidebar yet: the library is still opening.
            if (place(title) == place({})) return false;
            display().typeKey(place(title) < place(route) ? XKey::down : XKey::up);
            waitUntil([&] { return shownTitle() != title; }, 5s);
            return false;
        });
    }

    // The status holds `expected` at every look for `span`.
    bool stays(const std::string& expected, std::chrono::milliseconds span) {
        const auto end = std::chrono::steady_clock::now() + span;
        while (std::chrono::steady_clock::now() < end) {
            if (status() != expected) return false;
            std::this_thread::sleep_for(busPolling);
        }
        return true;
    }
};

TEST_F(SpaceKey, TypesInTheSearchFieldAndTogglesOnceFromTheTableEvenHeldDown) {
    // Held keys repeat on this server: the held case below means something.
    display().setKeyRepeat(250ms, 40ms);
    ASSERT_GT(display().pressesWhileHeld(XKey::space, 1000ms), 3) << "the server does not repeat held keys";

    auto seeded = seed();
    auto program = profile->start();
    ASSERT_TRUE(waitUntil([&] { return mainWindow().has_value() || !program->running(); }) &&
                program->running())
        << program->err();
    const unsigned long window = mainWindow()->id;
    display().focus(window);

    // The window starts in the sidebar: down to "Songs", then into its table.
    ASSERT_TRUE(goTo("Songs")) << "title " << shownTitle();
    const auto box = display().box(window);
    ASSERT_TRUE(box);
    // Into the rows, right of the sidebar and below the table's header.
    display().click(window, box->width * 3 / 5, box->height / 3);

    // One press plays: the program keeps it until its model has restored
    // the queue. Then it stays playing (no second toggle).
    display().typeKey(XKey::space);
    ASSERT_TRUE(
        waitUntil([&] { return status() == "Playing" || !program->running(); }, patience, busPolling) &&
        program->running())
        << program->err();
    EXPECT_TRUE(stays("Playing", 1500ms)) << "one press toggled more than once";

    // Held down: it pauses at the press, and the repeats change nothing,
    // however long the pause takes to show.
    std::vector<std::string> whileHeld;
    display().holdKey(XKey::space, [&] {
        waitUntil(
            [&] {
                whileHeld.push_back(status());
                return whileHeld.back() == "Paused";
            },
            patience, busPolling);
        const auto end = std::chrono::steady_clock::now() + 1500ms;
        while (std::chrono::steady_clock::now() < end) {
            whileHeld.push_back(status());
            std::this_thread::sleep_for(100ms);
        }
    });
    ASSERT_FALSE(whileHeld.empty());
    const auto paused = std::find(whileHeld.begin(), whileHeld.end(), "Paused");
    ASSERT_NE(paused, whileHeld.end()) << "holding the key did not pause";
    EXPECT_EQ(std::count(paused, whileHeld.end(), "Paused"), whileHeld.end() - paused)
        << "a repeat toggled again while held";
    EXPECT_TRUE(stays("Paused", 1500ms)) << "the release or a late repeat toggled again";

    // Tab leaves the table for the toolbar's Back button: Space presses it,
    // the window goes back from the songs, and playback stays paused. The
    // program takes the keys in the order they were typed.
    display().typeKey(XKey::tab);
    display().typeKey(XKey::space);
    EXPECT_TRUE(waitUntil([&] { return shownTitle() != "Songs"; })) << "title " << shownTitle();
    EXPECT_TRUE(stays("Paused", 1500ms)) << "Space on a focused button toggled playback";

    // In the search field the space is typed: the query is no longer empty,
    // so the window shows the search, and playback stays paused.
    display().typeKey(XKey::letterF, true);
    display().typeKey(XKey::space);
    EXPECT_TRUE(waitUntil([&] { return shownTitle() == "Search"; })) << "title " << shownTitle();
    display().holdKey(XKey::space, [] { std::this_thread::sleep_for(800ms); });
    EXPECT_TRUE(stays("Paused", 1500ms)) << "a space typed in the search field toggled playback";

    EXPECT_EQ(quitBySignal(*program, SIGTERM), 0);
}

TEST_F(SpaceKey, PressedAsTheWindowAppearsPlaysTheSavedQueue) {
    auto seeded = seed();
    const struct {
        const char* what;
        std::vector<XKey> keys;
    } starts[] = {
        {"Space", {XKey::space}},
        {"Down, then Space", {XKey::down, XKey::space}},
        {"Space at the next start", {XKey::space}},
    };
    for (const auto& start : starts) {
        SCOPED_TRACE(start.what);
        auto program = profile->start();
        ASSERT_TRUE(waitUntil([&] { return mainWindow().has_value() || !program->running(); }) &&
                    program->running())
            << program->err();
        display().focus(mainWindow()->id);
        for (const XKey key : start.keys)
            display().typeKey(key);
        EXPECT_TRUE(
            waitUntil([&] { return status() == "Playing" || !program->running(); }, patience, busPolling) &&
            program->running())
            << "the press was dropped or the program ended: " << program->err();
        EXPECT_TRUE(stays("Playing", 1000ms)) << "one press toggled more than once";
        EXPECT_EQ(quitBySignal(*program, SIGTERM), 0);
    }
}

} // namespace
} // namespace sorvalind::test
