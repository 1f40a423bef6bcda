// The start-up benchmark's second floor: the application's own model,
// headless, from the process's start to the end of its first load of the
// saved library, made by the desktop environment's coordinator on the same
// profile as the program; then the end.

#include "cold_start_bench/first_paint_line.h"

#include "model/app_coordinator.h"
#include "model/app_model.h"
#include "shell/desktop_environment.h"

#include <QCoreApplication>

#include <optional>

#include <unistd.h>

using namespace sorvalind;

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    DesktopEnvironment desktop(DesktopOptions{});
    const std::shared_ptr<AppCoordinator> coordinator = desktop.makeCoordinator();
    std::optional<Subscription> loading;
    const Subscription made = coordinator->model().subscribe([&](const std::shared_ptr<AppModel>& model) {
        if (!model || loading) return;
        loading = model->loading().subscribe([weak = std::weak_ptr<AppModel>(model)](bool busy) {
            const auto model = weak.lock();
            if (busy || !model || !model->loadedQuery()) return;
            bench::printFirstPaintLine("model");
            ::_exit(0);
        });
    });
    coordinator->launch();
    return application.exec();
}
