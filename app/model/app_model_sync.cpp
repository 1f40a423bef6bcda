/*
 * Runs a library sync as a chain of worker steps: check the connection and read the server's
 * extensions, read whether sharing is enabled, push queued edits, then mirror the library. Each
 * step's completion on the model starts the next, so steps never overlap and all of them watch the
 * stop token of the run's source. A failure ends the run through syncFailed, which still reloads
 * the pages before finishSync clears the syncing flag. Statistics reads are coalesced: a request
 * that arrives during a read makes that read run once more.
 */
#include "app_model_async.h"

#include "errors/api_error.h"
#include "errors/refused_edit_error.h"
#include "errors/safe_error.h"
#include "runtime/cancellation.h"

#include <algorithm>

namespace sorvalind {

namespace {

// The order in which syncStep runs the steps; they travel as plain ints through syncStep's
// parameter.
enum SyncStep { validateStep, sharingStep, pushStep, mirrorStep };

// True when any extension named transcodeOffset lists version 1: versions {1, 2} qualify, {2}
// alone does not.
bool supportsTranscodeOffset(const std::vector<APIExtension>& extensions) {
    return std::any_of(extensions.begin(), extensions.end(), [](const APIExtension& extension) {
        return extension.name == "transcodeOffset" &&
               std::find(extension.versions.begin(), extension.versions.end(), 1) != extension.versions.end();
    });
}

// The server refused queued edits (the push went on with the rest), or the
// push dropped edits the server kept refusing: the library can still be
// mirrored. Refused credentials end the run as any other failure would.
bool isEditRefusal(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const APIError& error) {
        // Server errors count as refusals except codes 40 and 41, which end the run; other
        // APIError kinds also end it.
        return error.kind() == APIError::Case::server && error.code() != 40 && error.code() != 41;
    } catch (const RefusedEditError&) {
        return true;
    } catch (...) {
        // Any other failure, cancellation included, is not a refusal, so syncFailed handles it.
        return false;
    }
}

} // namespace

void AppModel::refresh() {
    // A call during a running sync, offline, or without a client does nothing; nothing is queued
    // for later.
    if (isShuttingDown_ || isOffline_.value() || syncing_.value() || !api_) return;
    syncing_.set(true);
    status_.set(connectingStatus);
    // With no previous page update recorded, the first progress report of this run reloads the
    // pages.
    lastPageUpdate_.reset();
    auto source = std::make_shared<TaskSource>();
    syncTask_ = source->handle();
    // The client is taken once here and handed to every step, so the whole run talks to the same
    // client even if api_ changes.
    syncStep(std::move(source), api_, validateStep);
}

void AppModel::syncStep(std::shared_ptr<TaskSource> source, std::shared_ptr<APIClient> client, int step) {
    const std::stop_token stop = source->stopToken();
    // The engine outlives every task of the model: shutdown waits for this one.
    SyncEngine* engine = synchronizer_.get();
    switch (step) {
    case validateStep:
        onWorkers([client, stop] { return client->validate(stop); },
                  [source, client](AppModel& self, Outcome<std::vector<APIExtension>> extensions) {
                      if (!extensions.hasValue()) {
                          // A Play that waits for them must not wait for the next refresh.
                          self.playback_->setServerAbilitiesUnread();
                          // Without a validated connection nothing further is tried.
                          return self.syncFailed(source, extensions.error());
                      }
                      self.extensions_ = std::move(extensions).get();
                      self.connected_.set(true);
                      self.playback_->setSupportsTranscodeOffset(supportsTranscodeOffset(self.extensions_));
                      self.syncStep(source, client, sharingStep);
                  });
        return;
    case sharingStep:
        onWorkers([client, stop] { return client->sharingEnabled(stop); },
                  [source, client](AppModel& self, Outcome<bool> sharing) {
                      // A failed read counts as sharing being unavailable and does not stop the
                      // run.
                      self.supportsSharing_.set(sharing.hasValue() && sharing.get());
                      self.syncStep(source, client, pushStep);
                  });
        return;
    case pushStep:
        onWorkers([engine, client, stop] { engine->pushEdits(*client, stop); },
                  [source, client](AppModel& self, Outcome<void> pushed) {
                      if (!pushed.hasValue()) {
                          // Only edit refusals let the mirror go ahead; anything else ends the run
                          // here.
                          if (!isEditRefusal(pushed.error())) return self.syncFailed(source, pushed.error());
                          // The refused edit stays queued; say so, and mirror anyway.
                          self.reportError(pushed.error());
                      }
                      self.syncStep(source, client, mirrorStep);
                  });
        return;
    case mirrorStep: {
        // The callback holds only a weak reference, so a report that arrives after the model is
        // gone is dropped.
        SyncEngine::ProgressCallback progress = [weak = weak()](const SyncProgress& report) {
            if (auto self = weak.lock()) self->syncProgress(report, self->main().clock().now());
        };
        onWorkers([engine, client, stop, progress] { engine->refresh(*client, progress, stop); },
                  [source](AppModel& self, Outcome<void> mirrored) {
                      if (!mirrored.hasValue()) return self.syncFailed(source, mirrored.error());
                      self.status_.set(upToDateStatus);
                      // The run finishes only after this reload, so syncing stays true until the
                      // pages show the mirrored library.
                      self.after(self.load(),
                                 [source](AppModel& self, const Outcome<void>&) { self.finishSync(source); });
                  });
        return;
    }
    default:
        return;
    }
}

