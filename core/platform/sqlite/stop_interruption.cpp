/*
 * Installs a progress handler that reads the stop token every 1000 virtual-machine steps and makes
 * SQLite interrupt the statement once it answers 1. The destructor removes the handler again.
 */
#include "platform/sqlite/stop_interruption.h"

#include <sqlite3.h>

#include <utility>

namespace sorvalind {

namespace {

// Steps of the virtual machine between two looks at the token.
constexpr int stepsBetweenChecks = 1000;

extern "C" int interruptOnStop(void* token) {
    return static_cast<const std::stop_token*>(token)->stop_requested() ? 1 : 0;
}

} // namespace

StopInterruption::StopInterruption(Database& database, std::stop_token stop)
    : database_(database), stop_(std::move(stop)) {
    // A token that can never be stopped installs nothing, so the destructor removes nothing
    // either.
    if (stop_.stop_possible())
        sqlite3_progress_handler(database_.get(), stepsBetweenChecks, interruptOnStop, &stop_);
}

StopInterruption::~StopInterruption() {
    if (stop_.stop_possible()) sqlite3_progress_handler(database_.get(), 0, nullptr, nullptr);
}

} // namespace sorvalind
