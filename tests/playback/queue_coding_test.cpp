#include "playback/queue_state.h"

#include "library/json_coding.h"
#include "library/json_document.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace sorvalind {
namespace {

using nlohmann::json;

QueueState sampleQueue() {
    Song full = Song::make("s1", "Full", "Artist", "al-1");
    full.duration = 215.5;
    full.suffix = "flac";
    full.userRating = 4;
    full.starred = "pending";
    QueueState queue;
    queue.replace({full, Song::make("s2", "Two"), Song::make("s3", "Three"), Song::make("s4", "Four")},
                  std::nullopt, 1);
    queue.enqueue({Song::make("m", "Manual")}, false);
    queue.repeatMode = RepeatMode::all;
    queue.shuffle = true;
    return queue;
}

TEST(QueueCoding, RoundTripIsEqualEntryByEntry) {
    for (QueueState queue : {sampleQueue(), QueueState()}) {
        QueueState back = fromJSONText<QueueState>(toJSONText(queue));
        EXPECT_EQ(back, queue);
        EXPECT_EQ(toJSONText(back), toJSONText(queue));
    }
    // Past the end: no current entry, and the key is left out.
    QueueState ended = sampleQueue();
    ended.repeatMode = RepeatMode::off;
    while (ended.advance()) {
    }
    json encoded = ended.encode();
    EXPECT_FALSE(encoded.contains("current"));
    EXPECT_EQ(fromJSON<QueueState>(encoded), ended);
    // The text written entry by entry is the tree's own text, its flag
    // "true" followed by a space to take as much room as "false".
    for (const QueueState& queue : {sampleQueue(), ended, QueueState()}) {
        std::string tree = toJSONText(queue);
        if (queue.shuffle) tree.replace(tree.size() - 5, 5, "true }");
        EXPECT_EQ(queue.encodeText(), tree);
    }
}

TEST(QueueCoding, WritesTheStoredShape) {
    QueueState queue = sampleQueue();
    json encoded = queue.encode();
    std::set<std::string> keys;
    for (const auto& [key, value] : encoded.items())
        keys.insert(key);
    EXPECT_EQ(keys, (std::set<std::string>{"current", "manual", "context", "history", "originalOrder",
                                           "repeatMode", "shuffle"}));
    EXPECT_EQ(encoded["repeatMode"], "all");
    EXPECT_EQ(encoded["shuffle"], true);
    EXPECT_EQ(encoded["current"]["song"]["title"], "Two");
    EXPECT_EQ(encoded["history"][0]["song"]["duration"], 215.5);
    EXPECT_EQ(encoded["originalOrder"].size(), 4u);
    const std::string id = encoded["current"]["id"];
    EXPECT_EQ(id.size(), 36u);
    EXPECT_EQ(id.find_first_of("abcdef"), std::string::npos) << id;
}

// A queue as an earlier version of the program stored it: no "current",
// lower-case identifiers, keys it does not know.
constexpr const char* kStoredQueue = R"({
  "shuffle": false, "repeatMode": "one", "volumeHint": 3,
  "manual": [{"id": "0f8fad5b-d9cb-469f-a165-70867728950e", "song": {"id": "9", "title": "Nine", "x": 1}}],
  "context": [],
  "history": [{"id": "7C9E6679-7425-40DE-944B-E07FC1F90AE7", "song": {"id": "1", "title": "One",
               "duration": 180, "artists": [{"id": "a", "name": "A"}]}}],
  "originalOrder": ["7c9e6679-7425-40de-944b-e07fc1f90ae7"]
})";

TEST(QueueCoding, DecodesAStoredQueue) {
    QueueState queue = fromJSONText<QueueState>(kStoredQueue);
    EXPECT_FALSE(queue.current);
    EXPECT_EQ(queue.repeatMode, RepeatMode::one);
    ASSERT_EQ(queue.manual.size(), 1u);
    EXPECT_EQ(queue.manual[0].id, "0F8FAD5B-D9CB-469F-A165-70867728950E");
    EXPECT_EQ(queue.manual[0].song->title, "Nine");
    ASSERT_EQ(queue.history.size(), 1u);
    EXPECT_EQ(queue.history[0].song->duration, 180.0);
    // Identifiers compare as the same UUID whatever case they were stored in.
    EXPECT_EQ(queue.originalOrder, std::vector<std::string>{queue.history[0].id});

    json withNull = json::parse(kStoredQueue);
    withNull["current"] = nullptr;
    EXPECT_FALSE(fromJSON<QueueState>(withNull).current);

    // A restored queue plays on: repeat one is lifted to start the manual entry.
    EXPECT_TRUE(queue.enqueue({}, false));
    EXPECT_EQ(queue.current->song->id, "9");
}

