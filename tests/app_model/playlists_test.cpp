// Playlist edits and collection downloads: the connection guard of every
// edit, edits reaching the server and coming back through a fresh fetch, an
// append that keeps what was added elsewhere, the deletion's way home, the
// failures shown, and the downloads of a stored album or playlist.

#include "app_model_fixture.h"

#include "loopback/fake_library.h"

namespace sorvalind::test {
namespace {

using IDs = std::vector<std::string>;

// The error text the model is expected to show when an edit or fetch meets the injected
// subsonicError(50) fault.
constexpr const char* permissionText = "This account does not have permission to perform that operation.";

// Every test starts from a configured, started model whose store holds at least six songs and
// whose published playlists include pl-1 and pl-2.
struct Playlists : AppModelFixture {
    void SetUp() override {
        makeConfigured();
        start();
        // The empty filter returns every stored song sorted by title. Tests reach songs by index
        // into this list, up to stored[5].
        stored = onStore([](LibraryRepository& repository) { return repository.songs("", SongSort::title); });
        // Fewer than six songs would make stored[5] in AddingKeepsEntriesAddedElsewhere read out
        // of range.
        ASSERT_GE(stored.size(), 6u);
        ASSERT_TRUE(published("pl-1") && published("pl-2"));
    }

    // Searches the model's published playlists and returns a copy of the match, or nullopt when no
    // playlist has that id.
    std::optional<Playlist> published(const std::string& id) const {
        for (const Playlist& playlist : model->playlists().value())
            if (playlist.id == id) return playlist;
        return std::nullopt;
    }
    // The first playlist with this name wins. A created playlist is found this way because its id
    // is assigned by the server.
    std::optional<Playlist> publishedNamed(const std::string& name) const {
        for (const Playlist& playlist : model->playlists().value())
            if (playlist.name == name) return playlist;
        return std::nullopt;
    }
    // Reads the entries from the local store, not from the model, so a stale store shows even
    // while the model looks current.
    IDs storedEntries(const std::string& id) {
        return songIDs(onStore([id](LibraryRepository& r) { return r.playlistSongs(id); }));
    }
    // Reads the entries straight from the fake server library. at() throws if the playlist is no
    // longer on the server.
    IDs serverEntries(const std::string& id) {
        return server->withLibrary([&](loopback::FakeLibrary& library) {
            IDs ids;
            for (const auto& entry : library.playlists.at(id)["entry"])
                ids.push_back(entry["id"].get<std::string>());
            return ids;
        });
    }
    // Dereferences the current page's song list, so a page with songs must be loaded first.
    IDs shownSongs() const { return songIDs(*model->songs().value()); }
    // Lists the download queue's job ids in queue order. The tests expect each id as the song id,
    // a colon, then the quality name.
    IDs jobs() const {
        IDs ids;
        for (const auto& job : model->downloads().jobs().value())
            ids.push_back(job.id());
        return ids;
    }
    // Counts requests from all three edit methods, so zero shows that no edit reached the server.
    std::size_t editRequests() const {
        return requests("createPlaylist") + requests("updatePlaylist") + requests("deletePlaylist");
    }

