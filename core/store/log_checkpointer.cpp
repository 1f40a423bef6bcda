#include "store/log_checkpointer.h"

#include "runtime/thread_executor.h"

#include <sqlite3.h>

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
    // Closing the store waits for this: a copy of a library-sized log takes
    // seconds, and the next start's copies carry on from where it stopped.
    stopping_ = true;
    if (reader_) sqlite3_interrupt(reader_->get());
    if (queue_) queue_->shutdown();
    reader_.reset();
    // The close copies what is left and deletes the log, instead of leaving
    // it for the next start, when that costs next to nothing: nothing was
    // committed since the last whole copy, or the log holds only a few
    // pages (the hook's count covers every frame in it, copied or not).
    const std::int64_t commits = commits_.load();
    const bool copied = copiedThrough_.load() == commits;
    const bool little = commits > 0 && logFrames_.load() <= threshold_ / 16;
    if (copied || little) sqlite3_db_config(writer_.get(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);
}

int LogCheckpointer::onCommit(void* self, sqlite3*, const char*, int frames) {
    static_cast<LogCheckpointer*>(self)->committed(frames);
    return SQLITE_OK;
}

void LogCheckpointer::committed(int frames) {
    const std::int64_t commit = ++commits_;
    logFrames_ = frames;
    // Whatever its size, the log is copied and emptied once the writer has
    // been idle for a while after this commit (unless another follows).
    if (queue_) queue_->postAfter(idleBeforeEmptying, [this, commit] { settleIfIdle(commit); });
    if (frames < threshold_) return;
    if (!reader_) {
        checkpoint(writer_.get());
        return;
    }
    std::unique_lock lock(mutex_);
    if (frames >= 4 * threshold_) {
        idle_.wait(lock, [this] { return !copying_; });
        lock.unlock();
        checkpoint(writer_.get());
        lock.lock();
    }
    if (copying_) {
        // The copy under way may have started before this commit: another
        // follows it, so that the last commits of a burst are copied too.
        again_ = true;
        return;
    }
    copying_ = true;
    lock.unlock();
    queue_->post([this] { copy(); });
}

void LogCheckpointer::copy() {
    for (;;) {
        copyOnce();
        std::lock_guard lock(mutex_);
        if (again_ && !stopping_) {
            again_ = false;
            continue;
        }
        again_ = false;
        copying_ = false;
        idle_.notify_all();
        return;
    }
}

void LogCheckpointer::copyOnce() {
    if (!stopping_) {
        // Read first: a commit that comes during the copy may be missed by
        // it, and must then count as not copied.
        const std::int64_t through = commits_.load();
        if (checkpoint(reader_->get())) copiedThrough_ = through;
    }
}

void LogCheckpointer::settleIfIdle(std::int64_t through) {
    // The writer went on: the copies and the check after its last commit
    // come back.
    if (stopping_ || commits_.load() != through) return;
    if (copiedThrough_.load() != through) copyOnce();
    if (stopping_ || copiedThrough_.load() != through) return;
    // Everything is in the file, so emptying the log's file copies nothing.
    // It takes the writer's lock for a moment, which an idle writer does not
    // notice, and needs the readers off the log; this connection has no busy
    // handler, so a log still read is left as it is (the writer's journal
    // size limit trims it when the log starts over).
    sqlite3_wal_checkpoint_v2(reader_->get(), nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
}

} // namespace sorvalind
