#include "store/library_writers.h"

#include "store/position_text.h"

namespace sorvalind {

namespace {

// A state text past this size leaves the page cache emptied after its write.
constexpr std::size_t largeStateText = 4 * 1024 * 1024;

} // namespace

void putState(LibraryConnection& connection, const std::string& key, const std::string& value) {
    connection.run("INSERT INTO state VALUES(?,?) ON CONFLICT(key) DO UPDATE SET value=excluded.value",
                   {key, value});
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

void LibraryRepository::savePlayback(const std::optional<std::string>& queueJSON,
                                     const std::optional<std::string>& cursorJSON, double position) {
    perform([&](LibraryConnection& connection) {
        const bool large = queueJSON && queueJSON->size() > largeStateText;
        // A long queue's new text takes other pages than the one it
        // replaces, and secure deletion would write every freed page once
        // more as zeros: twice the queue into the log and again into the
        // file. The old text is the library's own songs, which the store
        // holds anyway; its pages are zeroed where that costs no write, and
        // the next save's text takes them.
        if (large) connection.run("PRAGMA secure_delete=FAST");
        struct Restore {
            LibraryConnection& connection;
            bool large;
            ~Restore() {
                if (!large) return;
                try {
                    connection.run("PRAGMA secure_delete=ON");
                    // The text passed through the page cache once and is
                    // not read again: it would keep that cache full for
                    // nothing.
                    connection.run("PRAGMA shrink_memory");
                } catch (...) {
                }
            }
        } restore{connection, large};
        connection.transaction([&](LibraryRevisions&) {
            if (queueJSON) putState(connection, "queue", *queueJSON);
            if (cursorJSON) putState(connection, "queueCursor", *cursorJSON);
            putState(connection, "position", positionText(position));
        });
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
