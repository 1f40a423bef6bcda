#pragma once
// How the application ends, whoever asks (the Quit command, the desktop's
// MPRIS Quit, SIGTERM, SIGINT or SIGHUP through a self-pipe): it runs the
// coordinator's quit (the current model's shutdown, and that of a model
// still being made), waits for it at most 3 seconds, runs the
// clean-ups registered (the demo's server and profile), and ends the process
// with status 0 at once, without running the destructors of objects whose
// threads may still be busy.
//
// GUI thread only, but for the signal handlers it installs.

#include "model/app_coordinator.h"

#include <QObject>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

class QSocketNotifier;

namespace sorvalind {

class QuitController final : public QObject {
public:
    static constexpr std::chrono::milliseconds shutdownBound{3000};

    QuitController();
    ~QuitController() override;

    // The coordinator whose models are shut down (held weakly), and the main
    // actor they run on.
    void setCoordinator(std::weak_ptr<AppCoordinator> coordinator, Executor& mainActor);
    // Runs before the process ends, in the order added.
    void addCleanup(std::function<void()> cleanup);
    // Routes SIGTERM, SIGINT and SIGHUP to quit(); once per process.
    void handleSignals();

    // How the process ends: _exit(status) unless a test says otherwise.
    void setExit(std::function<void(int status)> exit);

    // Starts quitting; later calls do nothing.
    void quit();
    bool isQuitting() const noexcept { return quitting_; }

private:
    void finish();

    std::weak_ptr<AppCoordinator> coordinator_;
    Executor* mainActor_ = nullptr;
    std::vector<std::function<void()>> cleanups_;
    std::function<void(int)> exit_;
    bool finished_ = false;
    std::unique_ptr<QSocketNotifier> signals_;
    bool quitting_ = false;
};

} // namespace sorvalind
