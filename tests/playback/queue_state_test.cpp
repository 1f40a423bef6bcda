/*
 * Tests a play queue with four parts: the current entry, manual entries added by enqueue, context
 * entries made by replace, and the history. Each test drives replace, enqueue, advance, previous,
 * move, remove, updateSong or toggleShuffle on a QueueState. It then compares the result with a
 * "current | manual | context | history" string of song ids, and checks that entry identifiers
 * stay distinct. Shuffle order comes from an injected ShuffleSource, so a scripted source gives an
 * exact order and a seeded one gives a repeatable order.
 */
#include "playback/queue_state.h"

#include "library/json_coding.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <set>

namespace sorvalind {
namespace {

// Ids run from 1, so songs(3) gives s1 s2 s3, the names the layout strings expect.
std::vector<Song> songs(int count) {
    std::vector<Song> made;
    for (int index = 1; index <= count; ++index)
        made.push_back(Song::make("s" + std::to_string(index), "Song " + std::to_string(index)));
    return made;
}

// An empty part gives "", so an empty part shows as two spaces between separators, as in "s1 |  |
// s2 s3 | ".
std::string songsOf(QueueState::Entries entries) {
    std::string text;
    for (const QueueEntry& entry : entries)
        text += (text.empty() ? "" : " ") + entry.song->id;
    return text;
}

std::string currentOf(const QueueState& queue) {
    // "-" marks a queue with no current entry.
    return queue.current ? queue.current->song->id : "-";
}

// "current | manual | context | history", by song id.
std::string layout(const QueueState& queue) {
    return currentOf(queue) + " | " + songsOf(queue.manual) + " | " + songsOf(queue.context) + " | " +
           songsOf(queue.history);
}

// Always draws 0: Fisher-Yates then turns a b c d into b c d a.
std::size_t firstIndex(std::size_t) {
    // The bound is ignored; 0 is below every bound above zero, so the draw is valid for any list.
    return 0;
}

ShuffleSource seeded(std::uint64_t seed) {
    // The generator sits in a shared_ptr, so every copy of the returned callable draws from one
    // state; the modulo maps each draw into [0, bound), and two sources with the same seed give
    // the same sequence.
    auto generator = std::make_shared<std::mt19937_64>(seed);
    return [generator](std::size_t bound) { return static_cast<std::size_t>((*generator)() % bound); };
}

// Every identifier at most once across the four parts.
void expectDistinctIdentifiers(const QueueState& queue) {
    std::set<std::string> seen;
    // insert's second is false for an identifier already seen, so a duplicate fails and prints
    // that identifier.
    auto add = [&](const QueueEntry& entry) { EXPECT_TRUE(seen.insert(entry.id).second) << entry.id; };
    if (queue.current) add(*queue.current);
    for (const auto* part : {&queue.manual, &queue.context, &queue.history})
        for (const QueueEntry& entry : *part)
            add(entry);
}

// Each case starts with a stale manual entry and repeat all, then replaces with s1 s2 s3. A song
// id moves the entries before it into history, an unknown id falls back to the first song, and an
// index beats the id. Index 99 clamps to the last song (s3, with s1 s2 played), and -1 falls back
// to the first.
TEST(QueueState, ReplaceChoosesAndClampsTheStart) {
    struct Case {
        std::optional<std::string> startingAt;
        std::optional<std::int64_t> startingIndex;
        const char* expected;
    } cases[] = {
        {std::nullopt, std::nullopt, "s1 |  | s2 s3 | "},
        {"s2", std::nullopt, "s2 |  | s3 | s1"},
        {"nowhere", std::nullopt, "s1 |  | s2 s3 | "},
        {"s3", 0, "s1 |  | s2 s3 | "}, // an index wins over the song id
        {std::nullopt, 99, "s3 |  |  | s1 s2"},
        {std::nullopt, -1, "s1 |  | s2 s3 | "},
    };
    for (const Case& c : cases) {
        QueueState queue;
        queue.enqueue(songs(1), false); // a manual entry that replace must drop
        queue.repeatMode = RepeatMode::all;
        queue.replace(songs(3), c.startingAt, c.startingIndex);
        EXPECT_EQ(layout(queue), c.expected);
        // originalOrder names all three new entries, including those placed in the history.
        EXPECT_EQ(queue.originalOrder.size(), 3u);
        EXPECT_EQ(queue.repeatMode, RepeatMode::all);
        expectDistinctIdentifiers(queue);
    }
}

// An empty replace empties all four parts and originalOrder, while repeatMode and shuffle keep the
// values set before it.
TEST(QueueState, ReplaceWithNothingLeavesAnIdleQueueKeepingItsModes) {
    QueueState queue;
    queue.replace(songs(3), "s2", std::nullopt);
    queue.enqueue(songs(1), true);
    queue.repeatMode = RepeatMode::one;
    queue.shuffle = true;
    queue.replace(std::vector<Song>{}, std::nullopt, std::nullopt);
    EXPECT_EQ(layout(queue), "- |  |  | ");
    EXPECT_TRUE(queue.originalOrder.empty());
    EXPECT_EQ(queue.repeatMode, RepeatMode::one);
    EXPECT_TRUE(queue.shuffle);
}

// Equal songs still get their own entry identifiers, and originalOrder records those identifiers
// rather than song ids.
TEST(QueueState, SameSongTwiceIsTwoEntries) {
    QueueState queue;
    std::vector<Song> twice{Song::make("x", "X"), Song::make("x", "X")};
    queue.replace(twice, std::nullopt, std::nullopt);
    ASSERT_TRUE(queue.current);
    ASSERT_EQ(queue.context.size(), 1u);
    EXPECT_NE(queue.current->id, queue.context[0].id);
    EXPECT_EQ(queue.originalOrder, (std::vector<std::string>{queue.current->id, queue.context[0].id}));
}

TEST(QueueState, ShuffleDrawsFromTheInjectedSource) {
    // A scripted source gives an exact order; only what follows the start is
    // shuffled, the history keeps list order.
    QueueState queue;
    queue.shuffle = true;
    // Index 2 puts s1 s2 into history in list order and plays s3. Only s4 s5 s6 are shuffled, and
    // constant 0 draws turn them into s5 s6 s4.
    queue.replace(songs(6), std::nullopt, 2, firstIndex);
    EXPECT_EQ(layout(queue), "s3 |  | s5 s6 s4 | s1 s2");

    QueueState shuffled;
    // With the same constant draws, replaceShuffled leaves s1 playing and s2 s3 s4 in order, and
    // it turns shuffle on.
    shuffled.replaceShuffled(songs(4), firstIndex);
    EXPECT_EQ(layout(shuffled), "s1 |  | s2 s3 s4 | ");
    EXPECT_TRUE(shuffled.shuffle);

    // A seeded source: the same seed gives the same order, and the order is a
    // permutation of the list.
    QueueState first, second;
    first.replaceShuffled(songs(50), seeded(7));
    second.replaceShuffled(songs(50), seeded(7));
    EXPECT_EQ(layout(first), layout(second));
    // Context ids plus the current one, sorted: no neighbours equal and 50 in all means each song
    // appears exactly once.
    std::vector<std::string> ids;
    for (const QueueEntry& entry : first.context)
        ids.push_back(entry.song->id);
    ids.push_back(first.current->song->id);
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end()), ids.end());
    EXPECT_EQ(ids.size(), 50u);
    // The first 11 characters are exactly "s1 s2 s3 s4", so this expects the shuffle to change the
    // start of the list.
    EXPECT_NE(songsOf(first.context).substr(0, 11), "s1 s2 s3 s4");
}

