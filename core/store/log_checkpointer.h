#pragma once
// Copies the write-ahead log back into the library file on a connection and
// thread of its own, so that the connection that writes never waits for a
// checkpoint's copying and its two syncs. It takes the place of SQLite's
// automatic checkpoint on the writing connection: after each commit that
// leaves the log at `threshold` frames or more, a copy starts in the
// background (one at a time). When the log reaches four times the threshold
// (the writer outran the copies), the commit waits for the running copy and
// copies the rest itself, so that the next transaction starts the log from
// its beginning again and the log stays bounded. When the second connection
// cannot be opened, each such commit copies the log itself, as SQLite's
// automatic checkpoint would. Checkpoints are passive: they never block a
// reader or the writer, and a crash at any point leaves the file as SQLite's
// own checkpoints would.
// Only bulk writes (a sync's pages, a long text) let the log grow to
// `threshold` before a copy: a page that many of their transactions rewrite
// is copied once. Every other write (a download's list of jobs, a saved
// position) has its log copied once it holds a sixty-fourth of that, so that
// it starts over every megabyte or so: a stream of such commits (downloads,
// one after another) leaves the writer no idle moment for the emptying
// below, and its log would otherwise grow to the bulk size and stay on disk
// at that size. The bulk threshold holds from a bulk write's commit until
// the log starts over.
// A log is reused from its start rather than shrunk, so a library-sized
// write would leave hundreds of megabytes of it on disk for good. Once the
// writer is idle (nothing committed for `idleBeforeEmptying`, and no
// transaction open: a sync's last one commits nothing for seconds), what the
// log holds is copied (passively, as above) and its file emptied; a write
// under way is never slowed by that copy. A reader using the log just then,
// or the writer taking it up again, makes it give way at once (it never
// waits for either), and it tries again later, less often the longer that
// lasts, until the log is empty. When the store closes, a copy under way
// runs to its end, and the writer's close copies what is left and removes
// the log: a quit leaves none behind, whatever the moment. The writer needs
// a busy handler: the emptying holds its lock for a moment.
// Internal to core/store. Created, and destroyed, by the thread that owns
// the writing connection, before that connection closes.

#include "platform/sqlite/database.h"
#include "runtime/clock.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

struct sqlite3;

namespace sorvalind {

class SerialQueue;

class LogCheckpointer {
public:
    // Log frames (pages) at which a copy starts: 64 MiB of 4 KiB pages. A
    // page that many transactions rewrite in between is copied once.
    static constexpr int defaultThreshold = 16384;
    // No commit for this long: the writer is idle.
    static constexpr std::chrono::seconds idleBeforeEmptying{1};
    // The longest wait between two tries at emptying a log that a reader
    // kept in use.
    static constexpr std::chrono::seconds longestRetry{30};

    // Opens the second connection to `path` and takes over `writer`'s
    // automatic checkpoints.
    LogCheckpointer(const std::string& path, Database& writer, int threshold = defaultThreshold);
    // Waits for the running copy, starts no other, gives `writer` its
    // automatic checkpoint back and closes the second connection, so that
    // `writer`'s close copies the rest and removes the log.
    ~LogCheckpointer();
    LogCheckpointer(const LogCheckpointer&) = delete;
    LogCheckpointer& operator=(const LogCheckpointer&) = delete;

    // Whether copies run in the background (the second connection opened).
    bool inBackground() const noexcept { return reader_.has_value(); }

    // The writer's commits between these two are bulk writes; they may
    // nest. The writer's thread.
    void beginBulkWrite() noexcept { ++bulkWrites_; }
    void endBulkWrite() noexcept { --bulkWrites_; }

private:
    // Log frames at which a copy starts after a write that is not bulk.
    int ordinaryThreshold() const noexcept { return std::max(1, threshold_ / 64); }
    static int onCommit(void* self, sqlite3* db, const char* name, int frames);
    void committed(int frames);
    void copy();
    void copyOnce();
    // Copies the log on the writer's own connection, between its
    // transactions.
    void copyOnWriter();
    // Records that copies took every commit through `through`.
    void copiedThrough(std::int64_t through) noexcept;
    // Once the writer is idle: copies what is left and empties the log's
    // file, or tries again after `retry` when it could not.
    void settle(SteadyDuration retry);

    Database& writer_;
    const int threshold_;
    std::optional<Database> reader_;
    std::unique_ptr<SerialQueue> queue_;
    std::mutex mutex_;
    std::condition_variable idle_;
    bool copying_ = false; // guarded by mutex_
    std::atomic<bool> stopping_{false};
    // Commits seen, and how many of them a copy had taken in full (none
    // until one has: a log left by an earlier run may still need copying).
    std::atomic<std::int64_t> commits_{0};
    std::atomic<std::int64_t> copiedThrough_{-1};
    // Frames in the log after the last commit.
    std::atomic<int> logFrames_{0};
    // Bulk writes under way, and whether the log holds one (the writer's
    // thread only).
    int bulkWrites_ = 0;
    bool bulkLog_ = false;
    // When the writer last committed, and whether a settle is due (one at a
    // time, however many commits come).
    SteadyTime lastCommit_; // guarded by mutex_
    bool settling_ = false; // guarded by mutex_
};

} // namespace sorvalind
