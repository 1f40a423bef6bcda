#include "store/log_checkpointer.h"

#include "runtime/thread_executor.h"

#include <sqlite3.h>

namespace sorvalind {
namespace {

void checkpoint(sqlite3* db) noexcept {
    // Busy (another copy under way) or failed: the next commit past the
    // threshold tries again, as SQLite's automatic checkpoint does.
    sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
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
}

int LogCheckpointer::onCommit(void* self, sqlite3*, const char*, int frames) {
    static_cast<LogCheckpointer*>(self)->committed(frames);
    return SQLITE_OK;
}

void LogCheckpointer::committed(int frames) {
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
        return;
    }
    if (copying_) return;
    copying_ = true;
    lock.unlock();
    queue_->post([this] { copy(); });
}

void LogCheckpointer::copy() {
    if (!stopping_) checkpoint(reader_->get());
    std::lock_guard lock(mutex_);
    copying_ = false;
    idle_.notify_all();
}

} // namespace sorvalind
