#include "shell/application.h"

#include "shell/application_windows.h"
#include "shell/demo_report.h"
#include "shell/demo_session.h"
#include "shell/desktop_environment.h"
#include "shell/first_paint_exit.h"
#include "shell/quit_controller.h"
#include "shell/single_instance.h"
#include "shell/temporary_profile.h"
#include "shell/ui_responsiveness_probe.h"
#include "shell/verification_modes.h"

#include "reader/secret_field_keys_application.h"

#include <QApplication>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <optional>
#include <unistd.h>

namespace sorvalind {

namespace {

constexpr const char* demoOption = "--demo";
// The quit's bound, and room for a loaded machine to end the process.
constexpr std::chrono::milliseconds quittingWait = QuitController::shutdownBound + std::chrono::seconds(2);

bool hasArgument(int argc, char** argv, const char* option) {
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], option) == 0) return true;
    return false;
}

} // namespace

int runApplication(int argc, char** argv) {
    // The checks run before anything of the application exists, and end the
    // process at once with their status.
    if (const int status = runVerificationModeIfRequested(argc, argv); status >= 0) {
        std::fflush(stdout);
        ::_exit(status);
    }

    const bool demo = hasArgument(argc, argv, demoOption);
    // The demo never touches the user's profile, keyring or transfers.
    std::optional<TemporaryProfile> profile;
    if (demo) profile.emplace();

    std::unique_ptr<SingleInstance> instance = SingleInstance::claim();
    if (!instance) {
        const SingleInstance::Answer answer = SingleInstance::askRunningInstance();
        if (answer == SingleInstance::Answer::raised) return 0;
        // An instance that is quitting ends within its quit's bound; this
        // launch starts once it has gone, with the library it let go. One
        // that did not answer may have ended while it was asked.
        instance = SingleInstance::claimWithin(
            answer == SingleInstance::Answer::quitting ? quittingWait : std::chrono::milliseconds(0));
        if (!instance) {
            std::fprintf(stderr, "%s\n", SingleInstance::alreadyRunningLine);
            return 1;
        }
    }

    // Its notify keeps the password keys from the accessibility bus.
    SecretFieldKeysApplication application(argc, argv);
    // The name alone: with a display name set, Qt's X11 windows append it to
    // every title that does not already end with it ("Sorvalind Help —
    // Sorvalind"); without one, the display name falls back to this name.
    QApplication::setApplicationName(QStringLiteral("Sorvalind"));
    QGuiApplication::setDesktopFileName(QStringLiteral("sorvalind"));
    // Closing the last window leaves the application running.
    QApplication::setQuitOnLastWindowClosed(false);

    DesktopOptions options;
    options.isolatedProfile = demo;
    if (demo)
        options.mprisServiceName = QStringLiteral("%1.instance%2")
                                       .arg(QLatin1String(DesktopEnvironment::mprisServiceName))
                                       .arg(::getpid());
    DesktopEnvironment desktop(options);

    QuitController quit;
    quit.handleSignals();
    const std::shared_ptr<AppCoordinator> coordinator = desktop.makeCoordinator();
    quit.setCoordinator(coordinator, desktop.mainActor());

    // The demo's session starts first, so that its library is made while
    // the window comes up, and outlives the windows, which show its page.
    std::optional<DemoSession> demoSession;
    std::optional<DemoReport> demoReport;
    if (demo) {
        demoSession.emplace(profile->scratch(), coordinator, desktop.mainActor());
        demoReport.emplace(*demoSession, stdout);
    }

    std::unique_ptr<ApplicationWindows> windows = makeApplicationWindows(
        coordinator, quit, desktop.preferences(), demoSession ? &*demoSession : nullptr);
    desktop.mpris().setRaiseHandler([&windows] { windows->showMain(); });
    desktop.mpris().setQuitHandler([&quit] { quit.quit(); });
    instance->listen([&windows, &quit] {
        // A quitting window is not brought back: the later launch waits for
        // this process to end and starts afresh.
        if (quit.isQuitting()) return false;
        windows->showMain();
        return true;
    });
    // The socket and the lock go with the process; a later launch starts at once.
    quit.addCleanup([&instance] { instance.reset(); });
    // The process ends without destructors: the cover's temporary folder
    // would stay behind.
    quit.addCleanup([&desktop] { desktop.mpris().removeArtworkFile(); });
    if (demo) {
        quit.addCleanup([&demoSession, &profile] {
            demoSession->stop();
            std::error_code ignored;
            std::filesystem::remove_all(profile->root(), ignored);
        });
    }

    UIResponsivenessProbe::startIfConfigured();
    FirstPaintExit::startIfConfigured(coordinator);
    windows->showMain();

    if (!demo) coordinator->launch();
    return application.exec();
}

} // namespace sorvalind