TEST(QueueState, ReplaceShuffledOfOneOrNoSong) {
    QueueState one;
    one.replaceShuffled(songs(1));
    // One song plays at once with nothing left to shuffle; an empty list leaves the queue idle but
    // still switches shuffle on.
    EXPECT_EQ(layout(one), "s1 |  |  | ");
    QueueState none;
    none.replaceShuffled({});
    EXPECT_EQ(layout(none), "- |  |  | ");
    EXPECT_TRUE(none.shuffle);
}

TEST(QueueState, ShuffleOffRestoresTheListOrderWithStrangersLast) {
    QueueState queue;
    queue.replace(songs(5), std::nullopt, 1);
    queue.enqueue({Song::make("m", "Manual")}, false);
    queue.toggleShuffle(seeded(3));
    ASSERT_TRUE(queue.shuffle);
    // Shuffling reorders only the context; the manual entry stays where enqueue put it.
    EXPECT_EQ(songsOf(queue.manual), "m");

    // The manual entry plays, then previous() moves it into the context:
    // with shuffle off it then comes after every entry the list made.
    queue.advance();
    // advance plays manual m first; previous then brings s2 back and puts m at the front of the
    // context, not back in manual.
    queue.previous();
    EXPECT_EQ(currentOf(queue), "s2");
    EXPECT_EQ(queue.context.front().song->id, "m");
    queue.toggleShuffle();
    EXPECT_FALSE(queue.shuffle);
    // m was never named in originalOrder, so it follows s3 s4 s5, which are put back in list
    // order.
    EXPECT_EQ(layout(queue), "s2 |  | s3 s4 s5 m | s1");
}

