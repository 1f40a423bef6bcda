// Making, starting and shutting down a model: the per-server folder, what
// the initialiser reads, the order of start(), the saved login and shutdown.

#include "app_model_fixture.h"

#include "errors/credential_error.h"
#include "errors/database_error.h"
#include "platform/sqlite/database.h"

#include <nlohmann/json.hpp>
#include <sqlite3.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <utility>

namespace sorvalind::test {
namespace {

using Lifecycle = AppModelFixture;

TEST(ServerFolder, IsNamedByTheIdentityExactlyAsSaved) {
    const std::filesystem::path base = "/home/u/.local/share";
    const auto folder = [&](std::string url, std::string user) {
        return AppModel::serverFolder(base, ServerConfiguration(url, user, true));
    };
    EXPECT_EQ(AppModel::serverFolder(base, std::nullopt),
              base / "Sorvalind" / "80c00e100ce65521a6f3b4df0e0de367d660ec7c45dd44698e1149d01fe50729");
    EXPECT_EQ(folder("http://127.0.0.1:4533", "alice"), folder("http://127.0.0.1:4533", "alice"));
    for (const auto& [url, user] :
         std::vector<std::pair<std::string, std::string>>{{"http://127.0.0.1:4533/", "alice"},
                                                          {"http://127.0.0.1:4533", "Alice"},
                                                          {"http://127.0.0.1:4534", "alice"}})
        EXPECT_NE(folder(url, user), folder("http://127.0.0.1:4533", "alice")) << url << " " << user;
    const auto name = folder("http://127.0.0.1:4533", "alice").filename().string();
    EXPECT_EQ(name.size(), 64u);
    EXPECT_EQ(name.find_first_not_of("0123456789abcdef"), std::string::npos);
}

TEST(ServerFolder, RefusesAnEmptyOrRelativeBase) {
    for (const std::filesystem::path& base :
         {std::filesystem::path(), std::filesystem::path("relative/data")})
        EXPECT_THROW(AppModel::serverFolder(base, std::nullopt), std::filesystem::filesystem_error) << base;
}

TEST_F(Lifecycle, MakeFailsWithoutAnAbsoluteDataFolder) {
    paths.setBase("data");
    std::optional<Outcome<std::shared_ptr<AppModel>>> made;
    AppModel::make(environment(), std::nullopt, [&](auto outcome) { made = std::move(outcome); });
    drive([&] { return made.has_value(); });
    EXPECT_THROW(made->get(), std::filesystem::filesystem_error);
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "data"));
}

// Runs make() to its end, letting the virtual clock through each wait
// between its attempts; `betweenAttempts` runs at each of those waits.
Outcome<std::shared_ptr<AppModel>> makeThroughRetries(AppModelFixture& fixture,
                                                      const std::function<void(int)>& betweenAttempts = {}) {
    std::optional<Outcome<std::shared_ptr<AppModel>>> made;
    AppModel::make(fixture.environment(), std::nullopt, [&](auto outcome) { made = std::move(outcome); });
    const std::size_t timersBefore = fixture.clock.pendingTimers();
    int waits = 0;
    while (!made && waits <= 10) {
        // Each attempt ends in the outcome or in a retry that waits on the
        // virtual clock.
        EXPECT_TRUE(fixture.main.runUntil(
            [&] { return made.has_value() || fixture.clock.pendingTimers() > timersBefore; }));
        if (made) break;
        if (betweenAttempts) betweenAttempts(waits);
        ++waits;
        fixture.clock.advance(std::chrono::seconds(1));
    }
    EXPECT_TRUE(made.has_value());
    return made ? std::move(*made)
                : Outcome<std::shared_ptr<AppModel>>::failure(
                      std::make_exception_ptr(std::runtime_error("make never ended")));
}

TEST_F(Lifecycle, MakeHandsBackTheStoresOpeningFailureOnceItHasLasted) {
    // A folder where the database file should be: the store cannot open it.
    std::filesystem::create_directories(AppModel::serverFolder(paths.applicationSupport(), std::nullopt) /
                                        "Library.sqlite");
    auto made = makeThroughRetries(*this);
    EXPECT_THROW(made.get(), DatabaseError);
}