void AppModel::syncFailed(std::shared_ptr<TaskSource> source, std::exception_ptr failure) {
    // A cancelled run reports no error and leaves the connected flag as it was.
    if (isCancellation(failure)) {
        // Going offline cancelled it: the offline status stays.
        if (!isOffline_.value()) status_.set(pausedStatus);
        finishSync(std::move(source));
        return;
    }
    // Offline, the connection state and status are left to the offline handling and no error is
    // shown.
    if (!isOffline_.value()) {
        connected_.set(false);
        status_.set(failedStatus);
        reportError(failure);
    }
    // Even a failed run reloads the pages from the store before it ends.
    after(load(), [source](AppModel& self, const Outcome<void>&) { self.finishSync(source); });
}

void AppModel::finishSync(std::shared_ptr<TaskSource> source) {
    syncing_.set(false);
    // syncing_ is cleared first, because refresh() returns at once while it is still set.
    if (refreshAfterCancellation_) {
        refreshAfterCancellation_ = false;
        if (!isOffline_.value()) refresh();
    }
    source->finish(Outcome<void>::success());
}

void AppModel::syncProgress(const SyncProgress& progress, SteadyTime now) {
    status_.set(progress.message);
    // Reloading re-queries the store: at most every 15 s, but the first
    // report of a run always.
    if (lastPageUpdate_ && now - *lastPageUpdate_ < pageReloadInterval) return;
    // load()'s handle is not awaited: the reload runs alongside the mirror.
    lastPageUpdate_ = now;
    load();
}

void AppModel::cancelSync() {
    // Cleared before the cancellations, so finishSync of the cancelled run does not start a new
    // one.
    refreshAfterCancellation_ = false;
    syncTask_.cancel();
    if (periodic_) periodic_->cancel();
    artworkBackfill_.cancel();
    sharingTask_.cancel();
    if (connectivityTask_) connectivityTask_->cancel();
    connectionProbe_.cancel();
    pathMonitor_.reset();
}

void AppModel::loadStatistics() {
    if (isShuttingDown_) return;
    // A read is already running: its completion sees the flag and reads again instead of a second
    // read starting.
    if (statisticsTask_) {
        statisticsReloadRequested_ = true;
        return;
    }
    statisticsLoading_.set(true);
    statisticsError_.set(std::nullopt);
    auto source = std::make_shared<TaskSource>();
    statisticsTask_ = source->handle();
    readStatistics(std::move(source));
}

void AppModel::readStatistics(std::shared_ptr<TaskSource> source) {
    // Cleared before every read, so any number of requests during this read lead to exactly one
    // more read.
    statisticsReloadRequested_ = false;
    onStore([repository = repository_.get(),
             stop = source->stopToken()] { return repository->listeningStatistics(stop); },
            [source](AppModel& self, Outcome<ListeningStatistics> read) {
                if (read.hasValue()) {
                    self.statistics_.set(std::move(read).get());
                    self.statisticsError_.set(std::nullopt);
                } else if (isCancellation(read.error())) {
                    self.statisticsError_.set(std::string(statisticsInterrupted));
                } else {
                    self.statisticsError_.set(SafeError::message(read.error()));
                }
                if (self.statisticsReloadRequested_) {
                    // The same source carries on, so statisticsLoading_ stays true and the task
                    // handle is unchanged across the reread.
                    self.readStatistics(source);
                    return;
                }
                self.statisticsLoading_.set(false);
                self.statisticsTask_ = {};
                source->finish(Outcome<void>::success());
            });
}

} // namespace sorvalind