// The song ids of `entries` ("s<N>") in the order of the list they were made
// from.
std::string inListOrder(QueueState::Entries entries) {
    std::vector<int> numbers;
    for (const QueueEntry& entry : entries)
        numbers.push_back(std::stoi(entry.song->id.substr(1)));
    std::sort(numbers.begin(), numbers.end());
    std::string text;
    for (const int number : numbers)
        text += (text.empty() ? "s" : " s") + std::to_string(number);
    return text;
}

// Each case starts from nine songs, plays s3 from index 2 with the rest shuffled by seed 7, and
// applies one history of operations with shuffle still on. Turning shuffle off must then sort the
// context into list positions and leave current and history alone. The ASSERT_NE makes sure the
// case really left the context out of order, so an operation that does nothing cannot pass.
TEST(QueueState, ShuffleOffRestoresTheListOrderWhateverTheQueueWentThrough) {
    struct Case {
        const char* name;
        std::function<void(QueueState&)> before;
    } cases[] = {
        {"steps forward", [](QueueState& q) { q.advance(), q.advance(); }},
        {"a step back", [](QueueState& q) { q.advance(), q.advance(), q.previous(); }},
        {"shuffled again and again",
         [](QueueState& q) {
             // Four toggles leave shuffle on, with two fresh seeded shuffles in between.
             q.toggleShuffle(), q.toggleShuffle(seeded(5)), q.toggleShuffle(), q.toggleShuffle(seeded(6));
         }},
        {"an edited song",
         [](QueueState& q) {
             Song edited = *q.context[1].song;
             edited.title = "Edited";
             // updateSong returns true here because a context entry holds that song.
             ASSERT_TRUE(q.updateSong(edited));
         }},
        {"an entry removed", [](QueueState& q) { q.remove(q.context[2].id); }},
        {"an entry moved", [](QueueState& q) { q.move(q.context.back().id, q.context.front().id); }},
        {"manual entries played",
         [](QueueState& q) {
             // s20 comes from no list; once played it ends in the history, where the restored
             // order does not apply.
             q.enqueue({Song::make("s20", "Twenty")}, false);
             q.advance(), q.advance();
         }},
        {"decoded", [](QueueState& q) { q = fromJSONText<QueueState>(q.encodeText()); }},
        {"replaced shuffled", [](QueueState& q) { q.replaceShuffled(songs(9), seeded(8)), q.advance(); }},
        {"replaced shuffled, then edited",
         [](QueueState& q) { q.replaceShuffled(songs(9), seeded(8)), q.remove(q.context[2].id); }},
    };
    for (const Case& c : cases) {
        QueueState queue;
        queue.shuffle = true;
        // Seed 7 with start index 2: s3 plays, s1 s2 are history, and s4 to s9 are shuffled.
        queue.replace(songs(9), std::nullopt, 2, seeded(7));
        c.before(queue);
        ASSERT_TRUE(queue.shuffle) << c.name;
        const std::string current = currentOf(queue);
        const std::string history = songsOf(queue.history);
        const std::string expected = inListOrder(queue.context);
        // The guard fails the case if its context already reads in list order.
        ASSERT_NE(songsOf(queue.context), expected) << c.name << ": still in the list's order";
        queue.toggleShuffle();
        EXPECT_EQ(songsOf(queue.context), expected) << c.name;
        EXPECT_EQ(currentOf(queue), current) << c.name;
        EXPECT_EQ(songsOf(queue.history), history) << c.name;
        expectDistinctIdentifiers(queue);
    }
}