TEST_F(Lifecycle, AFolderOrStoreThatOpensOnALaterAttemptOpensTheLibrary) {
    // What stands in the way for a moment: a file where the data folder or
    // the library's file should be.
    const std::filesystem::path folder = AppModel::serverFolder(paths.applicationSupport(), std::nullopt);
    for (const std::filesystem::path& blocker : {folder.parent_path(), folder / "Library.sqlite"}) {
        SCOPED_TRACE(blocker.string());
        std::filesystem::remove_all(paths.applicationSupport());
        std::filesystem::create_directories(blocker.parent_path());
        if (blocker.filename() == "Library.sqlite")
            std::filesystem::create_directories(blocker);
        else
            std::ofstream(blocker) << "in the way";
        int attemptsSeen = 0;
        auto made = makeThroughRetries(*this, [&](int waits) {
            attemptsSeen = waits + 1;
            if (waits == 1) std::filesystem::remove_all(blocker);
        });
        EXPECT_EQ(attemptsSeen, 2) << "it tried again, and opened at the third attempt";
        ASSERT_TRUE(made.hasValue());
        model = std::move(made).get();
        EXPECT_TRUE(std::filesystem::exists(folder / "Library.sqlite"));
        shutdown();
        model.reset();
    }
}

TEST_F(Lifecycle, AnUnconfiguredModelLivesInItsOwnFolderAndReadsNoPassword) {
    make(std::nullopt);
    const auto folder = AppModel::serverFolder(paths.applicationSupport(), std::nullopt);
    EXPECT_EQ(model->folder(), folder);
    EXPECT_TRUE(std::filesystem::exists(folder / "Library.sqlite"));
    start();
    EXPECT_EQ(keyringReads, 0);
    EXPECT_EQ(model->api(), nullptr);
    EXPECT_EQ(model->status().value(), "Your music, close at hand");
    EXPECT_EQ(playback->restores, 1);
    EXPECT_EQ(network.made, 1); // connectivity is watched all the same
}

TEST_F(Lifecycle, TheInitialiserReadsAndMendsThePreferences) {
    struct Case {
        std::optional<std::string> stored;
        DownloadQuality expected;
    };
    for (const Case& c :
         {Case{std::nullopt, DownloadQuality::original}, Case{"mp3_999", DownloadQuality::original},
          Case{"mp3_256", DownloadQuality::mp3_256}}) {
        if (c.stored)
            preferences.setString("downloadQuality", *c.stored);
        else
            preferences.remove("downloadQuality");
        preferences.setString("favoriteDownloadQuality", c.stored.value_or("original"));
        make(std::nullopt);
        EXPECT_EQ(model->downloadQuality().value(), c.expected);
        EXPECT_EQ(model->favoriteDownloadQuality().value(), c.expected);
        // Written back at every construction, a bad value as "original".
        EXPECT_EQ(preferences.stringValue("downloadQuality"), std::string(c.expected.rawValue()));
        shutdown();
    }
    preferences.setBool("forceOfflineMode", true);
    preferences.setBool("automaticallyDownloadFavorites", true);
    make(std::nullopt);
    EXPECT_TRUE(model->forceOfflineMode().value());
    EXPECT_TRUE(model->isOffline().value());
    EXPECT_TRUE(model->automaticallyDownloadFavorites().value());
}

