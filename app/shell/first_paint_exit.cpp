/*
 * Installs an event filter on the whole application that waits for the first paint of a page with
 * content in it, prints a timing line, then exits, runs on, or moves to the next page. painted()
 * looks for the current stage's page among the painted widget's ancestors; a match sets reporting_
 * and defers report() by one turn of the loop. On a tour, report() advances the stage through the
 * model, from home to albums to search, and clears reporting_ so the next page's paint can be
 * caught.
 */
#include "shell/first_paint_exit.h"

#include "library_window/album_grid.h"
#include "library_window/album_grid_model.h"
#include "library_window/albums_page.h"
#include "library_window/home_page.h"
#include "library_window/search_results_model.h"
#include "library_window/search_view.h"

#include "model/app_coordinator.h"
#include "model/app_model.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include <unistd.h>

namespace sorvalind {

namespace {

// Walks up the parent chain, so a paint of any child inside the page counts as the page's.
template <class Page> Page* enclosing(QObject* object) {
    for (; object; object = object->parent())
        if (auto* page = qobject_cast<Page*>(object)) return page;
    return nullptr;
}

std::size_t residentBytes() {
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        if (key == "VmRSS:") {
            std::size_t kibibytes = 0;
            status >> kibibytes;
            // VmRSS is given in kB and read here as kibibytes: a line "VmRSS: 51200 kB" gives
            // 52428800 bytes.
            return kibibytes * 1024;
        }
        // Skips the rest of a line whose key did not match, up to 4096 characters.
        status.ignore(1 << 12, '\n');
    }
    // Without a VmRSS line, as where /proc is absent, the report shows 0 bytes.
    return 0;
}

} // namespace

void FirstPaintExit::startIfConfigured(std::shared_ptr<AppCoordinator> coordinator) {
    const char* value = std::getenv(variable);
    // An unset or empty variable leaves start-up untouched; any value other than "tour" or "stay"
    // means exit.
    if (!value || !*value) return;
    // Owned by the application, until the process ends (which it brings about itself).
    const After after = std::strcmp(value, "tour") == 0   ? After::tour
                        : std::strcmp(value, "stay") == 0 ? After::stay
                                                          : After::exit;
    qApp->installEventFilter(new FirstPaintExit(std::move(coordinator), after, qApp));
}

FirstPaintExit::FirstPaintExit(std::shared_ptr<AppCoordinator> coordinator, After after, QObject* parent)
    : QObject(parent), coordinator_(std::move(coordinator)), after_(after) {}

bool FirstPaintExit::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Paint && !reporting_ && painted(watched)) {
        reporting_ = true;
        // The rest of the frame paints before the next turn of the loop.
        QTimer::singleShot(0, this, [this] { report(); });
    }
    return QObject::eventFilter(watched, event);
}

bool FirstPaintExit::painted(QObject* watched) const {
    switch (stage_) {
    case Stage::home: {
        const HomePage* page = enclosing<HomePage>(watched);
        return page && !page->rows().empty();
    }
    case Stage::albums: {
        const AlbumsPage* page = enclosing<AlbumsPage>(watched);
        return page && page->grid().isReady() && page->grid().gridModel().rowCount() > 0;
    }
    case Stage::search: {
        const SearchView* page = enclosing<SearchView>(watched);
        return page && page->results()->rowCount() > 0;
    }
    }
    return false;
}

void FirstPaintExit::report() {
    static constexpr const char* names[] = {"home", "albums", "search"};
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    std::printf("first-paint %s %lld %zu\n", names[static_cast<int>(stage_)],
                static_cast<long long>(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count()),
                residentBytes());
    std::fflush(stdout);
    // Reported once; the process runs on until it is quit.
    if (after_ == After::stay) {
        qApp->removeEventFilter(this);
        return;
    }
    const auto coordinator = coordinator_.lock();
    const auto model = coordinator ? coordinator->model().value() : nullptr;
    // Without the coordinator or its model a tour cannot go on, so it ends as a plain exit does;
    // _exit skips destructors and atexit handlers.
    if (after_ == After::exit || stage_ == Stage::search || !model) ::_exit(0);
    if (stage_ == Stage::home) {
        stage_ = Stage::albums;
        model->setRoute(std::string("Albums"));
    } else {
        stage_ = Stage::search;
        model->setQuery("a");
    }
    reporting_ = false;
}

} // namespace sorvalind