// Entries are placed where originalOrder first names them: c, then a, then b. The repeated c and
// the stranger identifier place nothing. e and d are not named, so they follow in their context
// order, e before d as in e b a c d. Both orders, with and without the stranger, must give "c a b
// e d".
TEST(QueueState, ShuffleOffPlacesByTheFirstNamingAndStrangersLast) {
    // As a save may hold it: an identifier named twice, one the queue does
    // not have, and context entries the order does not name.
    const QueueEntry a("0F1E2D3C-4B5A-4968-8776-655443322110", Song::make("a", "A"));
    const QueueEntry b("2C8F6B2E-0D7A-4C39-9E51-3A0F2B7D6C11", Song::make("b", "B"));
    const QueueEntry c("9A8B7C6D-5E4F-4A3B-8C2D-1E0F9A8B7C6D", Song::make("c", "C"));
    const QueueEntry d("11111111-2222-4333-8444-555555555555", Song::make("d", "D"));
    const QueueEntry e("66666666-7777-4888-9999-AAAAAAAAAAAA", Song::make("e", "E"));
    const std::string stranger = "7C9E6679-7425-40DE-944B-E07FC1F90AE7";
    // With and without the identifier of none: the queue keeps the one
    // order as identifiers, the other as its entries' places.
    for (const auto& order : {std::vector<std::string>{c.id, a.id, stranger, c.id, b.id},
                              std::vector<std::string>{c.id, a.id, c.id, b.id}}) {
        // The queue has no current entry, no manual or history entries, and a context of e b a c
        // d.
        QueueState queue = QueueState::make(std::nullopt, {}, {e, b, a, c, d}, {}, order);
        EXPECT_EQ(queue.originalOrder, order);
        queue.shuffle = true;
        queue.toggleShuffle();
        // order.size() (5 or 4) tells the two orders apart in a failure message.
        EXPECT_EQ(songsOf(queue.context), "c a b e d") << order.size();
        // The order outlives an edit of the entries it names.
        queue.remove(a.id);
        // Removing a keeps its identifier in originalOrder; the recorded order is not pruned.
        EXPECT_EQ(queue.originalOrder, order);
    }
}

// From s1 with s2 s3 waiting: off plays to the end and then stays idle, so a fourth step changes
// nothing. All wraps back to s1 after three steps. One keeps s1 playing with the layout unchanged.
TEST(QueueState, AdvanceByRepeatMode) {
    struct Case {
        RepeatMode mode;
        int steps;
        const char* expected;
        const char* result;
    } cases[] = {
        {RepeatMode::off, 1, "s2 |  | s3 | s1", "s2"},
        {RepeatMode::off, 3, "- |  |  | s1 s2 s3", "-"},
        {RepeatMode::off, 4, "- |  |  | s1 s2 s3", "-"},
        // After the last entry repeat all starts at the oldest entry again;
        // the one that just finished comes last.
        {RepeatMode::all, 3, "s1 |  | s2 s3 | ", "s1"},
        {RepeatMode::one, 2, "s1 |  | s2 s3 | ", "s1"},
    };
    for (const Case& c : cases) {
        QueueState queue;
        queue.replace(songs(3), std::nullopt, std::nullopt);
        queue.repeatMode = c.mode;
        std::optional<QueueEntry> result;
        for (int step = 0; step < c.steps; ++step)
            result = queue.advance();
        EXPECT_EQ(layout(queue), c.expected) << c.mode.rawValue() << " x" << c.steps;
        EXPECT_EQ(result ? result->song->id : "-", c.result);
        // advance returns an entry exactly when the queue has a current entry, and that entry is
        // the current one.
        EXPECT_EQ(result.has_value(), queue.current != nullptr);
        if (result && queue.current) {
            EXPECT_EQ(*result, *queue.current);
        }
    }
}