TEST_F(Lifecycle, StartFromASavedConfigurationSignsInAndSynchronises) {
    makeConfigured();
    start();
    EXPECT_EQ(keyringReads, 1);
    EXPECT_FALSE(lastReadInteractive);
    ASSERT_NE(model->api(), nullptr);
    EXPECT_EQ(model->status().value(), "Library up to date");
    EXPECT_TRUE(model->connected().value());
    EXPECT_GT(model->librarySongCount().value(), 0);
    // Playback got the client and the offline flag, and then word that the
    // start has decided its connection.
    ASSERT_FALSE(playback->configured.empty());
    EXPECT_EQ(playback->configured.back(), model->api());
    EXPECT_EQ(playback->decisions, 1);
    EXPECT_EQ(events.front(), "playback.restore");

    // The refresh loop runs every 900 s.
    const auto runs = requests("getOpenSubsonicExtensions");
    clock.advance(std::chrono::seconds(899));
    EXPECT_EQ(requests("getOpenSubsonicExtensions"), runs);
    clock.advance(std::chrono::seconds(1));
    drive([&] { return requests("getOpenSubsonicExtensions") == runs + 1 && !model->syncing().value(); });
}

TEST_F(Lifecycle, TheHTTPConsentGateStopsStartBeforeThePassword) {
    struct Case {
        std::string url;
        bool optIn;
        const char* status;
        const char* error;
    };
    const char* blocked = "HTTP is only allowed for localhost or a private network IP address, including "
                          "Tailscale IPs. Use HTTPS for "
                          "public servers and hostnames, or enter the server’s private IP.";
    const char* consent =
        "HTTPS is recommended. To use HTTP, explicitly allow the unencrypted connection in the "
        "connection dialog.";
    for (const Case& c : {Case{"http://192.168.1.20:4533", false, AppModel::consentStatus, consent},
                          Case{"http://music.example.com", false, AppModel::blockedStatus, blocked},
                          Case{"http://music.example.com", true, AppModel::blockedStatus, blocked}}) {
        SCOPED_TRACE(c.url);
        events.clear();
        const int madeBefore = network.made;
        const int decidedBefore = playback->decisions;
        make(ServerConfiguration::decode(
            nlohmann::json{{"url", c.url}, {"username", "alice"}, {"allowInsecureHTTP", c.optIn}}));
        start();
        EXPECT_EQ(model->status().value(), c.status);
        EXPECT_EQ(model->error().value(), std::string(c.error));
        EXPECT_EQ(keyringReads, 0);
        EXPECT_EQ(model->api(), nullptr);
        EXPECT_TRUE(playback->configured.empty());
        // No client comes: a play that waited for the start goes on to
        // say its song cannot stream.
        EXPECT_EQ(playback->decisions, decidedBefore + 1);
        EXPECT_EQ(network.made, madeBefore + 1);
        shutdown();
    }
}

TEST_F(Lifecycle, AMissingLoginIsReportedALockedOneOnlyShown) {
    struct Case {
        int status;
        bool missing;
        const char* line;
    };
    for (const Case& c : {Case{CredentialError::itemNotFound, true, AppModel::missingStatus},
                          Case{-25308, false, AppModel::lockedStatus}}) {
        SCOPED_TRACE(c.status);
        keyringFailure = std::make_exception_ptr(CredentialError::status(c.status));
        makeConfigured();
        start();
        EXPECT_EQ(model->api(), nullptr);
        EXPECT_EQ(model->credentialsMissing().value(), c.missing);
        EXPECT_EQ(model->credentialsLocked().value(), !c.missing);
        EXPECT_EQ(model->status().value(), c.line);
        EXPECT_EQ(model->error().value().has_value(), c.missing);
        shutdown();
    }
}

