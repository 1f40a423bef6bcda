/*
 * Builds a test world in which the constructor stores one FLAC file on the loopback server for
 * each song, and makeCoordinator wires a coordinator over the world's own fields. restart and
 * enableCoverArt drop that coordinator and build a new one over the same preferences, paths and
 * keyring. Every keyring read goes through readKeyring, which counts the read, can be held back by
 * holdKeyringReads, and can throw as a locked or emptied keyring does. The launch, connect and
 * reset helpers wait through waitUntil until the coordinator's task has ended and then until
 * syncing is false.
 */
#include "support/widgets/gui_model_world.h"

#include "model/cached_artwork.h"
#include "platform/qt_image_decoder.h"
#include "runtime/clock.h"

#include "support/widgets/gui_wait.h"

#include "audio/null_output.h"
#include "errors/credential_error.h"
#include "http/network_security.h"
#include "loopback/audio/audio_fixtures.h"
#include "model/cached_artwork.h"
#include "model/controller_playback.h"
#include "platform/qt_image_decoder.h"
#include "runtime/subscription.h"
#include "store/library_repository.h"

#include <fstream>

namespace sorvalind::test {

GuiModelWorld::GuiModelWorld(loopback::FakeLibraryShape library)
    : server_(std::make_unique<loopback::FakeSubsonicServer>(
          loopback::FakeSubsonicServer::Options{.library = library})) {
    const fixtures::Tone tone{48000, 2, 16, 48000};
    const auto file = fixtures::flac(fixtures::programFolder("gui-model-world"), "song", tone);
    std::ifstream in(file, std::ios::binary);
    // The whole file is read into one string, which each song's FakeMedia below copies into its
    // original field.
    const std::string flac{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // Media is stored under the ids so-1 to so-N, where N is the product of the shape's counts;
    // the default shape of 1×1×3 gives so-1, so-2 and so-3.
    const int songs = library.artists * library.albumsPerArtist * library.songsPerAlbum;
    for (int i = 1; i <= songs; ++i)
        server_->setMedia("so-" + std::to_string(i),
                          loopback::FakeMedia{.original = flac, .contentType = "audio/flac", .mp3 = {}});

    makeCoordinator();
}

void GuiModelWorld::makeCoordinator() {
    // The loader, path monitor and output factories capture this, so they stay usable only while
    // the world lives; coverArt_ chooses between the real cover-art cache and an empty factory.
    AppEnvironment environment{
        .mainActor = main_,
        .workers = workers_,
        .wallClock = systemWallClock(),
        .makeSession = [] { return NetworkSecurity::session(); },
        .credentialLoader = [this](const std::string& account,
                                   bool interactive) { return readKeyring(account, interactive); },
        .preferences = preferences_,
        .paths = paths_,
        .makePathMonitor = [this] { return network_.make(); },
        .pasteboard = pasteboard_,
        .workspace = workspace_,
        .nowPlaying = &nowPlaying_,
        .remoteCommands = &commands_,
        .makePlayback = makeControllerPlaybackFactory({
            .mainActor = main_,
            .workers = workers_,
            .makeOutput = [this] { return std::make_unique<NullOutput>(audio_); },
            .makeSession = [] { return NetworkSecurity::session(); },
            .nowPlaying = nowPlaying_,
            .remoteCommands = commands_,
        }),
        .makeArtwork = coverArt_ ? makeCachedArtworkFactory(main_, workers_, systemSteadyClock(),
                                                            std::make_shared<QtImageDecoder>())
                                 : AppEnvironment::ArtworkFactory(),
    };
    // Saving and removing credentials go straight to credentialStore_, while loads go through
    // readKeyring, so locking, forgetting and holding affect reads only.
    coordinator_ = AppCoordinator::create(
        environment, AppResetStorage::live(paths_, domains_, environment.applicationIdentifier),
        {
            .save = [this](const std::string& password,
                           const std::string& account) { credentialStore_.save(password, account); },
            .removeAll = [this] { credentialStore_.removeAll(); },
        });
}

void GuiModelWorld::enableCoverArt() {
    coverArt_ = true;
    // The old coordinator is released before the new one is made over the same paths and
    // preferences.
    coordinator_.reset();
    makeCoordinator();
}

void GuiModelWorld::restart() {
    // A live model is shut down, and its shutdown awaited, before the next coordinator is built
    // over the same data folder.
    if (auto model = current(); model && !model->isShuttingDown()) await(model->shutdown());
    coordinator_.reset();
    makeCoordinator();
}

void GuiModelWorld::blockDataFolder() {
    std::filesystem::create_directories(dir_.path());
    // A plain file takes the place of the data folder, so creating any folder beneath it fails.
    std::ofstream(dir_.path() / "data") << "not a folder";
}

GuiModelWorld::~GuiModelWorld() {
    // The keyring is unlocked and released first, so a read still waiting in readKeyring can
    // return while the shutdown below is awaited.
    keyringLocked_ = false;
    holdKeyringReads(false);
    if (auto model = current(); model && !model->isShuttingDown()) await(model->shutdown());
    coordinator_.reset();
}

std::string GuiModelWorld::readKeyring(const std::string& account, bool interactive) {
    // The count and the interactive flag are recorded before the hold, so a test can see a read
    // that is still being held back.
    ++keyringReads_;
    lastReadInteractive_ = interactive;
    {
        std::unique_lock lock(holdMutex_);
        // The predicate is checked again after each wake-up, so the read continues only once
        // holdKeyringReads(false) has cleared the flag.
        holdChanged_.wait(lock, [&] { return !keyringHeld_; });
    }
    // What the desktop keyring answers while its collection is locked and
    // no prompt is allowed.
    if (keyringLocked_) throw CredentialError::status(-128);
    // Locked is checked before forgotten, so with both set the read fails as a locked keyring
    // does.
    if (passwordForgotten_) throw CredentialError::status(CredentialError::itemNotFound);
    return credentialStore_.load(account, interactive);
}

void GuiModelWorld::holdKeyringReads(bool held) {
    {
        std::lock_guard lock(holdMutex_);
        keyringHeld_ = held;
    }
    // Notifying after the lock is released wakes every held read at once.
    holdChanged_.notify_all();
}

bool GuiModelWorld::await(const TaskHandle& task) {
    // false when waitUntil gave up before the task finished.
    return waitUntil([&] { return task.isFinished(); });
}

bool GuiModelWorld::launch() {
    if (!await(coordinator_->launch())) return false;
    // Done when there is no model, or when the model's syncing value is false.
    return waitUntil([&] { return !current() || !current()->syncing().value(); });
}

bool GuiModelWorld::connect(const std::string& password) {
    const TaskHandle signIn = coordinator_->connect(server_->baseUrl(), "alice", password, true);
    bool failed = false;
    bool ended = false;
    // failed and ended are locals captured by reference; the callback is posted to main_, so the
    // wait below has to turn the event loop for it to run.
    signIn.whenFinished(main_, [&](const Outcome<void>& outcome) {
        failed = outcome.error() != nullptr;
        ended = true;
    });
    // A failed sign-in returns false at once, without waiting for a model or for sync.
    if (!waitUntil([&] { return ended; }) || failed) return false;
    return waitUntil([&] { return current() && !current()->syncing().value(); });
}

bool GuiModelWorld::connectWithAFailingStore() {
    if (!reset()) return false;
    // The subscription lives only until this function returns, so only models published during the
    // connect below have their repository closed, and the close runs on that repository's own
    // executor.
    const Subscription closing = coordinator_->model().subscribe([](const std::shared_ptr<AppModel>& made) {
        if (!made) return;
        LibraryRepository& repository = made->repository();
        repository.executor().post([&repository] { repository.close(); });
    });
    connect();
    // true only when a model exists and its loadedQuery is still empty.
    return current() && !current()->loadedQuery().has_value();
}

bool GuiModelWorld::reset() {
    if (!await(coordinator_->reset())) return false;
    // The reset counts as done only when its task finished and a model exists afterwards.
    return current() != nullptr;
}

Song GuiModelWorld::playableSong(const std::string& id) {
    // The duration and suffix match the one FLAC file the constructor serves for every id.
    Song song = Song::make(id, "Song " + id);
    song.duration = 1.0;
    song.suffix = "flac";
    return song;
}

} // namespace sorvalind::test
