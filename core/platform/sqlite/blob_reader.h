#pragma once
// A read-only handle on one stored text or blob value, read in pieces
// straight into the caller's memory: a long value is never copied by SQLite
// first. Move-only; used on the thread that owns its connection, and only
// while nothing writes that row. Failures throw DatabaseError with the
// connection's code and message.

#include "errors/database_error.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

struct sqlite3;
struct sqlite3_blob;

namespace sorvalind {

class BlobReader {
public:
    // Opens `column` of the row `rowid` in `table` of the main database.
    BlobReader(sqlite3* database, const char* table, const char* column, std::int64_t rowid);

    // The value's length in bytes (a text's without its terminator).
    std::size_t size() const noexcept;
    // Fills `into` with the bytes from `offset` on; the range must lie
    // within size().
    void read(std::span<char> into, std::size_t offset = 0) const;

private:
    struct Close {
        void operator()(sqlite3_blob* blob) const noexcept;
    };
    sqlite3* database_;
    std::unique_ptr<sqlite3_blob, Close> blob_;
};

} // namespace sorvalind