TEST_F(Lifecycle, UnlockingALockedLoginReadsOnceAndReconnects) {
    keyringFailure = std::make_exception_ptr(CredentialError::status(-25308));
    makeConfigured();
    start();
    ASSERT_TRUE(model->credentialsLocked().value());
    const int reads = keyringReads;

    // A failed unlock always shows its message.
    await(model->unlockSavedLogin(true));
    EXPECT_TRUE(model->error().value().has_value());
    EXPECT_EQ(keyringReads, reads + 1);

    keyringFailure = nullptr;
    {
        std::lock_guard lock(keyringMutex);
        keyringGated = true;
    }
    auto first = model->unlockSavedLogin(true);
    auto second = model->unlockSavedLogin(true);
    EXPECT_TRUE(second.isFinished());
    EXPECT_TRUE(model->unlockingCredentials().value());
    openKeyring();
    await(first);
    EXPECT_EQ(keyringReads, reads + 2);
    EXPECT_TRUE(lastReadInteractive);
    ASSERT_NE(model->api(), nullptr);
    EXPECT_FALSE(model->credentialsLocked().value());
    EXPECT_FALSE(model->unlockingCredentials().value());
    EXPECT_EQ(model->error().value(), std::nullopt);
    drive([&] { return !model->syncing().value(); });
    EXPECT_EQ(model->status().value(), "Library up to date");

    // With a client, the window's activation hook changes nothing.
    const auto client = model->api();
    await(model->unlockSavedLogin(false));
    EXPECT_EQ(model->api(), client);
    EXPECT_EQ(keyringReads, reads + 2);
}

TEST_F(Lifecycle, UnlockWithoutAConfigurationDoesNothing) {
    make(std::nullopt);
    start();
    await(model->unlockSavedLogin(true));
    EXPECT_EQ(keyringReads, 0);
    EXPECT_FALSE(model->unlockingCredentials().value());
}

TEST_F(Lifecycle, ShutdownDuringTheKeyringReadLeavesNothingRunning) {
    keyringGated = true;
    makeConfigured();
    auto started = model->start();
    drive([&] { return keyringReads == 1; });
    auto stopped = model->shutdown();
    await(stopped);
    EXPECT_NO_THROW(stopped.whenFinished(main, [](const Outcome<void>& outcome) { outcome.get(); }));
    openKeyring();
    await(started);
    EXPECT_EQ(model->api(), nullptr);
    clock.advance(std::chrono::seconds(2000));
    main.runUntilIdle();
    EXPECT_EQ(requests("ping"), 0u);
    EXPECT_EQ(model->status().value(), "Your music, close at hand");
}

TEST_F(Lifecycle, ShutdownCutsTheClientOffAndClosesTheStoreLast) {
    makeConfigured();
    start();
    const auto client = model->api();
    shutdown();
    EXPECT_FALSE(client->isNetworkAccessEnabled());
    EXPECT_EQ(client->onValidResponse(), nullptr);
    EXPECT_EQ(model->api(), nullptr);
    // Playback first: the sound stops, and its place is saved, before the
    // connection is cut under it.
    EXPECT_EQ(events,
              (std::vector<std::string>{"playback.restore", "playback.shutdown", "artwork.shutdown"}));
    EXPECT_THROW(onStore([](LibraryRepository& repository) { return repository.songCount(); }),
                 DatabaseError);
    // A refresh or a load after shutdown does nothing.
    model->refresh();
    EXPECT_FALSE(model->syncing().value());
    await(model->load());
}

// Every start refreshes the library. A quit in the middle of it cancels the
// refresh, and the store's close copies the pages written so far from the
// log into the file and removes the log: nothing is left for the next start
// to copy, however much the refresh wrote.
TEST_F(Lifecycle, AQuitDuringTheLibraryRefreshLeavesNoLog) {
    // Some 8 MiB of log by the quit: more than a close ever copied before.
    constexpr int pagesBeforeTheQuit = 12;
    useServer({.library = {.artists = 40, .albumsPerArtist = 10, .songsPerAlbum = 16, .playlists = 0}});
    // The refresh goes on until the test quits.
    MethodGate pages(*server, "search3");
    for (int page = 0; page < pagesBeforeTheQuit; ++page)
        pages.releaseOne();
    makeConfigured();
    const std::string store = (model->folder() / "Library.sqlite").string();
    const auto started = model->start();
    // The page after those let through is asked for: the refresh is under
    // way, the pages before it written or being written. The bound only
    // guards a hang, on a loaded machine.
    ASSERT_TRUE(main.runUntil([&] { return requests("search3") == pagesBeforeTheQuit + 1; },
                              std::chrono::minutes(3)));
    ASSERT_TRUE(model->syncing().value());
    shutdown();
    EXPECT_FALSE(std::filesystem::exists(store + "-wal")) << "the quit left the log for the next start";
    EXPECT_FALSE(std::filesystem::exists(store + "-shm"));

    Database file(store, SQLITE_OPEN_READONLY);
    auto songs = file.prepare("SELECT count(*) FROM songs");
    ASSERT_TRUE(songs.step());
    // The requests run at most two pages ahead of the writes.
    EXPECT_GE(songs.columnInt64(0), (pagesBeforeTheQuit - 2) * 500);
}

