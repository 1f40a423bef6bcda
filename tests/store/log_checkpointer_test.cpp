// The log checkpointer over a real file in WAL mode, with a small threshold:
// whether the copies run on the second connection or, when that cannot open,
// on the writer itself, the log stays bounded however long the writer goes
// on, and what was written reaches the file while it is open.

#include "platform/sqlite/database.h"
#include "store/log_checkpointer.h"
#include "support/paths.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>

namespace sorvalind::test {
namespace {

constexpr int threshold = 64;
constexpr int transactions = 150;
constexpr int rowsPerTransaction = 40;
// A frame is a 4 KiB page with its 24-byte header, after a 32-byte header.
constexpr std::uintmax_t frameBytes = 4096 + 24;

std::uintmax_t sizeOf(const std::filesystem::path& path) {
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    return error ? 0 : size;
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
            const std::string insert =
                "BEGIN IMMEDIATE; WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<" +
                std::to_string(rowsPerTransaction) +
                ") INSERT INTO t SELECT randomblob(1000) FROM n; COMMIT;";
            for (int index = 0; index < transactions; ++index) {
                writer.execute(insert);
                largestLog = std::max(largestLog, sizeOf(file.string() + "-wal"));
            }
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

} // namespace
} // namespace sorvalind::test
