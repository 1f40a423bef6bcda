// The coordinator: launch with the saved account and the former settings,
// sign-in and its failures, the hand-over between models, and the reset with
// its failure and retry.

#include "coordinator_fixture.h"
#include "saved_server.h"

#include "errors/api_error.h"
#include "errors/safe_error.h"
#include "runtime/cancellation.h"

#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <vector>

namespace sorvalind::test {
namespace {

using Coordinator = CoordinatorFixture;

// The message shown when a file operation fails, whether from a relative data folder or a reset
// that cannot delete.
const char* const fileFailure = "The file operation failed. Check storage space and file permissions.";

// Two launches while the model is still being made share one start, and a launch after it runs is
// already finished: one password read and one ping.
TEST_F(Coordinator, LaunchOpensTheSavedAccountOnceHoweverOftenItIsAsked) {
    saveServer(preferences, configuration());
    makeCoordinator();
    // Asked again while the first launch still makes its model, and once it runs.
    const TaskHandle first = coordinator->launch();
    const TaskHandle second = coordinator->launch();
    await(first);
    await(second);
    ASSERT_TRUE(current());
    const auto opened = current();
    drive([&] { return !opened->syncing().value(); });
    EXPECT_TRUE(coordinator->launch().isFinished());
    EXPECT_EQ(current(), opened);
    ASSERT_TRUE(opened->configuration());
    EXPECT_EQ(opened->configuration()->identity(), configuration().identity());
    EXPECT_EQ(keyringReads, 1);
    EXPECT_EQ(requests("ping"), 1u);
    EXPECT_EQ(opened->status().value(), AppModel::upToDateStatus);
    EXPECT_EQ(coordinator->startupError().value(), std::nullopt);
    EXPECT_FALSE(coordinator->connectionPresented().value());
}

// A quit in the first moment of a start, while the launch still makes the
// model (its store opened on a worker), and one once the model runs: each
// store is closed by the quit, so neither leaves its log beside the file.
// The model the launch made for an ending application is never started.
TEST_F(Coordinator, AQuitClosesTheStoreOfTheModelAndOfOneStillBeingMade) {
    // SQLite keeps "-wal" and "-shm" files beside an open store in write-ahead mode; their absence
    // shows the store was closed.
    saveServer(preferences, configuration());
    const std::filesystem::path store =
        AppModel::serverFolder(paths.applicationSupport(), configuration()) / "Library.sqlite";
    // In the first pass quit follows launch without running the executor; in the second the model
    // is fully started first.
    for (const bool made : {false, true}) {
        SCOPED_TRACE(made ? "the model runs" : "the model is being made");
        makeCoordinator();
        coordinator->launch();
        if (made) launch();
        ASSERT_EQ(current() != nullptr, made);
        const TaskHandle quit = coordinator->quit();
        await(quit);
        EXPECT_TRUE(coordinator->quit().isFinished()) << "a second quit ends with the first";
        EXPECT_TRUE(std::filesystem::exists(store));
        EXPECT_FALSE(std::filesystem::exists(store.string() + "-wal")) << "the store was left open";
        EXPECT_FALSE(std::filesystem::exists(store.string() + "-shm"));
        if (!made) {
            EXPECT_EQ(current(), nullptr);
            // Starting the model reads the password, so no keyring read shows the model that was
            // being made never started.
            EXPECT_EQ(keyringReads, 0) << "a model made for an ending application started";
        }
        EXPECT_TRUE(current() == nullptr || current()->isShuttingDown());
        // The fixture's own shutdown has nothing left to do.
        if (current()) model = current();
        // This is the shared pointer's reset, which drops the coordinator before the next pass; it
        // is not the coordinator's data reset.
        coordinator.reset();
    }
}

// A relative base makes the launch fail with the file message; after the base is restored the next
// launch succeeds, unconfigured because no server was saved.
TEST_F(Coordinator, AFailedLaunchShowsItsMessageAndDoesNotBlockTheNext) {
    paths.setBase("relative");
    makeCoordinator();
    launch();
    EXPECT_EQ(current(), nullptr);
    EXPECT_EQ(coordinator->startupError().value(), std::string(fileFailure));
    EXPECT_FALSE(coordinator->resetFailed().value());

    paths.setBase(dir.path() / "data");
    launch();
    ASSERT_TRUE(current());
    EXPECT_EQ(current()->configuration(), std::nullopt);
}

TEST_F(Coordinator, AnUnreadableSavedServerOpensTheUnconfiguredLibraryWithoutAMessage) {
    // Every case must open the unconfigured library and show no message at startup or in the
    // model.
    const std::vector<std::pair<const char*, PreferenceData>> unreadable = {
        {"not JSON", rawData("{\"url\": ")},
        {"not an object", rawData("[\"https://music.example.com\"]")},
        {"no user name", rawData("{\"url\":\"https://music.example.com\"}")},
        {"not a web address", rawData("{\"url\":\"ftp://music.example.com\",\"username\":\"alice\"}")},
        {"consent of the wrong type", rawData("{\"url\":\"https://m.example.com\",\"username\":\"a\","
                                              "\"allowInsecureHTTP\":\"yes\"}")},
    };
    for (const auto& [what, data] : unreadable) {
        SCOPED_TRACE(what);
        preferences.setData("server", data);
        makeCoordinator();
        launch();
        ASSERT_TRUE(current());
        EXPECT_EQ(current()->configuration(), std::nullopt);
        EXPECT_EQ(current()->folder(), AppModel::serverFolder(paths.applicationSupport(), std::nullopt));
        EXPECT_EQ(coordinator->startupError().value(), std::nullopt);
        EXPECT_EQ(current()->error().value(), std::nullopt);
        // Handing the model to the fixture closes it before the next pass makes another
        // coordinator.
        model = current();
        shutdown();
    }
    // Text where the data belongs is no saved server either.
    preferences.setString("server", configuration().encode().dump());
    // The saved server is read as data only, so JSON stored as a string gives no configuration.
    EXPECT_EQ(AppCoordinator::savedConfiguration(preferences), std::nullopt);
    // Over all passes, no unreadable server led to a password read or a ping.
    EXPECT_EQ(keyringReads, 0);
    EXPECT_EQ(requests("ping"), 0u);
}

// A private address needs consent and a public one is blocked; both publish the model before it
// starts, with the settings page open.
TEST_F(Coordinator, AServerThatNeedsHTTPConsentOpensTheConnectionSettings) {
    for (const auto& [url, status] : std::vector<std::pair<const char*, const char*>>{
             {"http://192.168.1.20:4533", AppModel::consentStatus},
             {"http://music.example.com", AppModel::blockedStatus}}) {
        SCOPED_TRACE(url);
        preferences.setData(
            "server", savedServerData(
                          nlohmann::json{{"url", url}, {"username", "alice"}, {"allowInsecureHTTP", false}}));
        makeCoordinator();
        const TaskHandle launching = coordinator->launch();
        // Published before it starts, with the settings open over the running start.
        drive([&] { return current() != nullptr; });
        const auto opened = current();
        EXPECT_TRUE(coordinator->connectionPresented().value());
        EXPECT_EQ(opened->route().value(), "Settings");
        await(launching);
        // The model stopped at its consent gate: no password read, no client.
        EXPECT_EQ(opened->api(), nullptr);
        EXPECT_EQ(opened->status().value(), status);
        model = opened;
        shutdown();
    }
    EXPECT_EQ(keyringReads, 0);
    EXPECT_EQ(requests("ping"), 0u);
}

// Keys already set stay as they are and missing ones are copied byte for byte; forceOfflineMode,
// though missing, is not copied, so not every key moves.
TEST(PreferenceMigration, CopiesOnlyTheMissingKeysUnchanged) {
    InMemoryPreferences into;
    InMemoryPreferences previous;
    previous.setData("server", {0x7b, 0x7d});
    previous.setString("streamingQuality", "mp3_192");
    previous.setString("downloadQuality", "mp3_320");
    previous.setBool("forceOfflineMode", true);
    into.setString("streamingQuality", "original");

    AppCoordinator::migratePreferences(into, previous);
    EXPECT_EQ(into.dataValue("server"), (PreferenceData{0x7b, 0x7d}));
    EXPECT_EQ(into.stringValue("streamingQuality"), "original");
    EXPECT_EQ(into.stringValue("downloadQuality"), "mp3_320");
    EXPECT_FALSE(into.contains("forceOfflineMode"));
    // The former domain stays as it was.
    EXPECT_EQ(previous.stringValue("streamingQuality"), "mp3_192");
    EXPECT_EQ(previous.dataValue("server"), (PreferenceData{0x7b, 0x7d}));
}

// Only the exact own identifier with a former domain migrates; a suffixed identifier and the
// former identifier itself do not, and the former domain is kept in every case.
TEST_F(Coordinator, LaunchMigratesTheFormerSettingsOnlyUnderTheOwnIdentifier) {
    struct Case {
        std::string identifier;
        bool formerDomain;
        bool migrated;
    };
    for (const Case& c :
         {Case{"nl.pwelkin.sorvalind", true, true}, Case{"nl.pwelkin.sorvalind.beta", true, false},
          Case{"app.sorvalind.player", true, false}, Case{"nl.pwelkin.sorvalind", false, false}}) {
        SCOPED_TRACE(c.identifier + (c.formerDomain ? " with" : " without") + " the former domain");
        // Both domains are cleared per case so one case's migration cannot leak into the next.
        preferences.removeAll();
        domains.removePersistentDomain(std::string(legacyApplicationIdentifier));
        if (c.formerDomain) {
            Preferences& former = domains.domain(std::string(legacyApplicationIdentifier));
            former.setData("server", savedServerData(configuration().encode()));
            former.setString("streamingQuality", "mp3_256");
        }
        AppEnvironment environment = this->environment();
        environment.applicationIdentifier = c.identifier;
        makeCoordinator(environment);
        launch();
        ASSERT_TRUE(current());
        EXPECT_EQ(current()->configuration().has_value(), c.migrated);
        EXPECT_EQ(preferences.stringValue("streamingQuality"),
                  c.migrated ? std::optional<std::string>("mp3_256") : std::nullopt);
        EXPECT_EQ(domains.hasPersistentDomain(std::string(legacyApplicationIdentifier)), c.formerDomain);
        model = current();
        shutdown();
    }
}

TEST_F(Coordinator, SignInValidatesSavesStartsAndHandsOverTheSettingsPage) {
    for (const char* route : {"Settings", "Albums"}) {
        SCOPED_TRACE(route);
        preferences.removeAll();
        makeCoordinator();
        launch();
        const auto unconfigured = current();
        unconfigured->setRoute(std::string(route));
        // Clears the log so the ping count covers only the sign-in and the first synchronisation.
        server->clearRequests();

        // The address as typed, with blanks around it.
        ASSERT_EQ(connect("  " + server->baseUrl() + " \n", "alice", "sesame"), nullptr);
        const auto signedIn = current();
        ASSERT_NE(signedIn, unconfigured);
        EXPECT_TRUE(unconfigured->isShuttingDown());
        // A settings page stays open across the hand-over; any other page becomes Home.
        EXPECT_EQ(signedIn->route().value(), std::string(route) == "Settings" ? "Settings" : "Home");
        EXPECT_EQ(signedIn->configuration()->url().absoluteString(), server->baseUrl());
        EXPECT_EQ(AppCoordinator::savedConfiguration(preferences)->identity(), configuration().identity());
        EXPECT_EQ(savedPassword(configuration().identity()), "sesame");
        EXPECT_FALSE(coordinator->isConnecting().value());
        EXPECT_FALSE(coordinator->connectionPresented().value());
        // The validated client went to the new model: no password read, one
        // validation for the sign-in and one for the first synchronisation.
        EXPECT_EQ(keyringReads, 0);
        EXPECT_NE(signedIn->api(), nullptr);
        EXPECT_FALSE(signedIn->extensions().empty());
        EXPECT_EQ(requests("ping"), 2u);
        EXPECT_EQ(signedIn->status().value(), AppModel::upToDateStatus);
        EXPECT_GT(signedIn->librarySongCount().value(), 0);
        model = signedIn;
        shutdown();
    }
}

// A fresh profile's first sign-in leaves one library behind: the folder the
// unconfigured model opened before it goes with its store and its log.
TEST_F(Coordinator, TheFirstSignInLeavesOnlyTheServersLibrary) {
    const auto base = paths.applicationSupport() / "Sorvalind";
    const auto unconfiguredFolder = AppModel::serverFolder(paths.applicationSupport(), std::nullopt);
    // Lists the direct entries under the base, so a leftover unconfigured folder would show up.
    auto libraries = [&] {
        std::vector<std::filesystem::path> found;
        for (const auto& entry : std::filesystem::directory_iterator(base))
            found.push_back(entry.path());
        return found;
    };
    makeCoordinator();
    launch();
    ASSERT_TRUE(std::filesystem::exists(unconfiguredFolder / "Library.sqlite"));
    const auto unconfigured = current();

    ASSERT_EQ(connect(), nullptr);
    ASSERT_NE(current(), unconfigured);
    const auto signedInFolder = current()->folder();
    EXPECT_EQ(libraries(), std::vector<std::filesystem::path>{signedInFolder});
    EXPECT_TRUE(std::filesystem::exists(signedInFolder / "Library.sqlite"));
}

// Each failure keeps the running model, its status and its route; only the data-folder failure
// leaves the password saved, since that sign-in got past the server.
TEST_F(Coordinator, AFailedSignInLeavesTheRunningLibraryAsItWas) {
    struct Case {
        const char* what;
        bool forcedOffline;
        std::string url;
        std::string password;
        bool badDataFolder;
        std::string message;
        bool passwordSaved;
    };
    const std::string good = server->baseUrl();
    const std::vector<Case> cases = {
        {"blank address", false, " \n\t", "sesame", false, "Enter a valid server URL and username.", false},
        {"forced offline", true, good, "sesame", false,
         "Turn off Offline Mode in Settings to connect to your server.", false},
        {"rejected credentials", false, good, "wrong", false, "", false},
        {"no data folder for the new library", false, good, "sesame", true, fileFailure, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears the keyring per case so passwordSaved reflects this case only.
        keychain.removeAll(std::string(CredentialStore::applicationService));
        paths.setBase(dir.path() / "data");
        saveServer(preferences, configuration());
        preferences.setBool("forceOfflineMode", c.forcedOffline);
        makeCoordinator();
        launch();
        const auto running = current();
        const auto status = running->status().value();
        // Set after the launch, so only the new library's folder fails while the running one was
        // made with a good base.
        if (c.badDataFolder) paths.setBase("relative");

        const auto failure = connect(c.url, "alice", c.password);
        ASSERT_NE(failure, nullptr);
        if (c.message.empty()) {
            // The server's own refusal, as the sign-in form shows it.
            EXPECT_THROW(std::rethrow_exception(failure), APIError);
        } else {
            EXPECT_EQ(messageOf(failure), c.message);
        }
        EXPECT_EQ(savedPassword(configuration().identity()).has_value(), c.passwordSaved);
        EXPECT_EQ(current(), running);
        EXPECT_FALSE(running->isShuttingDown());
        EXPECT_EQ(running->status().value(), status);
        EXPECT_FALSE(coordinator->isConnecting().value());
        model = running;
        shutdown();
    }
    // A forced-offline library that was never signed in may sign in.
    preferences.removeAll();
    preferences.setBool("forceOfflineMode", true);
    paths.setBase(dir.path() / "data");
    makeCoordinator();
    launch();
    EXPECT_EQ(connect(), nullptr);
    EXPECT_TRUE(current()->configuration());
}

TEST_F(Coordinator, ResetAndSignInExcludeEachOther) {
    makeCoordinator();
    launch();
    const auto unconfigured = current();
    // Installed for the rest of the test: the server keeps calling it.
    MethodGate ping(*server, "ping");
    {
        // A sign-in waits for the server's answer: a reset is refused quietly,
        // a second sign-in with a cancellation.
        const TaskHandle signIn = coordinator->connect(server->baseUrl(), "alice", "sesame", true);
        // The sign-in is now held at the server's ping.
        drive([&] { return requests("ping") == 1; });
        EXPECT_TRUE(coordinator->isConnecting().value());
        // A reset during a sign-in finishes at once and never enters the resetting state.
        const TaskHandle refused = coordinator->reset();
        EXPECT_TRUE(refused.isFinished());
        EXPECT_FALSE(coordinator->isResetting().value());
        const auto second = connect();
        EXPECT_THROW(std::rethrow_exception(second), CancellationError);
        EXPECT_EQ(current(), unconfigured);
        ping.openAll();
        await(signIn);
    }
    const auto signedIn = current();
    ASSERT_NE(signedIn, unconfigured);
    drive([&] { return !signedIn->syncing().value(); });

    // A reset waits for the keyring: a sign-in is cancelled, a launch does nothing.
    struct Gate {
        std::mutex mutex;
        std::condition_variable changed;
        bool open = false;
        std::atomic<bool> reached{false};
        void pass() {
            reached = true;
            std::unique_lock lock(mutex);
            // The predicate covers spurious wake-ups and a release that comes before the wait.
            changed.wait(lock, [&] { return open; });
        }
        void release() {
            {
                std::lock_guard lock(mutex);
                open = true;
            }
            changed.notify_all();
        }
        ~Gate() { release(); } // a failing check must not leave the worker waiting
    } keyringGate;
    model = signedIn; // the next coordinator starts without it
    shutdown();
    // This coordinator's credential removal passes the gate first, so the reset stops at the
    // keyring step.
    coordinator =
        AppCoordinator::create(environment(), AppResetStorage::live(paths, domains, ownApplicationIdentifier),
                               {.save = credentials().save, .removeAll = [&] {
                                    keyringGate.pass();
                                    credentialStore.removeAll();
                                }});
    launch();
    const TaskHandle reset = coordinator->reset();
    // The resetting state and the removal of the model happen synchronously when reset is called.
    EXPECT_TRUE(coordinator->isResetting().value());
    EXPECT_EQ(current(), nullptr);
    drive([&] { return keyringGate.reached.load(); });
    const auto cancelled = connect();
    EXPECT_THROW(std::rethrow_exception(cancelled), CancellationError);
    // A launch during a reset does nothing and makes no model.
    EXPECT_TRUE(coordinator->launch().isFinished());
    EXPECT_EQ(current(), nullptr);
    keyringGate.release();
    await(reset);
    EXPECT_FALSE(coordinator->isResetting().value());
    ASSERT_TRUE(current());
    EXPECT_EQ(current()->configuration(), std::nullopt);
}

// Makes `folder` impossible to empty: read-only for an ordinary user; for
// root (which ignores permissions) immutable, where the file system allows it.
class Undeletable {
public:
    // Writes a file so the folder is not empty; without write permission its entries cannot be
    // removed, while root needs the immutable flag, and active stays false if that flag cannot be
    // set.
    explicit Undeletable(std::filesystem::path folder) : folder_(std::move(folder)) {
        std::ofstream(folder_ / "kept") << "x";
        if (::geteuid() != 0) {
            std::filesystem::permissions(folder_, std::filesystem::perms::owner_read |
                                                      std::filesystem::perms::owner_exec);
            active_ = true;
        } else {
            active_ = setImmutable(true);
        }
    }
    ~Undeletable() { lift(); }
    bool active() const noexcept { return active_; }
    void lift() {
        if (!active_) return;
        if (::geteuid() != 0) {
            std::filesystem::permissions(folder_, std::filesystem::perms::owner_all);
        } else {
            setImmutable(false);
        }
        active_ = false;
    }

private:
    // Reads the flags first so only the immutable bit changes; fails if the folder cannot be
    // opened or either ioctl fails.
    bool setImmutable(bool on) {
        const int fd = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY);
        if (fd < 0) return false;
        int flags = 0;
        bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        if (done) {
            flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
            done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        ::close(fd);
        return done;
    }

    std::filesystem::path folder_;
    bool active_ = false;
};

// The reset deletes the listed folders in order and stops at the first it cannot delete; the
// password is already gone, while the settings and the former domain remain.
TEST_F(Coordinator, AFolderThatCannotBeDeletedFailsTheResetAndBlocksLaunchUntilARetry) {
    saveServer(preferences, configuration());
    domains.domain(std::string(legacyApplicationIdentifier)).setString("downloadQuality", "mp3_192");
    makeCoordinator();
    launch();
    ASSERT_TRUE(current());
    const auto signedInFolder = current()->folder();
    // Saved directly so the reset has a password to remove.
    credentialStore.save("sesame", configuration().identity());
    const auto storage = coordinator->resetStorage();
    // Data "Sorvalind", caches "Sorvalind", caches by identifier, the temporary
    // "Sorvalind", caches by the former identifier.
    ASSERT_EQ(storage.directories.size(), 5u);
    for (const auto& folder : storage.directories)
        std::filesystem::create_directories(folder);
    Undeletable stuck(storage.directories[2]);
    // Skipped where root cannot make the folder undeletable.
    if (!stuck.active()) GTEST_SKIP() << "this file system lets root delete everything";

    reset();
    EXPECT_TRUE(coordinator->resetFailed().value());
    EXPECT_EQ(coordinator->startupError().value(), std::string(fileFailure));
    EXPECT_FALSE(coordinator->isResetting().value());
    EXPECT_EQ(current(), nullptr);
    // Folders before the failing one are gone, the rest and the settings stay.
    EXPECT_FALSE(std::filesystem::exists(storage.directories[0]));
    EXPECT_FALSE(std::filesystem::exists(storage.directories[1]));
    EXPECT_TRUE(std::filesystem::exists(storage.directories[3]));
    EXPECT_TRUE(domains.hasPersistentDomain(std::string(legacyApplicationIdentifier)));
    EXPECT_TRUE(preferences.contains("server"));
    EXPECT_EQ(savedPassword(configuration().identity()), std::nullopt);
    // Launch stays blocked.
    EXPECT_TRUE(coordinator->launch().isFinished());
    main.runUntilIdle();
    EXPECT_EQ(current(), nullptr);

    stuck.lift();
    // Starting the retry clears the failure flag and the message synchronously.
    const TaskHandle retry = coordinator->reset();
    EXPECT_FALSE(coordinator->resetFailed().value());
    EXPECT_EQ(coordinator->startupError().value(), std::nullopt);
    await(retry);
    ASSERT_TRUE(current());
    EXPECT_EQ(current()->configuration(), std::nullopt);
    EXPECT_FALSE(coordinator->resetFailed().value());
    // Starts at 1 because the data folder at index 0 holds the new unconfigured library.
    for (std::size_t i = 1; i < storage.directories.size(); ++i)
        EXPECT_FALSE(std::filesystem::exists(storage.directories[i])) << storage.directories[i];
    EXPECT_FALSE(std::filesystem::exists(signedInFolder));
    EXPECT_FALSE(domains.hasPersistentDomain(std::string(legacyApplicationIdentifier)));
    EXPECT_FALSE(preferences.contains("server"));
    // The unconfigured library is the only one left.
    EXPECT_EQ(current()->folder(), AppModel::serverFolder(paths.applicationSupport(), std::nullopt));
    launch();
    EXPECT_EQ(current()->configuration(), std::nullopt);
}

// The working directory is moved into the temporary folder so that a mistaken deletion of a
// relative "Sorvalind" would hit only the test's own folder.
TEST_F(Coordinator, WithoutADataFolderTheResetDeletesNothing) {
    // A desktop that names no data or cache folder: the names would be
    // relative to the working directory, where a "Sorvalind" folder waits.
    const auto cwd = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    std::filesystem::create_directories(dir.path() / "Sorvalind");
    paths.setBase("");
    makeCoordinator();
    credentialStore.save("sesame", configuration().identity());
    reset();
    // Restored before any check, so the fixture's teardown runs in the original directory.
    std::filesystem::current_path(cwd);
    EXPECT_TRUE(coordinator->resetFailed().value());
    EXPECT_EQ(coordinator->startupError().value(), std::string(fileFailure));
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "Sorvalind"));
    // Nothing else went either: the list is checked before the first deletion.
    EXPECT_EQ(savedPassword(configuration().identity()), "sesame");
    EXPECT_EQ(current(), nullptr);
}

// Shutting the old store's executor down makes the old model's shutdown fail; the new model still
// takes over, showing the cancellation as its error.
TEST_F(Coordinator, AnOldLibraryThatFailsToCloseDoesNotUndoTheSignIn) {
    makeCoordinator();
    launch();
    const auto unconfigured = current();
    // The old store's queue ends before the store is closed: its shutdown fails.
    dynamic_cast<ThreadExecutor&>(unconfigured->repository().executor()).shutdown();

    ASSERT_EQ(connect(), nullptr);
    const auto signedIn = current();
    ASSERT_NE(signedIn, unconfigured);
    EXPECT_TRUE(unconfigured->isShuttingDown());
    // The new library is published, saved and running, and says what went wrong.
    EXPECT_EQ(signedIn->error().value(), std::string("The operation was cancelled."));
    EXPECT_EQ(AppCoordinator::savedConfiguration(preferences)->identity(), configuration().identity());
    EXPECT_NE(signedIn->api(), nullptr);
    EXPECT_EQ(signedIn->status().value(), AppModel::upToDateStatus);
    EXPECT_FALSE(coordinator->isConnecting().value());
}

// Clearing the query and opening Settings leaves Home as the one back route.
TEST_F(Coordinator, ShowSettingsClearsTheSearchAndOpensTheSettingsPage) {
    makeCoordinator();
    coordinator->showSettings(); // no model yet: nothing to do
    launch();
    current()->setQuery("abba");
    coordinator->showSettings();
    EXPECT_EQ(current()->query().value(), "");
    EXPECT_EQ(current()->route().value(), "Settings");
    EXPECT_EQ(current()->backRoutes().value(), (std::vector<std::string>{"Home"}));
}

// The order is data, cache by name, cache by identifier, temporary and cache by the former
// identifier; an empty identifier makes the third folder the cache by name.
TEST(ResetStorage, NamesTheDesktopFoldersAndDomains) {
    FakeAppPaths paths("/home/u/.local/share");
    InMemoryPreferenceDomains domains;
    const auto storage = AppResetStorage::live(paths, domains, "nl.pwelkin.sorvalind");
    const std::filesystem::path base = "/home/u/.local/share";
    EXPECT_EQ(storage.directories,
              (std::vector<std::filesystem::path>{
                  base / "Sorvalind", base / "cache" / "Sorvalind", base / "cache" / "nl.pwelkin.sorvalind",
                  base / "tmp" / "Sorvalind", base / "cache" / "app.sorvalind.player"}));
    EXPECT_EQ(storage.preferenceDomains,
              (std::vector<std::string>{"nl.pwelkin.sorvalind", "app.sorvalind.player"}));
    EXPECT_EQ(storage.preferences, &domains);
    EXPECT_EQ(AppResetStorage::live(paths, domains, "").directories[2], base / "cache" / "Sorvalind");
}

} // namespace
} // namespace sorvalind::test
