/*
 * Tests of whole refresh runs against the fake server, with the library trimmed to 80 artists, 300
 * albums and 1,200 songs. They check the search3 page requests, the progress reports and what the
 * store holds afterwards. Several tests wrap the server's search3 handler to repeat a page, count
 * requests in flight or hold the store busy. Others stall an answer while the test acts on the
 * engine from the test thread as the run waits on another thread.
 */
#include "errors/api_error.h"
#include "loopback/fake_library.h"
#include "support/locale_environment.h"
#include "sync_fixture.h"

#include <future>
#include <thread>

namespace sorvalind::test {
namespace {

using namespace std::chrono_literals;

// 80 artists, 300 albums and 1,200 songs.
loopback::FakeSubsonicServer::Options workedExample() {
    // These counts reach the ones in the comment above only after SetUp trims the albums and
    // songs.
    loopback::FakeSubsonicServer::Options options = SyncTest::libraryOf(80, 4, 4);
    return options;
}

struct SyncRunTest : SyncTest {
    void SetUp() override {
        startServer(workedExample());
        // The trim goes through the running server's library, so every request from the first page
        // on sees 300 albums and 1,200 songs.
        server->withLibrary([](loopback::FakeLibrary& library) {
            library.albums.resize(300);
            library.songs.resize(1200);
        });
    }
};

TEST_F(SyncRunTest, MirrorsTheLibraryInPagesOf500WithTheirProgress) {
    sync();

    std::vector<std::vector<std::string>> pages;
    for (const loopback::FakeRequest& request : server->requests())
        if (request.restMethod == "search3")
            pages.push_back({request.param("artistOffset").value(), request.param("albumOffset").value(),
                             request.param("songOffset").value(), request.param("artistCount").value(),
                             request.param("albumCount").value(), request.param("songCount").value()});
    // Artists and albums all arrive on the first page, so their offsets stay at 80 and 300 while
    // the song offset steps by 500. The request at 1200 gets the empty page that ends the run.
    const std::vector<std::vector<std::string>> expected = {
        {"0", "0", "0", "500", "500", "500"},
        {"80", "300", "500", "500", "500", "500"},
        {"80", "300", "1000", "500", "500", "500"},
        {"80", "300", "1200", "500", "500", "500"},
    };
    EXPECT_EQ(pages, expected);
    // Playlists come before the first page.
    EXPECT_EQ(server->requests().front().restMethod, "getPlaylists");

    // There is one report per non-empty page, with counts formatted under the engine's "en_US"
    // locale, and a final report that repeats the last counts.
    const std::vector<SyncProgress> reports = {
        {0, 0, 0, "Playlists up to date"},       {80, 300, 500, "Indexing 500 songs"},
        {80, 300, 1000, "Indexing 1,000 songs"}, {80, 300, 1200, "Indexing 1,200 songs"},
        {80, 300, 1200, "Library up to date"},
    };
    EXPECT_EQ(progress.reports(), reports);
    EXPECT_EQ(repository->songCount(), 1200);
    EXPECT_EQ(repository->albums("", AlbumSort::title).size(), 300u);
    EXPECT_EQ(repository->artists("").size(), 80u);
    EXPECT_EQ(repository->playlists().size(), 2u);
    // A finished run leaves no checkpoint behind and records when it ended.
    EXPECT_FALSE(repository->state("syncCheckpoint"));
    EXPECT_TRUE(repository->state("lastSync"));
}

TEST_F(SyncRunTest, CountsFollowTheUsersLocaleAndStayPlainInTheCLocale) {
    LocaleEnvironment locale;
    struct Case {
        const char* lang;
        const char* thousand;
    };
    for (const Case& c : {Case{"de_DE.UTF-8", "Indexing 1.000 songs"}, Case{"C", "Indexing 1000 songs"},
                          Case{"en_GB.UTF-8", "Indexing 1,000 songs"}}) {
        LocaleEnvironment::set("LC_ALL", c.lang);
        // An engine without a locale reads the user's.
        SyncEngine userEngine(*repository, mainActor, wall);
        progress.clear();
        userEngine.refresh(*client, progress.callback());
        // Index 2 is the second page's report (playlists, then 500, then 1,000), the first count
        // with four digits.
        EXPECT_EQ(progress.messages().at(2), c.thousand) << c.lang;
    }
}

TEST_F(SyncRunTest, AnEmptyLibraryFinishesAtOnceAndDeletesEverything) {
    sync();
    ASSERT_EQ(repository->songCount(), 1200);
    server->withLibrary([](loopback::FakeLibrary& library) {
        library.artists.clear();
        library.albums.clear();
        library.songs.clear();
    });
    progress.clear();
    sync();

    EXPECT_EQ(repository->songCount(), 0);
    EXPECT_TRUE(repository->albums("", AlbumSort::title).empty());
    EXPECT_TRUE(repository->artists("").empty());
    // The first page comes back empty, so no indexing report appears, and the finishing run
    // removes everything stored before.
    EXPECT_EQ(progress.messages(), (std::vector<std::string>{"Playlists up to date", "Library up to date"}));
}

TEST_F(SyncRunTest, ASecondSyncDropsWhatTheServerNoLongerHas) {
    sync();
    server->withLibrary([](loopback::FakeLibrary& library) { library.songs.resize(700); });
    sync();
    EXPECT_EQ(repository->songCount(), 700);
    // Songs so-1 to so-700 remain, so the boundary is checked on both sides.
    EXPECT_FALSE(repository->song("so-701"));
    EXPECT_TRUE(repository->song("so-700"));
}

TEST_F(SyncRunTest, ARepeatedPageEndsTheRunAfterStoringItOnce) {
    // The second request is answered as if it asked for the first page again.
    wrap("search3",
         [](int call, const loopback::FakeRequest& request, httplib::Response& res, const auto& original) {
             loopback::FakeRequest asked = request;
             // Setting every offset to 0 makes the server repeat the first page, and the engine
             // turns that repeat into a pagination error.
             if (call == 2)
                 for (QueryItem& item : asked.params)
                     if (item.name.ends_with("Offset")) item.value = "0";
             original(asked, res);
         });

    try {
        sync();
        FAIL() << "no pagination error";
    } catch (const APIError& error) {
        EXPECT_EQ(error.kind(), APIError::Case::pagination);
    }
    // Only the first page is kept, once, with its checkpoint at 500 songs and all 300 albums.
    EXPECT_EQ(repository->songCount(), 500);
    ASSERT_TRUE(checkpoint());
    EXPECT_EQ(checkpoint()->songs, 500);
    EXPECT_EQ(checkpoint()->albums, 300);
    EXPECT_EQ(progress.messages().back(), "Indexing 500 songs");
}

// While a page waits to be written, the following pages are fetched, one
// request at a time and no more than two ahead; they are written in order
// once the store is free.
TEST_F(SyncRunTest, PagesAreFetchedAheadOfTheWritesOneRequestAtATimeAndAtMostTwoAhead) {
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<int> inFlight = 0;
    std::atomic<int> mostInFlight = 0;
    wrap("search3", [&](int call, const loopback::FakeRequest& request, httplib::Response& res,
                        const loopback::FakeSubsonicServer::RestHandler& original) {
        // This records the highest number of handler calls overlapping at any moment; a value
        // above 1 would mean parallel requests.
        const int now = ++inFlight;
        mostInFlight = std::max(mostInFlight.load(), now);
        // The store is held busy before the first page reaches it.
        if (call == 1) repository->executor().post([released] { released.wait(); });
        // The pause widens each request's window, so that an overlapping request would be counted.
        std::this_thread::sleep_for(5ms);
        original(request, res);
        --inFlight;
    });
    auto run = std::async(std::launch::async, [this] { sync(); });

    // The first page waits for the store, two more wait for it.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (server->requestCount("search3") < 3 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(1ms);
    // Waiting longer shows that no fourth request follows: one page waits for the store and two
    // are fetched ahead.
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(server->requestCount("search3"), 3u);
    EXPECT_EQ(repository->revisions().songs, 0);

    release.set_value();
    run.get();
    EXPECT_EQ(mostInFlight.load(), 1);
    EXPECT_EQ(songOffsets(), (std::vector<int>{0, 500, 1000, 1200}));
    EXPECT_EQ(repository->songCount(), 1200);
}

// The run waits on the server without holding the engine: a second refresh
// returns at once, and playlists and edits go through meanwhile.
TEST_F(SyncRunTest, ARunWaitingForTheServerLeavesTheEngineFree) {
    // Only the first search3 answer stalls, until releaseStalled.
    server->injectFault(loopback::FakeFault::stalled(), 1, "search3");
    auto run = std::async(std::launch::async, [this] { sync(); });
    while (server->requestCount("search3") == 0)
        std::this_thread::sleep_for(1ms);

    ProgressLog second(mainActor);
    // While the first run is in progress, this refresh returns without reports or requests.
    engine->refresh(*client, second.callback());
    EXPECT_TRUE(second.reports().empty());
    EXPECT_EQ(server->requestCount("search3"), 1u);

    const std::size_t playlistFetches = server->requestCount("getPlaylists");
    engine->refreshPlaylists(*client);
    EXPECT_EQ(server->requestCount("getPlaylists"), playlistFetches + 1);

    ASSERT_TRUE(repository->edit(Album::make("al-1", "Album"), "favorite", 1).starred);
    engine->pushEdits(*client);
    EXPECT_TRUE(repository->pendingEdits().empty());
    EXPECT_EQ(server->requestCount("star"), 1u);

    // The first run is still waiting on the stalled page after the other work has gone through.
    EXPECT_EQ(run.wait_for(0s), std::future_status::timeout);
    server->releaseStalled();
    run.get();
    EXPECT_EQ(repository->songCount(), 1200);
    // Once it has ended, the next refresh runs.
    engine->refresh(*client, second.callback());
    EXPECT_EQ(second.messages().back(), "Library up to date");
}

} // namespace
} // namespace sorvalind::test
