/*
 * Runs the offline download queue on the main actor. jobs_ and records_ hold the current lists,
 * and active_ maps a job id to its running transfer task. pump() starts waiting jobs up to
 * maximumTransfers. User pauses, offline mode and suspension cancel the active tasks and mark
 * their jobs paused, and finishCancellation() later decides between waiting and paused. persist()
 * chains queue writes through persistence_ and drops superseded ones. File and record removal run
 * on workers_, with results returned on mainActor_.
 */
#include "downloads/download_manager.h"

#include "downloads/download_manager_detail.h"
#include "errors/api_error.h"
#include "errors/safe_error.h"
#include "runtime/async_call.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <set>

namespace sorvalind {

DownloadManager::DownloadManager(LibraryRepository& repository, Executor& mainActor,
                                 std::filesystem::path root, std::filesystem::path transferFolder,
                                 const WallClock& wallClock)
    : repository_(repository), mainActor_(mainActor), root_(std::move(root)),
      transferFolder_(std::move(transferFolder)), wallClock_(wallClock), workers_(5, "downloads") {}

DownloadManager::~DownloadManager() {
    // Reset first so that pending persistence callbacks, which hold only a weak_ptr to life_,
    // return without touching the manager.
    life_.reset();
    workers_.shutdown();
}

DownloadJob* DownloadManager::findJob(std::vector<DownloadJob>& jobs, const std::string& id) {
    auto found =
        std::find_if(jobs.begin(), jobs.end(), [&](const DownloadJob& job) { return job.id() == id; });
    // A linear search by id. The pointer points into `jobs` and lasts only until that vector
    // changes.
    return found == jobs.end() ? nullptr : &*found;
}

void DownloadManager::configure(std::shared_ptr<APIClient> api) {
    api_ = std::move(api);
    // pump() does nothing without an API client, so jobs already waiting start here.
    pump();
}

void DownloadManager::setOfflineMode(bool offline) {
    // Setting the same mode again neither pauses nor resumes anything.
    if (offline == offlineMode_) return;
    offlineMode_ = offline;
    if (offline)
        pauseAutomatically();
    else
        resumeAvailableTransfers();
}

void DownloadManager::pauseActiveTransfers() {
    transfersSuspended_ = true;
    pauseAutomatically();
}

void DownloadManager::resumeTransfers() {
    transfersSuspended_ = false;
    resumeAvailableTransfers();
}

void DownloadManager::pauseAutomatically() {
    // Iterates over a copy, because changeJob() replaces jobs_.
    const auto snapshot = jobs_.value();
    for (const auto& job : snapshot) {
        if (!job.isActive()) continue;
        auto task = active_.find(job.id());
        // An active job with no task is left as it is.
        if (task == active_.end()) continue;
        task->second.cancel();
        changeJob(job.id(), [](DownloadJob& j) {
            j.status = DownloadJob::paused;
            // Marked for automatic return, so resumeAvailableTransfers() brings it back; a user
            // pause sets false instead.
            j.resumeAutomatically = true;
        });
    }
    persist();
}

void DownloadManager::resumeAvailableTransfers() {
    if (transfersSuspended_ || offlineMode_) return;
    const auto snapshot = jobs_.value();
    for (const auto& job : snapshot) {
        // A task that is still winding down after its cancel keeps its job out, so that a second
        // transfer is not started for it.
        if (job.status != DownloadJob::paused || job.resumeAutomatically != true || active_.count(job.id()))
            continue;
        changeJob(job.id(), [](DownloadJob& j) { detail::makeWaiting(j); });
    }
    persist();
    pump();
}

void DownloadManager::enqueue(const std::vector<Song>& songs, DownloadQuality quality) {
    if (isShutdown_) return;
    // Ids already queued or already downloaded are skipped. insert() also drops duplicates within
    // `songs`, so the same song given twice in one quality gives one job.
    std::set<std::string> known;
    for (const auto& job : jobs_.value())
        known.insert(job.id());
    for (const auto& record : records_.value())
        known.insert(record.id());
    auto jobs = jobs_.value();
    const auto before = jobs.size();
    for (const auto& song : songs) {
        DownloadJob job(song, quality);
        if (!known.insert(job.id()).second) continue;
        jobs.push_back(std::move(job));
    }
    // The queue is stored only when something was added, but pump() runs either way.
    if (jobs.size() != before) {
        jobs_.set(std::move(jobs));
        persist();
    }
    pump();
}

void DownloadManager::pause(const std::string& id) {
    if (auto task = active_.find(id); task != active_.end()) task->second.cancel();
    changeJob(id, [](DownloadJob& j) {
        j.status = DownloadJob::paused;
        j.resumeAutomatically = false;
    });
    persist();
}

void DownloadManager::retry(const std::string& id) {
    if (auto task = active_.find(id); task != active_.end()) task->second.cancel();
    changeJob(id, [](DownloadJob& j) {
        detail::makeWaiting(j);
        j.resumeAutomatically = true;
        j.error.reset();
    });
    persist();
    pump();
}

void DownloadManager::cancel(const std::string& id) {
    if (auto task = active_.find(id); task != active_.end()) task->second.cancel();
    auto jobs = jobs_.value();
    std::erase_if(jobs, [&](const DownloadJob& job) { return job.id() == id; });
    jobs_.set(std::move(jobs));
    persist();
}

void DownloadManager::cancelAll() {
    ++transferGeneration_;
    for (auto& [id, task] : active_)
        task.cancel();
    jobs_.set({});
    persist();
}

std::int64_t DownloadManager::storageBytes() const noexcept {
    std::int64_t total = 0;
    for (const auto& record : records_.value())
        total += record.bytes;
    return total;
}

void DownloadManager::pump() {
    if (isShutdown_ || transfersSuspended_ || offlineMode_ || !api_) return;
    // The jobs that start are marked in one new list: a list per start
    // copied the whole queue once per job as a long one began.
    auto jobs = jobs_.value();
    std::vector<DownloadJob> starting;
    for (auto& job : jobs) {
        if (job.status != DownloadJob::waiting || active_.count(job.id())) continue;
        // The limit counts the jobs marked in this pass: with a limit of 3 and 2 running, only the
        // first waiting job starts.
        if (active_.size() + starting.size() >= maximumTransfers) break;
        // The copy is taken before the status changes, so `starting` holds the job as it was while
        // waiting.
        starting.push_back(job);
        job.status = DownloadJob::downloading;
        job.resumeAutomatically = true;
    }
    if (starting.empty()) return;
    // Published once, before any worker starts.
    jobs_.set(std::move(jobs));
    for (const auto& job : starting)
        startWorker(job);
}

void DownloadManager::finishCancellation(const std::string& id) {
    changeJob(id, [&](DownloadJob& j) {
        // A job goes back to waiting with its progress cleared if it was already waiting again, as
        // after a retry, or if it may resume on its own while transfers are allowed. Otherwise, as
        // after a user pause or with transfers held off, it stays paused.
        if (j.status == DownloadJob::waiting ||
            (j.resumeAutomatically == true && !offlineMode_ && !transfersSuspended_)) {
            j.status = DownloadJob::waiting;
            j.progress = 0;
            j.receivedBytes.reset();
            j.expectedBytes.reset();
        } else {
            j.status = DownloadJob::paused;
        }
    });
}

void DownloadManager::persist() {
    // Nothing is written after shutdown, so the write in persistence_ stays the last one.
    if (isShutdown_) return;
    // Only the list is copied here: encoding every job on each change held
    // the GUI thread for as long as the queue was long, once per song as a
    // collection download started. The worker encodes, in order.
    // Writes still go one after the other, but one whose turn comes after
    // another was asked for is left out: the later one carries the whole
    // list, newer. Job changes come faster than a long list is written (one
    // per finished job), and quitting waits for the last write only.
    auto source = std::make_shared<TaskSource>();
    const TaskHandle previous = persistence_;
    persistence_ = source->handle();
    // With requests 2 and 3 made while write 1 runs, request 2 finds the counter at 3 and only
    // finishes its source, and request 3 writes.
    const std::uint64_t request = ++persistRequests_;
    // The jobs are captured now. This callback runs only after the previous write has finished.
    previous.whenFinished(mainActor_, [this, source, request, jobs = jobs_.value(),
                                       life = std::weak_ptr<int>(life_)](const Outcome<void>&) mutable {
        // The manager is gone, so the chain stops without finishing `source`.
        if (life.expired()) return;
        if (request != persistRequests_) return source->finish(Outcome<void>::success());
        runOn(
            workers_, mainActor_,
            [&repository = repository_, jobs = std::move(jobs)] {
                try {
                    auto array = nlohmann::json::array();
                    for (const auto& job : jobs)
                        array.push_back(job.encode());
                    repository.setState(stateKey, array.dump());
                } catch (...) {
                    // A failed write loses only itself; the next one carries the whole list.
                }
            },
            [source](Outcome<void>) { source->finish(Outcome<void>::success()); });
    });
}

TaskHandle DownloadManager::remove(const DownloadRecord& record) {
    auto done = std::make_shared<TaskSource>();
    const auto path = std::filesystem::path(record.path).lexically_normal();
    // The path must lie directly in root_ and name a file. Any other path is refused with a
    // configuration error, and the returned handle still ends in success.
    if (path.parent_path() != root_.lexically_normal() || path.filename().empty()) {
        error_.set(SafeError::message(APIError::configuration()));
        done->finish(Outcome<void>::success());
        return done->handle();
    }
    runOn(
        workers_, mainActor_,
        [&repository = repository_, path, id = record.id()] {
            detail::RemovalOutcome outcome;
            try {
                std::filesystem::remove(path);
            } catch (...) {
                outcome.fileError = std::current_exception();
                // When the file stays, the store row is kept too.
                return outcome;
            }
            try {
                repository.removeDownload(id);
            } catch (...) {
                outcome.storeError = std::current_exception();
            }
            return outcome;
        },
        guarded([this, done, id = record.id()](Outcome<detail::RemovalOutcome> result) {
            // A failure of the worker call itself comes first; otherwise a file error is taken
            // before a store error.
            std::exception_ptr failure = result.hasValue() ? nullptr : result.error();
            if (result.hasValue()) {
                const auto& outcome = result.get();
                failure = outcome.fileError ? outcome.fileError : outcome.storeError;
                if (!outcome.fileError) {
                    // Once the file is gone the record must go too, even when the
                    // store kept its row: the next restore drops that row.
                    auto records = records_.value();
                    std::erase_if(records, [&](const DownloadRecord& r) { return r.id() == id; });
                    records_.set(std::move(records));
                }
            }
            if (failure) error_.set(SafeError::message(failure));
            // The handle always ends in success, and failures are reported only through error_.
            done->finish(Outcome<void>::success());
        }));
    return done->handle();
}

TaskHandle DownloadManager::removeAll() {
    auto done = std::make_shared<TaskSource>();
    // Works on a copy of the records taken now, removed one at a time.
    removeNext(std::make_shared<std::vector<DownloadRecord>>(records_.value()), 0, done);
    return done->handle();
}

void DownloadManager::removeNext(std::shared_ptr<std::vector<DownloadRecord>> records, std::size_t index,
                                 std::shared_ptr<TaskSource> done) {
    if (index >= records->size()) {
        done->finish(Outcome<void>::success());
        return;
    }
    // The next removal starts only once this one has finished, whatever its outcome.
    remove((*records)[index])
        .whenFinished(mainActor_, guarded([this, records, index, done](const Outcome<void>&) {
                          removeNext(records, index + 1, done);
                      }));
}

TaskHandle DownloadManager::shutdown() {
    isShutdown_ = true;
    transfersSuspended_ = true;
    // Bumped here as in cancelAll() whenever the running transfers are dropped.
    ++transferGeneration_;
    api_.reset();
    prepareArtwork_ = nullptr;
    std::vector<TaskHandle> tasks;
    for (auto& [id, task] : active_) {
        task.cancel();
        tasks.push_back(task);
    }
    auto done = std::make_shared<TaskSource>();
    TaskHandle::allFinished(tasks).whenFinished(
        mainActor_, guarded([this, done](const Outcome<void>&) {
            // Waits first for every cancelled task and then for the last queued write, before the
            // lists are cleared.
            persistence_.whenFinished(mainActor_, guarded([this, done](const Outcome<void>&) {
                                          active_.clear();
                                          jobs_.set({});
                                          records_.set({});
                                          done->finish(Outcome<void>::success());
                                      }));
        }));
    return done->handle();
}

} // namespace sorvalind
