/*
 * Wraps every SQLite file opened through a VFS layer in a CountedFile, which bumps process-wide
 * atomic counters on each read, write and sync. The write and sync paths are also timed by a
 * scoped Timed guard. installIOCounters calls configureSQLite first, then builds that layer once
 * over the VFS found by name lookup with a null name. ioCounts takes a snapshot of the counters
 * and turns the nanosecond totals into seconds.
 */
#include "sync_bench/io_counters.h"

#include "platform/sqlite/database.h"
#include "platform/sqlite/vfs_layer.h"

#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>

namespace sorvalind::bench {

namespace {

// Shared by every CountedFile on any thread and read only by ioCounts. Relaxed increments are
// enough because only the totals matter.
std::atomic<std::uint64_t> writes{0};
std::atomic<std::uint64_t> writtenBytes{0};
std::atomic<std::uint64_t> logWrites{0};
std::atomic<std::uint64_t> temporaryWrites{0};
std::atomic<std::uint64_t> reads{0};
std::atomic<std::uint64_t> syncs{0};
std::atomic<std::uint64_t> syncNanoseconds{0};
std::atomic<std::uint64_t> writeNanoseconds{0};

// Adds the time since it was made to `total` when it goes.
class Timed {
public:
    explicit Timed(std::atomic<std::uint64_t>& total)
        : total_(total), start_(std::chrono::steady_clock::now()) {}
    // Runs when the enclosing call returns, so the measured span covers the whole wrapped
    // LayerFile call.
    ~Timed() {
        total_.fetch_add(static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                                        std::chrono::steady_clock::now() - start_)
                                                        .count()),
                         std::memory_order_relaxed);
    }
    Timed(const Timed&) = delete;
    Timed& operator=(const Timed&) = delete;

private:
    std::atomic<std::uint64_t>& total_;
    std::chrono::steady_clock::time_point start_;
};

class CountedFile final : public LayerFile {
public:
    // The open flags fix the file's kind once. A WAL file counts as log and temporary journals or
    // databases count as temporary; the main database file is neither, so its writes raise only
    // the totals.
    CountedFile(sqlite3_file* inner, int flags) noexcept
        : LayerFile(inner), log_((flags & SQLITE_OPEN_WAL) != 0),
          temporary_((flags & (SQLITE_OPEN_SUBJOURNAL | SQLITE_OPEN_TEMP_JOURNAL | SQLITE_OPEN_TEMP_DB |
                               SQLITE_OPEN_TRANSIENT_DB)) != 0) {}

    int read(void* buffer, int amount, sqlite3_int64 offset) noexcept override {
        reads.fetch_add(1, std::memory_order_relaxed);
        return LayerFile::read(buffer, amount, offset);
    }
    int write(const void* data, int amount, sqlite3_int64 offset) noexcept override {
        writes.fetch_add(1, std::memory_order_relaxed);
        writtenBytes.fetch_add(static_cast<std::uint64_t>(amount), std::memory_order_relaxed);
        if (log_) logWrites.fetch_add(1, std::memory_order_relaxed);
        if (temporary_) temporaryWrites.fetch_add(1, std::memory_order_relaxed);
        // Declared after the counters are bumped, so only the inner write is timed, not the
        // bookkeeping.
        const Timed timed(writeNanoseconds);
        return LayerFile::write(data, amount, offset);
    }
    int sync(int flags) noexcept override {
        syncs.fetch_add(1, std::memory_order_relaxed);
        const Timed timed(syncNanoseconds);
        return LayerFile::sync(flags);
    }

private:
    bool log_;
    bool temporary_;
};

// Installed for the process's life: connections may close while static
// objects are destroyed.
VfsLayer* counting = nullptr;

} // namespace

void installIOCounters() {
    // A second call returns at once and leaves the existing layer in place.
    if (counting) return;
    // The program's own settings first, as the program makes them before
    // its first connection.
    configureSQLite();
    try {
        counting = std::make_unique<VfsLayer>(
                       "sorvalind-counting", sqlite3_vfs_find(nullptr),
                       [](sqlite3_file* inner, sqlite3_filename, int flags) -> std::unique_ptr<LayerFile> {
                           return std::make_unique<CountedFile>(inner, flags);
                       },
                       true)
                       .release();
    } catch (const std::exception& error) {
        // Any std::exception from building the layer is rethrown with this prefix.
        throw std::runtime_error(std::string("cannot install the counting VFS: ") + error.what());
    }
}

IOCounts ioCounts() {
    // Each counter is loaded separately, so a snapshot taken during I/O on other threads may mix
    // moments; 2,500,000,000 ns becomes 2.5 s.
    return {writes.load(),
            writtenBytes.load(),
            logWrites.load(),
            temporaryWrites.load(),
            reads.load(),
            syncs.load(),
            static_cast<double>(writeNanoseconds.load()) / 1e9,
            static_cast<double>(syncNanoseconds.load()) / 1e9};
}

} // namespace sorvalind::bench
