// The model over the real playback controller (offline audio output) and the
// real cover-art cache (the fake decoder), against the loopback fake server.

#include "app_model_fixture.h"
#include "fake_image_decoder.h"
#include "loopback/audio/audio_fixtures.h"
#include "offline_render.h"

#include "audio/offline_output.h"
#include "errors/credential_error.h"
#include "errors/database_error.h"
#include "http/network_security.h"
#include "library/json_coding.h"
#include "model/cached_artwork.h"
#include "model/controller_playback.h"
#include "support/recording_now_playing.h"

#include <fstream>

namespace sorvalind::test {
namespace {

std::string readAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string text(const ArtworkBytes& bytes) {
    return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
}

class Wiring : public AppModelFixture {
protected:
    RecordingNowPlayingCenter nowPlaying;
    RecordingRemoteCommandCenter commands;
    std::shared_ptr<FakeImageDecoder> decoder = std::make_shared<FakeImageDecoder>();
    const std::string cover = FakeImageDecoder::encode(20, 10, {10, 20, 30, 255});
    std::string flac;

    Wiring() {
        useServer({.library = {.artists = 1, .albumsPerArtist = 1, .songsPerAlbum = 2, .playlists = 0}});
        const fixtures::Tone tone{48000, 2, 16, 48000};
        flac = readAll(fixtures::flac(fixtures::programFolder("wiring"), "wired", tone));
        for (const char* id : {"so-1", "so-2"})
            server->setMedia(id,
                             loopback::FakeMedia{.original = flac, .contentType = "audio/flac", .mp3 = {}});
        server->setCoverArt("al-1", cover);
    }

    void makeWired() {
        AppEnvironment wired = environment();
        wired.nowPlaying = &nowPlaying;
        wired.remoteCommands = &commands;
        wired.makePlayback = offlinePlaybackFactory(main, workers, nowPlaying, commands);
        wired.makeArtwork = makeCachedArtworkFactory(main, workers, clock.steady(), decoder);
        make(std::move(wired), configuration());
    }

    void playUntil(const std::function<bool()>& done) { ASSERT_TRUE(renderUntil(main, *model, done)); }

    std::optional<Song> storedSong(const std::string& id) {
        return onStore([id](LibraryRepository& repository) { return repository.song(id); });
    }

