/*
 * Restarts the window's page load whenever the browse request changes. The old wait and load are
 * stopped first, then the new load runs at once, or after the debounce when a query is set.
 */
#include "library_window/page_load_task.h"

namespace sorvalind {

PageLoadTask::PageLoadTask(Executor& timers, Load load)
    : load_(std::move(load)), wait_(timers, searchDelay) {}

PageLoadTask::~PageLoadTask() {
    cancel();
}

void PageLoadTask::update(const BrowseRequest& request) {
    if (key_ == request) return;
    wait_.cancel();
    stop_.request_stop();
    // A stop_source cannot be reset, so each key needs a fresh one.
    stop_ = std::stop_source();
    running_ = {};
    key_ = request;
    if (request.query.empty()) {
        start();
    } else {
        wait_.schedule([this] { start(); });
    }
}

void PageLoadTask::cancel() {
    wait_.cancel();
    stop_.request_stop();
    running_ = {};
    key_.reset();
}

void PageLoadTask::start() {
    // This skips a start whose key was cancelled meanwhile.
    if (stop_.stop_requested()) return;
    running_ = load_(stop_.get_token());
}

} // namespace sorvalind
