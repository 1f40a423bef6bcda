#include "store/log_checkpointer.h"

#include "runtime/thread_executor.h"

#include <sqlite3.h>

#include <algorithm>

namespace sorvalind {
namespace {

// Whether it copied every frame the log holds. Busy (another copy under
// way) or failed: the next commit past the threshold tries again, as
// SQLite's automatic checkpoint does.
bool checkpoint(sqlite3* db) noexcept {
    int logged = -1;
    int copied = -1;
    return sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE, &logged, &copied) == SQLITE_OK &&
           logged >= 0 && copied == logged;
}

// Whether another connection is writing just now: it holds the write lock,
// which this one takes and gives back at once to tell (it never waits).
bool writing(sqlite3* db) noexcept {
    if (sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) return true;
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    return false;
}

} // namespace

LogCheckpointer::LogCheckpointer(const std::string& path, Database& writer, int threshold)
    : writer_(writer), threshold_(threshold) {
    try {
        Database reader(path, SQLITE_OPEN_READWRITE);
        // A first read opens the log, which a checkpoint needs.
        reader.execute("SELECT count(*) FROM sqlite_master");
        reader_.emplace(std::move(reader));
        queue_ = std::make_unique<SerialQueue>("library-checkpoint");
    } catch (const DatabaseError&) {
        reader_.reset();
    }
    sqlite3_wal_hook(writer_.get(), &LogCheckpointer::onCommit, this);
}

LogCheckpointer::~LogCheckpointer() {
    sqlite3_wal_autocheckpoint(writer_.get(), threshold_);
    // A copy under way is left to end rather than interrupted: an interrupted
    // copy counts for nothing, and the close would copy its pages again.
    stopping_ = true;
    if (queue_) queue_->shutdown();
    // The writer's close copies the log only once it is the file's last
    // connection.
    reader_.reset();
}

int LogCheckpointer::onCommit(void* self, sqlite3*, const char*, int frames) {
    static_cast<LogCheckpointer*>(self)->committed(frames);
    return SQLITE_OK;
}

void LogCheckpointer::committed(int frames) {
    // Counted before the lock: a settle that ends meanwhile sees it.
    ++commits_;
    // Fewer frames than the last commit left: the log started over, and no
    // longer holds a bulk write unless this commit is one.
    const int before = logFrames_.exchange(frames);
    if (bulkWrites_ > 0)
        bulkLog_ = true;
    else if (frames <= before)
        bulkLog_ = false;
    const int threshold = bulkLog_ ? threshold_ : ordinaryThreshold();
    if (queue_) {
        std::lock_guard lock(mutex_);
        lastCommit_ = queue_->clock().now();
        // Whatever its size, the log is copied and emptied once the writer
        // has been idle for a while; a settle already due waits for that.
        if (!settling_) {
            settling_ = true;
            queue_->postAfter(idleBeforeEmptying, [this] { settle(idleBeforeEmptying); });
        }
    }
    if (frames < threshold) return;
    if (!reader_) return copyOnWriter();
    std::unique_lock lock(mutex_);
    if (frames >= 4 * threshold) {
        // The writer outran the copies: the rest is copied here, so that the
        // next transaction starts the log from its beginning again.
        idle_.wait(lock, [this] { return !copying_; });
        lock.unlock();
        return copyOnWriter();
    }
    // A copy under way: the next commit past the threshold starts another,
    // and what the last ones leave is copied once the writer is idle.
    if (copying_) return;
    copying_ = true;
    lock.unlock();
    queue_->post([this] { copy(); });
}

void LogCheckpointer::copy() {
    copyOnce();
    std::lock_guard lock(mutex_);
    copying_ = false;
    idle_.notify_all();
}

void LogCheckpointer::copyOnce() {
    if (!stopping_) {
        // Read first: a commit that comes during the copy may be missed by
        // it, and must then count as not copied.
        const std::int64_t through = commits_.load();
        if (checkpoint(reader_->get())) copiedThrough(through);
    }
}

void LogCheckpointer::copyOnWriter() {
    // No commit comes during it: the writer is busy here.
    const std::int64_t through = commits_.load();
    if (checkpoint(writer_.get())) copiedThrough(through);
}

void LogCheckpointer::copiedThrough(std::int64_t through) noexcept {
    // A copy that started earlier and ends later takes fewer commits.
    std::int64_t copied = copiedThrough_.load();
    while (copied < through && !copiedThrough_.compare_exchange_weak(copied, through)) {
    }
}

void LogCheckpointer::settle(SteadyDuration retry) {
    if (stopping_) return;
    {
        // The writer went on: the check comes back once it has been idle.
        std::lock_guard lock(mutex_);
        const SteadyDuration idleFor = queue_->clock().now() - lastCommit_;
        if (idleFor < idleBeforeEmptying) {
            queue_->postAfter(idleBeforeEmptying - idleFor, [this] { settle(idleBeforeEmptying); });
            return;
        }
    }
    // A long transaction (a sync's last one) commits nothing for a while:
    // the copy waits until it has ended rather than compete with it.
    if (writing(reader_->get())) {
        queue_->postAfter(idleBeforeEmptying, [this, retry] { settle(retry); });
        return;
    }
    const std::int64_t through = commits_.load();
    if (copiedThrough_.load() != through) copyOnce();
    // Everything is in the file, so emptying the log's file copies nothing.
    // It takes the writer's lock for a moment, which an idle writer does not
    // notice, and needs the readers off the log; this connection has no busy
    // handler, so it gives way to either at once.
    const bool emptied = !stopping_ && copiedThrough_.load() == through &&
                         sqlite3_wal_checkpoint_v2(reader_->get(), nullptr, SQLITE_CHECKPOINT_TRUNCATE,
                                                   nullptr, nullptr) == SQLITE_OK;
    std::lock_guard lock(mutex_);
    if (emptied && commits_.load() == through) {
        settling_ = false;
        return;
    }
    if (commits_.load() != through) {
        // A commit came meanwhile: it is settled once the writer is idle.
        queue_->postAfter(idleBeforeEmptying, [this] { settle(idleBeforeEmptying); });
        return;
    }
    // A reader kept the log, or the writer wrote: again later, less often
    // the longer that lasts.
    const SteadyDuration next = std::min<SteadyDuration>(2 * retry, longestRetry);
    queue_->postAfter(retry, [this, next] { settle(next); });
}

} // namespace sorvalind