// The context is shuffled by seed 11, but s1 still plays first. Manual entries play before the
// context in enqueue order, with Play Next (true) in front, so c a b. After three advances b is
// current, history is s1 c a, and upcoming equals the context.
TEST(QueueState, ManualEntriesPlayFirstAndThenJoinTheHistory) {
    QueueState queue;
    queue.shuffle = true;
    queue.replace(songs(4), std::nullopt, std::nullopt, seeded(11));
    queue.enqueue({Song::make("a", "A"), Song::make("b", "B")}, false);
    queue.enqueue({Song::make("c", "C")}, true); // Play Next goes in front
    EXPECT_EQ(songsOf(queue.manual), "c a b");
    EXPECT_EQ(queue.advance()->song->id, "c");
    EXPECT_EQ(queue.advance()->song->id, "a");
    EXPECT_EQ(queue.advance()->song->id, "b");
    EXPECT_EQ(songsOf(queue.history), "s1 c a");
    EXPECT_TRUE(queue.manual.empty());
    EXPECT_EQ(songsOf(queue.upcoming()), songsOf(queue.context));
}

TEST(QueueState, PreviousStepsBackIntoTheContext) {
    QueueState queue;
    queue.replace(songs(3), std::nullopt, std::nullopt);
    queue.previous(); // empty history: nothing
    EXPECT_EQ(layout(queue), "s1 |  | s2 s3 | ");
    queue.enqueue({Song::make("m", "M")}, true);
    queue.advance();
    EXPECT_EQ(layout(queue), "m |  | s2 s3 | s1");
    queue.previous();
    // previous puts current m at the front of the context and brings s1 back from the history.
    EXPECT_EQ(layout(queue), "s1 |  | m s2 s3 | ");
    EXPECT_EQ(queue.upcoming().front().song->id, "m");

    // After the end (no current entry) previous brings the last song back.
    queue.advance();
    queue.advance();
    queue.advance();
    queue.advance();
    // Four advances from s1: m, s2, s3, then past the end, leaving s1 m s2 s3 all in the history.
    EXPECT_EQ(layout(queue), "- |  |  | s1 m s2 s3");
    queue.previous();
    // With no current entry, previous takes back the newest history entry.
    EXPECT_EQ(layout(queue), "s3 |  |  | s1 m s2");
}

// In each repeat mode, enqueue into an idle queue returns true: it plays the first song and puts
// the rest in manual. Once something plays it returns false, and Play Next puts x before s2.
TEST(QueueState, EnqueueIntoAnIdleQueueStartsEvenUnderRepeatOne) {
    for (RepeatMode mode : RepeatMode::allCases()) {
        QueueState queue;
        queue.repeatMode = mode;
        EXPECT_TRUE(queue.enqueue(songs(2), false)) << mode.rawValue();
        EXPECT_EQ(layout(queue), "s1 | s2 |  | ") << mode.rawValue();
        EXPECT_EQ(queue.repeatMode, mode);
        // With a current entry, enqueueing only adds.
        EXPECT_FALSE(queue.enqueue({Song::make("x", "X")}, true));
        EXPECT_EQ(layout(queue), "s1 | x s2 |  | ");
    }
}

