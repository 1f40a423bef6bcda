// The pipeline's control calls meeting a decoder at work: a new run while
// the decoder waits for room ahead of the sound, and updates of what follows
// the playing song while it still decodes, without naming it, or from a run
// that is no longer current, or naming the songs ahead as before. What is
// rendered is compared frame by frame.

#include "coded_songs.h"
#include "pipeline_rig.h"

#include "platform/crypto/digest.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>

namespace sorvalind::testing {
namespace {

constexpr std::size_t silenceAfter = 9600;
// Longer than the lead the decoder keeps scheduled ahead of the sound, so
// with nothing rendered it stops short of the song's end and waits.
constexpr std::int64_t longerThanTheLead = AudioPipeline::aheadFrames + 80003;

void waitForFullLead(const OfflineRig& rig) {
    waitUntil([&] { return rig.pipeline->node()->scheduledFrames() >= AudioPipeline::aheadFrames; },
              "filled the lead");
}

// Control calls run in call order and report nothing: once a pause and a
// resume after them have reached the node, they have all run.
void waitForControls(const OfflineRig& rig) {
    rig.pipeline->pause();
    waitForNode(*rig.pipeline, false);
    rig.pipeline->resume();
    waitForNode(*rig.pipeline, true);
}

TEST(PipelineBackPressure, ANewRunWakesTheWaitingDecoderAndTheOldRunEndsSilently) {
    OfflineRig rig;
    auto a = songEntry(0), b = songEntry(1);
    auto first = randomUUID(), second = randomUUID();
    rig.pipeline->start({fileSource(a, codedFlac(0, longerThanTheLead))}, 0, true, first, false);
    rig.log.waitFor(first, Event::buffered(a.id));
    waitForFullLead(rig);
    EXPECT_EQ(count(rig.log.of(first), Event::prepared(a.id)), 0u) << "decoded past the lead";

    // The decoder queue runs one loop at a time: the new run's song decodes
    // only once the waiting loop has woken and left.
    rig.pipeline->start({fileSource(b, codedFlac(1, 30011))}, 0, true, second, false);
    rig.log.waitFor(second, Event::prepared(b.id));
    rig.render(30011 + silenceAfter);
    rig.log.waitFor(second, Event::ended());

    PCMBuffer expected = codedFrames(1, 0, 30011);
    append(expected, silence(silenceAfter));
    expectSameFrames(rig.output, expected);
    // Nothing of the first run after its first buffer was scheduled: no
    // song decoded, failed, begun or ended.
    for (const auto& event : rig.log.of(first))
        EXPECT_TRUE(event.kind == Kind::buffered || event.kind == Kind::buffering)
            << "event " << static_cast<int>(event.kind);
}

TEST(PipelineUpcoming, FollowsTheLatestListOfTheCurrentRunOnly) {
    enum class List { namingThePlayingEntry, withoutThePlayingEntry };
    struct Case {
        const char* name;
        bool stillDecoding; // the playing song waits for room, its end unknown
        List list;
        bool staleToken;
        int follows; // 1: the song first planned; 2: the one the update names
    };
    const Case cases[] = {
        {"while the playing song still decodes", true, List::namingThePlayingEntry, false, 2},
        {"without the playing entry", false, List::withoutThePlayingEntry, false, 2},
        {"without the playing entry while it decodes", true, List::withoutThePlayingEntry, false, 2},
        {"from a stale run", false, List::namingThePlayingEntry, true, 1},
        {"from a stale run while the song decodes", true, List::namingThePlayingEntry, true, 1},
    };
    const std::int64_t lengths[] = {0, 30011, 40009};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::int64_t lengthA = c.stillDecoding ? longerThanTheLead : 100003;
        OfflineRig rig;
        auto a = songEntry(0), b = songEntry(1), n = songEntry(2);
        auto sourceA = fileSource(a, codedFlac(0, lengthA));
        auto token = randomUUID();
        rig.pipeline->start({sourceA, fileSource(b, codedFlac(1, lengths[1]))}, 0, true, token, false);
        if (c.stillDecoding) {
            rig.log.waitFor(token, Event::buffered(a.id));
            waitForFullLead(rig);
        } else {
            rig.log.waitFor(token, Event::prepared(b.id));
        }

        std::vector<AudioPipeline::Source> list;
        if (c.list == List::namingThePlayingEntry) list.push_back(sourceA);
        list.push_back(fileSource(n, codedFlac(2, lengths[2])));
        rig.pipeline->updateUpcoming(list, c.staleToken ? randomUUID() : token, false);
        waitForControls(rig);

        const auto& following = c.follows == 2 ? n : b;
        std::size_t rendered = 0;
        if (c.stillDecoding) {
            // Room for the rest: the song decodes to its end and chains.
            rendered = 200000;
            rig.render(rendered);
            rig.log.waitFor(token, Event::prepared(a.id));
        }
        rig.log.waitFor(token, Event::prepared(following.id));
        rig.render(static_cast<std::size_t>(lengthA + lengths[c.follows]) + silenceAfter - rendered);
        rig.log.waitFor(token, Event::ended());

        PCMBuffer expected = codedFrames(0, 0, lengthA);
        append(expected, codedFrames(c.follows, 0, lengths[c.follows]));
        append(expected, silence(silenceAfter));
        expectSameFrames(rig.output, expected);
        auto events = rig.log.of(token);
        EXPECT_EQ(count(events, Event::began(following.id)), 1u);
        EXPECT_EQ(count(events, Event::began((c.follows == 2 ? b : n).id)), 0u);
        EXPECT_EQ(count(events, Event::ended()), 1u);
    }
}

// The songs ahead that a new list plans the same way (same entry, same
// plan) stay as they were opened and decoded: no song is read again. From
// the first song planned otherwise on, the chain follows the new list.
TEST(PipelineUpcoming, KeepsTheSongsAheadThatTheNewListPlansTheSameWay) {
    struct Case {
        const char* name;
        bool nextStillDecoding; // the next song waits for room, the one after it is not open yet
        bool nextElsewhere;     // the new list reads the next song from another file
        bool afterElsewhere;    // ... or the song after it
        std::map<std::string, int> opens;
        std::vector<std::pair<int, std::int64_t>> heard; // coded song, frames
    };
    const std::int64_t a = 20011, b = 30011, longB = longerThanTheLead, c = 40009, otherB = 25013,
                       otherC = 35017;
    const Case cases[] = {
        {"the same list while the next song decodes",
         true,
         false,
         false,
         {{"b", 1}, {"c", 1}},
         {{0, a}, {1, longB}, {2, c}}},
        {"the same list with the songs ahead decoded",
         false,
         false,
         false,
         {{"b", 1}, {"c", 1}},
         {{0, a}, {1, b}, {2, c}}},
        {"the song after next read from elsewhere",
         false,
         false,
         true,
         {{"b", 1}, {"c", 1}, {"c2", 1}},
         {{0, a}, {1, b}, {4, otherC}}},
        {"the next song read from elsewhere",
         false,
         true,
         false,
         {{"b", 1}, {"b2", 1}, {"c", 2}},
         {{0, a}, {3, otherB}, {2, c}}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        OfflineRig rig;
        auto entryA = songEntry(0), entryB = songEntry(1), entryC = songEntry(2);
        std::map<std::string, std::shared_ptr<std::atomic<int>>> opened;
        auto counted = [&](const QueueEntry& entry, const std::string& plan, int song, std::int64_t frames) {
            auto& count = opened[plan];
            if (!count) count = std::make_shared<std::atomic<int>>(0);
            return AudioPipeline::Source(
                entry,
                [count, path = codedFlac(song, frames)](double) {
                    ++*count;
                    return AudioPipeline::ResolvedSource::file(path);
                },
                std::make_shared<const std::string>(plan));
        };
        const std::int64_t lengthB = test.nextStillDecoding ? longB : b;
        auto sourceA = counted(entryA, "a", 0, a);
        auto token = randomUUID();
        rig.pipeline->start({sourceA, counted(entryB, "b", 1, lengthB), counted(entryC, "c", 2, c)}, 0, true,
                            token, false);
        if (test.nextStillDecoding) {
            rig.log.waitFor(token, Event::buffered(entryB.id));
            waitForFullLead(rig);
        } else {
            rig.log.waitFor(token, Event::prepared(entryC.id));
        }

        rig.pipeline->updateUpcoming(
            {sourceA,
             test.nextElsewhere ? counted(entryB, "b2", 3, otherB) : counted(entryB, "b", 1, lengthB),
             test.afterElsewhere ? counted(entryC, "c2", 4, otherC) : counted(entryC, "c", 2, c)},
            token, false);
        waitForControls(rig);

        std::size_t rendered = 0;
        if (test.nextStillDecoding) {
            rendered = 200000;
            rig.render(rendered);
        }
        // Every opening of a song ends decoded before the rest is rendered.
        auto expectedOpens = [&](const std::string& plan) {
            auto found = test.opens.find(plan);
            return static_cast<std::size_t>(found == test.opens.end() ? 0 : found->second);
        };
        rig.log.waitFor(token, Event::prepared(entryB.id), expectedOpens("b") + expectedOpens("b2"));
        rig.log.waitFor(token, Event::prepared(entryC.id), expectedOpens("c") + expectedOpens("c2"));
        std::int64_t total = 0;
        for (auto [song, frames] : test.heard)
            total += frames;
        rig.render(static_cast<std::size_t>(total) + silenceAfter - rendered);
        rig.log.waitFor(token, Event::ended());

        std::map<std::string, int> actual;
        for (const auto& [plan, count] : opened)
            if (plan != "a" && count->load() > 0) actual[plan] = count->load();
        EXPECT_EQ(actual, test.opens);
        EXPECT_EQ(opened["a"]->load(), 1);
        PCMBuffer expected;
        for (auto [song, frames] : test.heard)
            append(expected, codedFrames(song, 0, frames));
        append(expected, silence(silenceAfter));
        expectSameFrames(rig.output, expected);
        auto events = rig.log.of(token);
        for (const auto& entry : {entryA, entryB, entryC})
            EXPECT_EQ(count(events, Event::began(entry.id)), 1u) << entry.id;
    }
}

// A list made before its maker heard that the playing song began, which no
// longer holds that song (removed as it began) but names a song that played
// before it: the playing song ends where it may end now (at the end of the
// buffer that plays, or where it stands paused) and what the list has after
// the song it names follows there, or nothing. Nothing that ended plays
// again, and a song still decoding stops without a failure.
TEST(PipelineUpcoming, AListWithoutTheSongThatJustBeganEndsItThere) {
    struct Case {
        const char* name;
        std::int64_t into; // frames of the removed song rendered when the list comes
        bool paused;
        bool between;      // a short song played between the one named and the removed one
        bool namesBetween; // the list names that song too (its maker heard of neither)
        bool followed;     // the list has a song after the one it names
        bool stillDecoding;
    };
    const Case cases[] = {
        {"playing, its start reported", 9600, false, false, false, true, false},
        {"playing, its start not reported yet", 100, false, false, false, true, false},
        {"paused inside it", 9600, true, false, false, true, false},
        {"with nothing after the song named", 9600, false, false, false, false, false},
        {"after a song the list also names", 9600, false, true, true, true, false},
        {"after a song the list no longer holds either", 9600, false, true, false, true, false},
        {"while it still decodes", 9600, false, false, false, true, true},
    };
    const std::int64_t lengthA = 60013, lengthX = 20011, lengthC = 40009;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::int64_t lengthB = c.stillDecoding ? longerThanTheLead : 50021;
        OfflineRig rig;
        auto a = songEntry(0), x = songEntry(3), b = songEntry(1), n = songEntry(2);
        auto sourceA = fileSource(a, codedFlac(0, lengthA)), sourceX = fileSource(x, codedFlac(3, lengthX));
        std::vector<AudioPipeline::Source> chain = {sourceA};
        if (c.between) chain.push_back(sourceX);
        chain.push_back(fileSource(b, codedFlac(1, lengthB)));
        chain.push_back(fileSource(n, codedFlac(2, lengthC)));
        auto token = randomUUID();
        rig.pipeline->start(chain, 0, true, token, false);
        if (c.stillDecoding) {
            rig.log.waitFor(token, Event::buffered(b.id));
            waitForFullLead(rig);
        } else {
            rig.log.waitFor(token, Event::prepared(n.id));
        }
        const std::int64_t startB = lengthA + (c.between ? lengthX : 0);
        rig.render(static_cast<std::size_t>(startB + c.into));
        // What was rendered has been told.
        rig.engine->waitForNotifications();
        if (c.paused) {
            rig.pipeline->pause();
            waitForNode(*rig.pipeline, false);
        }

        const std::size_t preparedBefore = count(rig.log.of(token), Event::prepared(n.id));
        std::vector<AudioPipeline::Source> list = {sourceA};
        if (c.namesBetween) list.push_back(sourceX);
        if (c.followed) list.push_back(fileSource(n, codedFlac(2, lengthC)));
        rig.pipeline->updateUpcoming(list, token, false);
        if (c.paused) {
            rig.pipeline->resume();
            waitForNode(*rig.pipeline, true);
        } else {
            waitForControls(rig);
        }
        if (c.followed) rig.log.waitFor(token, Event::prepared(n.id), preparedBefore + 1);
        rig.render(static_cast<std::size_t>(c.into + AudioPipeline::readFrames + lengthC) + silenceAfter);
        // The end of the chain, or a song that had ended beginning again.
        rig.log.waitFor(token, [&](const std::vector<Event>& events) {
            return count(events, Event::ended()) > 0 || count(events, Event::began(a.id)) > 1;
        });

        // Where the removed song stopped: the first frame from its start on
        // that is not its own.
        std::int64_t heard = 0;
        while (startB + heard < static_cast<std::int64_t>(rig.output.frameLength())) {
            auto origin = codedOrigin(rig.output.channels[0][static_cast<std::size_t>(startB + heard)]);
            if (!origin || origin->first != 1) break;
            ++heard;
        }
        if (c.paused)
            EXPECT_EQ(heard, c.into);
        else {
            EXPECT_GT(heard, c.into);
            EXPECT_LE(heard, c.into + AudioPipeline::readFrames);
        }
        PCMBuffer expected = codedFrames(0, 0, lengthA);
        if (c.between) append(expected, codedFrames(3, 0, lengthX));
        append(expected, codedFrames(1, 0, heard));
        if (c.followed) append(expected, codedFrames(2, 0, lengthC));
        if (expected.frameLength() <= rig.output.frameLength()) {
            append(expected, silence(rig.output.frameLength() - expected.frameLength()));
            expectSameFrames(rig.output, expected);
        }

        auto events = rig.log.of(token);
        EXPECT_EQ(count(events, Event::began(a.id)), 1u);
        EXPECT_EQ(count(events, Event::began(x.id)), c.between ? 1u : 0u);
        EXPECT_EQ(count(events, Event::began(b.id)), 1u);
        EXPECT_EQ(count(events, Event::began(n.id)), c.followed ? 1u : 0u);
        EXPECT_EQ(count(events, Event::ended()), 1u);
        for (const auto& event : events)
            EXPECT_NE(event.kind, Kind::failed) << event.message;
    }
}

} // namespace
} // namespace sorvalind::testing
