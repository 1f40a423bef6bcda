/*
 * Reads the store's state table through a read-only connection of its own that holds one open
 * transaction, so every lookup sees the same committed moment. text() copies a value into a
 * string. read() and readPieces() first find the key's rowid, then open an incremental blob on
 * that row and copy its bytes into the caller's memory, either whole or piece by piece.
 */
#include "store/state_snapshot.h"

#include "platform/sqlite/blob.h"
#include "platform/sqlite/statement.h"

#include <sqlite3.h>

#include <algorithm>

namespace sorvalind {

StateSnapshot::StateSnapshot(const std::string& path) : database_(path, SQLITE_OPEN_READONLY) {
    // A lock held by another connection is waited for up to this timeout before a call fails as
    // busy.
    database_.setBusyTimeout(5000);
    // The last connection to close would otherwise copy the log into the
    // file first; that is the store's own connection's work, at its close.
    database_.keepLogOnClose();
    // Every read sees the same moment: a queue and the cursor saved with it.
    database_.execute("BEGIN");
}

std::optional<std::string> StateSnapshot::text(const std::string& key) {
    Statement statement = database_.prepare("SELECT value FROM state WHERE key=?");
    statement.bind(1, key);
    if (!statement.step()) return std::nullopt;
    const auto value = statement.columnText(0);
    // A NULL value reads as no value, the same as a missing key.
    if (!value) return std::nullopt;
    return std::string(*value);
}

std::optional<std::int64_t> StateSnapshot::rowOf(const std::string& key) {
    Statement statement = database_.prepare("SELECT rowid FROM state WHERE key=?");
    statement.bind(1, key);
    if (!statement.step()) return std::nullopt;
    return statement.columnInt64(0);
}

bool StateSnapshot::read(const std::string& key, const std::function<std::span<char>(std::size_t)>& buffer) {
    const std::optional<std::int64_t> row = rowOf(key);
    if (!row) return false;
    const Blob value(database_.get(), "state", "value", *row, false);
    const std::size_t size = value.size();
    const std::span<char> into = buffer(size);
    // Throws before any byte is copied. For example, a 10-byte value with an 8-byte span throws
    // and leaves the span untouched.
    if (into.size() < size) throw DatabaseError("no room for the stored value", SQLITE_TOOBIG);
    value.read(into.data(), size, 0);
    return true;
}

bool StateSnapshot::readPieces(
    const std::string& key,
    const std::function<void(const std::function<std::size_t(std::span<char>)>&)>& use) {
    const std::optional<std::int64_t> row = rowOf(key);
    if (!row) return false;
    const Blob value(database_.get(), "state", "value", *row, false);
    const std::size_t size = value.size();
    std::size_t offset = 0;
    use([&](std::span<char> into) {
        // Clamps each read to what remains. A 10-byte value read through 4-byte spans gives 4, 4
        // and 2 bytes, then 0 on every later call.
        const std::size_t count = std::min(into.size(), size - offset);
        if (count > 0) value.read(into.data(), count, offset);
        offset += count;
        return count;
    });
    return true;
}

} // namespace sorvalind
