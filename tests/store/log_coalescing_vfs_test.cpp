// The log-coalescing file system layer over a real file in WAL mode, with a
// second connection on SQLite's own layer reading beside it: every commit is
// whole for the reader the moment it returns, a commit's frames reach the
// file in a few large writes, a write that fails fails its commit and loses
// nothing committed, and a process killed at any point leaves the file as
// it stood after one of its commits, none lost.

#include "platform/sqlite/database.h"
#include "platform/sqlite/log_coalescing_vfs.h"
#include "platform/sqlite/vfs_layer.h"
#include "support/paths.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <random>
#include <string>

namespace sorvalind::test {
namespace {

// What the layer hands on to the file system: the writes to logs, and a
// switch that makes them fail as a full disk would.
struct LogWrites {
    std::atomic<int> count = 0;
    std::atomic<bool> failing = false;
};

class WatchedLog final : public LayerFile {
public:
    WatchedLog(sqlite3_file* inner, LogWrites& writes) noexcept : LayerFile(inner), writes_(writes) {}
    int write(const void* data, int amount, sqlite3_int64 offset) noexcept override {
        if (writes_.failing) return SQLITE_FULL;
        ++writes_.count;
        return LayerFile::write(data, amount, offset);
    }

private:
    LogWrites& writes_;
};

// The layer under test over a watching layer over SQLite's own.
class Layers {
public:
    explicit Layers(const std::string& suffix)
        : watching_("test-watching-" + suffix, sqlite3_vfs_find(nullptr),
                    [this](sqlite3_file* inner, sqlite3_filename, int flags) -> std::unique_ptr<LayerFile> {
                        if (flags & SQLITE_OPEN_WAL) return std::make_unique<WatchedLog>(inner, writes);
                        return std::make_unique<LayerFile>(inner);
                    }),
          coalescing_("test-coalescing-" + suffix, sqlite3_vfs_find(watching_.name())) {}

