/*
 * Starts the demo's loopback server on a thread of its own and, once it is up, signs the
 * coordinator in to it on the main actor after the coordinator's launch finishes. Shared holds
 * what both sides touch: the server and a stopped flag under the mutex, and the failure, set only
 * on the main actor. A failure to start or to sign in reaches failure() only while the session
 * still exists.
 */
#include "shell/demo_session.h"

#include "errors/safe_error.h"
#include "loopback/demo_library.h"

#include <cstdio>
#include <exception>

namespace sorvalind {

struct DemoSession::Shared {
    std::mutex mutex;
    std::unique_ptr<loopback::FakeSubsonicServer> server;
    bool stopped = false;
    // Main actor only.
    Published<std::optional<std::string>> failure;
};

DemoSession::DemoSession(std::filesystem::path scratch, std::shared_ptr<AppCoordinator> coordinator,
                         Executor& mainActor)
    : shared_(std::make_shared<Shared>()) {
    std::weak_ptr<AppCoordinator> weak = coordinator;
    TaskHandle launched = coordinator->launch();
    // The main actor hears of a failure only while the session exists.
    auto fail = [weakShared = std::weak_ptr<Shared>(shared_)](std::string message) {
        if (auto shared = weakShared.lock()) shared->failure.set(std::move(message));
    };
    maker_ = std::thread([shared = shared_, scratch = std::move(scratch), weak, launched, &mainActor, fail] {
        std::unique_ptr<loopback::FakeSubsonicServer> server;
        std::string failure;
        try {
            server = loopback::startDemoServer(scratch);
        } catch (const std::exception& error) {
            failure = SafeError::message(error);
            // What went wrong in detail, for whoever started the demo.
            std::fprintf(stderr, "demo: %s\n", error.what());
        }
        std::string url;
        {
            std::lock_guard lock(shared->mutex);
            // Checked under the same lock that stop() takes, so a server started after stop() is
            // destroyed here when the thread returns, instead of being stored.
            if (shared->stopped) return;
            if (!server) {
                mainActor.post([fail, failure] { fail(failure); });
                return;
            }
            url = server->baseUrl();
            shared->server = std::move(server);
        }
        // Signs in once the launch has published its unconfigured model, as
        // a user would from the first-run page.
        launched.whenFinished(mainActor, [weak, url, &mainActor, fail](const Outcome<void>&) {
            auto coordinator = weak.lock();
            if (!coordinator) return;
            coordinator->connect(url, loopback::DemoLogin::user, loopback::DemoLogin::password, true)
                .whenFinished(mainActor, [fail](const Outcome<void>& signedIn) {
                    if (!signedIn.hasValue()) fail(SafeError::message(signedIn.error()));
                });
        });
    });
}

DemoSession::~DemoSession() {
    stop();
    if (maker_.joinable()) maker_.join();
}

const Published<std::optional<std::string>>& DemoSession::failure() const noexcept {
    return shared_->failure;
}

void DemoSession::stop() {
    std::unique_ptr<loopback::FakeSubsonicServer> server;
    {
        std::lock_guard lock(shared_->mutex);
        shared_->stopped = true;
        // The server leaves Shared under the lock but is destroyed after the lock is released,
        // when `server` goes out of scope.
        server = std::move(shared_->server);
    }
}

} // namespace sorvalind
