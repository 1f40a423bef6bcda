// A play whose queue is built on a worker: it makes the queue a play on the
// main actor makes, calls that come while it is built act after it in their
// order, a newer play replaces it, and a shutdown keeps it. Play Next and
// Add to Queue made there edit the queue as on the main actor. A long queue's
// switch of shuffle is made on a worker the same way, with the system's
// source drawn from there. A long list's song starts alone while the rest
// of its list is made (at once when the caller knows it), and the list takes
// it over where it has got to.

#include "controller_fixture.h"

#include "runtime/subscription.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <future>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <unordered_set>
#include <utility>

namespace sorvalind::testing {
namespace {

using Ids = std::vector<std::string>;

class ControllerBackgroundPlayTest : public ControllerTest {
protected:
    std::vector<Song> served(std::initializer_list<const char*> ids) {
        std::vector<Song> songs;
        for (const char* id : ids)
            songs.push_back(servedSong(id));
        return songs;
    }

    // What a queue holds, without the entries' random identifiers.
    struct Shape {
        Ids history;
        std::string current;
        Ids manual;
        Ids context;
        Ids originalOrder;
        RepeatMode repeatMode = RepeatMode::off;
        bool shuffle = false;
        bool operator==(const Shape&) const = default;
    };
    Shape shape() const {
        const QueueState& queue = controller->queue().value();
        const auto songOf = [&](const std::string& entryID) {
            if (queue.current && queue.current->id == entryID) return queue.current->song->id;
            for (const auto* part : {&queue.manual, &queue.context, &queue.history})
                for (const QueueEntry& entry : *part)
                    if (entry.id == entryID) return entry.song->id;
            return std::string("?");
        };
        Ids original;
        for (const std::string& entryID : queue.originalOrder)
            original.push_back(songOf(entryID));
        return {songIDs(queue.history), currentID(),  songIDs(queue.manual), songIDs(queue.context), original,
                queue.repeatMode,       queue.shuffle};
    }

    void playInBackground(std::vector<Song> songs, std::optional<std::string> at,
                          std::optional<std::int64_t> index) {
        controller->playInBackground([songs = std::move(songs)] { return shareSongs(songs); }, std::move(at),
                                     index, std::nullopt);
    }

    // A list long enough that its song starts before the rest of it is
    // made: 60,000 songs, "s30000" and "s30001" served.
    std::vector<Song> longList() {
        std::vector<Song> songs = plainSongs(60000);
        songs[30000] = servedSong("s30000", 1);
        songs[30001] = servedSong("s30001", 1);
        return songs;
    }

    // Runs the main actor until the song of the play from row 30,000 is
    // current, which it is alone at first: the list is still being made.
    // What the queue and the transport show is noted as they change, not
    // once the main actor has run out of work: on a loaded machine the
    // list's bound (or the song's failure) may pass and the list come in the
    // same run.
    std::string startAlone() {
        struct Seen {
            std::size_t entries = 0;
            bool listPending = false;
            std::string entry;
        };
        std::optional<Seen> alone;
        bool playingAlone = false;
        const auto aloneNow = [&] {
            const QueueState& queue = controller->queue().value();
            return queue.current && queue.current->song->id == "s30000" && queue.entries().size() == 1;
        };
        const Subscription queue = controller->queue().subscribe([&](const QueueState& now) {
            if (alone || !now.current || now.current->song->id != "s30000") return;
            alone = Seen{now.entries().size(), !controller->starting().isFinished(), now.current->id};
            // Playing from before stays so as the song starts.
            playingAlone = controller->isPlaying().value() && now.entries().size() == 1;
        });
        const Subscription playing = controller->isPlaying().subscribe([&](bool now) {
            if (now && aloneNow()) playingAlone = true;
        });
        main.runUntil([&] { return alone && playingAlone; }, std::chrono::seconds(60));
        if (!alone) {
            ADD_FAILURE() << "the song never became current";
            return {};
        }
        EXPECT_TRUE(alone->listPending);
        EXPECT_EQ(alone->entries, 1u) << "the song alone, before its list";
        EXPECT_TRUE(playingAlone);
        return alone->entry;
    }