TEST_F(Lifecycle, ADownloadCutShortByTheQuitIsCarriedOnByTheNextStart) {
    makeConfigured();
    start();
    const Song song =
        onStore([](LibraryRepository& repository) { return repository.songs("", SongSort::title); }).front();
    server->setMedia(song.id,
                     {.original = std::string(64 * 1024, 'x'), .contentType = "audio/flac", .mp3 = {}});
    server->injectFault(loopback::FakeFault::stallAt(1024), 1, "download");
    model->downloads().enqueue({song}, DownloadQuality::original);
    // The queue's first write may still be under way: the shutdown waits for it.
    drive([&] {
        const auto& jobs = model->downloads().jobs().value();
        return requests("download") == 1 && jobs.size() == 1 &&
               jobs.front().status == DownloadJob::downloading;
    });

    // The quit cuts the connection while the cover cache is still closing,
    // so whatever the cut makes of the transfer reaches the manager first.
    artwork->heldShutdown = std::make_shared<TaskSource>();
    const auto stopped = model->shutdown();
    drive([&] {
        const auto& jobs = model->downloads().jobs().value();
        return jobs.empty() || jobs.front().status != DownloadJob::downloading;
    });
    main.runUntilIdle();
    artwork->heldShutdown->finish(Outcome<void>::success());
    await(stopped);

    const auto first = std::exchange(model, nullptr);
    artwork->heldShutdown.reset();
    makeConfigured();
    await(model->start());
    const auto restored = model->downloads().jobs().value();
    ASSERT_EQ(restored.size(), 1u);
    EXPECT_EQ(restored.front().id(), DownloadJob(song, DownloadQuality::original).id());
    EXPECT_NE(restored.front().status, DownloadJob::failed) << restored.front().error.value_or("");
    drive([&] { return requests("download") == 2; });
}

TEST_F(Lifecycle, TheBackfillPreparesEachAlbumCoverOnce) {
    make(configuration());
    std::filesystem::create_directories(model->folder() / "Audio");
    for (int i = 0; i < 10; ++i) {
        DownloadRecord record;
        record.song = Song::make("s" + std::to_string(i), "Song", std::nullopt, "al-1");
        record.song.coverArt = "cover-1";
        record.path = (model->folder() / "Audio" / ("s" + std::to_string(i) + ".flac")).string();
        std::ofstream(record.path) << "audio";
        record.bytes = 5;
        onStore([record](LibraryRepository& repository) { repository.saveDownload(record); });
    }
    start();
    drive([&] { return !artwork->requests.empty(); });
    main.runUntilIdle();
    EXPECT_EQ(artwork->requests, (std::vector<std::pair<std::string, bool>>{{"cover-1", true}}));
    EXPECT_EQ(model->downloadedSongIDs().value().size(), 10u);
    EXPECT_EQ(playback->availability.back().second.size(), 10u);

    // Playback's artwork comes from the same cache, with the same client.
    std::optional<std::string> cover;
    const auto keep = [&](const ArtworkBytes& bytes) {
        cover = bytes ? std::optional<std::string>(std::string(bytes->begin(), bytes->end())) : std::nullopt;
    };
    Song song = Song::make("s1", "Song");
    playback->artworkProvider(song, keep);
    EXPECT_EQ(cover, std::nullopt);
    song.coverArt = "cover-2";
    playback->artworkProvider(song, keep);
    EXPECT_EQ(cover, "cover:cover-2");
}

} // namespace
} // namespace sorvalind::test
