#include "store/library_writers.h"

#include "platform/sqlite/blob.h"
#include "store/pieced_text.h"
#include "store/position_text.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace sorvalind {

namespace {

// A state text past this size is written into its row piece by piece and
// leaves the page cache emptied after its write.
constexpr std::size_t largeStateText = 4 * 1024 * 1024;
// The page cache's bound (KiB) while a long text is written: the pages go to
// the log as they fill it instead of standing in memory until the commit.
constexpr std::int64_t longTextCache = 2048;

// Bounds the connection's page cache for a while, then sets it back.
class CacheBound {
public:
    explicit CacheBound(LibraryConnection& connection)
        : database_(connection.database()),
          previous_(connection.integer("PRAGMA cache_size").value_or(-2000)) {
        database_.execute("PRAGMA cache_size=-" + std::to_string(longTextCache));
    }
    ~CacheBound() {
        try {
            database_.execute("PRAGMA cache_size=" + std::to_string(previous_));
        } catch (...) {
            // Left small, the cache costs the connection's later writes
            // time, never their result.
        }
    }
    CacheBound(const CacheBound&) = delete;
    CacheBound& operator=(const CacheBound&) = delete;

private:
    Database& database_;
    std::int64_t previous_;
};

// Writes the blocks of `piece` that differ from the bytes stored at
// `offset`: a page of the stored text none of whose bytes changed (as the
// history's and the original order's, behind a shuffled context of the same
// size) is not written again.
void writeChanged(Blob& blob, std::string_view piece, std::size_t offset, std::string& stored) {
    constexpr std::size_t block = 4096;
    stored.resize(piece.size());
    blob.read(stored.data(), piece.size(), offset);
    const std::string_view before(stored);
    auto same = [&](std::size_t at) {
        const std::size_t length = std::min(block, piece.size() - at);
        return piece.substr(at, length) == before.substr(at, length);
    };
    std::size_t at = 0;
    while (at < piece.size()) {
        if (same(at)) {
            at += block;
            continue;
        }
        std::size_t end = at + block;
        while (end < piece.size() && !same(end))
            end += block;
        end = std::min(end, piece.size());
        blob.write(piece.substr(at, end - at), offset + at);
        at = end;
    }
}

std::int64_t stateRow(LibraryConnection& connection, const std::string& key) {
    auto rowid = connection.integer("SELECT rowid FROM state WHERE key=?", {key});
    if (!rowid) throw DatabaseError("the state row just written is missing", 0);
    return *rowid;
}

// A long text goes into its row piece by piece: neither the whole text nor a
// record of it is ever assembled in memory. A stored value of the same size
// is written over in place, only where its bytes changed, with nothing freed
// (as a switch of shuffle keeps the size); another one is replaced by zeros of the
// new size first, which frees (and zeroes) the old pages and makes the value
// a blob of the text's bytes, read back by every reader as the same text.
void putLongState(LibraryConnection& connection, const std::string& key, PiecedText text) {
    CacheBound bound(connection);
    Database& database = connection.database();
    std::optional<Blob> blob;
    if (auto rowid = connection.integer(
            "SELECT rowid FROM state WHERE key=? AND typeof(value) IN ('text','blob')", {key})) {
        blob.emplace(database.get(), "state", "value", *rowid, true);
        if (blob->size() != text.size()) blob.reset();
    }
    const bool inPlace = blob.has_value();
    if (!inPlace) {
        connection.run(
            "INSERT INTO state VALUES(?,zeroblob(?)) ON CONFLICT(key) DO UPDATE SET value=excluded.value",
            {key, std::to_string(text.size())});
        blob.emplace(database.get(), "state", "value", stateRow(connection, key), true);
    }
    std::size_t offset = 0;
    std::string stored;
    text.consume([&](std::string_view piece) {
        if (inPlace)
            writeChanged(*blob, piece, offset, stored);
        else
            blob->write(piece, offset);
        offset += piece.size();
    });
    blob->close();
}

} // namespace

void putState(LibraryConnection& connection, const std::string& key, const std::string& value) {
    // An update of a value to one of the same size in bytes writes over the
    // stored pages in place (only the pages that differ), so secure
    // deletion has nothing to zero.
    connection.run("INSERT INTO state VALUES(?,?) ON CONFLICT(key) DO UPDATE SET value=excluded.value",
                   {key, value});
}

void putState(LibraryConnection& connection, const std::string& key, PiecedText value) {
    if (value.size() > largeStateText) return putLongState(connection, key, std::move(value));
    if (value.pieces().size() == 1) return putState(connection, key, value.pieces().front());
    putState(connection, key, value.joined());
}

std::optional<std::string> LibraryRepository::state(const std::string& key) {
    // A failing read throws rather than answering "absent": a caller that
    // took it for absent would start over and overwrite what is stored.
    return perform([&](LibraryConnection& connection) {
        return connection.text("SELECT value FROM state WHERE key=?", {key});
    });
}

void LibraryRepository::setState(const std::string& key, const std::string& value) {
    perform([&](LibraryConnection& connection) { putState(connection, key, value); });
}

void LibraryRepository::savePlayback(const std::optional<std::string>& queueJSON, double position) {
    perform([&](LibraryConnection& connection) {
        if (queueJSON) {
            putState(connection, "queue", *queueJSON);
            connection.run("DELETE FROM state WHERE key=?", {std::string("queueCursor")});
        }
        putState(connection, "position", positionText(position));
    });
}

void LibraryRepository::savePlayback(std::optional<PiecedText> queueJSON,
                                     const std::optional<std::string>& cursorJSON, double position) {
    perform([&](LibraryConnection& connection) {
        const bool large = queueJSON && queueJSON->size() > largeStateText;
        // A long queue's text is copied from the log later, with the rest:
        // a copy right after its commit would hold up the store's next call.
        std::optional<LibraryConnection::BulkWrite> bulk;
        if (large) bulk.emplace(connection);
        // One transaction: a save cut short anywhere leaves the queue, its
        // cursor and the position all as they were.
        connection.transaction([&](LibraryRevisions&) {
            if (queueJSON) putState(connection, "queue", std::move(*queueJSON));
            if (cursorJSON) putState(connection, "queueCursor", *cursorJSON);
            putState(connection, "position", positionText(position));
        });
        // A long queue's text passed through the page cache once and is not
        // read again: it would keep that cache full for nothing.
        if (large) connection.run("PRAGMA shrink_memory");
    });
}

std::vector<DownloadRecord> LibraryRepository::downloads() {
    return perform([](LibraryConnection& connection) {
        return connection.records<DownloadRecord>("SELECT json FROM downloads");
    });
}

void LibraryRepository::saveDownload(const DownloadRecord& record) {
    perform([&](LibraryConnection& connection) {
        auto json = toJSONText(record);
        connection.run("INSERT OR REPLACE INTO downloads VALUES(?,?,?,?)",
                       {record.id(), record.song.id, record.quality.rawValue(), json});
    });
}

void LibraryRepository::removeDownload(const std::string& id) {
    perform([&](LibraryConnection& connection) { connection.run("DELETE FROM downloads WHERE id=?", {id}); });
}

} // namespace sorvalind
