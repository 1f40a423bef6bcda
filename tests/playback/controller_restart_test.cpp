// The queue and position a restart brings back: after a quit, after the
// process was killed (kill -9) once its last change was saved, and from a
// queue saved in the earlier form (the whole queue, no cursor).

#include "controller_fixture.h"

#include "support/child_process.h"

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <thread>

namespace sorvalind::testing {
namespace {

using namespace std::chrono_literals;

// What the parent tells the child process, through its environment.
constexpr const char* storeVariable = "SORVALIND_QUEUE_RESTART_STORE";
constexpr const char* modeVariable = "SORVALIND_QUEUE_RESTART_MODE";
constexpr std::size_t queueLength = 2000;

class ControllerRestartTest : public ControllerTest {
protected:
    // A controller on the store at `path` in place of the fixture's, as the
    // next start of the program has.
    void useStore(const std::string& path) {
        shutDown(controller);
        controller.reset();
        main.runUntilIdle();
        repository = std::make_unique<LibraryRepository>(path, main);
        controller = makeController();
    }

    void restore() {
        TaskHandle restored = controller->restore();
        test::driveUntil(main, [&] { return restored.isFinished(); });
    }
};

// The child's side: a long queue played, two track changes, a seek and a
// pause, each saved; then it reports the current entry and quits or waits
// to be killed. Only the restart test starts it.
TEST_F(ControllerRestartTest, ChildChangesTracksThenQuitsOrIsKilled) {
    const char* store = std::getenv(storeVariable);
    if (!store) GTEST_SKIP() << "runs only in the process the restart test starts";
    useStore(store);
    controller->play(plainSongs(queueLength), std::nullopt, 0, std::nullopt);
    settle();
    controller->next();
    settle();
    controller->next();
    settle();
    controller->seek(37.5);
    controller->pause();
    settle();
    std::cout << "ready " << controller->queue().value().current->id << std::endl;
    if (std::string(std::getenv(modeVariable)) == "quit") return;
    std::this_thread::sleep_for(60s); // killed long before
}

TEST_F(ControllerRestartTest, TheLastChangeSurvivesAQuitAndAKill) {
    for (const std::string mode : {"quit", "kill"}) {
        SCOPED_TRACE(mode);
        const std::string store = (dir.path() / (mode + ".sqlite")).string();
        std::filesystem::create_directories(dir.path() / mode);
        test::ChildProcess child(
            std::filesystem::read_symlink("/proc/self/exe"),
            {"--gtest_filter=ControllerRestartTest.ChildChangesTracksThenQuitsOrIsKilled"},
            {{storeVariable, store}, {modeVariable, mode}}, dir.path() / mode);
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        // The child's report, after the test framework's own lines.
        auto reported = [&]() -> std::optional<std::string> {
            const std::string out = child.out();
            const std::size_t at = out.find("ready ");
            const std::size_t end = at == std::string::npos ? at : out.find('\n', at);
            if (end == std::string::npos) return std::nullopt;
            return out.substr(at + 6, end - at - 6);
        };
        while (!reported() && child.running() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(10ms);
        ASSERT_TRUE(reported()) << child.out() << child.err();
        const std::string currentID = *reported();
        if (mode == "kill") {
            child.signal(SIGKILL);
            EXPECT_EQ(child.wait(10s), -SIGKILL);
        } else {
            EXPECT_EQ(child.wait(60s), 0) << child.err();
        }

        useStore(store);
        restore();
        const QueueState& queue = controller->queue().value();
        ASSERT_TRUE(queue.current);
        EXPECT_EQ(queue.current->id, currentID);
        EXPECT_EQ(queue.current->song->id, "s2");
        EXPECT_EQ(songIDs(queue.history), (std::vector<std::string>{"s0", "s1"}));
        EXPECT_EQ(queue.context.size(), queueLength - 3);
        EXPECT_EQ(queue.originalOrder.size(), queueLength);
        EXPECT_EQ(controller->position().value(), 37.5);
        EXPECT_FALSE(controller->isPlaying().value());
    }
}

// The restore decodes on a worker while the user may already play from the
// library: whatever changed the queue meanwhile is newer than the stored
// queue and position, which then do not replace it.
TEST_F(ControllerRestartTest, AQueueChangedWhileTheRestoreDecodesIsKept) {
    const std::vector<Song> saved = plainSongs(300);
    controller->play(saved, std::nullopt, 5, std::nullopt);
    controller->pause();
    settle();
    const std::optional<std::string> savedText = stored(PlaybackController::queueKey);
    const std::optional<std::string> savedCursor = stored(PlaybackController::queueCursorKey);
    ASSERT_TRUE(savedText && savedCursor);
    std::vector<Song> longList;
    for (std::size_t index = 0; index < PlaybackController::backgroundQueueEntries; ++index)
        longList.push_back(plainSong("l" + std::to_string(index)));

    struct Case {
        const char* name;
        std::function<void()> change;
        // The current song after the restore ends ("" for none), and the
        // position.
        std::string current;
        double position;
        RepeatMode repeat = RepeatMode::off;
    };
    const std::vector<Case> cases{
        {"nothing", [] {}, "s5", 42},
        {"a play", [&] { controller->play({plainSong("chosen")}, std::nullopt, 0, std::nullopt); }, "chosen",
         0},
        {"a long play built on a worker", [&] { controller->play(longList, std::nullopt, 0, std::nullopt); },
         "l0", 0},
        {"Add to Queue", [&] { controller->enqueue({plainSong("added")}, false); }, "added", 0},
        {"a switch of repeat", [&] { controller->cycleRepeat(); }, "", 0, RepeatMode::all},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        useStore((dir.path() / "Library.sqlite").string());
        onStore([&] { repository->savePlayback(savedText, savedCursor, 42); });
        TaskHandle restored = controller->restore();
        // On the main actor before the decoded queue comes back to it.
        c.change();
        test::driveUntil(main, [&] { return restored.isFinished(); });
        settle();
        const QueueState& queue = controller->queue().value();
        EXPECT_EQ(currentID(), c.current);
        EXPECT_EQ(queue.repeatMode, c.repeat);
        EXPECT_EQ(controller->position().value(), c.position);
        // What the user chose is what a later start brings back.
        if (!c.current.empty()) {
            ASSERT_TRUE(storedQueue().current);
            EXPECT_EQ(storedQueue().current->song->id, c.current);
        }
    }
}

// The whole queue as the program wrote it before its entries and its place
// were saved apart; a cursor left from other entries does not move it.
TEST_F(ControllerRestartTest, AQueueSavedInTheEarlierFormRestores) {
    const std::string saved = R"({
      "current": {"id": "2C8F6B2E-0D7A-4C39-9E51-3A0F2B7D6C11", "song": {"id": "b", "title": "Bee", "duration": 100}},
      "manual": [{"id": "5E4D3C2B-1A09-4F8E-8D7C-6B5A49382716", "song": {"id": "m", "title": "Em", "duration": 90}}],
      "context": [{"id": "9A8B7C6D-5E4F-4A3B-8C2D-1E0F9A8B7C6D", "song": {"id": "c", "title": "Sea", "duration": 80}}],
      "history": [{"id": "0F1E2D3C-4B5A-4968-8776-655443322110", "song": {"id": "a", "title": "Ay", "duration": 70}}],
      "originalOrder": ["0F1E2D3C-4B5A-4968-8776-655443322110", "2C8F6B2E-0D7A-4C39-9E51-3A0F2B7D6C11",
                        "9A8B7C6D-5E4F-4A3B-8C2D-1E0F9A8B7C6D"],
      "repeatMode": "all",
      "shuffle": false
    })";
    onStore([&] {
        repository->setState(PlaybackController::queueKey, saved);
        repository->setState(PlaybackController::positionKey, "12.5");
        repository->setState(
            PlaybackController::queueCursorKey,
            R"({"entries": 9, "history": 3, "manual": 0, "repeatMode": "off", "shuffle": true})");
    });
    useStore((dir.path() / "Library.sqlite").string());
    restore();
    const QueueState& queue = controller->queue().value();
    ASSERT_TRUE(queue.current);
    EXPECT_EQ(queue.current->id, "2C8F6B2E-0D7A-4C39-9E51-3A0F2B7D6C11");
    EXPECT_EQ(queue.current->song->title, "Bee");
    EXPECT_EQ(songIDs(queue.manual), (std::vector<std::string>{"m"}));
    EXPECT_EQ(songIDs(queue.context), (std::vector<std::string>{"c"}));
    EXPECT_EQ(songIDs(queue.history), (std::vector<std::string>{"a"}));
    EXPECT_EQ(queue.originalOrder.size(), 3u);
    EXPECT_EQ(queue.repeatMode, RepeatMode::all);
    EXPECT_FALSE(queue.shuffle);
    EXPECT_EQ(controller->position().value(), 12.5);
}

} // namespace
} // namespace sorvalind::testing