// The text reader against the tree decoder: the same queue, or the same
// error at the same place, for texts a writer of another order, spacing or
// escaping could have left.
// The text handed over `size` bytes at a time, as a long stored value is
// read: values, strings and escapes cut at every place.
TextPieces inPieces(const std::string& text, std::size_t size) {
    auto at = std::make_shared<std::size_t>(0);
    return [&text, size, at](std::span<char> into) {
        const std::size_t count = std::min({size, into.size(), text.size() - *at});
        std::copy_n(text.data() + *at, count, into.data());
        *at += count;
        return count;
    };
}

TEST(QueueCoding, TheTextReaderAgreesWithTheTreeDecoder) {
    const std::string entry =
        R"({"id": "0f8fad5b-d9cb-469f-a165-70867728950e", "song": {"id": "9", "title": "N\u00efne"}})";
    const std::string other =
        R"({"id":"7C9E6679-7425-40DE-944B-E07FC1F90AE7","song":{"id":"1","title":"One"}})";
    const std::string rest =
        R"("originalOrder": ["7c9e6679-7425-40de-944b-e07fc1f90ae7"], "repeatMode": "all")";
    const std::string texts[] = {
        // Keys in another order, spaces and line breaks, an unknown nested key.
        "{\n \"shuffle\" : true ,\"extra\": {\"a\": [1, {\"b\": null}]}, \"current\": " + other +
            ", \"manual\": [" + entry + "], \"context\" : [ ], \"history\": [], " + rest + " }\n",
        // A key given twice: the first counts.
        R"({"shuffle": false, "shuffle": true, "current": null, "manual": [], "context": [)" + entry +
            "], \"context\": [], \"history\": [" + other + "], " + rest + "}",
        // An escaped key.
        R"({"shuf\u0066le": true, "manual": [], "context": [], "history": [], )" + rest + "}",
        // Errors inside and around the lists.
        R"({"shuffle": true, "manual": [7], "context": [], "history": [], )" + rest + "}",
        R"({"shuffle": true, "manual": [], "context": [)" + entry + ", {\"id\": 3}], \"history\": [], " +
            rest + "}",
        R"({"shuffle": true, "manual": null, "context": [], "history": [], )" + rest + "}",
        R"({"shuffle": true, "manual": [], "context": [], "history": {}, )" + rest + "}",
        R"({"shuffle": "yes", "manual": [], "context": [], "history": [], )" + rest + "}",
        R"({"shuffle": true, "manual": [], "context": [], )" + rest + "}",
        R"({"shuffle": true, "manual": [], "context": [], "history": [], "originalOrder": [], "repeatMode": null})",
        "[1, 2]",
    };
    for (const std::string& text : texts) {
        std::optional<QueueState> tree;
        std::string treeError;
        try {
            tree = QueueState::decode(JSONDocument(text).root());
        } catch (const DecodingError& error) {
            treeError = error.path() + ": " + error.what();
        }
        for (const std::size_t piece : {std::size_t{0}, std::size_t{1}, std::size_t{2}, std::size_t{7}}) {
            try {
                const QueueState read =
                    piece == 0 ? fromJSONText<QueueState>(text) : readQueueText(inPieces(text, piece));
                ASSERT_TRUE(tree) << text << "\nthe tree decoder failed: " << treeError;
                EXPECT_EQ(read, *tree) << text << "\nin pieces of " << piece;
            } catch (const DecodingError& error) {
                EXPECT_EQ(error.path() + ": " + error.what(), treeError)
                    << text << "\nin pieces of " << piece;
            }
        }
    }
}

// A restored queue of a whole library holds its own songs until the
// library's list is loaded: the texts and credit lists an album's songs
// repeat are each read into memory once.
TEST(QueueCoding, TheTextReaderKeepsARepeatedValueOnce) {
    Artist artist;
    artist.id = "ar-1";
    artist.name = "Artist";
    std::vector<Song> songs;
    for (int track = 1; track <= 3; ++track) {
        Song song =
            Song::make("s" + std::to_string(track), "Track " + std::to_string(track), "Artist", "al-1");
        song.album = "Album";
        song.artists = std::vector<Artist>{artist};
        song.genres = std::vector<ItemGenre>{ItemGenre{"Rock"}};
        song.path = "Artist/Album/" + std::to_string(track) + ".flac";
        songs.push_back(std::move(song));
    }
    QueueState queue;
    queue.replace(songs, std::nullopt, 0);
    const QueueState read = readQueueText(queue.encodeText());
    ASSERT_EQ(read, queue);
    const auto all = read.entries();
    for (std::size_t index = 1; index < all.size(); ++index) {
        const Song& first = *all[0].song;
        const Song& song = *all[index].song;
        EXPECT_EQ(&*song.album, &*first.album);
        EXPECT_EQ(&*song.artist, &*first.artist);
        EXPECT_EQ(&*song.albumId, &*first.albumId);
        EXPECT_EQ(&*song.artists, &*first.artists);
        EXPECT_EQ(&*song.genres, &*first.genres);
    }
}

