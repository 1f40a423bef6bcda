/*
 * Wraps one sqlite3_blob handle for reads and writes in place. Each read or write checks its byte
 * range against SQLite's int lengths before the call. Failures are read from the connection into
 * DatabaseError. close() reports the close's own result, which the deleter drops.
 */
#include "platform/sqlite/blob.h"

#include "platform/sqlite/database.h"

#include <sqlite3.h>

#include <limits>

namespace sorvalind {

void Blob::Close::operator()(sqlite3_blob* blob) const noexcept {
    sqlite3_blob_close(blob);
}

Blob::Blob(sqlite3* database, const char* table, const char* column, std::int64_t rowid, bool writable)
    : database_(database) {
    sqlite3_blob* raw = nullptr;
    const int code = sqlite3_blob_open(database, "main", table, column, rowid, writable ? 1 : 0, &raw);
    // A failed open may still hand back a handle, which is then null or to
    // be closed.
    blob_.reset(raw);
    // The error is read before the handle is closed, so that closing it cannot replace the
    // connection's code and message.
    if (code != SQLITE_OK) {
        DatabaseError error = Database::errorOf(database);
        blob_.reset();
        throw error;
    }
}

std::size_t Blob::size() const noexcept {
    return static_cast<std::size_t>(sqlite3_blob_bytes(blob_.get()));
}

namespace {

// SQLite's blob calls count in ints.
void checkRange(std::size_t size, std::size_t offset) {
    constexpr auto largest = static_cast<std::size_t>(std::numeric_limits<int>::max());
    // Written as a subtraction so that offset + size cannot overflow; for example, a size of
    // INT_MAX - 10 with an offset of 20 fails, since 20 > 10.
    if (size > largest || offset > largest - size) throw DatabaseError("blob range too long", SQLITE_TOOBIG);
}

} // namespace

void Blob::read(char* buffer, std::size_t size, std::size_t offset) const {
    checkRange(size, offset);
    if (sqlite3_blob_read(blob_.get(), buffer, static_cast<int>(size), static_cast<int>(offset)) != SQLITE_OK)
        throw Database::errorOf(database_);
}

void Blob::write(std::string_view bytes, std::size_t offset) {
    checkRange(bytes.size(), offset);
    if (sqlite3_blob_write(blob_.get(), bytes.data(), static_cast<int>(bytes.size()),
                           static_cast<int>(offset)) != SQLITE_OK)
        throw Database::errorOf(database_);
}

void Blob::close() {
    if (!blob_) return;
    // The handle is released first, so it is never closed twice: even when the close fails and
    // throws, blob_ is already empty, and a second close() does nothing.
    const int code = sqlite3_blob_close(blob_.release());
    if (code != SQLITE_OK) throw Database::errorOf(database_);
}

} // namespace sorvalind