    PlaybackController& controller() { return *model->playback().controller(); }
};

TEST_F(Wiring, PlaysASongFromAListWithItsCoverAndShutsDownBeforeTheStoreCloses) {
    makeWired();
    start();
    const auto first = storedSong("so-1");
    const auto second = storedSong("so-2");
    ASSERT_TRUE(first && second);
    // The generated library's sizes are made up; the served file is real.
    std::vector<Song> list{*first, *second};
    for (Song& song : list) {
        song.size = std::nullopt;
        song.duration = 1.0;
    }

    model->playback().play(list, std::string("so-1"), std::nullopt, std::nullopt);
    // Paused once it sounds: the offline output plays the second-long songs
    // out in a few renders, sooner than a loaded machine may fetch the
    // cover, and a cover that comes after its song never dresses another.
    playUntil([&] {
        return controller().current() && controller().current()->id == "so-1" &&
               controller().position().value() > 0;
    });
    controller().pause();
    drive([&] { return nowPlaying.latest() && nowPlaying.latest()->artwork; });
    EXPECT_EQ(controller().error().value(), std::nullopt);
    ASSERT_TRUE(controller().current());
    EXPECT_EQ(controller().current()->id, "so-1");
    EXPECT_EQ(nowPlaying.latest()->title, first->title);
    // The display's cover is the server's bytes, through the model's cache.
    EXPECT_EQ(text(nowPlaying.latest()->artwork), cover);
    EXPECT_EQ(requests("getCoverArt"), 1u);
    EXPECT_GT(commands.targetCount(), 0u);

    PlaybackController& playing = controller();
    shutdown();
    // The controller let go of the desktop before the store closed: its last
    // save found the store open (no error) and the queue is emptied.
    EXPECT_EQ(playing.error().value(), std::nullopt);
    EXPECT_FALSE(playing.current());
    EXPECT_EQ(commands.targetCount(), 0u);
    EXPECT_THROW(onStore([](LibraryRepository& repository) { return repository.songCount(); }),
                 DatabaseError);
}

// A Play pressed as soon as the restored queue shows, while the start still
// reads the saved login, waits for the start: the song plays once the client
// is configured, or, when the login cannot be read, the player says it
// cannot stream it.
TEST_F(Wiring, APlayDuringTheStartWaitsForTheConnection) {
    Song song = Song::make("so-1", "Song 1", "Artist");
    song.duration = 1.0;
    QueueState saved;
    saved.replace(std::vector<Song>{song}, std::nullopt, 0);
    struct Case {
        const char* name;
        bool loginReads;
    };
    for (const Case& c : std::vector<Case>{{"the login comes late", true}, {"the login is locked", false}}) {
        SCOPED_TRACE(c.name);
        keyringGated = true;
        keyringFailure = c.loginReads ? nullptr : std::make_exception_ptr(CredentialError::status(-25308));
        makeWired();
        onStore([&](LibraryRepository& repository) { repository.savePlayback(toJSONText(saved), 0); });
        const TaskHandle started = model->start();
        drive([&] { return controller().current().has_value(); });
        controller().toggle();
        drive([&] { return keyringReads > 0 && controller().loading().isFinished(); });
        EXPECT_EQ(controller().error().value(), std::nullopt);
        EXPECT_TRUE(controller().isPlaying().value());

        openKeyring();
        await(started);
        if (c.loginReads) {
            playUntil(
                [&] { return !controller().buffering().value() && controller().position().value() > 0.2; });
            EXPECT_EQ(controller().error().value(), std::nullopt);
            EXPECT_TRUE(controller().isPlaying().value());
        } else {
            drive([&] { return controller().error().value().has_value(); });
            EXPECT_EQ(controller().error().value(),
                      "This song is not downloaded. Connect to your server to stream it.");
            EXPECT_FALSE(controller().isPlaying().value());
        }
        shutdown();
        keyringReads = 0;
    }
}

// A Play pressed as soon as the window shows, while the saved queue is still
// read and before the server's first answer: nothing is requested and nothing
// is said until the start has read what the server can do, and then the
// saved song plays from its place in the chosen quality, started there by the
// server.
TEST_F(Wiring, APlayBeforeTheServersFirstAnswerPlaysTheSavedSongFromItsPlace) {
    const fixtures::Tone tone{48000, 2, 16, 12 * 48000};
    const std::filesystem::path folder = fixtures::programFolder("wiring");
    server->setMedia(
        "so-1", loopback::FakeMedia{.original = readAll(fixtures::flac(folder, "twelve", tone)),
                                    .contentType = "audio/flac",
                                    .mp3 = {{128, readAll(fixtures::mp3(folder, "twelve", tone, 128))}}});
    Song song = Song::make("so-1", "Song 1", "Artist");
    song.duration = 12.0;
    song.suffix = "flac";
    QueueState saved;
    saved.replace(std::vector<Song>{song}, std::nullopt, 0);
    preferences.setString("streamingQuality", "mp3_192");
    MethodGate ping(*server, "ping");
    makeWired();
    onStore([&](LibraryRepository& repository) { repository.savePlayback(toJSONText(saved), 10); });

    const TaskHandle started = model->start();
    controller().toggle(); // before the saved queue is back
    await(started);
    drive([&] { return requests("ping") == 1 && controller().loading().isFinished(); });
    EXPECT_TRUE(controller().isPlaying().value());
    EXPECT_EQ(controller().error().value(), std::nullopt);
    EXPECT_EQ(requests("stream"), 0u);

    ping.openAll();
    playUntil([&] { return !controller().buffering().value() && controller().position().value() > 10.2; });
    EXPECT_EQ(controller().error().value(), std::nullopt);
    EXPECT_LT(controller().position().value(), 11);
    std::vector<std::optional<std::string>> offsets;
    for (const auto& request : server->requests())
        if (request.restMethod == "stream") offsets.push_back(request.param("timeOffset"));
    EXPECT_EQ(offsets, (std::vector<std::optional<std::string>>{"10"}));
}

// An outage pauses on the streamed song with its message; once the server is
// back the message goes at once, without a reload, and Play streams the song
// again.
TEST_F(Wiring, TheHeldSongsMessageGoesWhenTheServerIsBack) {
    makeWired();
    start();
    const auto first = storedSong("so-1");
    ASSERT_TRUE(first);
    Song song = *first;
    song.size = std::nullopt;
    song.duration = 1.0;
    model->playback().play({song}, std::string("so-1"), std::nullopt, std::nullopt);
    playUntil([&] { return !controller().buffering().value() && controller().position().value() > 0.1; });

    model->setForceOfflineMode(true);
    main.runUntilIdle();
    EXPECT_EQ(controller().error().value(),
              "This song is not downloaded. Connect to your server to stream it.");
    EXPECT_FALSE(controller().isPlaying().value());

    model->setForceOfflineMode(false);
    main.runUntilIdle();
    EXPECT_EQ(controller().error().value(), std::nullopt);
    EXPECT_FALSE(controller().isPlaying().value());
    ASSERT_TRUE(controller().current());
    EXPECT_EQ(controller().current()->id, "so-1");

    controller().toggle();
    playUntil([&] { return controller().isPlaying().value() && !controller().buffering().value(); });
    EXPECT_EQ(controller().error().value(), std::nullopt);
}

// A song whose transcoded stream the server refused plays at the next Play,
// from the window or the desktop's media controls: each asks the server
// again instead of replaying the refusal.
TEST_F(Wiring, PlayAfterARefusedStreamAsksTheServerAgainAndSounds) {
    const fixtures::Tone tone{48000, 2, 16, 2 * 48000};
    const std::filesystem::path folder = fixtures::programFolder("wiring");
    server->setMedia("so-1",
                     loopback::FakeMedia{.original = readAll(fixtures::flac(folder, "two", tone)),
                                         .contentType = "audio/flac",
                                         .mp3 = {{128, readAll(fixtures::mp3(folder, "two", tone, 128))}}});
    preferences.setString("streamingQuality", "mp3_192");
    makeWired();
    start();
    auto song = storedSong("so-1");
    ASSERT_TRUE(song);
    song->size = std::nullopt;
    song->duration = 2.0;

    server->injectFault(loopback::FakeFault::status(503), 2, "stream");
    model->playback().play({*song}, std::string("so-1"), std::nullopt, std::nullopt);
    drive([&] { return controller().error().value().has_value(); });
    EXPECT_EQ(requests("stream"), 1u);

    controller().toggle();
    drive([&] { return requests("stream") == 2 && controller().error().value().has_value(); });
    EXPECT_FALSE(controller().isPlaying().value());

    EXPECT_EQ(commands.send(RemoteCommand::togglePlayPause), RemoteCommandStatus::success);
    // The command reaches the controller through the main actor.
    drive([&] { return requests("stream") == 3; });
    playUntil([&] {
        return controller().error().value().has_value() ||
               (!controller().buffering().value() && controller().position().value() > 0.2);
    });
    EXPECT_EQ(controller().error().value(), std::nullopt);
    EXPECT_EQ(requests("stream"), 3u);
}

TEST_F(Wiring, AnEditedSongReachesThePlayingQueue) {
    makeWired();
    start();
    const auto first = storedSong("so-1");
    const auto second = storedSong("so-2");
    ASSERT_TRUE(first && second);
    model->playback().play({*first, *second}, std::string("so-1"), std::nullopt, std::nullopt);
    ASSERT_TRUE(controller().current());

    // The playing song and one still to come are edited: the queue shows
    // the new copies without being played again.
    model->rate(*first, 4);
    model->favorite(*second);
    await(model->metadataEditTask());
    main.runUntilIdle();
    EXPECT_EQ(controller().current()->userRating, 4);
    const QueueState queue = controller().queue().value();
    ASSERT_EQ(queue.context.size(), 1u);
    EXPECT_EQ(queue.context.front().song->id, "so-2");
    EXPECT_TRUE(queue.context.front().song->starred);
}

TEST_F(Wiring, TheBackfillFillsTheCacheThatPlaybackReadsFrom) {
    makeWired();
    std::filesystem::create_directories(model->folder() / "Audio");
    DownloadRecord record;
    record.song = Song::make("so-1", "Song 1", std::nullopt, "al-1");
    record.song.coverArt = "al-1";
    record.path = (model->folder() / "Audio" / "so-1.flac").string();
    std::ofstream(record.path) << "audio";
    record.bytes = 5;
    onStore([record](LibraryRepository& repository) { repository.saveDownload(record); });
    start();
    drive([&] { return requests("getCoverArt") == 1; });
    // The cover is on disk for offline use.
    drive([&] {
        return std::filesystem::exists(model->folder() / "Artwork") &&
               !std::filesystem::is_empty(model->folder() / "Artwork");
    });

    // Playback's provider answers from the cache: no second download, and
    // offline it still answers from disk or memory.
    model->setForceOfflineMode(true);
    std::optional<ArtworkBytes> shown;
    auto& cached = dynamic_cast<CachedArtwork&>(model->artwork());
    cached.data("al-1", nullptr, [&](ArtworkBytes bytes) { shown = std::move(bytes); });
    drive([&] { return shown.has_value(); });
    EXPECT_EQ(text(*shown), cover);
    EXPECT_EQ(requests("getCoverArt"), 1u);
}

} // namespace
} // namespace sorvalind::test
