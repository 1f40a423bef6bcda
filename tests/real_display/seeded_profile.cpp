/*
 * Writes the state an earlier run of the program would leave in a test profile, so that a program
 * started on that profile finds it. The folders come from the profile's own XDG variables. Server
 * settings go through QtPreferences under the program's identifier, and the password goes into the
 * session keyring through a CredentialStore. The queue, the library and stored state go through a
 * LibraryRepository on the server's Library.sqlite. Each repository use creates a SerialQueue
 * named "seed", lets the repository go out of scope, and only then shuts the queue down.
 */
#include "real_display/seeded_profile.h"

#include "credentials/credential_store.h"
#include "library/json_coding.h"
#include "library/song.h"
#include "loopback/fake_library.h"
#include "model/app_identifiers.h"
#include "model/app_model.h"
#include "platform/qt_preferences.h"
#include "platform/secret/secret_service_keychain.h"
#include "playback/playback_controller.h"
#include "playback/queue_state.h"
#include "runtime/async_call.h"
#include "runtime/thread_executor.h"
#include "store/library_repository.h"

#include <nlohmann/json.hpp>

#include <stdexcept>

namespace sorvalind::test {

namespace {

// Looks the name up in the environment the program will be started with, not in this process's
// own; a variable that is absent throws std::logic_error instead of falling back to a default.
std::filesystem::path variable(const ProgramProfile& profile, const std::string& name) {
    for (const auto& [key, value] : profile.environment())
        if (key == name) return value;
    throw std::logic_error(name + " is not set for the program");
}

} // namespace

// configuration_ is built once from the server's base URL and user, so the keyring identity and
// every store path below derive from the same server.
SeededProfile::SeededProfile(const ProgramProfile& profile, loopback::FakeSubsonicServer& server)
    : profile_(profile), server_(server), configuration_(server.baseUrl(), server.options().user, true) {}

std::filesystem::path SeededProfile::configFolder() const {
    return variable(profile_, "XDG_CONFIG_HOME") / "sorvalind";
}

std::filesystem::path SeededProfile::dataFolder() const {
    return variable(profile_, "XDG_DATA_HOME");
}

void SeededProfile::saveLogin() {
    const std::string data = configuration_.encode().dump();
    QtPreferences(configFolder(), std::string(ownApplicationIdentifier))
        .setData("server", PreferenceData(data.begin(), data.end()));
    SecretServiceKeychain keychain;
    CredentialStore(keychain, CredentialStore::Build::application)
        .save(server_.options().password, configuration_.identity());
}

void SeededProfile::setBool(const std::string& key, bool value) {
    QtPreferences(configFolder(), std::string(ownApplicationIdentifier)).setBool(key, value);
}

void SeededProfile::setString(const std::string& key, const std::string& value) {
    QtPreferences(configFolder(), std::string(ownApplicationIdentifier)).setString(key, value);
}

void SeededProfile::saveQueue(const std::vector<std::string>& songIds, double position) {
    std::vector<Song> songs;
    for (const auto& id : songIds) {
        const auto json =
            server_.withLibrary([&](loopback::FakeLibrary& library) { return *library.song(id); });
        songs.push_back(fromJSON<Song>(json));
    }
    QueueState queue;
    queue.replace(songs, std::nullopt, 0);
    const auto folder = AppModel::serverFolder(dataFolder(), configuration_);
    // In a fresh profile the server's folder does not exist yet, so it is created before the store
    // file is opened in it.
    std::filesystem::create_directories(folder);
    // Calls from the main actor are refused; this thread is not one.
    SerialQueue mainActor("seed");
    {
        LibraryRepository repository((folder / "Library.sqlite").string(), mainActor);
        repository.savePlayback(toJSONText(queue), position);
    }
    // The inner scope ends the repository before the queue it was given is shut down; the same
    // order holds in saveLibrary and storedState.
    mainActor.shutdown();
}

void SeededProfile::saveLibrary(const loopback::GeneratedLibrary& library) {
    std::filesystem::create_directories(libraryFile().parent_path());
    SerialQueue mainActor("seed");
    {
        WorkerPool workers{1, "seed-store"};
        LibraryRepository repository(libraryFile().string(), mainActor);
        // The pages are ingested in order, from 0 to pageCount() - 1, under the tag "earlier", and
        // finishSync is then called with that same tag, all on the one-thread worker pool.
        callSync(workers, [&] {
            for (int page = 0; page < library.pageCount(); ++page)
                repository.ingest(library.page(page), "earlier");
            repository.finishSync("earlier");
        });
    }
    mainActor.shutdown();
}

std::filesystem::path SeededProfile::libraryFile() const {
    return AppModel::serverFolder(dataFolder(), configuration_) / "Library.sqlite";
}

std::optional<std::string> SeededProfile::storedState(const std::string& key) const {
    const auto file = libraryFile();
    // Callers can poll before the program has written its store: until the file exists they get
    // nullopt and no repository is opened on it.
    if (!std::filesystem::exists(file)) return std::nullopt;
    SerialQueue mainActor("seed");
    std::optional<std::string> value;
    {
        LibraryRepository repository(file.string(), mainActor);
        value = repository.state(key);
    }
    mainActor.shutdown();
    return value;
}

} // namespace sorvalind::test