TEST(QueueState, RemoveAndMoveFindEntriesByIdentifier) {
    QueueState queue;
    queue.replace(songs(4), std::nullopt, 1);
    queue.enqueue({Song::make("a", "A"), Song::make("b", "B")}, false);
    auto id = [&](const char* songID) {
        for (const QueueEntry& entry : queue.upcoming())
            if (entry.song->id == songID) return entry.id;
        if (queue.current && queue.current->song->id == songID) return queue.current->id;
        for (const QueueEntry& entry : queue.history)
            if (entry.song->id == songID) return entry.id;
        // The fallback identifier matches no entry; the "gone" step relies on this.
        return std::string("00000000-0000-0000-0000-000000000000");
    };
    EXPECT_EQ(layout(queue), "s2 | a b | s3 s4 | s1");

    // move places the first entry before the second one. Steps run in sequence, each starting from
    // the layout the last one left. Moving onto itself, before the current or a played entry, or
    // moving an unknown entry changes nothing. remove ignores the current entry and the history.
    struct Step {
        const char* action;
        const char* first;
        const char* second;
        const char* expected;
    } steps[] = {
        {"move", "s4", "b", "s2 | a s4 b | s3 | s1"},    // context into the manual part
        {"move", "a", "s3", "s2 | s4 b | a s3 | s1"},    // and back out
        {"move", "b", "b", "s2 | s4 b | a s3 | s1"},     // onto itself
        {"move", "b", "s2", "s2 | s4 b | a s3 | s1"},    // before the current entry
        {"move", "b", "s1", "s2 | s4 b | a s3 | s1"},    // before a played entry
        {"move", "gone", "s3", "s2 | s4 b | a s3 | s1"}, // an unknown entry
        {"move", "s3", "a", "s2 | s4 b | s3 a | s1"},    // within the context
        {"remove", "s2", "", "s2 | s4 b | s3 a | s1"},   // the current entry stays
        {"remove", "s1", "", "s2 | s4 b | s3 a | s1"},   // and so does the history
        {"remove", "b", "", "s2 | s4 | s3 a | s1"},      {"remove", "s3", "", "s2 | s4 | a | s1"},
    };
    for (const Step& step : steps) {
        if (std::string(step.action) == "move") {
            queue.move(id(step.first), id(step.second));
        } else {
            queue.remove(id(step.first));
        }
        EXPECT_EQ(layout(queue), step.expected) << step.action << " " << step.first << " " << step.second;
        expectDistinctIdentifiers(queue);
    }
}

TEST(QueueState, CycleRepeatAndClearManual) {
    QueueState queue;
    std::string seen;
    for (int step = 0; step < 4; ++step) {
        queue.cycleRepeat();
        seen += std::string(queue.repeatMode.rawValue()) + " ";
    }
    // The first cycle gives all, and the cycle runs all, one, off, all; so the default mode is
    // off.
    EXPECT_EQ(seen, "all one off all ");
    queue.replace(songs(2), std::nullopt, std::nullopt);
    queue.enqueue(songs(2), false);
    // clearManual drops the manual entries and leaves current s1 and context s2.
    queue.clearManual();
    EXPECT_EQ(layout(queue), "s1 |  | s2 | ");
}

TEST(QueueState, UpdateSongReplacesCopiesOutsideTheHistory) {
    QueueState queue;
    std::vector<Song> list{Song::make("x", "X"), Song::make("y", "Y"), Song::make("x", "X")};
    // Index 1 gives history x, current y, context x; the manual x below adds a third copy of x.
    queue.replace(list, std::nullopt, 1);
    queue.enqueue({Song::make("x", "X")}, false);
    Song edited = Song::make("x", "X");
    edited.userRating = 5;
    EXPECT_TRUE(queue.updateSong(edited));
    EXPECT_EQ(*queue.manual[0].song, edited);
    EXPECT_EQ(*queue.context[0].song, edited);
    // The played copy keeps its old song.
    EXPECT_EQ(*queue.history[0].song, list[0]);
    // A second identical update changes nothing and reports false.
    EXPECT_FALSE(queue.updateSong(edited));
}

} // namespace
} // namespace sorvalind
