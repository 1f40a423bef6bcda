// The program's command-line checks, run as the program itself against the
// session's keyring and the loopback server: one line on standard output,
// nothing on standard error, status 0 or 1, and never a keyring prompt.

#include "credentials/credential_store.h"
#include "keyring/default_collection.h"
#include "loopback/fake_subsonic_server.h"
#include "model/app_identifiers.h"
#include "platform/qt_preferences.h"
#include "platform/secret/secret_service_keychain.h"
#include "server/server_configuration.h"
#include "support/child_process.h"
#include "support/paths.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <functional>

namespace sorvalind::test {
namespace {

#ifdef SORVALIND_PROGRAM
// The build gives the program's path; without it, SetUp skips every test here.
constexpr const char* program = SORVALIND_PROGRAM;
#else
constexpr const char* program = nullptr;
#endif

struct ProgramRun {
    std::string out;
    std::string err;
    // -1 until a run fills it in.
    int status = -1;
};

struct VerificationModes : ::testing::Test {
    // Each test gets its own scratch folder, used as the child's working directory, with the
    // settings folder inside it.
    TempDir scratch;
    std::filesystem::path config = scratch.path() / "config";

    void SetUp() override {
        if (!program) GTEST_SKIP() << "built without the application";
        std::filesystem::create_directories(config);
    }

    // The program with `arguments`, on this test's own settings folder.
    ProgramRun run(const std::vector<std::string>& arguments) {
        // XDG_CONFIG_HOME points the child at this test's own settings folder, so runs do not
        // share saved settings.
        ChildProcess child(program, arguments, {{"XDG_CONFIG_HOME", config.string()}}, scratch.path());
        ProgramRun result;
        // Waits up to 60 seconds; when the wait gives no status, -1000 is recorded, which no
        // expected status matches.
        result.status = child.wait(std::chrono::seconds(60)).value_or(-1000);
        result.out = child.out();
        result.err = child.err();
        return result;
    }

    void saveServer(const std::string& data) {
        // Writes raw bytes under the "server" key, so a case can store data that does not decode
        // as a server.
        QtPreferences preferences(config / "sorvalind", std::string(ownApplicationIdentifier));
        preferences.setData("server", PreferenceData(data.begin(), data.end()));
    }
    // Saves the server's settings and stores `password` in the Secret Service keyring under the
    // configuration's identity; the password may differ from the server's to test a refused login.
    ServerConfiguration saveServer(const loopback::FakeSubsonicServer& server, const std::string& password) {
        ServerConfiguration configuration(server.baseUrl(), server.options().user, true);
        saveServer(configuration.encode().dump());
        SecretServiceKeychain keychain;
        CredentialStore(keychain, CredentialStore::Build::application)
            .save(password, configuration.identity());
        return configuration;
    }
};

constexpr const char* passed = "Saved login verified without a keyring prompt; server connection passed.\n";
constexpr const char* noConnection = "No saved connection is available.\n";

TEST_F(VerificationModes, SavedConnection) {
    loopback::FakeSubsonicServer server;
    loopback::FakeSubsonicServer::Options plain;
    plain.openSubsonic = false;
    plain.unknownMethodIs404 = true;
    loopback::FakeSubsonicServer plainServer(plain);

    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::string line;
        int status;
    };
    // The cases run in order and share the saved state; each arrange overwrites the saved server,
    // so "nothing saved" must run first. An empty line accepts any single line of output.
    const std::vector<Case> cases = {
        {"nothing saved", [] {}, noConnection, 1},
        {"a saved server that does not decode", [&] { saveServer("{\"url\":42}"); }, noConnection, 1},
        {"the saved login", [&] { saveServer(server, server.options().password); }, passed, 0},
        {"a plain Subsonic server", [&] { saveServer(plainServer, plainServer.options().password); }, passed,
         0},
        {"a wrong password", [&] { saveServer(server, "wrong"); }, "", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        const ProgramRun result = run({"--verify-saved-connection"});
        if (!c.line.empty()) {
            EXPECT_EQ(result.out, c.line);
        }
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.err, "");
        // Exactly one line of output, including in the failing cases.
        EXPECT_EQ(std::count(result.out.begin(), result.out.end(), '\n'), 1);
    }
    // The wrong password reaches the server, which says so.
    EXPECT_NE(run({"--verify-saved-connection"}).out, passed);
}

TEST_F(VerificationModes, ALockedKeyringFailsWithoutAPrompt) {
    loopback::FakeSubsonicServer server;
    saveServer(server, server.options().password);
    DefaultCollection collection;
    ASSERT_TRUE(collection.found());
    // The collection is locked before the run, so a prompt would be the only way to read the
    // password.
    ASSERT_TRUE(collection.lock()) << collection.lastError();
    const ProgramRun result = run({"--verify-saved-connection"});
    // Read before unlocking; an unknown lock state counts as unlocked, which fails the check.
    const bool stillLocked = collection.locked().value_or(false);
    // Unlocked before the checks, so a failing expectation does not leave the keyring locked.
    ASSERT_TRUE(collection.unlock()) << collection.lastError();
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.out, passed);
    EXPECT_FALSE(result.out.empty());
    EXPECT_EQ(result.err, "");
    // Nobody was asked: the collection stayed locked until the test unlocked it.
    EXPECT_TRUE(stillLocked);
    // No ping was made, so the program stopped before contacting the server.
    EXPECT_EQ(server.requestCount("ping"), 0u);
}

TEST_F(VerificationModes, KeyringSelfTests) {
    const std::string account = "0A6C1C1E-7F58-4C44-9D2B-8B2B7E0C2F11";
    const std::string lifecyclePassed = std::string(CredentialStore::lifecyclePassed) + "\n";
    struct Case {
        std::vector<std::string> arguments;
        std::string line; // empty: any failure message
        int status;
    };
    // Order matters: the account is created, read and removed; a second remove still passes, and
    // then a read fails because the entry is gone.
    const std::vector<Case> cases = {
        {{"--verify-credential-storage"}, std::string(CredentialStore::secretServiceVerified) + "\n", 0},
        {{"--credential-lifecycle", "create", account}, lifecyclePassed, 0},
        {{"--credential-lifecycle", "read", account}, lifecyclePassed, 0},
        {{"--credential-lifecycle", "remove", account}, lifecyclePassed, 0},
        {{"--credential-lifecycle", "remove", account}, lifecyclePassed, 0},
        {{"--credential-lifecycle", "read", account}, "", 1},
        {{"--credential-lifecycle", "create", "not-a-uuid"}, "", 1},
        {{"--credential-lifecycle", "--verify-saved-connection", account}, "", 1},
        // Ignored lifecycle option: the storage self-test runs instead.
        {{"--credential-lifecycle", "create", "--verify-credential-storage", account, "x"},
         std::string(CredentialStore::secretServiceVerified) + "\n",
         0},
    };
    for (const auto& c : cases) {
        std::string trace;
        // Joins the arguments into the trace, so a failure shows which command line it came from.
        for (const auto& argument : c.arguments)
            trace += argument + " ";
        SCOPED_TRACE(trace);
        const ProgramRun result = run(c.arguments);
        if (c.line.empty()) {
            EXPECT_NE(result.out, lifecyclePassed);
            EXPECT_EQ(std::count(result.out.begin(), result.out.end(), '\n'), 1);
        } else {
            EXPECT_EQ(result.out, c.line);
        }
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.err, "");
    }
}

} // namespace
} // namespace sorvalind::test
