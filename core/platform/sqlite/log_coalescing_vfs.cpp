#include "platform/sqlite/log_coalescing_vfs.h"

#include "platform/sqlite/database.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace sorvalind {
namespace {

// A log frame's header; bytes 4 to 7 (big-endian) hold the database's size
// in pages after the commit when the frame ends one, zero otherwise.
constexpr int frameHeaderSize = 24;

std::uint32_t commitSize(const unsigned char* header) noexcept {
    return (std::uint32_t{header[4]} << 24) | (std::uint32_t{header[5]} << 16) |
           (std::uint32_t{header[6]} << 8) | std::uint32_t{header[7]};
}

// The most one write hands the inner file: SQLite's own Unix layer takes
// less than 128 KiB per call (it keeps only the low 17 bits of a length).
constexpr std::size_t largestWrite = 124 * 1024;

// A database file: its log, while one is open on the same connection.
class DatabaseFile;

// A log: its gathered bytes, for the file from `start_` on.
class LogFile final : public LayerFile {
public:
    LogFile(sqlite3_file* inner, DatabaseFile* database, std::size_t bound) noexcept;
    ~LogFile() override;

    int writeOut() noexcept;
    void databaseClosed() noexcept { database_ = nullptr; }

    int beforeClose() noexcept override { return writeOut(); }
    int read(void* buffer, int amount, sqlite3_int64 offset) noexcept override;
    int write(const void* data, int amount, sqlite3_int64 offset) noexcept override;
    int truncate(sqlite3_int64 size) noexcept override;
    int sync(int flags) noexcept override;
    int fileSize(sqlite3_int64* size) noexcept override;
    int fileControl(int operation, void* argument) noexcept override;

private:
    int gather(const unsigned char* bytes, int amount, sqlite3_int64 offset);

    DatabaseFile* database_;
    const std::size_t bound_;
    std::vector<unsigned char> run_;
    sqlite3_int64 start_ = 0;
    // After a commit frame's header: where that frame's page goes.
    sqlite3_int64 commitPageAt_ = -1;
};

class DatabaseFile final : public LayerFile {
public:
    using LayerFile::LayerFile;
    ~DatabaseFile() override {
        if (log_) log_->databaseClosed();
    }

    void attach(LogFile* log) noexcept { log_ = log; }

    void shmBarrier() noexcept override {
        // A failure keeps the bytes for the commit's own write, which
        // reports it.
        if (log_) (void)log_->writeOut();
        LayerFile::shmBarrier();
    }

private:
    LogFile* log_ = nullptr;
};

LogFile::LogFile(sqlite3_file* inner, DatabaseFile* database, std::size_t bound) noexcept
    : LayerFile(inner), database_(database), bound_(bound) {
    if (database_) database_->attach(this);
}

LogFile::~LogFile() {
    if (database_) database_->attach(nullptr);
}

int LogFile::writeOut() noexcept {
    for (std::size_t done = 0; done < run_.size();) {
        const std::size_t piece = std::min(run_.size() - done, largestWrite);
        const int code = LayerFile::write(run_.data() + done, static_cast<int>(piece),
                                          start_ + static_cast<sqlite3_int64>(done));
        // A failed write keeps the bytes: the next attempt writes them all
        // again.
        if (code != SQLITE_OK) return code;
        done += piece;
    }
    run_.clear();
    return SQLITE_OK;
}

int LogFile::gather(const unsigned char* bytes, int amount, sqlite3_int64 offset) {
    const auto size = static_cast<std::size_t>(amount);
    const sqlite3_int64 end = start_ + static_cast<sqlite3_int64>(run_.size());
    if (!run_.empty() && offset >= start_ && offset + amount <= end) {
        // A frame rewritten within the run.
        std::memcpy(run_.data() + (offset - start_), bytes, size);
        return SQLITE_OK;
    }
    if (!run_.empty() && offset == end && run_.size() + size <= bound_) {
        run_.insert(run_.end(), bytes, bytes + amount);
        return SQLITE_OK;
    }
    // Nothing is reordered: what the run holds goes first.
    if (const int code = writeOut(); code != SQLITE_OK) return code;
    if (size > bound_) return LayerFile::write(bytes, amount, offset);
    start_ = offset;
    run_.assign(bytes, bytes + amount);
    return SQLITE_OK;
}

int LogFile::write(const void* data, int amount, sqlite3_int64 offset) noexcept {
    const auto* bytes = static_cast<const unsigned char*>(data);
    int code;
    try {
        code = gather(bytes, amount, offset);
    } catch (const std::bad_alloc&) {
        // Without memory for the run the write goes straight through, after
        // the run before it.
        code = writeOut();
        if (code == SQLITE_OK) code = LayerFile::write(data, amount, offset);
    }
    if (code != SQLITE_OK) return code;
    if (amount == frameHeaderSize) {
        commitPageAt_ = commitSize(bytes) != 0 ? offset + frameHeaderSize : -1;
        return SQLITE_OK;
    }
    if (offset == commitPageAt_) {
        // The commit is complete: it reaches the file now, and a failure
        // fails the commit.
        commitPageAt_ = -1;
        return writeOut();
    }
    return SQLITE_OK;
}

int LogFile::read(void* buffer, int amount, sqlite3_int64 offset) noexcept {
    // Only bytes the run holds are not in the file yet.
    if (!run_.empty() && offset < start_ + static_cast<sqlite3_int64>(run_.size()) &&
        offset + amount > start_)
        if (const int code = writeOut(); code != SQLITE_OK) return code;
    return LayerFile::read(buffer, amount, offset);
}

int LogFile::truncate(sqlite3_int64 size) noexcept {
    if (const int code = writeOut(); code != SQLITE_OK) return code;
    return LayerFile::truncate(size);
}

int LogFile::sync(int flags) noexcept {
    if (const int code = writeOut(); code != SQLITE_OK) return code;
    return LayerFile::sync(flags);
}

int LogFile::fileSize(sqlite3_int64* size) noexcept {
    if (const int code = writeOut(); code != SQLITE_OK) return code;
    return LayerFile::fileSize(size);
}

int LogFile::fileControl(int operation, void* argument) noexcept {
    if (const int code = writeOut(); code != SQLITE_OK) return code;
    return LayerFile::fileControl(operation, argument);
}

} // namespace

LogCoalescingVfs::LogCoalescingVfs(std::string name, sqlite3_vfs* inner, int bound)
    : layer_(std::move(name), inner,
             [bound = static_cast<std::size_t>(std::max(bound, frameHeaderSize))](
                 sqlite3_file* file, sqlite3_filename path, int flags) -> std::unique_ptr<LayerFile> {
                 if (flags & SQLITE_OPEN_MAIN_DB) return std::make_unique<DatabaseFile>(file);
                 if (!(flags & SQLITE_OPEN_WAL) || !path) return std::make_unique<LayerFile>(file);
                 // The log's database file, opened by the same connection
                 // through this layer before its log.
                 auto* database =
                     dynamic_cast<DatabaseFile*>(VfsLayer::fileOf(sqlite3_database_file_object(path)));
                 return std::make_unique<LogFile>(file, database, bound);
             }) {}

const LogCoalescingVfs& LogCoalescingVfs::shared() {
    // Kept for the process's life: connections may still be closing while
    // static objects are destroyed.
    static const LogCoalescingVfs* const instance = [] {
        configureSQLite();
        return std::make_unique<LogCoalescingVfs>("sorvalind-log-coalescing", sqlite3_vfs_find(nullptr))
            .release();
    }();
    return *instance;
}

} // namespace sorvalind