    const char* name() const noexcept { return coalescing_.name(); }
    LogWrites writes;

private:
    VfsLayer watching_;
    LogCoalescingVfs coalescing_;
};

std::int64_t integer(Database& database, const std::string& sql) {
    auto statement = database.prepare(sql);
    EXPECT_TRUE(statement.step()) << sql;
    return statement.columnInt64(0);
}

std::string text(Database& database, const std::string& sql) {
    auto statement = database.prepare(sql);
    EXPECT_TRUE(statement.step()) << sql;
    return std::string(statement.columnText(0).value_or(""));
}

constexpr const char* schema = "CREATE TABLE t(id INTEGER PRIMARY KEY, body BLOB NOT NULL);"
                               "CREATE INDEX t_body ON t(body);";

// A writer through `layer`. With a cache as large as the library's, each
// commit writes its frames at once; with a cache of a few pages, a large
// transaction spills frames into the log before its commit and rewrites
// some of them in place.
enum class Cache { large, fewPages };
Database writerThrough(const std::string& file, const char* layer, Cache cache) {
    Database writer(file, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, layer);
    writer.setBusyTimeout(5000);
    writer.execute("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;");
    writer.execute(cache == Cache::large ? "PRAGMA cache_size=-65536;" : "PRAGMA cache_size=8;");
    return writer;
}

// Such a writer on a new table, and a reader on SQLite's own layer.
struct Connections {
    Connections(const std::filesystem::path& file, const char* layer, Cache cache)
        : writer(writerThrough(file.string(), layer, cache)), reader(file.string(), SQLITE_OPEN_READWRITE) {
        writer.execute(schema);
        reader.setBusyTimeout(5000);
    }
    Database writer;
    Database reader;
};

// Adds `rows` rows of 3 KB after the last, then rewrites the first row the
// transaction added, all in one transaction.
void commitRows(Database& writer, int rows) {
    writer.execute("BEGIN; WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                   std::to_string(rows) +
                   ") INSERT INTO t(body) SELECT randomblob(3000) FROM n;"
                   " UPDATE t SET body = randomblob(3000) WHERE id = (SELECT max(id) FROM t) - " +
                   std::to_string(rows - 1) + "; COMMIT;");
}

TEST(LogCoalescingVfsTest, EveryCommitIsWholeForOthersAndGoesOutInFewWrites) {
    for (const Cache cache : {Cache::large, Cache::fewPages}) {
        SCOPED_TRACE(cache == Cache::large ? "large cache" : "spilling cache");
        TempDir folder;
        Layers layers("whole");
        Connections connections(folder.path() / "Log.sqlite", layers.name(), cache);
        std::int64_t expected = 0;
        for (int round = 1; round <= 12; ++round) {
            const int before = layers.writes.count;
            const int rows = round * 25;
            commitRows(connections.writer, rows);
            expected += rows;
            // Each row is a frame or more (header and page): two writes
            // each through SQLite's own layer, a handful through this one.
            if (cache == Cache::large) {
                EXPECT_LT(layers.writes.count - before, rows / 4) << "round " << round;
            }
            EXPECT_EQ(integer(connections.reader, "SELECT count(*) FROM t"), expected) << "round " << round;
        }
        EXPECT_EQ(text(connections.reader, "PRAGMA integrity_check"), "ok");

        // What the log held reaches the file whole.
        const std::int64_t bodies = integer(connections.reader, "SELECT sum(length(body)) FROM t");
        connections.writer.close();
        connections.reader.close();
        Database reopened((folder.path() / "Log.sqlite").string(), SQLITE_OPEN_READONLY);
        EXPECT_EQ(integer(reopened, "SELECT count(*) FROM t"), expected);
        EXPECT_EQ(integer(reopened, "SELECT sum(length(body)) FROM t"), bodies);
        EXPECT_EQ(text(reopened, "PRAGMA integrity_check"), "ok");
    }
}

TEST(LogCoalescingVfsTest, AWriteThatFailsFailsItsCommitAndLosesNothingCommitted) {
    TempDir folder;
    Layers layers("failing");
    Connections connections(folder.path() / "Log.sqlite", layers.name(), Cache::large);
    commitRows(connections.writer, 100);

    // A commit too large for the run in memory fails at the run's first
    // write; a small one at its last frame.
    for (const int rows : {4000, 10}) {
        SCOPED_TRACE(rows);
        layers.writes.failing = true;
        try {
            commitRows(connections.writer, rows);
            ADD_FAILURE() << "the commit succeeded although its log could not be written";
        } catch (const DatabaseError& error) {
            EXPECT_EQ(error.code() & 0xff, SQLITE_FULL) << error.what();
        }
        if (connections.writer.inTransaction()) connections.writer.execute("ROLLBACK");
        layers.writes.failing = false;
        EXPECT_EQ(integer(connections.reader, "SELECT count(*) FROM t"), 100);
    }

    commitRows(connections.writer, 50);
    EXPECT_EQ(integer(connections.reader, "SELECT count(*) FROM t"), 150);
    EXPECT_EQ(integer(connections.writer, "SELECT count(*) FROM t"), 150);
    EXPECT_EQ(text(connections.reader, "PRAGMA integrity_check"), "ok");
}

// Commits rows numbered from `first` through the layer, one per
// transaction, and tells each committed number on `report`, until it is
// killed.
[[noreturn]] void commitUntilKilled(const std::string& file, int report, std::int32_t first) {
    try {
        const LogCoalescingVfs layer("test-coalescing-child", sqlite3_vfs_find(nullptr));
        Database writer = writerThrough(file, layer.name(), Cache::fewPages);
        for (std::int32_t number = first;; ++number) {
            writer.execute("BEGIN; INSERT INTO t(id, body) SELECT " + std::to_string(number) +
                           ", randomblob(2000 + abs(random()) % 40000); COMMIT;");
            if (::write(report, &number, sizeof number) != sizeof number) ::_exit(2);
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "the child failed: %s\n", error.what());
        ::_exit(3);
    }
}

TEST(LogCoalescingVfsTest, AProcessKilledMidWriteLosesNoCommit) {
    TempDir folder;
    const std::string file = (folder.path() / "Killed.sqlite").string();
    {
        Database creator(file, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
        creator.execute(std::string("PRAGMA journal_mode=WAL;") + schema);
    }
    std::mt19937 random(20261212);
    std::int32_t committed = 0;
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE(round);
        int pipe[2];
        ASSERT_EQ(::pipe(pipe), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(pipe[0]);
            commitUntilKilled(file, pipe[1], committed + 1);
        }
        ::close(pipe[1]);
        // Killed after a number of commits, at whatever point of the next
        // one its writes then are.
        const std::int32_t target = committed + 5 + static_cast<std::int32_t>(random() % 60);
        std::int32_t number = committed;
        while (number < target && ::read(pipe[0], &number, sizeof number) == sizeof number) {
        }
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        ::close(pipe[0]);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the child ended by itself with " << WEXITSTATUS(status);
        ASSERT_EQ(number, target);

        Database reader(file, SQLITE_OPEN_READWRITE);
        EXPECT_EQ(text(reader, "PRAGMA integrity_check"), "ok");
        const std::int64_t rows = integer(reader, "SELECT count(*) FROM t");
        // The child goes on committing until the signal lands, so there
        // may be more rows than it told of, never fewer; and every number
        // up to the last, each once.
        EXPECT_GE(rows, target);
        EXPECT_EQ(integer(reader,
                          "SELECT count(DISTINCT id) FROM t WHERE id BETWEEN 1 AND " + std::to_string(rows)),
                  rows);
        committed = static_cast<std::int32_t>(rows);
    }
}

} // namespace
} // namespace sorvalind::test
