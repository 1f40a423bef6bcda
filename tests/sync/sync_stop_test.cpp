// A run stopped while its pages are written (the application quitting): it
// ends without waiting for a page the store has not begun, and the next run
// carries on from the last committed page to the library an uninterrupted
// run leaves.

#include "support/library_contents.h"
#include "sync_fixture.h"

#include "runtime/cancellation.h"
#include "sync/page_write.h"

#include <future>
#include <random>

namespace sorvalind::test {
namespace {

using SyncStopTest = SyncTest;

TEST_F(SyncStopTest, APageStillQueuedWhenTheRunStopsIsNotWritten) {
    startServer();
    const SearchPage page = client->page(0, 0, 0, SyncEngine::pageSize, {});
    ASSERT_TRUE(page.song && !page.song->empty());
    std::stop_source stop;
    // The store is busy with other work when the page is handed to it.
    std::promise<void> release;
    repository->executor().post([released = release.get_future().share()] { released.wait(); });
    {
        PageWrite writing(*repository, stop.get_token());
        writing.start(page, "g", SyncCheckpoint::fresh(wall.now()).encode(), PageWrite::songTexts(page));
        stop.request_stop();
        release.set_value();
        EXPECT_THROW(writing.wait(), CancellationError);
    }
    EXPECT_EQ(repository->songCount(), 0);
    EXPECT_EQ(checkpoint(), std::nullopt);
}

// Stopped when it asks for a given page, round after round (each later run
// resumes what the one before left), then run to its end: the store holds
// what a run that was never stopped leaves, whole and consistent.
TEST_F(SyncStopTest, AStopAtAnyPageLeavesALibraryTheNextRunCompletesAsAnUninterruptedOne) {
    startServer(libraryOf(10, 10, 30)); // 3,000 songs: six pages and the empty one
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    auto original = server->method("search3");
    for (int round = 0; round < 5; ++round) {
        const int stopAt = std::uniform_int_distribution(2, 7)(random);
        SCOPED_TRACE("stopped at the request of page " + std::to_string(stopAt));
        std::stop_source stop;
        std::atomic<int> calls = 0;
        server->setMethod("search3", [&](const loopback::FakeRequest& request, httplib::Response& res) {
            if (++calls == stopAt) stop.request_stop();
            original(request, res);
        });
        try {
            sync(stop.get_token());
        } catch (const CancellationError&) {
        }
        // A page and its checkpoint are committed together or not at all.
        if (const auto stored = checkpoint(); stored && round == 0) {
            EXPECT_EQ(stored->songs, repository->songCount());
        }
    }
    server->setMethod("search3", original);
    // The rounds' stores and the whole run's are compared in one place.
    sync();
    EXPECT_EQ(checkpoint(), std::nullopt);
    EXPECT_EQ(repository->songCount(), 3000);
    const std::string interrupted = libraryContents(*repository);

    LibraryRepository whole((folder.path() / "Whole.sqlite").string(), mainActor, wall);
    {
        SyncEngine uninterrupted(whole, mainActor, wall, "en_US");
        uninterrupted.refresh(*client, {});
    }
    EXPECT_EQ(interrupted, libraryContents(whole));
    whole.close();

    engine.reset();
    repository.reset();
    expectIntactStore((folder.path() / "Library.sqlite").string());
}

} // namespace
} // namespace sorvalind::test