    std::vector<Song> stored;
};

TEST_F(Playlists, WithoutAConnectionEveryEditSaysSoAndSendsNothing) {
    const Playlist playlist = *published("pl-1");
    const std::vector<Song> songs = {stored[0]};
    // Each edit is named for the failure message. The lambdas capture by reference, so each call
    // runs against the model as it is at that moment.
    const std::vector<std::pair<std::string, std::function<TaskHandle()>>> edits = {
        {"create", [&] { return model->savePlaylist(std::nullopt, "New", songs); }},
        {"save", [&] { return model->savePlaylist(playlist.id, "New", songs); }},
        {"add", [&] { return model->addToPlaylist(playlist, songs); }},
        {"rename", [&] { return model->renamePlaylist(playlist, "New"); }},
        {"delete", [&] { return model->deletePlaylist(playlist); }},
    };
    // Snapshot taken before any edit, so a change to the stored entries in either pass would show.
    const IDs entries = storedEntries("pl-1");
    // The playlist page is open so the test can check that a refused delete does not leave it.
    model->setRoute("playlist:pl-1");

    // Online without a client (a locked login), then forced offline with one.
    const auto client = model->api();
    // The first pass is online with no client; the second restores the client kept above and
    // forces offline mode.
    for (const bool forcedOffline : {false, true}) {
        if (forcedOffline) {
            model->setApi(client);
            model->setForceOfflineMode(true);
        } else {
            model->setApi(nullptr);
        }
        // Request counts then cover only this pass.
        server->clearRequests();
        for (const auto& [name, edit] : edits) {
            // Cleared before each edit, so a leftover message cannot satisfy the check for the
            // next edit.
            model->clearError();
            await(edit());
            EXPECT_EQ(model->error().value(), std::optional<std::string>(AppModel::playlistsOfflineText))
                << name;
        }
        // A refresh must also send nothing while offline, as the getPlaylists count of zero
        // checks.
        await(model->refreshPlaylists());
        // Lets any queued follow-up work run before the request counts are read.
        main.runUntilIdle();
        EXPECT_EQ(editRequests(), 0u);
        EXPECT_EQ(requests("getPlaylists"), 0u);
        EXPECT_EQ(model->route().value(), "playlist:pl-1");
        EXPECT_EQ(storedEntries("pl-1"), entries);
    }
}

TEST_F(Playlists, EditsReachTheServerAndComeBackThroughAFreshFetch) {
    // Creating with no id and no songs must leave an empty playlist on the server.
    await(model->savePlaylist(std::nullopt, "Empty", {}));
    const auto created = publishedNamed("Empty");
    ASSERT_TRUE(created);
    EXPECT_TRUE(serverEntries(created->id).empty());

    // Replacing keeps the given order and every duplicate, and renames.
    await(model->savePlaylist(created->id, "Three", {stored[1], stored[0], stored[1]}));
    // Expected order is [s1, s0, s1]: the given order with the duplicate kept.
    const IDs three = {stored[1].id, stored[0].id, stored[1].id};
    EXPECT_EQ(serverEntries(created->id), three);
    // The stored copy matching the server shows the fresh fetch that follows the edit.
    EXPECT_EQ(storedEntries(created->id), three);
    ASSERT_TRUE(published(created->id));
    EXPECT_EQ(published(created->id)->name, "Three");

    await(model->renamePlaylist(*published(created->id), "Renamed"));
    EXPECT_EQ(published(created->id)->name, "Renamed");
    // A rename must leave the entries untouched.
    EXPECT_EQ(storedEntries(created->id), three);
    EXPECT_FALSE(model->error().value());
}

// The stored copy is stale: someone added a song on the server since the
// last fetch. Appending must keep that song, add the new ones after it
// (again if already listed) and show the result on the playlist's page.
TEST_F(Playlists, AddingKeepsEntriesAddedElsewhere) {
    // Snapshot taken before the server changes. It is passed to addToPlaylist later as the stale
    // copy.
    const Playlist stale = *published("pl-1");
    IDs expected = serverEntries("pl-1");
    ASSERT_EQ(storedEntries("pl-1"), expected);
    ASSERT_FALSE(expected.empty());
    model->setRoute("playlist:pl-1");
    await(model->load());
    // The page is shown first, so the final check proves the page itself was refreshed.
    ASSERT_EQ(shownSongs(), expected);

    const Song elsewhere = stored[5];
    // The song is appended directly in the fake library, bypassing the model, so the stored copy
    // goes stale.
    server->withLibrary([&](loopback::FakeLibrary& library) {
        library.playlists.at("pl-1")["entry"].push_back(*library.song(elsewhere.id));
    });
    expected.push_back(elsewhere.id);

    // Picks the playlist's first entry, which must be among the stored songs, to check that a song
    // already listed is appended again. With server entries [a, b], the expected result is [a, b,
    // elsewhere, stored[1], a].
    const Song again = *std::find_if(stored.begin(), stored.end(),
                                     [&](const Song& song) { return song.id == expected.front(); });
    await(model->addToPlaylist(stale, {stored[1], again}));
    expected.insert(expected.end(), {stored[1].id, again.id});

    EXPECT_EQ(serverEntries("pl-1"), expected);
    EXPECT_EQ(storedEntries("pl-1"), expected);
    EXPECT_EQ(shownSongs(), expected);
    // The append must not be done by creating a new playlist.
    EXPECT_EQ(requests("createPlaylist"), 0u);
    EXPECT_FALSE(model->error().value());
}

TEST_F(Playlists, DeletingShowsHomeAndBackReturnsToThePageShownBefore) {
    // History becomes pl-2 then Albums; going back leaves pl-2 shown with Albums as the only
    // forward route.
    model->setRoute("playlist:pl-2");
    model->setRoute("Albums");
    model->goBack();
    ASSERT_EQ(model->forwardRoutes().value(), IDs{"Albums"});

    await(model->deletePlaylist(*published("pl-2")));
    // Deleting the shown playlist goes Home and drops the forward history.
    EXPECT_EQ(model->route().value(), "Home");
    EXPECT_TRUE(model->forwardRoutes().value().empty());
    EXPECT_FALSE(published("pl-2"));
    EXPECT_TRUE(published("pl-1"));
    EXPECT_EQ(
        server->withLibrary([](loopback::FakeLibrary& library) { return library.playlists.count("pl-2"); }),
        0u);

    // Back still returns to the deleted playlist's route. Only the route is checked.
    model->goBack();
    EXPECT_EQ(model->route().value(), "playlist:pl-2");
}

TEST_F(Playlists, FailuresAreShownAndLeaveTheStoredListAsFetched) {
    const Playlist playlist = *published("pl-1");
    const IDs entries = storedEntries("pl-1");
    model->setRoute("playlist:pl-1");
    struct Case {
        std::string method;
        std::function<TaskHandle()> edit;
    };
    // Each case pairs an edit with the server method the fault is injected into. Replacing a
    // playlist with a given id is expected to fail through createPlaylist.
    const std::vector<Case> cases = {
        {"createPlaylist", [&] { return model->savePlaylist(playlist.id, "Other", {stored[0]}); }},
        {"updatePlaylist", [&] { return model->addToPlaylist(playlist, {stored[0]}); }},
        {"updatePlaylist", [&] { return model->renamePlaylist(playlist, "Other"); }},
        {"deletePlaylist", [&] { return model->deletePlaylist(playlist); }},
    };
    for (const auto& c : cases) {
        model->clearError();
        server->clearRequests();
        // The fault hits one request, and only for this case's method.
        server->injectFault(loopback::FakeFault::subsonicError(50), 1, c.method);
        await(c.edit());
        EXPECT_EQ(model->error().value(), std::optional<std::string>(permissionText)) << c.method;
        // Nothing is fetched again and the page stays.
        EXPECT_EQ(requests("getPlaylists"), 0u) << c.method;
        EXPECT_EQ(model->route().value(), "playlist:pl-1");
        EXPECT_EQ(published("pl-1")->name, playlist.name);
        EXPECT_EQ(storedEntries("pl-1"), entries);
    }

    // Done on the server, but the fetch after it fails: the failure shows and
    // the stored list stays stale until the next fetch.
    model->clearError();
    // This time only the fetch that follows the edit fails; the rename itself succeeds on the
    // server.
    server->injectFault(loopback::FakeFault::subsonicError(50), 1, "getPlaylists");
    await(model->renamePlaylist(playlist, "Renamed"));
    EXPECT_EQ(model->error().value(), std::optional<std::string>(permissionText));
    EXPECT_EQ(server->withLibrary([](loopback::FakeLibrary& library) {
        return library.playlists.at("pl-1")["name"].get<std::string>();
    }),
              "Renamed");
    // The stored name stays as last fetched, because the fetch failed.
    EXPECT_EQ(published("pl-1")->name, playlist.name);
    model->clearError();
    // The one-shot fault is used up, so this fetch succeeds and brings the new name.
    await(model->refreshPlaylists());
    EXPECT_EQ(published("pl-1")->name, "Renamed");
    EXPECT_FALSE(model->error().value());
}

// Shutdown cuts an edit in flight off the network and ends only after it:
// its failure is not shown and no fetch follows.
TEST_F(Playlists, ShutdownEndsAnEditInFlightQuietly) {
    // The gate is never opened in this test, so the updatePlaylist answer never arrives and only
    // shutdown can end the edit.
    MethodGate gate(*server, "updatePlaylist");
    // Fetch count before the edit, to show that no fetch follows it.
    const std::size_t fetches = requests("getPlaylists");
    const TaskHandle edit = model->renamePlaylist(*published("pl-1"), "Late");
    // Waits until the request is at the server, so shutdown meets the edit in flight.
    drive([&] { return requests("updatePlaylist") == 1; });
    const TaskHandle stopped = model->shutdown();
    await(stopped);
    // The edit must be finished by the time the shutdown task ends.
    EXPECT_TRUE(edit.isFinished());
    EXPECT_FALSE(model->error().value());
    EXPECT_EQ(requests("getPlaylists"), fetches);
}

TEST_F(Playlists, CollectionDownloadsQueueTheStoredSongsEvenOffline) {
    // With offline mode forced, the queue can only be filled from the store. The download and
    // stream counts of zero confirm that nothing is fetched.
    model->setForceOfflineMode(true);
    storeSongListedTwice(stored[0], stored[1]);
    // Only the id is set; the songs come from the stored entries for pl-twice.
    Playlist twice;
    twice.id = "pl-twice";
    await(model->downloadPlaylist(twice, DownloadQuality::original));
    // Playlist order; the song listed twice is queued once.
    EXPECT_EQ(jobs(), (IDs{stored[0].id + ":original", stored[1].id + ":original"}));

    Album album;
    // Requires stored[0] to have an album id.
    album.id = *stored[0].albumId;
    // The store query filtered to the album id sets the expected order of the album's jobs.
    const auto albumSongs = onStore([id = album.id](LibraryRepository& repository) {
        return repository.songs("", SongSort::title, false, id);
    });
    ASSERT_GE(albumSongs.size(), 2u);
    // The album's jobs must come after the jobs already queued.
    IDs expected = jobs();
    for (const Song& song : albumSongs)
        expected.push_back(song.id + ":mp3_192");
    await(model->downloadAlbum(album, DownloadQuality::mp3_192));
    EXPECT_EQ(jobs(), expected);
    // Asked again, the queue already holds them all.
    await(model->downloadAlbum(album, DownloadQuality::mp3_192));
    EXPECT_EQ(jobs(), expected);
    EXPECT_EQ(requests("download") + requests("stream"), 0u);
    EXPECT_FALSE(model->error().value());

    // A store that cannot be read is reported.
    onStore([](LibraryRepository& repository) { repository.close(); });
    await(model->downloadAlbum(album, DownloadQuality::original));
    EXPECT_EQ(model->error().value(),
              std::optional<std::string>("The local library operation failed. Please try again."));
    // The failed download leaves the queue as it was.
    EXPECT_EQ(jobs(), expected);
}

} // namespace
} // namespace sorvalind::test
