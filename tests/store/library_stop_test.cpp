// A sync's writes given up when their stop is requested (the application
// quitting): one not begun writes nothing, one under way is rolled back
// whole, and what was committed before stands.

#include "store_test_support.h"

#include "runtime/cancellation.h"
#include "store/library_connection.h"
#include "store/library_schema.h"

#include <functional>
#include <future>
#include <stop_token>

namespace sorvalind::test {
namespace {

using LibraryStopTest = StoreTest;

SearchPage pageOf(const std::vector<std::string>& ids) {
    std::vector<Song> songs;
    for (const auto& id : ids)
        songs.push_back(Song::make(id, "Title " + id, "Ann", "al1"));
    return SearchPage::make({Artist::make("ar1", "Ann")}, {Album::make("al1", "Album", "Ann")},
                            std::move(songs));
}

// SQL's stop_here() requests the stop of the source it was given and returns 0.
void addStopFunction(Database& database, std::stop_source& stop) {
    sqlite3_create_function(
        database.get(), "stop_here", 0, SQLITE_UTF8, &stop,
        [](sqlite3_context* context, int, sqlite3_value**) {
            static_cast<std::stop_source*>(sqlite3_user_data(context))->request_stop();
            sqlite3_result_int(context, 0);
        },
        nullptr, nullptr);
}

TEST_F(LibraryStopTest, AStopInTheMiddleOfALongStatementRollsTheWholeTransactionBack) {
    FixedWallClock clock;
    LibraryConnection connection(openLibraryDatabase(file().string()), std::make_shared<RevisionCounters>(),
                                 clock);
    std::stop_source stop;
    addStopFunction(connection.database(), stop);
    // One statement that would insert 200,000 rows asks for the stop at its
    // tenth: it must end there, not run to its end first.
    const std::string longInsert = "INSERT INTO state(key, value) WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL "
                                   "SELECT i + 1 FROM n WHERE i < 200000) "
                                   "SELECT 'row' || i, CASE WHEN i = 10 THEN stop_here() ELSE i END FROM n";
    EXPECT_THROW(connection.transaction(stop.get_token(),
                                        [&](LibraryRevisions& changes) {
                                            connection.run("INSERT INTO state VALUES('before', 'x')");
                                            ++changes.songs;
                                            connection.run(longInsert);
                                        }),
                 CancellationError);
    EXPECT_FALSE(connection.database().inTransaction());
    EXPECT_EQ(connection.integer("SELECT count(*) FROM state WHERE key LIKE 'row%' OR key = 'before'"), 0);
    EXPECT_EQ(connection.revisions(), LibraryRevisions{});

    // The connection serves on, also while the stop stays requested, for
    // writes that do not take it.
    connection.transaction(
        [&](LibraryRevisions&) { connection.run("INSERT INTO state VALUES('after', 'y')"); });
    EXPECT_EQ(connection.text("SELECT value FROM state WHERE key = 'after'"), "y");
    connection.close();
}

// Each sync write with a stop requested before it begins: at the call, or
// while it waits in the store's queue behind other work.
TEST_F(LibraryStopTest, AStoppedPageOrEndOfSyncWritesNothingAndKeepsTheLastCheckpoint) {
    enum class When { atTheCall, whileQueued };
    struct Case {
        const char* name;
        When when;
        std::function<void(LibraryRepository&, std::stop_token)> write;
    };
    const Case cases[] = {
        {"a page, at the call", When::atTheCall,
         [](LibraryRepository& store, std::stop_token stop) {
             store.ingest(pageOf({"s3"}), "g2", std::string("second"), {}, stop);
         }},
        {"a page, while queued", When::whileQueued,
         [](LibraryRepository& store, std::stop_token stop) {
             store.ingest(pageOf({"s3"}), "g2", std::string("second"), {}, stop);
         }},
        {"the end of the sync, at the call", When::atTheCall,
         [](LibraryRepository& store, std::stop_token stop) { store.finishSync("g2", std::nullopt, stop); }},
        {"the end of the sync, while queued", When::whileQueued,
         [](LibraryRepository& store, std::stop_token stop) { store.finishSync("g2", std::nullopt, stop); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        repository.reset();
        std::filesystem::remove(file());
        auto& store = open();
        store.ingest(pageOf({"s1", "s2"}), "g1", std::string("first"));
        const auto revisions = store.revisions();

        std::stop_source stop;
        std::promise<void> outcome;
        auto written = outcome.get_future();
        const auto write = [&] {
            try {
                c.write(store, stop.get_token());
                outcome.set_value();
            } catch (...) {
                outcome.set_exception(std::current_exception());
            }
        };
        if (c.when == When::atTheCall) {
            stop.request_stop();
            write();
        } else {
            // Work handed to the store's queue calls it inline, in order.
            std::promise<void> release;
            store.executor().post([released = release.get_future().share()] { released.wait(); });
            store.executor().post(write);
            stop.request_stop();
            release.set_value();
        }
        EXPECT_THROW(written.get(), CancellationError);
        EXPECT_EQ(store.state("syncCheckpoint"), "first");
        EXPECT_EQ(store.state("lastSync"), std::nullopt);
        EXPECT_EQ(
            value("SELECT group_concat(id || ':' || generation) FROM (SELECT * FROM songs ORDER BY id)"),
            "s1:g1,s2:g1");
        EXPECT_EQ(store.revisions(), revisions);
    }
}

} // namespace
} // namespace sorvalind::test
