/*
 * Tests SongPositions, an index built from a song list that returns every position holding an
 * identifier, in ascending order. find takes the list again on each call and returns only
 * positions where that list still holds the identifier. So a list edited in place keeps working,
 * and another list gives no wrong positions. Building takes an optional stop token and throws
 * CancellationError when stop was already requested.
 */
#include "library/song_positions.h"

#include "runtime/cancellation.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace sorvalind::test {
namespace {

std::vector<Song> songsWithIDs(const std::vector<std::string>& ids) {
    std::vector<Song> songs;
    for (const std::string& id : ids)
        songs.push_back(Song::make(id, "Title " + id));
    return songs;
}

std::vector<std::size_t> found(const SongPositions& index, const std::vector<Song>& songs,
                               const std::string& id) {
    // The returned range is copied into a vector so results can be compared with EXPECT_EQ.
    const auto positions = index.find(songs, id);
    return {positions.begin(), positions.end()};
}

TEST(SongPositions, FindsEveryPositionOfAnIdentifierAscending) {
    std::vector<std::string> ids;
    for (int i = 0; i < 5000; ++i)
        ids.push_back("so-" + std::to_string(i));
    // "twice" replaces so-3, so-7 and so-4999, so so-3 is found nowhere.
    ids[3] = ids[7] = ids[4999] = "twice";
    const std::vector<Song> songs = songsWithIDs(ids);
    const SongPositions index(songs);

    EXPECT_EQ(found(index, songs, "twice"), (std::vector<std::size_t>{3, 7, 4999}));
    EXPECT_EQ(found(index, songs, "so-0"), (std::vector<std::size_t>{0}));
    EXPECT_EQ(found(index, songs, "so-4998"), (std::vector<std::size_t>{4998}));
    EXPECT_TRUE(found(index, songs, "so-3").empty());
    EXPECT_TRUE(found(index, songs, "").empty());
    // Every 97th position is sampled, skipping those that hold "twice".
    for (std::size_t position = 0; position < songs.size(); position += 97) {
        if (ids[position] != "twice") {
            EXPECT_EQ(found(index, songs, ids[position]), std::vector<std::size_t>{position});
        }
    }

    const std::vector<Song> none;
    // An index of an empty list finds nothing, and so does a default one, even when it is handed a
    // full list.
    EXPECT_TRUE(found(SongPositions(none), none, "so-1").empty());
    EXPECT_TRUE(found(SongPositions(), songs, "so-1").empty());
}

TEST(SongPositions, ServesAListEditedInPlaceAndNothingWrongForAnother) {
    const std::vector<Song> songs = songsWithIDs({"a", "b", "a", "c"});
    const SongPositions index(songs);

    std::vector<Song> edited = songs;
    // Only a field other than the identifier changes, so both positions stay valid.
    edited[2].starred = "pending";
    EXPECT_EQ(found(index, edited, "a"), (std::vector<std::size_t>{0, 2}));

    // Another list: only positions that hold the song come back.
    const std::vector<Song> other = songsWithIDs({"a", "b", "x"});
    // The index lists "a" at 0 and 2; the other list holds "a" at 0 and "x" at 2, so only 0 comes
    // back.
    EXPECT_EQ(found(index, other, "a"), (std::vector<std::size_t>{0}));
    EXPECT_TRUE(found(index, other, "c").empty());
    // Here position 0 holds "c" and position 2 is past the end of the two-song list, so neither
    // index entry for "a" is returned.
    EXPECT_TRUE(found(index, songsWithIDs({"c", "a"}), "a").empty());
}

TEST(SongPositions, AStoppedIndexingThrows) {
    const std::vector<Song> songs = songsWithIDs({"a", "b"});
    std::stop_source stop;
    // Stop is requested before construction, so indexing throws at once.
    stop.request_stop();
    EXPECT_THROW(SongPositions(songs, stop.get_token()), CancellationError);
}

} // namespace
} // namespace sorvalind::test
