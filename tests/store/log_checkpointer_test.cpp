// The log checkpointer over a real file in WAL mode, with a small threshold:
// whether the copies run on the second connection or, when that cannot open,
// on the writer itself, the log stays bounded however long the writer goes
// on, and what was written reaches the file while it is open. Its file on
// disk does not stay at the size a large write gave it: it is emptied once
// the writer is idle, even when a reader held the log at first, and never
// copied while the writer is still inside a transaction. Writes that are not
// bulk writes (a sync's) keep it small while they go on, with no idle moment
// between them. The close copies whatever the log holds and removes it.

#include "platform/sqlite/database.h"
#include "store/library_schema.h"
#include "store/log_checkpointer.h"
#include "support/paths.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>

namespace sorvalind::test {
namespace {

constexpr int threshold = 64;
constexpr int transactions = 150;
constexpr int rowsPerTransaction = 40;
// Rows of 1000 bytes that fill twice the threshold's pages.
constexpr int lastRows = 2 * threshold * 4096 / 1000;
// A frame is a 4 KiB page with its 24-byte header, after a 32-byte header.
constexpr std::uintmax_t frameBytes = 4096 + 24;

std::uintmax_t sizeOf(const std::filesystem::path& path) {
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    return error ? 0 : size;
}

std::string insertion(int rows = rowsPerTransaction) {
    return "BEGIN IMMEDIATE; WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<" +
           std::to_string(rows) + ") INSERT INTO t SELECT randomblob(1000) FROM n; COMMIT;";
}

// Waits (bounded) until the log's file is empty; its size then.
std::uintmax_t logOnceSettled(const std::string& log) {
    for (int wait = 0; wait < 3000 && sizeOf(log) > 0; ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return sizeOf(log);
}

TEST(LogCheckpointerTest, KeepsTheLogBoundedWithOrWithoutItsOwnConnection) {
    for (const bool background : {true, false}) {
        SCOPED_TRACE(background ? "second connection" : "copies on the writer");
        TempDir folder;
        const auto file = folder.path() / "Log.sqlite";
        Database writer(file.string(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
        writer.execute("PRAGMA journal_mode=WAL; CREATE TABLE t(x BLOB NOT NULL);");
        // A folder that does not exist: the second connection cannot open.
        const auto readerPath = background ? file : folder.path() / "missing" / "Log.sqlite";

        std::uintmax_t largestLog = 0;
        {
            LogCheckpointer checkpointer(readerPath.string(), writer, threshold);
            EXPECT_EQ(checkpointer.inBackground(), background);
            // A sync's pages: the log grows to the threshold under test.
            checkpointer.beginBulkWrite();
            const std::string insert = insertion();
            for (int index = 0; index < transactions; ++index) {
                writer.execute(insert);
                largestLog = std::max(largestLog, sizeOf(file.string() + "-wal"));
            }
            checkpointer.endBulkWrite();
            // Nearly everything written so far is in the file itself, not
            // only in the log.
            EXPECT_GT(sizeOf(file), transactions * rowsPerTransaction * 1000u / 2);
        }
        // Without copies the log would hold every transaction (some 1,500
        // frames); the bound is four thresholds and the transaction that
        // crossed it.
        const std::uintmax_t transactionFrames = 2 * rowsPerTransaction * 1000 / 4096;
        EXPECT_LE(largestLog, 32 + (4 * threshold + transactionFrames) * frameBytes);

        Database reader(file.string(), SQLITE_OPEN_READONLY);
        auto count = reader.prepare("SELECT count(*) FROM t");
        ASSERT_TRUE(count.step());
        EXPECT_EQ(count.columnInt64(0), transactions * rowsPerTransaction);
    }
}

TEST(LogCheckpointerTest, ALargeWriteLeavesNoLogOnDiskOnceCopied) {
    TempDir folder;
    const auto file = folder.path() / "Library.sqlite";
    const auto log = file.string() + "-wal";
    std::uintmax_t largestLog = 0;
    {
        // As the store opens its file.
        Database writer = openLibraryDatabase(file.string());
        writer.execute("CREATE TABLE t(x BLOB NOT NULL)");
        LogCheckpointer checkpointer(file.string(), writer, threshold);
        ASSERT_TRUE(checkpointer.inBackground());
        checkpointer.beginBulkWrite();
        for (int index = 0; index < transactions; ++index) {
            writer.execute(insertion());
            largestLog = std::max(largestLog, sizeOf(log));
        }
        // A last transaction past the threshold on its own, so that a copy
        // follows it wherever the log stood.
        writer.execute(insertion(lastRows));
        ASSERT_GT(largestLog, 4u * threshold * frameBytes / 2) << "the write did not fill the log";
        // Left alone, the copies catch up with the last commit and empty
        // the log's file (bounded wait).
        EXPECT_EQ(logOnceSettled(log), 0u) << "the log's file stays at its largest size";
    }
    // Closed with nothing left to copy: no log waits for the next start.
    EXPECT_FALSE(std::filesystem::exists(log));

    Database reader(file.string(), SQLITE_OPEN_READONLY);
    auto count = reader.prepare("SELECT count(*) FROM t");
    ASSERT_TRUE(count.step());
    EXPECT_EQ(count.columnInt64(0), transactions * rowsPerTransaction + lastRows);
}

// What kept the log from being emptied when the writer first went quiet
// holds on past that moment (two idle periods), then lets go.
TEST(LogCheckpointerTest, TheIdleLogIsEmptiedOnceWhatHeldItLetsGo) {
    const auto holdFor = 2 * LogCheckpointer::idleBeforeEmptying;
    struct Case {
        const char* what;
        bool writerStaysInTransaction;
    };
    // A reader (the window reading the library a sync brought) kept the
    // log in use: the emptying came back later. The writer's own long
    // transaction (a sync's last one, committing nothing for seconds): no
    // copy competed with it, and the log was emptied after its commit.
    const Case cases[] = {{"a reader on the log", false}, {"the writer inside a transaction", true}};
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        TempDir folder;
        const auto file = folder.path() / "Library.sqlite";
        const auto log = file.string() + "-wal";
        Database writer = openLibraryDatabase(file.string());
        writer.execute("CREATE TABLE t(x BLOB NOT NULL); PRAGMA wal_checkpoint(TRUNCATE);");
        // Past any threshold: only the idle store copies.
        LogCheckpointer checkpointer(file.string(), writer, 1 << 20);
        writer.execute(insertion(lastRows));
        const std::uintmax_t fileBefore = sizeOf(file);
        {
            Database reader(file.string(), SQLITE_OPEN_READONLY);
            if (test.writerStaysInTransaction) {
                writer.execute("BEGIN IMMEDIATE; INSERT INTO t VALUES (randomblob(10));");
            } else {
                reader.execute("BEGIN");
                auto count = reader.prepare("SELECT count(*) FROM t");
                ASSERT_TRUE(count.step());
            }
            std::this_thread::sleep_for(holdFor);
            if (test.writerStaysInTransaction) {
                EXPECT_EQ(sizeOf(file), fileBefore) << "the log was copied while the writer wrote";
                writer.execute("COMMIT");
            } else {
                reader.execute("COMMIT");
            }
        }
        EXPECT_EQ(logOnceSettled(log), 0u) << "the log's file stays at its largest size";
        EXPECT_GT(sizeOf(file), fileBefore);
    }
}

TEST(LogCheckpointerTest, TheCloseCopiesTheLogAndRemovesIt) {
    struct Case {
        const char* what;
        int rows;
    };
    // A sync's page below the threshold, so no copy runs; and one past it,
    // whose copy may be under way as the store closes.
    const Case cases[] = {
        {"one row", 1}, {"a transaction of rows", rowsPerTransaction}, {"a copy under way", lastRows}};
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        TempDir folder;
        const auto file = folder.path() / "Library.sqlite";
        const auto log = file.string() + "-wal";
        {
            Database writer = openLibraryDatabase(file.string());
            writer.execute("CREATE TABLE t(x BLOB NOT NULL); PRAGMA wal_checkpoint(TRUNCATE);");
            LogCheckpointer checkpointer(file.string(), writer, threshold);
            checkpointer.beginBulkWrite();
            writer.execute(insertion(test.rows));
            checkpointer.endBulkWrite();
            ASSERT_GT(sizeOf(log), 0u);
        }
        EXPECT_FALSE(std::filesystem::exists(log));
        EXPECT_FALSE(std::filesystem::exists(file.string() + "-shm"));

        Database reader(file.string(), SQLITE_OPEN_READONLY);
        auto count = reader.prepare("SELECT count(*) FROM t");
        ASSERT_TRUE(count.step());
        EXPECT_EQ(count.columnInt64(0), test.rows);
    }
}

// A stream of commits that are not bulk writes (a download's list of jobs,
// one after another) has no idle moment for the emptying: the log is copied
// and starts over while they go on, far below the bulk threshold, and the
// close removes what is left. A sync's pages, written the same way, still
// let the log grow, and the close removes that too.
TEST(LogCheckpointerTest, OtherWritesKeepTheLogSmallAndLeaveNoneAfterTheClose) {
    // Bulk writes may fill a log of far more frames than these transactions
    // write; other writes are copied at a sixty-fourth of that.
    constexpr int bulkThreshold = 64 * threshold;
    struct Case {
        const char* what;
        bool bulk;
        bool background;
    };
    const Case cases[] = {{"other writes", false, true},
                          {"other writes, copies on the writer", false, false},
                          {"a sync's pages", true, true}};
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        TempDir folder;
        const auto file = folder.path() / "Library.sqlite";
        const auto log = file.string() + "-wal";
        const auto readerPath = test.background ? file : folder.path() / "missing" / "Library.sqlite";
        std::uintmax_t largestLog = 0;
        {
            Database writer = openLibraryDatabase(file.string());
            writer.execute("CREATE TABLE t(x BLOB NOT NULL); PRAGMA wal_checkpoint(TRUNCATE);");
            LogCheckpointer checkpointer(readerPath.string(), writer, bulkThreshold);
            if (test.bulk) checkpointer.beginBulkWrite();
            const std::string insert = insertion();
            for (int index = 0; index < transactions; ++index) {
                writer.execute(insert);
                largestLog = std::max(largestLog, sizeOf(log));
            }
            if (test.bulk) checkpointer.endBulkWrite();
        }
        // Four times the threshold of other writes and the transaction that
        // crossed it, at most; unbounded, the log would hold every
        // transaction (some 1,500 frames).
        const std::uintmax_t transactionFrames = 2 * rowsPerTransaction * 1000 / 4096;
        const std::uintmax_t bound = 32 + (4 * threshold + transactionFrames) * frameBytes;
        if (test.bulk) {
            EXPECT_GT(largestLog, 2 * bound) << "a sync's log was copied early";
        } else {
            EXPECT_LE(largestLog, bound) << "the log grew with every commit";
        }
        EXPECT_FALSE(std::filesystem::exists(log)) << "the close left the log for the next start";

        Database reader(file.string(), SQLITE_OPEN_READONLY);
        auto count = reader.prepare("SELECT count(*) FROM t");
        ASSERT_TRUE(count.step());
        EXPECT_EQ(count.columnInt64(0), transactions * rowsPerTransaction);
    }
}

} // namespace
} // namespace sorvalind::test
