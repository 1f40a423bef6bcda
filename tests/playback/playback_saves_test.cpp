// The chain of queue and position saves, and reading a stored position back.

#include "playback/playback_saves.h"

#include "library/json_coding.h"
#include "runtime/manual_executor.h"
#include "runtime/thread_executor.h"
#include "runtime/virtual_clock.h"
#include "support/drive_until.h"

#include <gtest/gtest.h>

#include <cmath>
#include <condition_variable>
#include <mutex>
#include <stdexcept>

namespace sorvalind {
namespace {

// Takes the queue by value, so each snapshot is a separate copy moved `steps` entries ahead and
// shared read-only in the form save takes.
std::shared_ptr<const QueueState> snapshot(QueueState queue, int steps = 0) {
    for (int step = 0; step < steps; ++step)
        queue.advance();
    return std::make_shared<const QueueState>(std::move(queue));
}

// What one write carried: the entries' text or not, the cursor's history
// count (none without a cursor), and the position.
struct Written {
    bool entries = false;
    std::optional<std::size_t> history;
    double position = 0;
    bool operator==(const Written&) const = default;
};

TEST(PlaybackSavesTest, WritesMergeWhileOneRunsAndCarryTheEntriesOnlyWhenTheyChanged) {
    VirtualClock clock;
    ManualExecutor main{clock};
    SerialQueue writer("saves");
    std::mutex mutex;
    std::condition_variable changed;
    bool released = false;
    std::vector<Written> written;
    SerialQueue encoder("encoder");
    // The write callback holds the first write until it is released, records what every write
    // carried, and throws after recording the write at position 7.
    PlaybackSaves saves(
        main, encoder, writer,
        [&](std::optional<PiecedText> queue, const std::optional<std::string>& cursor, double position) {
            std::unique_lock lock(mutex);
            if (written.empty()) changed.wait(lock, [&] { return released; }); // slow
            std::optional<std::size_t> history;
            if (cursor) history = fromJSONText<QueueCursor>(*cursor).history;
            written.push_back({queue.has_value(), history, position});
            if (position == 7) throw std::runtime_error("disk full");
        });
    QueueState queue;
    queue.replace(std::vector<Song>{Song::make("a", "A"), Song::make("b", "B"), Song::make("c", "C"),
                                    Song::make("d", "D"), Song::make("e", "E")},
                  std::nullopt, 0);
    // edited is one step ahead with its last context entry removed, so its entries differ from
    // those of queue.
    QueueState edited = *snapshot(queue, 1);
    edited.remove(edited.context.back().id);

    saves.save(snapshot(queue), 1);
    // While the first write runs, these merge into one: the newest queue
    // and position.
    saves.save(nullptr, 2);
    saves.save(snapshot(queue, 1), 3);
    saves.save(snapshot(edited), 4);
    // Running the main executor hands the writes on, but the first is still held inside the
    // callback, so the newest save cannot have finished.
    main.runUntilIdle();
    EXPECT_FALSE(saves.last().isFinished());
    {
        std::lock_guard lock(mutex);
        released = true;
    }
    changed.notify_all();
    // Once released, the held write finishes, and saves 2 to 4 go out as one write carrying
    // edited's entries, history 1 and position 4.
    test::driveUntil(main, [&] { return saves.last().isFinished(); });

    // Each later save waits for its own write to finish before the next one starts, so none of
    // them merge.
    auto save = [&](std::shared_ptr<const QueueState> queue, double position) {
        saves.save(std::move(queue), position);
        test::driveUntil(main, [&] { return saves.last().isFinished(); });
    };
    // A step writes the cursor alone, a position the position alone.
    save(snapshot(edited, 1), 5);
    save(nullptr, 6);
    // A write of new entries that fails leaves them to the next save.
    QueueState enqueued = edited;
    enqueued.enqueue({Song::make("f", "F")}, true);
    save(snapshot(enqueued), 7);
    // The write at 7 failed after recording, so at 8 the same entries are sent again, although
    // between 7 and 8 only the cursor moved.
    save(snapshot(enqueued, 1), 8);

    std::lock_guard lock(mutex);
    const std::vector<Written> expected{
        {true, 0, 1}, {true, 1, 4}, {false, 2, 5}, {false, std::nullopt, 6}, {true, 1, 7}, {true, 2, 8},
    };
    EXPECT_EQ(written, expected);
    writer.shutdown();
    encoder.shutdown();
}

TEST(PlaybackSavesTest, ACursorMovesOnlyTheEntriesItWasWrittenFor) {
    QueueState queue;
    queue.replace(std::vector<Song>{Song::make("a", "A"), Song::make("b", "B"), Song::make("c", "C")},
                  std::nullopt, 0);
    queue.enqueue({Song::make("m", "M")}, false);
    QueueState later = queue;
    later.advance();
    later.advance();
    later.cycleRepeat();
    // The cursor is written as JSON text and read back, as when it is stored, before it is
    // applied.
    const QueueCursor cursor = fromJSONText<QueueCursor>(toJSONText(QueueCursor::of(later)));

    // The entries as stored when they last changed, then the cursor.
    QueueState restored = fromJSONText<QueueState>(toJSONText(queue));
    ASSERT_TRUE(cursor.applyTo(restored));
    EXPECT_EQ(restored, later);

    // Written for other entries: the queue stands as stored.
    QueueState other;
    other.replace(std::vector<Song>{Song::make("a", "A"), Song::make("b", "B"), Song::make("c", "C"),
                                    Song::make("d", "D")},
                  std::nullopt, 0);
    QueueState unchanged = other;
    EXPECT_FALSE(cursor.applyTo(other));
    EXPECT_EQ(other, unchanged);
    // This queue has as many entries as the cursor was written for, but the last context entry is
    // swapped for a new manual one, so a matching length alone does not let the cursor apply.
    QueueState sameLength = fromJSONText<QueueState>(toJSONText(queue));
    sameLength.remove(sameLength.context.back().id);
    sameLength.enqueue({Song::make("z", "Z")}, false);
    const QueueState before = sameLength;
    EXPECT_FALSE(cursor.applyTo(sameLength));
    EXPECT_EQ(sameLength, before);
}

TEST(PlaybackSavesTest, StoredPositionsParseAndClampIntoTheSong) {
    struct Case {
        const char* text;
        std::optional<double> duration;
        std::optional<double> restored; // none: left as it was
    };
    // Parsing accepts a sign, an exponent and inf, but refuses nan, empty text and trailing
    // characters. Clamping keeps the value between 0 and the duration: 500 becomes 240, -3.5
    // becomes 0, inf becomes 240, and with no known duration 500 becomes 0.
    const std::vector<Case> cases = {
        {"83.2", 240, 83.2}, {"500.0", 240, 240}, {"500.0", std::nullopt, 0},
        {"-3.5", 240, 0},    {"0.0", 240, 0},     {"1e2", 240, 100},
        {"+7", 240, 7},      {"inf", 240, 240},   {"nan", 240, {}},
        {"abc", 240, {}},    {"", 240, {}},       {"12.5s", 240, {}},
    };
    for (const auto& c : cases) {
        auto parsed = parsePosition(c.text);
        ASSERT_EQ(parsed.has_value(), c.restored.has_value()) << c.text;
        if (parsed) {
            EXPECT_EQ(clampPosition(*parsed, c.duration), *c.restored) << c.text;
        }
    }
}

} // namespace
} // namespace sorvalind
