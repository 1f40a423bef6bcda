#pragma once
// One open value of a row, read or written in place by byte ranges (SQLite's
// incremental blob I/O): a long value goes into its row piece by piece
// without the whole of it being held in memory, by the caller or by SQLite.
// The value keeps its size; a write past its end fails. Used on the thread
// that owns the connection, inside the transaction that writes the row.
// Every failure throws DatabaseError with the connection's code and message.

#include "errors/database_error.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

struct sqlite3;
struct sqlite3_blob;

namespace sorvalind {

class Blob {
public:
    // Opens the value in `column` of the row `rowid` of `table` in the main
    // database; the value must be a text or a blob.
    Blob(sqlite3* database, const char* table, const char* column, std::int64_t rowid, bool writable);

    // The value's size in bytes; no byte of it is read.
    std::size_t size() const noexcept;
    // Reads `size` bytes at `offset` into `buffer`.
    void read(char* buffer, std::size_t size, std::size_t offset) const;
    // Writes `bytes` at `offset`.
    void write(std::string_view bytes, std::size_t offset);
    // Closes the handle; a failure (of a write it still held) throws.
    void close();

private:
    struct Close {
        void operator()(sqlite3_blob* blob) const noexcept;
    };
    sqlite3* database_;
    std::unique_ptr<sqlite3_blob, Close> blob_;
};

} // namespace sorvalind