// The text reader finds where each value ends by itself: a text cut short
// anywhere, or not JSON anywhere, is refused as a whole, never read past.
TEST(QueueCoding, TheTextReaderRefusesACutOrBrokenText) {
    const std::string text = sampleQueue().encodeText();
    for (std::size_t length = 0; length < text.size(); ++length) {
        const std::string cut = text.substr(0, length);
        EXPECT_THROW(fromJSONText<QueueState>(cut), DecodingError) << length;
        EXPECT_THROW(readQueueText(inPieces(cut, 3)), DecodingError) << length;
    }
    const std::string lists = R"("manual": [], "context": [], "history": [], "originalOrder": [])";
    const std::string rest = lists + R"(, "repeatMode": "off", "shuffle": false)";
    for (
        const std::string& broken : std::vector<std::string>{
            R"({"extra": "unclosed, )" + rest + "}",
            R"({"extra": [1, {"a": 2]}, )" + rest + "}",
            R"({"extra": [1}, )" + rest + "}",
            R"({"extra": 1 )" + rest + "}",
            R"({"extra" 1, )" + rest + "}",
            R"({extra: 1, )" + rest + "}",
            R"({"extra": , )" + rest + "}",
            "{" + rest + "} {}",
            "{" + rest + ",}",
            R"({"manual": [,], "context": [], "history": [], "originalOrder": [], "repeatMode": "off", "shuffle": false})",
            R"({"manual": [] "context": [], "history": [], "originalOrder": [], "repeatMode": "off", "shuffle": false})",
            R"({"current": {"id": "x"]}, )" + rest + "}",
            R"({"shuffle": tru)",
            // Not JSON where the reader does not look.
            R"({"extra": [1 2], )" + rest + "}",
            R"({"shuffle": true, "shuffle": yes, )" + lists + R"(, "repeatMode": "off"})",
            R"({"current": null, "current": {"id": }, )" + rest + "}",
        }) {
        EXPECT_THROW(fromJSONText<QueueState>(broken), DecodingError) << broken;
        EXPECT_THROW(readQueueText(inPieces(broken, 1)), DecodingError) << broken;
    }
    // What it skips may hold any JSON, strings with escaped quotes and
    // brackets included.
    const std::string escaped = R"({"extra": {"a": ["]\"}", {"b": "\\"}], "c": null}, )" + rest + "}";
    EXPECT_NO_THROW(fromJSONText<QueueState>(escaped));
    EXPECT_NO_THROW(readQueueText(inPieces(escaped, 1)));
}

TEST(QueueCoding, RefusesAMalformedQueueAsAWhole) {
    const json good = json::parse(kStoredQueue);
    ASSERT_NO_THROW(fromJSON<QueueState>(good));
    struct Case {
        const char* pointer;
        json value; // null with `remove` set means: take the key out
        bool remove;
        const char* path;
    } cases[] = {
        {"/repeatMode", "shuffle", false, "repeatMode"},
        {"/repeatMode", "One", false, "repeatMode"},
        {"/repeatMode", nullptr, true, "repeatMode"},
        {"/shuffle", "false", false, "shuffle"},
        {"/shuffle", nullptr, true, "shuffle"},
        {"/context", nullptr, true, "context"},
        {"/history", json::object(), false, "history"},
        {"/originalOrder/0", "not-a-uuid", false, "originalOrder[0]"},
        {"/originalOrder/0", 7, false, "originalOrder[0]"},
        {"/manual/0/id", "0f8fad5b-d9cb-469f-a165", false, "manual[0].id"},
        {"/manual/0/song", nullptr, true, "manual[0].song"},
        {"/manual/0/song/title", nullptr, true, "manual[0].song.title"},
        {"/current", "0f8fad5b-d9cb-469f-a165-70867728950e", false, "current"},
        {"/current", json{{"id", "0f8fad5b-d9cb-469f-a165-70867728950e"}}, false, "current.song"},
    };
    for (const Case& c : cases) {
        json broken = good;
        json::json_pointer pointer(c.pointer);
        if (c.remove) {
            broken[pointer.parent_pointer()].erase(pointer.back());
        } else {
            broken[pointer] = c.value;
        }
        try {
            fromJSON<QueueState>(broken);
            ADD_FAILURE() << c.pointer << " decoded";
        } catch (const DecodingError& error) {
            EXPECT_EQ(error.path(), c.path) << c.pointer;
        }
    }
    EXPECT_THROW(fromJSONText<QueueState>("not json"), DecodingError);
    EXPECT_THROW(fromJSONText<QueueState>("[]"), DecodingError);
}

} // namespace
} // namespace sorvalind
