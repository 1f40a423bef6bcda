/*
 * Tests the library store's key-value state: overwriting keys, saving the playback queue and
 * position, reading values byte for byte through a state snapshot into a caller's buffer, and
 * formatting positions as text. It also checks that a failing read is an error, that download
 * records keep one per song and quality, that calls from the main actor are refused, and that
 * concurrent callers are serialised. Each fixture test opens the store with open() and inspects or
 * tampers with the file through raw(), column() and value().
 */
#include "store_test_support.h"

#include "errors/database_error.h"
#include "library/json_coding.h"
#include "runtime/async_call.h"
#include "runtime/timer_wait.h"
#include "store/position_text.h"
#include "store/state_snapshot.h"

#include <atomic>
#include <cmath>
#include <limits>
#include <span>
#include <string>
#include <thread>

namespace sorvalind::test {
namespace {

using StateTest = StoreTest;

TEST_F(StateTest, KeysAndPlayback) {
    auto& store = open();
    EXPECT_EQ(store.state("queue"), std::nullopt);
    store.setState("downloadJobs", "[1]");
    // The second write to the same key replaces the first, so the read returns only "[2]".
    store.setState("downloadJobs", "[2]");
    EXPECT_EQ(store.state("downloadJobs"), "[2]");

    // The queue's own text is kept as given, key order included.
    const std::string queue = R"({"songs":[],"index":0,"repeat":"off"})";
    store.savePlayback(queue, 12.5);
    EXPECT_EQ(store.state("queue"), queue);
    EXPECT_EQ(store.state("position"), "12.5");
    // A missing queue leaves the saved queue as it was while the position is still written; the
    // whole number 42 is stored with a decimal point as "42.0".
    store.savePlayback(std::nullopt, 42);
    EXPECT_EQ(store.state("queue"), queue);
    EXPECT_EQ(store.state("position"), "42.0");
}

// The value read apart from the store's queue, through the blob handle,
// into the caller's buffer, which is longer than the value.
std::optional<std::string> readInto(LibraryRepository& store, const std::string& key) {
    std::string buffer;
    std::size_t length = 0;
    // read() passes the stored size to the callback, which returns the span to fill; it returns
    // false for an absent key.
    const bool found = store.stateReader().open().read(key, [&](std::size_t size) {
        length = size;
        // The 64 extra bytes, filled with 0xff, act as a guard that the check below finds
        // untouched only if nothing was written past the value.
        buffer.assign(size + 64, '\xff');
        return std::span<char>(buffer.data(), buffer.size());
    });
    if (!found) return std::nullopt;
    EXPECT_EQ(buffer.substr(length), std::string(64, '\xff')) << "wrote past the value";
    buffer.resize(length);
    return buffer;
}

TEST_F(StateTest, AValueReadIntoABufferIsTheStoredTextByteForByte) {
    auto& store = open();
    // Long enough to span many pages of overflow, with text SQLite must not
    // convert: multi-byte UTF-8, escapes, a zero byte.
    std::string longText;
    // Entries are appended until the text reaches 3 MiB, each with a distinct id and number so
    // that pages differ.
    for (int index = 0; longText.size() < 3 * 1024 * 1024; ++index)
        longText += "{\"id\":\"s" + std::to_string(index) + "\",\"title\":\"Ça «va» \\u00e9 " +
                    std::to_string(index * 7919) + "\"},";
    // The explicit length keeps the zero byte and "tail"; built from the bare literal, the string
    // would end at the zero.
    longText += std::string("\0tail", 5);
    struct Case {
        const char* name;
        std::string text;
    };
    for (const Case& saved : std::vector<Case>{{"empty", ""}, {"short", "[1]"}, {"long", longText}}) {
        SCOPED_TRACE(saved.name);
        // Written by the plain state write and by the playback save.
        store.setState("downloadJobs", saved.text);
        EXPECT_EQ(readInto(store, "downloadJobs"), saved.text);
        store.savePlayback(saved.text, std::nullopt, 1);
        EXPECT_EQ(readInto(store, "queue"), saved.text);
        EXPECT_EQ(store.state("queue"), saved.text);
    }
    // A value stored by an earlier version as a blob reads the same.
    raw().execute("UPDATE state SET value=CAST('{\"x\":1}' AS BLOB) WHERE key='queue'");
    EXPECT_EQ(readInto(store, "queue"), "{\"x\":1}");

    bool asked = false;
    StateSnapshot state = store.stateReader().open();
    EXPECT_EQ(state.text("queue"), "{\"x\":1}");
    EXPECT_EQ(state.text("missing"), std::nullopt);
    // For an absent key the callback is never asked for a buffer, which `asked` confirms.
    EXPECT_FALSE(state.read("missing", [&](std::size_t) {
        asked = true;
        return std::span<char>();
    }));
    EXPECT_FALSE(asked);
    // A buffer too short is refused, not overrun.
    EXPECT_THROW(state.read("queue", [](std::size_t) { return std::span<char>(); }), DatabaseError);
}

TEST(PositionText, ShortestRoundTripWithADecimalPoint) {
    struct Case {
        double value;
        const char* text;
    };
    // Each case is the shortest text that reads back as the same double. Whole numbers gain ".0",
    // 0.00001 and 1e16 switch to exponent form, and infinity and NaN become "inf" and "nan".
    for (auto [number, text] : std::vector<Case>{{0.0, "0.0"},
                                                 {-0.0, "-0.0"},
                                                 {42, "42.0"},
                                                 {12.5, "12.5"},
                                                 {0.1, "0.1"},
                                                 {1.0 / 3, "0.3333333333333333"},
                                                 {123456789.25, "123456789.25"},
                                                 {0.0001, "0.0001"},
                                                 {0.00001, "1e-05"},
                                                 {1e16, "1e+16"},
                                                 {std::numeric_limits<double>::infinity(), "inf"},
                                                 {std::nan(""), "nan"}})
        EXPECT_EQ(positionText(number), text) << number;
}

TEST_F(StateTest, FailingStateReadIsAnErrorNotAbsent) {
    auto& store = open();
    store.setState("queue", "[]");
    // The view puts the table's name in front of the stored rows. Only the 'boom' row evaluates
    // abs() of the smallest 64-bit integer, which overflows and makes SQLite raise an error, so
    // other keys still read normally.
    raw().execute(
        "ALTER TABLE state RENAME TO state_stored; CREATE VIEW state AS SELECT key, CASE key WHEN 'boom' "
        "THEN abs(-9223372036854775808) ELSE value END AS value FROM state_stored;");
    raw().execute("INSERT INTO state_stored VALUES('boom','x')");
    EXPECT_EQ(store.state("queue"), "[]");
    EXPECT_THROW(store.state("boom"), DatabaseError);
}

DownloadRecord record(const std::string& song, DownloadQuality quality, const std::string& path) {
    DownloadRecord record;
    record.song = Song::make(song, "Title");
    record.quality = quality;
    record.path = path;
    record.bytes = 1000;
    // A fixed completion time makes the stored JSON equal to a freshly encoded record at the
    // comparison below.
    record.completedAt = std::chrono::system_clock::time_point(std::chrono::seconds(1'700'000'000));
    return record;
}

TEST_F(StateTest, DownloadRecordsOnePerSongAndQuality) {
    auto& store = open();
    store.saveDownload(record("s1", DownloadQuality::mp3_320, "/a"));
    store.saveDownload(record("s1", DownloadQuality::mp3_320, "/b"));
    store.saveDownload(record("s1", DownloadQuality::original, "/c"));
    // Ids join song and quality, so the second mp3_320 save replaces the first (path "/b") while
    // "original" gets its own row.
    EXPECT_EQ(column("SELECT id||' '||song_id||' '||quality FROM downloads ORDER BY id"),
              (std::vector<std::string>{"s1:mp3_320 s1 mp3_320", "s1:original s1 original"}));
    auto records = store.downloads();
    ASSERT_EQ(records.size(), 2u);
    for (const auto& stored : records)
        EXPECT_EQ(stored.path, stored.quality == DownloadQuality::original ? "/c" : "/b");
    EXPECT_EQ(value("SELECT json FROM downloads WHERE id='s1:mp3_320'"),
              toJSONText(record("s1", DownloadQuality::mp3_320, "/b")));

    store.removeDownload("s1:mp3_320");
    // Removing an id that is already gone does not throw and leaves the other record.
    store.removeDownload("s1:mp3_320");
    EXPECT_EQ(store.downloads().size(), 1u);

    // An empty JSON object cannot decode into a record, so listing the downloads throws
    // DecodingError.
    raw().execute("UPDATE downloads SET json='{}'");
    EXPECT_THROW(store.downloads(), DecodingError);
}

TEST_F(StateTest, CallsOnTheMainActorAreRefused) {
    auto& store = open();
    // A store call made from the main actor throws OwnExecutorWaitError instead of waiting.
    EXPECT_THROW(callSync(mainActor, [&] { return store.state("queue"); }), OwnExecutorWaitError);
    // Work handed to the store's own queue calls it inline.
    EXPECT_EQ(callSync(store.executor(),
                       [&] {
                           store.setState("k", "v");
                           return store.state("k");
                       }),
              "v");
}

TEST_F(StateTest, ConcurrentCallersAreSerialised) {
    auto& store = open();
    store.ingest(SearchPage::make({}, {}, {Song::make("s1", "One")}), "g");
    std::vector<std::thread> threads;
    std::atomic<int> failures = 0;
    for (int thread = 0; thread < 4; ++thread) {
        // `thread` is captured by value so each thread writes its own key "k0" to "k3".
        threads.emplace_back([&, thread] {
            try {
                for (int round = 0; round < 50; ++round) {
                    store.edit(Song::make("s1", "One"), "rating", round % 6);
                    store.setState("k" + std::to_string(thread), std::to_string(round));
                    store.ingest(SearchPage::make({}, {}, {Song::make("s1", "One")}), "g");
                    (void)store.pendingEdits();
                }
            } catch (...) {
                ++failures;
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(failures, 0);
    for (int thread = 0; thread < 4; ++thread)
        EXPECT_EQ(store.state("k" + std::to_string(thread)), "49");
}

} // namespace
} // namespace sorvalind::test