    // Settles; then the list of the play from row 30,000 holds the entry
    // that started alone, with the songs before it and after it, and a
    // restart reads the same queue.
    void expectListTookOver(const std::string& entry) {
        settle();
        const QueueState& queue = controller->queue().value();
        ASSERT_TRUE(queue.current);
        EXPECT_EQ(queue.current->id, entry) << "the list holds the entry that started";
        EXPECT_EQ(queue.history.size(), 30000u);
        EXPECT_EQ(queue.context.size(), 29999u);
        EXPECT_EQ(songIDs(queue.context).front(), "s30001");
        EXPECT_EQ(storedQueue(), queue);
    }

    void enqueueInBackground(std::vector<Song> songs, bool next) {
        controller->enqueueInBackground([songs = std::move(songs)] { return shareSongs(songs); }, next);
    }
};

TEST_F(ControllerBackgroundPlayTest, MakesTheQueueAPlayOnTheMainActorMakes) {
    struct Case {
        const char* name;
        std::optional<std::string> at;
        std::optional<std::int64_t> index;
        bool shuffle;
        bool offline;
    };
    const Case cases[] = {
        {"from a row", std::nullopt, 2, false, false},
        {"from a song", "d", std::nullopt, false, false},
        {"from the first", std::nullopt, std::nullopt, false, false},
        {"a row past the end", std::nullopt, 99, false, false},
        {"shuffled", std::nullopt, 1, true, false},
        {"offline, from a downloaded song", std::nullopt, 3, false, true},
        {"offline, from a song not downloaded", std::nullopt, 2, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a queue of its own, with repeat all.
        controller->setOfflineAvailability(false, {});
        controller->play(served({"x"}), std::nullopt, std::nullopt, std::nullopt);
        if (controller->queue().value().repeatMode != RepeatMode::all) controller->cycleRepeat();
        if (controller->queue().value().shuffle != c.shuffle) controller->toggleShuffle();
        controller->setOfflineAvailability(c.offline, {"b", "d"});
        const auto songs = served({"a", "b", "c", "d", "e"});

        controller->play(songs, c.at, c.index, std::nullopt);
        const Shape onMain = shape();
        settle();
        const bool playedOnMain = controller->isPlaying().value();

        // Offline "x" is not downloaded: the queue stays as it is.
        controller->play(served({"x"}), std::nullopt, std::nullopt, std::nullopt);
        const Shape before = shape();
        playInBackground(songs, c.at, c.index);
        EXPECT_EQ(shape(), before) << "nothing changes before the queue is built";
        settle();
        EXPECT_EQ(shape(), onMain);
        EXPECT_EQ(controller->isPlaying().value(), playedOnMain);
        EXPECT_EQ(controller->position().value(), 0);
        // What is saved is the queue itself, entry identifiers and all.
        EXPECT_EQ(storedQueue(), controller->queue().value());
    }
}

TEST_F(ControllerBackgroundPlayTest, CallsWhileItIsBuiltFollowItAndANewerPlayReplacesIt) {
    controller->play(served({"old1", "old2"}), std::nullopt, std::nullopt, std::nullopt);
    settle();

    // Each call acts on the queue the play makes, in the order they came.
    playInBackground(served({"a", "b", "c"}), std::nullopt, 0);
    controller->enqueue(served({"m"}), true);
    controller->cycleRepeat();
    controller->next();
    Song edited = servedSong("c");
    edited.title = "Edited";
    controller->updateMetadata(edited);
    controller->pause();
    EXPECT_EQ(currentID(), "old1") << "all of them wait for the play";
    EXPECT_EQ(upcomingIDs(), (Ids{"old2"}));
    settle();
    EXPECT_EQ(currentID(), "m");
    EXPECT_EQ(songIDs(controller->queue().value().history), (Ids{"a"}));
    EXPECT_EQ(upcomingIDs(), (Ids{"b", "c"}));
    EXPECT_EQ(controller->queue().value().repeatMode, RepeatMode::all);
    EXPECT_EQ(controller->queue().value().context.back().song->title, "Edited");
    EXPECT_FALSE(controller->isPlaying().value());

    // A newer play, built in the background or not, replaces one still
    // being built; what waited for the first still acts first.
    playInBackground(served({"p", "q"}), std::nullopt, 0);
    controller->cycleRepeat(); // all -> one
    playInBackground(served({"r", "s"}), std::nullopt, 1);
    settle();
    EXPECT_EQ(currentID(), "s");
    EXPECT_EQ(controller->queue().value().repeatMode, RepeatMode::one);
    playInBackground(served({"t", "u"}), std::nullopt, 0);
    controller->play(served({"v", "w"}), std::nullopt, 0, std::nullopt);
    EXPECT_EQ(currentID(), "v");
    settle();
    EXPECT_EQ(currentID(), "v");
    EXPECT_EQ(upcomingIDs(), (Ids{"w"}));
    EXPECT_TRUE(controller->isPlaying().value());

    // A shutdown keeps the play being built, with what the user did to it
    // meanwhile, and plays nothing of it: the saved queue is the last one
    // the user made.
    playInBackground(served({"y", "z"}), std::nullopt, 0);
    controller->next();
    server.clearRequests();
    shutDown(controller);
    main.runUntilIdle();
    EXPECT_TRUE(controller->starting().isFinished());
    const QueueState saved = storedQueue();
    ASSERT_TRUE(saved.current);
    EXPECT_EQ(saved.current->song->id, "z");
    EXPECT_EQ(songIDs(saved.history), (Ids{"y"}));
    EXPECT_EQ(stored(PlaybackController::positionKey), "0.0");
    EXPECT_EQ(streamsOf("y") + streamsOf("z"), 0u);
    controller.reset();
}

TEST_F(ControllerBackgroundPlayTest, PlayNextAndAddToQueueMadeOnAWorkerEditAsOnTheMainActor) {
    struct Case {
        const char* name;
        bool next;
        // A player with nothing current starts the first song added.
        bool idle;
        bool offline;
        std::set<std::string> downloaded;
    };
    const Case cases[] = {
        {"add to queue", false, false, false, {}},
        {"play next", true, false, false, {}},
        {"into an idle player", false, true, false, {}},
        {"offline, some downloaded", true, false, true, {"b", "d"}},
        {"offline, none downloaded", false, false, true, {}},
        {"offline, into an idle player", false, true, true, {"c"}},
    };
    const auto songs = served({"a", "b", "c", "d"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The same queue before either edit: a song playing with one in
        // the manual part, or nothing at all.
        auto start = [&] {
            controller->setOfflineAvailability(false, {});
            if (c.idle) {
                controller->play({}, std::nullopt, std::nullopt, std::nullopt);
            } else {
                controller->play(served({"x", "y"}), std::nullopt, 0, std::nullopt);
                controller->enqueue(served({"m"}), false);
            }
            settle();
            std::unordered_set<std::string> downloaded(c.downloaded.begin(), c.downloaded.end());
            downloaded.insert({"x", "m"});
            controller->setOfflineAvailability(c.offline, std::move(downloaded));
        };
        start();
        controller->enqueue(songs, c.next);
        const Shape onMain = shape();
        settle();
        const bool playedOnMain = controller->isPlaying().value();

        start();
        const Shape before = shape();
        enqueueInBackground(songs, c.next);
        EXPECT_EQ(shape(), before) << "nothing changes before the entries are made";
        settle();
        EXPECT_EQ(shape(), onMain);
        EXPECT_EQ(controller->isPlaying().value(), playedOnMain);
        EXPECT_EQ(storedQueue(), controller->queue().value());
    }

    // Calls while the entries are made follow them; a play that comes
    // first replaces the queue they were for, and they are dropped.
    controller->setOfflineAvailability(false, {});
    controller->play(served({"x", "y"}), std::nullopt, 0, std::nullopt);
    enqueueInBackground(served({"a", "b"}), true);
    controller->next();
    EXPECT_EQ(currentID(), "x");
    settle();
    EXPECT_EQ(currentID(), "a");
    EXPECT_EQ(upcomingIDs(), (Ids{"b", "y"}));
    enqueueInBackground(served({"c"}), false);
    controller->play(served({"v", "w"}), std::nullopt, 0, std::nullopt);
    settle();
    EXPECT_EQ(currentID(), "v");
    EXPECT_EQ(upcomingIDs(), (Ids{"w"}));
    EXPECT_EQ(storedQueue(), controller->queue().value());
}

TEST_F(ControllerBackgroundPlayTest, AddToQueueWhileTheSongEndsGoesIntoTheQueueAsItMovedOn) {
    controller->play({servedSong("a", 1), servedSong("b")}, std::nullopt, 0, std::nullopt);
    playUntil([&] { return controller->isPlaying().value() && controller->position().value() > 0.1; });
    // The songs are made only once the song has ended and the queue moved
    // on, so the queue made with them stands where the queue no longer
    // does.
    const auto added = shareSongs(served({"m"}));
    std::promise<void> ended;
    std::shared_future<void> release = ended.get_future().share();
    std::atomic<int> made = 0;
    controller->enqueueInBackground(
        [&, release] {
            release.wait();
            ++made;
            return added;
        },
        false);
    playUntil([&] { return currentID() == "b"; });
    ended.set_value();
    settle();
    EXPECT_EQ(made.load(), 2) << "made again from where the queue stands";
    EXPECT_EQ(songIDs(controller->queue().value().history), (Ids{"a"}));
    EXPECT_EQ(currentID(), "b");
    EXPECT_EQ(songIDs(controller->queue().value().manual), (Ids{"m"}));
    EXPECT_EQ(storedQueue(), controller->queue().value());
}

TEST_F(ControllerBackgroundPlayTest, ALongQueueShufflesOnAWorkerWithTheDrawsOfTheMainActor) {
    // Long enough that the switch leaves the main actor.
    constexpr int count = 6000;
    std::vector<Song> songs = plainSongs(count);
    songs[0] = servedSong("s0");
    songs[1] = servedSong("s1");
    const Ids original = idsOf(songs);
    constexpr unsigned seed = 7;
    std::mt19937 generator(seed);
    std::vector<std::thread::id> drawnOn;
    shutDown(controller);
    controller = PlaybackController::make({main, workers, *repository, preferences, nowPlaying, commands,
                                           [&](std::size_t bound) {
                                               drawnOn.push_back(std::this_thread::get_id());
                                               return std::size_t{generator() % bound};
                                           }},
                                          pipeline);
    controller->play(songs, std::nullopt, 0, std::nullopt);
    settle();

    // The order a switch on the main actor makes with the same draws.
    QueueState expected;
    expected.replace(songs, std::nullopt, 0);
    std::mt19937 again(seed);
    expected.toggleShuffle([&](std::size_t bound) { return std::size_t{again() % bound}; });

    const Shape before = shape();
    controller->toggleShuffle();
    EXPECT_EQ(shape(), before) << "the switch is made off the main actor";
    EXPECT_EQ(drawnOn.size(), std::size_t{count - 2});
    EXPECT_TRUE(std::all_of(drawnOn.begin(), drawnOn.end(),
                            [](std::thread::id id) { return id == std::this_thread::get_id(); }));
    settle();
    EXPECT_TRUE(controller->queue().value().shuffle);
    EXPECT_EQ(songIDs(controller->queue().value().context), songIDs(expected.context));
    EXPECT_EQ(storedQueue(), controller->queue().value());

    // Calls while it is made follow it: off again restores the list's order
    // from the song after the one that played.
    controller->toggleShuffle();
    controller->next();
    controller->toggleShuffle();
    controller->toggleShuffle();
    settle();
    ASSERT_FALSE(controller->queue().value().shuffle);
    Ids rest = upcomingIDs();
    rest.insert(rest.begin(), currentID());
    std::sort(rest.begin(), rest.end());
    Ids all = original;
    all.erase(std::find(all.begin(), all.end(), "s0"));
    std::sort(all.begin(), all.end());
    EXPECT_EQ(rest, all) << "every song but the one played stays, once";
    const Ids upcoming = upcomingIDs();
    EXPECT_TRUE(std::is_sorted(upcoming.begin(), upcoming.end(), [&](const auto& a, const auto& b) {
        return std::stoi(a.substr(1)) < std::stoi(b.substr(1));
    })) << "in the list's order";
    EXPECT_EQ(storedQueue(), controller->queue().value());

    // A play that comes before the switch is made still plays shuffled.
    controller->toggleShuffle();
    controller->play(served({"a", "b", "c"}), std::nullopt, 0, std::nullopt);
    EXPECT_TRUE(controller->queue().value().shuffle);
    settle();
    EXPECT_TRUE(controller->queue().value().shuffle);
    EXPECT_EQ(currentID(), "a");

    // A long list's play, shuffled, is made there too, and its draws here.
    drawnOn.clear();
    controller->play(songs, std::nullopt, 0, std::nullopt);
    EXPECT_EQ(controller->queue().value().entries().size(), 1u)
        << "its song starts at once; the play is made off the main actor";
    settle();
    EXPECT_TRUE(controller->queue().value().shuffle);
    EXPECT_EQ(currentID(), "s0");
    EXPECT_EQ(drawnOn.size(), std::size_t{count - 2});
    EXPECT_NE(upcomingIDs(), Ids(original.begin() + 1, original.end()));
    Ids shuffled = upcomingIDs();
    std::sort(shuffled.begin(), shuffled.end());
    Ids others(original.begin() + 1, original.end());
    std::sort(others.begin(), others.end());
    EXPECT_EQ(shuffled, others);
    EXPECT_EQ(storedQueue(), controller->queue().value());
}

TEST_F(ControllerBackgroundPlayTest, APlayTakesAPendingSwitchOfShuffleWithoutRearrangingTheQueueItReplaces) {
    constexpr int count = 6000;
    std::vector<Song> songs = plainSongs(count);
    songs[0] = servedSong("s0");
    songs[1] = servedSong("s1");
    // Each time the old queue is published rearranged, all of it to come.
    std::size_t rearranged = 0;
    auto watch = controller->queue().subscribe([&](const QueueState& queue) {
        rearranged += queue.shuffle && queue.context.size() == std::size_t{count - 1};
    });

    struct Case {
        const char* name;
        std::function<void()> play;
        // A call waits for the switch: it acts on the queue rearranged.
        bool nextWaits;
        std::string current;
        std::size_t rearranged;
    };
    const Case cases[] = {
        {"a play",
         [&] {
             controller->play(served({"a", "b", "c"}), std::nullopt, 0, std::nullopt);
         },
         false, "a", 0},
        {"a play built on a worker",
         [&] {
             playInBackground(served({"a", "b", "c"}), std::nullopt, 0);
         },
         false, "a", 0},
        {"a shuffled play", [&] { controller->shuffleAndPlay(served({"a"})); }, false, "a", 0},
        {"a play with a call waiting",
         [&] {
             controller->play(served({"a", "b", "c"}), std::nullopt, 0, std::nullopt);
         },
         true, "a", 1},
    };
    for (const Case& c : cases) {
        controller->play(songs, std::nullopt, 0, std::nullopt);
        settle();
        if (controller->queue().value().shuffle) {
            controller->toggleShuffle();
            settle();
        }
        ASSERT_FALSE(controller->queue().value().shuffle) << c.name;
        rearranged = 0;
        controller->toggleShuffle();
        // A call that waits runs before the play replaces the queue.
        if (c.nextWaits) controller->next();
        c.play();
        settle();
        EXPECT_TRUE(controller->queue().value().shuffle) << c.name << ": the switch still counts";
        EXPECT_EQ(currentID(), c.current) << c.name;
        EXPECT_EQ(rearranged, c.rearranged) << c.name;
        EXPECT_EQ(storedQueue(), controller->queue().value()) << c.name;
    }
}

TEST_F(ControllerBackgroundPlayTest, ALongQueueShufflesWithTheSystemSourceDrawnOnTheWorker) {
    constexpr int count = 6000;
    std::vector<Song> songs = plainSongs(count);
    songs[0] = servedSong("s0");
    songs[1] = servedSong("s1");
    const Ids original = idsOf(songs);
    // Drawn from the system's source, which the worker draws from itself.
    shutDown(controller);
    controller =
        PlaybackController::make({main, workers, *repository, preferences, nowPlaying, commands}, pipeline);
    controller->play(songs, std::nullopt, 0, std::nullopt);
    settle();

    controller->toggleShuffle();
    settle();
    ASSERT_TRUE(controller->queue().value().shuffle);
    const Ids rest(original.begin() + 1, original.end());
    Ids shuffled = upcomingIDs();
    EXPECT_NE(shuffled, rest) << "rearranged";
    std::sort(shuffled.begin(), shuffled.end());
    Ids sorted = rest;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(shuffled, sorted) << "every song once";
    EXPECT_EQ(storedQueue(), controller->queue().value());

    controller->toggleShuffle();
    settle();
    EXPECT_FALSE(controller->queue().value().shuffle);
    EXPECT_EQ(upcomingIDs(), rest);
}

TEST_F(ControllerBackgroundPlayTest, ALongListsSongStartsAloneAndItsListTakesItOverWhereItPlays) {
    controller->play(served({"x"}), std::nullopt, std::nullopt, std::nullopt);
    settle();
    const QueueState before = storedQueue();
    const std::vector<Song> songs = longList();
    playInBackground(songs, std::nullopt, 30000);
    const std::string entry = startAlone();

    // Whichever comes first, the song's start or its list, the song is
    // opened once, and no save holds it alone.
    main.runUntil(
        [&] {
            return controller->starting().isFinished() ||
                   (streamsOf("s30000") > 0 && controller->loading().isFinished() &&
                    controller->persistence().isFinished());
        },
        std::chrono::seconds(60));
    if (!controller->starting().isFinished()) {
        EXPECT_EQ(storedQueue(), before);
    }
    ASSERT_NO_FATAL_FAILURE(expectListTookOver(entry));

    playUntil([&] { return currentID() == "s30001" && !controller->buffering().value(); });
    EXPECT_EQ(streamsOf("s30000"), 1u);
    EXPECT_EQ(streamsOf("s30001"), 1u);
}

TEST_F(ControllerBackgroundPlayTest, ASongItsCallerKnowsStreamsBeforeItsListIsMade) {
    const std::vector<Song> songs = longList();
    // A table hands over its row's song with a gathering of its rows, which
    // here waits until the song has been asked of the server; a list handed
    // over whole holds it at the index.
    for (const bool table : {true, false}) {
        SCOPED_TRACE(table ? "a table's row" : "a list handed over");
        server.clearRequests();
        controller->play(served({"x"}), std::nullopt, std::nullopt, std::nullopt);
        settle();
        std::promise<void> gather;
        const std::shared_future<void> gathered = gather.get_future().share();
        struct Release {
            std::promise<void>& promise;
            bool done = false;
            void now() {
                if (!std::exchange(done, true)) promise.set_value();
            }
            ~Release() { now(); }
        } release{gather};
        if (table)
            controller->playInBackground(
                [&songs, gathered] {
                    gathered.wait();
                    return shareSongs(songs);
                },
                std::nullopt, 30000, std::nullopt,
                KnownStart{std::make_shared<const Song>(songs[30000]), songs.size()});
        else
            controller->play(songs, std::nullopt, 30000, std::nullopt);
        EXPECT_EQ(currentID(), "s30000") << "current from the call on";
        EXPECT_EQ(controller->queue().value().entries().size(), 1u);
        main.runUntil([&] { return streamsOf("s30000") > 0; }, std::chrono::seconds(60));
        if (table) {
            ASSERT_EQ(controller->queue().value().entries().size(), 1u) << "the list waits";
        }
        const std::string entry = controller->queue().value().current->id;
        release.now();

        ASSERT_NO_FATAL_FAILURE(expectListTookOver(entry));
        playUntil([&] { return currentID() == "s30001" && !controller->buffering().value(); });
        EXPECT_EQ(streamsOf("s30000"), 1u);
        EXPECT_EQ(streamsOf("s30001"), 1u);
    }
}

TEST_F(ControllerBackgroundPlayTest,
       ASongThatStartsAheadOfItsListHasItMadeOnceItSoundsOrSomethingWaitsForIt) {
    const std::vector<Song> songs = longList();
    struct Case {
        const char* name;
        bool fails = false;
        // What lets the list be made, and what follows.
        std::function<void()> letGo;
        std::function<void(const std::string& entry)> check;
    };
    const auto continues = [&](const std::string& entry) {
        ASSERT_NO_FATAL_FAILURE(expectListTookOver(entry));
        EXPECT_EQ(streamsOf("s30000"), 1u);
    };
    const Case cases[] = {
        {"the song sounds", false, [&] { playUntil([&] { return controller->position().value() > 0; }); },
         continues},
        {"a call waits for the list", false, [&] { controller->next(); },
         [&](const std::string&) {
             settle();
             EXPECT_EQ(currentID(), "s30001");
             EXPECT_EQ(controller->queue().value().history.size(), 30001u);
         }},
        {"a newer play", false,
         [&] { controller->play(served({"x"}), std::nullopt, std::nullopt, std::nullopt); },
         [&](const std::string&) {
             settle();
             EXPECT_EQ(currentID(), "x");
             EXPECT_EQ(controller->queue().value().entries().size(), 1u);
         }},
        {"a shutdown", false, [&] { shutDown(controller); },
         [&](const std::string&) {
             EXPECT_TRUE(controller->starting().isFinished());
             controller = makeController();
         }},
        {"the song fails", true, [&] { playUntil([&] { return controller->error().value().has_value(); }); },
         [&](const std::string& entry) {
             continues(entry);
             EXPECT_TRUE(controller->error().value().has_value());
         }},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // No bound to speak of: only what the case does lets the list go.
        shutDown(controller);
        controller = makeController(std::chrono::hours(1));
        controller->configure(api);
        controller->setSupportsTranscodeOffset(false);
        server.clearRequests();
        if (test.fails) server.injectFault(loopback::FakeFault::status(500), 1000, "stream");
        std::atomic<int> gathered{0};
        controller->playInBackground(
            [&] {
                ++gathered;
                return shareSongs(songs);
            },
            std::nullopt, 30000, std::nullopt,
            KnownStart{std::make_shared<const Song>(songs[30000]), songs.size()});
        ASSERT_EQ(currentID(), "s30000");
        const std::string entry = controller->queue().value().current->id;
        if (!test.fails) {
            main.runUntil([&] { return streamsOf("s30000") > 0; }, std::chrono::seconds(60));
            // Long enough for a list made at once to have been gathered.
            main.runUntil([] { return false; }, std::chrono::milliseconds(300));
            EXPECT_EQ(gathered.load(), 0) << "the list waits for its song";
            EXPECT_EQ(controller->queue().value().entries().size(), 1u);
        }
        test.letGo();
        test.check(entry);
    }
}

TEST_F(ControllerBackgroundPlayTest, ALongListsSongThatFailsAloneStaysFailedInItsList) {
    server.injectFault(loopback::FakeFault::status(500), 1000, "stream");
    const std::vector<Song> songs = longList();
    playInBackground(songs, std::nullopt, 30000);
    const std::string entry = startAlone();
    playUntil([&] { return controller->error().value().has_value() && controller->starting().isFinished(); });
    ASSERT_NO_FATAL_FAILURE(expectListTookOver(entry));
    EXPECT_FALSE(controller->isPlaying().value());
    EXPECT_EQ(streamsOf("s30000"), 1u) << "the failure stands: the list does not try the song again";
}

// The song a long list starts alone plays in a queue that is not stored
// yet: until the list comes the store keeps the queue it had with that
// queue's own position, never the new song's second beside it. A quit
// meanwhile makes the list and keeps it, at the place of the song chosen,
// with that song's position.
TEST_F(ControllerBackgroundPlayTest, ASongThatStartsAheadOfItsListSavesNoPositionBesideTheStoredQueue) {
    shutDown(controller);
    // Only the song's sound lets the list be made, and the test renders none.
    controller = makeController(std::chrono::hours(1));
    controller->configure(api);
    controller->setSupportsTranscodeOffset(false);
    controller->play({servedSong("x", 4), servedSong("y", 1)}, std::nullopt, std::nullopt, std::nullopt);
    playUntil([&] { return currentID() == "x" && controller->position().value() >= 1.5; });
    controller->pause();
    settle();
    const QueueState before = storedQueue();
    const std::optional<std::string> position = stored(PlaybackController::positionKey);
    ASSERT_EQ(songIDs(before.entries()), (Ids{"x", "y"}));
    ASSERT_TRUE(position);
    ASSERT_GE(std::stod(*position), 1.5);

    const std::vector<Song> songs = longList();
    controller->playInBackground([&songs] { return shareSongs(songs); }, std::nullopt, 30000, std::nullopt,
                                 KnownStart{std::make_shared<const Song>(songs[30000]), songs.size()});
    ASSERT_EQ(currentID(), "s30000");
    main.runUntil(
        [&] {
            return streamsOf("s30000") > 0 && controller->loading().isFinished() &&
                   controller->persistence().isFinished();
        },
        std::chrono::seconds(60));
    ASSERT_EQ(controller->queue().value().entries().size(), 1u) << "the list waits for the song";
    EXPECT_EQ(storedQueue(), before);
    EXPECT_EQ(stored(PlaybackController::positionKey), position);

    // The quit comes now, before the song was heard.
    const std::string entry = controller->queue().value().current->id;
    shutDown(controller);
    const QueueState kept = storedQueue();
    ASSERT_TRUE(kept.current);
    EXPECT_EQ(kept.current->id, entry);
    EXPECT_EQ(kept.history.size(), 30000u);
    EXPECT_EQ(kept.context.size(), 29999u);
    EXPECT_EQ(stored(PlaybackController::positionKey), "0.0");
    controller = makeController();
}

} // namespace
} // namespace sorvalind::testing
