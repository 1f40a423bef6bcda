/*
 * Opens a value read-only and reads it in pieces straight into the caller's span. Each read is
 * checked against the value's size and then split into calls of at most INT_MAX / 2 bytes. Because
 * sqlite3_blob_bytes returns an int, every offset plus length passed to SQLite fits in an int.
 */
#include "platform/sqlite/blob_reader.h"

#include "platform/sqlite/database.h"

#include <sqlite3.h>

#include <algorithm>
#include <limits>

namespace sorvalind {

void BlobReader::Close::operator()(sqlite3_blob* blob) const noexcept {
    sqlite3_blob_close(blob);
}

BlobReader::BlobReader(sqlite3* database, const char* table, const char* column, std::int64_t rowid)
    : database_(database) {
    sqlite3_blob* raw = nullptr;
    const int code = sqlite3_blob_open(database, "main", table, column, rowid, 0, &raw);
    // A failed open may still hand back a handle to close.
    blob_.reset(raw);
    // If the constructor throws here, the already-built blob_ member is destroyed and closes any
    // handle SQLite gave back.
    if (code != SQLITE_OK) throw Database::errorOf(database);
}

std::size_t BlobReader::size() const noexcept {
    return static_cast<std::size_t>(sqlite3_blob_bytes(blob_.get()));
}

void BlobReader::read(std::span<char> into, std::size_t offset) const {
    // Written so that offset + size cannot overflow; an empty span at offset == size() passes and
    // reads nothing.
    if (offset > size() || into.size() > size() - offset)
        throw DatabaseError("read past the value's end", SQLITE_RANGE);
    // One call reads at most an int's worth of bytes.
    constexpr std::size_t piece = std::numeric_limits<int>::max() / 2;
    for (std::size_t done = 0; done < into.size();) {
        // For example, a read of 2,000,000,000 bytes takes two calls: 1,073,741,823 bytes, then
        // 926,258,177.
        const std::size_t count = std::min(piece, into.size() - done);
        if (sqlite3_blob_read(blob_.get(), into.data() + done, static_cast<int>(count),
                              static_cast<int>(offset + done)) != SQLITE_OK)
            throw Database::errorOf(database_);
        done += count;
    }
}

} // namespace sorvalind
