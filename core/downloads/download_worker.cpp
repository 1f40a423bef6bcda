// The worker of one job: transfer, verification, record, end.
#include "downloads/download_manager.h"

#include "downloads/download_manager_detail.h"
#include "downloads/download_verification.h"
#include "downloads/file_transfer.h"
#include "errors/safe_error.h"
#include "runtime/async_call.h"
#include "runtime/cancellation.h"

#include <algorithm>
#include <system_error>
#include <utility>

namespace sorvalind {

// Per-job state shared through a shared_ptr by every continuation of one run: the job's fields are
// copied at start, so later changes to the queue do not reach a running worker, and `record` is
// filled only once verification has produced the file.
struct DownloadManager::Worker {
    std::string id;
    Song song;
    DownloadQuality quality = DownloadQuality::original;
    std::uint64_t generation = 0;
    std::shared_ptr<APIClient> api;
    TaskSource source;
    std::stop_token stop;
    TaskHandle artwork;
    std::optional<DownloadRecord> record;

    bool cancelled() const noexcept { return stop.stop_requested(); }
};

void DownloadManager::startWorker(const DownloadJob& job) {
    auto worker = std::make_shared<Worker>();
    worker->id = job.id();
    worker->song = job.song;
    worker->quality = job.quality;
    worker->generation = transferGeneration_;
    worker->api = api_;
    worker->stop = worker->source.stopToken();
    // Registered before anything can fail; each ending path goes through endWorker, which erases
    // this entry and frees the slot.
    active_[worker->id] = worker->source.handle();

    // The cover art is fetched next to the transfer.
    if (prepareArtwork_) worker->artwork = prepareArtwork_(worker->song);

    // Called on transport threads; the weak pointer is checked on the main actor before `this` is
    // used, so a report arriving after the manager is gone is dropped.
    auto report = [this, life = std::weak_ptr<int>(life_), generation = worker->generation, id = worker->id](
                      std::optional<double> fraction,
                      std::optional<std::pair<std::int64_t, std::optional<std::int64_t>>> bytes) {
        // Transport thread: hop to the main actor, holding the manager weakly.
        mainActor_.post([this, life, generation, id, fraction, bytes] {
            if (!life.expired()) reportProgress(generation, id, fraction, bytes);
        });
    };
    std::optional<HttpRequest> request;
    std::shared_ptr<FileTransfer> transfer;
    try {
        // Building the request or the transfer can throw; such a failure ends the job the same way
        // a failed transfer does.
        request = worker->api->downloadRequest(worker->song.id, worker->quality);
        transfer = std::make_shared<FileTransfer>(
            worker->api->session(), transferFolder_, mainActor_,
            [report](double fraction) { report(fraction, std::nullopt); },
            [report](std::int64_t received, std::optional<std::int64_t> expected) {
                report(std::nullopt, std::make_pair(received, expected));
            });
    } catch (...) {
        // Ends from the main actor's next turn, never inside the queue's walk.
        mainActor_.post(guarded([this, worker, error = std::current_exception()] { fail(worker, error); }));
        return;
    }
    runOn(
        workers_, mainActor_,
        [transfer, request = std::move(*request), stop = worker->stop] {
            // Runs on the pool with the worker's stop token; a thrown error, a cancellation
            // included, reaches the continuation as the Outcome's error, and fail tells the two
            // apart.
            return transfer->download(request, stop).file;
        },
        guarded([this, worker](Outcome<std::filesystem::path> result) {
            if (!result.hasValue()) return fail(worker, result.error());
            afterTransfer(worker, std::move(result.get()));
        }));
}

void DownloadManager::reportProgress(
    std::uint64_t generation, const std::string& id, std::optional<double> fraction,
    std::optional<std::pair<std::int64_t, std::optional<std::int64_t>>> bytes) {
    if (generation != transferGeneration_) return;
    // Each change publishes a new list, a copy of every job; the reports of
    // several transfers arriving together are applied in one change, so a
    // long queue does not hold the GUI thread once per report.
    const bool first = pendingProgress_.empty() || pendingGeneration_ != generation;
    // A batch from another generation is thrown away, and the first report of the new one posts a
    // fresh apply.
    if (pendingGeneration_ != generation) pendingProgress_.clear();
    pendingGeneration_ = generation;
    // Example: reports of 0.2, then 100 of 1000 bytes, then 0.4 for one job in one turn post one
    // applyProgress, which sees fraction 0.4 and bytes 100/1000; later values replace earlier ones
    // field by field.
    Progress& pending = pendingProgress_[id];
    if (fraction) pending.fraction = fraction;
    if (bytes) pending.bytes = bytes;
    if (!first) return;
    mainActor_.post(guarded([this] { applyProgress(); }));
}

void DownloadManager::applyProgress() {
    // Emptied first, so a report arriving after this turn opens a new batch even when this one is
    // dropped; the generation may also have changed since the post.
    auto pending = std::exchange(pendingProgress_, {});
    if (pending.empty() || pendingGeneration_ != transferGeneration_) return;
    auto jobs = jobs_.value();
    bool changed = false;
    for (const auto& [id, progress] : pending) {
        auto* job = findJob(jobs, id);
        // Only downloading jobs take progress, so a late report cannot overwrite the 1 set on
        // entering verification or touch a paused or failed job.
        if (!job || job->status != DownloadJob::downloading) continue;
        if (progress.fraction) job->progress = *progress.fraction;
        if (progress.bytes) {
            job->receivedBytes = progress.bytes->first;
            job->expectedBytes = progress.bytes->second;
        }
        changed = true;
    }
    if (changed) jobs_.set(std::move(jobs));
}

void DownloadManager::afterTransfer(const std::shared_ptr<Worker>& worker, std::filesystem::path temporary) {
    // A cancel can land while the transfer's result is on its way; the file is deleted on the
    // pool, off the main actor, and the CancellationError makes fail finish the cancellation.
    if (worker->cancelled()) {
        workers_.post([temporary] {
            std::error_code ignored;
            std::filesystem::remove(temporary, ignored);
        });
        return fail(worker, std::make_exception_ptr(CancellationError()));
    }
    changeJob(worker->id, [](DownloadJob& job) {
        job.status = DownloadJob::verifying;
        job.progress = 1;
    });
    // Verification and the move into the root run on the pool, with the worker's values captured
    // by copy.
    runOn(
        workers_, mainActor_,
        [temporary, song = worker->song, quality = worker->quality, root = root_, stop = worker->stop,
         &wallClock = wallClock_] {
            try {
                return verifyAndFinalize(temporary, song, quality, root, stop, wallClock);
            } catch (...) {
                // The temporary file never outlives its verification.
                std::error_code ignored;
                std::filesystem::remove(temporary, ignored);
                throw;
            }
        },
        guarded([this, worker](Outcome<DownloadRecord> result) {
            if (!result.hasValue()) return fail(worker, result.error());
            recordDownload(worker, std::move(result.get()));
        }));
}

void DownloadManager::recordDownload(const std::shared_ptr<Worker>& worker, DownloadRecord record) {
    worker->record = std::move(record);
    // The artwork's own outcome is ignored: a failed cover fetch does not fail the download, it
    // only has to end before the record is saved.
    worker->artwork.whenFinished(
        mainActor_, guarded([this, worker](const Outcome<void>&) {
            // Checked after the wait: the file is already in the root, so a cancel here has to
            // undo it through discardRecord.
            if (worker->cancelled())
                return discardRecord(worker, std::make_exception_ptr(CancellationError()));
            runOn(
                workers_, mainActor_,
                [&repository = repository_, record = *worker->record] { repository.saveDownload(record); },
                guarded([this, worker](Outcome<void> saved) {
                    if (!saved.hasValue()) return discardRecord(worker, saved.error());
                    afterSave(worker);
                }));
        }));
}

void DownloadManager::afterSave(const std::shared_ptr<Worker>& worker) {
    // The row is saved by now, so a late cancel removes both the row and the file.
    if (worker->cancelled()) return discardRecord(worker, std::make_exception_ptr(CancellationError()));
    const auto& record = *worker->record;
    // A record replaced under the same id must not leave its file behind.
    std::vector<std::filesystem::path> replaced;
    auto records = records_.value();
    const auto root = root_.lexically_normal();
    for (const auto& old : records) {
        // Example: an old record at root/a.mp3 and a new one at root/b.mp3 under the same id queue
        // a.mp3 for deletion; an old path outside the root, or the same path, is left alone.
        if (old.id() != record.id() || old.path == record.path) continue;
        const auto path = std::filesystem::path(old.path).lexically_normal();
        if (path.parent_path() == root && !path.filename().empty()) replaced.push_back(path);
    }
    std::erase_if(records, [&](const DownloadRecord& r) { return r.id() == record.id(); });
    records.push_back(record);
    records_.set(std::move(records));
    auto jobs = jobs_.value();
    // A finished job leaves the queue once its row is saved; persist in endWorker then writes the
    // shorter queue.
    std::erase_if(jobs, [&](const DownloadJob& job) { return job.id() == worker->id; });
    jobs_.set(std::move(jobs));
    if (!replaced.empty())
        workers_.post([replaced] {
            for (const auto& path : replaced) {
                std::error_code ignored;
                std::filesystem::remove(path, ignored);
            }
        });
    endWorker(worker);
}

void DownloadManager::discardRecord(const std::shared_ptr<Worker>& worker, std::exception_ptr error) {
    runOn(
        workers_, mainActor_,
        [&repository = repository_, record = *worker->record] {
            try {
                repository.removeDownload(record.id());
            } catch (...) {
                // The original failure is the one to report.
            }
            std::error_code ignored;
            std::filesystem::remove(record.path, ignored);
        },
        guarded([this, worker, error](Outcome<void>) { fail(worker, error); }));
}

void DownloadManager::fail(const std::shared_ptr<Worker>& worker, std::exception_ptr error) {
    // Either sign of a cancel finishes it as a cancellation; anything else leaves the job in the
    // queue as failed, with a message from SafeError.
    if (worker->cancelled() || isCancellation(error)) {
        finishCancellation(worker->id);
    } else {
        changeJob(worker->id, [&](DownloadJob& job) {
            job.status = DownloadJob::failed;
            job.error = SafeError::message(error);
        });
    }
    endWorker(worker);
}

void DownloadManager::endWorker(const std::shared_ptr<Worker>& worker) {
    // A cover fetch not waited for yet is not worth holding the queue for, on
    // any way out: after a failure the next job would wait for it. One already
    // waited for has ended, and cancelling it does nothing.
    worker->artwork.cancel();
    // The order matters: the slot in `active_` is freed before pump, so the next queued job can
    // start, the queue is written after the change, and the task source finishes last, once the
    // manager's state already shows the end.
    worker->artwork.whenFinished(mainActor_, guarded([this, worker](const Outcome<void>&) {
                                     active_.erase(worker->id);
                                     persist();
                                     pump();
                                     worker->source.finish(Outcome<void>::success());
                                 }));
}

} // namespace sorvalind
