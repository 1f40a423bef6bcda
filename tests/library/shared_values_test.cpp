/*
 * Tests three pieces of value sharing. SharedOptional is an optional whose copies point at one
 * value until one of them is given a new value. SharingPool hands out shared copies of a value it
 * makes once, looked up by a key and a hash. ValueSharing, while a Scope is open, makes JSON
 * decoding of songs reuse one value for equal texts and lists. Counted tracks its live instances,
 * so the pool test can tell how many values exist and when the last copy frees one.
 */
#include "library/json_coding.h"
#include "library/shared_optional.h"
#include "library/song.h"
#include "library/value_sharing.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace sorvalind::test {
namespace {

using Text = SharedOptional<std::string>;

TEST(SharedOptional, ReadsAndComparesLikeAnOptional) {
    const Text empty;
    const Text flac("flac");
    EXPECT_FALSE(empty.has_value());
    EXPECT_TRUE(empty == std::nullopt);
    EXPECT_EQ(empty.value_or("none"), "none");
    EXPECT_THROW((void)empty.value(), std::bad_optional_access);
    EXPECT_EQ(std::optional<std::string>(empty), std::nullopt);

    EXPECT_TRUE(flac);
    EXPECT_EQ(*flac, "flac");
    // operator-> reaches the held string like std::optional's does.
    EXPECT_EQ(flac->size(), 4u);
    EXPECT_EQ(flac.value_or("none"), "flac");
    EXPECT_TRUE(flac == "flac");
    EXPECT_TRUE(flac == std::string("flac"));
    EXPECT_TRUE(flac == std::optional<std::string>("flac"));
    EXPECT_FALSE(flac == std::optional<std::string>());
    EXPECT_FALSE(flac == std::nullopt);
    EXPECT_FALSE(flac == empty);
    // Equality compares contents, not identity: a separately built Text with the same string is
    // equal.
    EXPECT_TRUE(flac == Text(std::string("flac")));
    EXPECT_EQ(std::optional<std::string>(flac), std::optional<std::string>("flac"));

    SharedOptional<std::vector<int>> list;
    // Assignment accepts a braced list, nullopt and a std::optional.
    list = {1, 2, 3};
    EXPECT_EQ(list->size(), 3u);
    list = std::nullopt;
    EXPECT_FALSE(list);
    list = std::optional<std::vector<int>>(std::vector{4});
    EXPECT_EQ(list->front(), 4);
}

TEST(SharedOptional, ACopySharesTheValueAndAReplacementLeavesIt) {
    Text original("Album");
    Text copy = original;
    // sharesWith reports that both point at one value. Assigning "Other" gives the copy a value of
    // its own and leaves the original at "Album".
    EXPECT_TRUE(copy.sharesWith(original));
    copy = "Other";
    EXPECT_EQ(*original, "Album");
    EXPECT_EQ(*copy, "Other");
    // The moved-from one is left empty, unlike a moved-from std::optional, which stays engaged.
    const Text moved = std::move(copy);
    EXPECT_FALSE(copy.has_value());
    EXPECT_EQ(*moved, "Other");
    // emplace forwards constructor arguments: std::string(3, 'x') gives "xxx".
    copy.emplace(3, 'x');
    EXPECT_EQ(*copy, "xxx");
    copy.reset();
    EXPECT_FALSE(copy);
}

// A value that counts its live instances.
struct Counted {
    // alive is constructions minus destructions, so temporaries made by a factory also count while
    // they live.
    static inline int alive = 0;
    int key;
    explicit Counted(int k) : key(k) { ++alive; }
    Counted(const Counted& other) : key(other.key) { ++alive; }
    ~Counted() { --alive; }
    // Comparing with an int lets the pool match a stored value against the key it was asked for.
    bool operator==(int other) const { return key == other; }
    bool operator==(const Counted& other) const { return key == other.key; }
};

TEST(SharingPool, LentCopiesKeepTheirValueForExactlyAsLongAsTheyLive) {
    std::vector<SharedOptional<Counted>> kept;
    {
        SharingPool<Counted> pool;
        auto make = [] { return Counted(7); };
        // All four requests give key 7 and hash 7, so the value is made and kept once and all four
        // copies share it.
        for (int i = 0; i < 4; ++i)
            kept.push_back(pool.share(7, 7, make));
        kept.push_back(pool.share(8, 7, [] { return Counted(8); })); // same hash, other value
        // One 7 and one 8: the 8 has the same hash but differs under ==, so it gets a value of its
        // own.
        EXPECT_EQ(Counted::alive, 2);
        EXPECT_TRUE(kept[0].sharesWith(kept[3]));
        EXPECT_FALSE(kept[0].sharesWith(kept[4]));
        // Dropped while the pool lives, and copied the ordinary way.
        kept.erase(kept.begin());
        // After the erase, kept holds three 7s and the 8 at index 3; pushing a copy of the front
        // gives a fourth 7 at index 4.
        kept.push_back(kept.front());
    }
    // Both values outlive the pool, because the copies it lent still hold them.
    EXPECT_EQ(Counted::alive, 2);
    EXPECT_EQ(kept.front()->key, 7);
    kept.erase(kept.begin() + 3); // the 8
    // Erasing the only copy of the 8 destroys it, and clear() drops the last copies of the 7.
    EXPECT_EQ(Counted::alive, 1);
    kept.clear();
    EXPECT_EQ(Counted::alive, 0);
}

Song decoded(const std::string& text) {
    // Whether values are shared depends only on whether a ValueSharing::Scope is open around this
    // call.
    return fromJSONText<Song>(text);
}

// The two songs agree in artist, album, albumId, suffix, artists and genres, and differ in id,
// title and path.
const std::string first =
    R"({"id":"s1","title":"One","artist":"Ann","album":"Album","albumId":"al1","suffix":"flac",)"
    R"("artists":[{"id":"ar1","name":"Ann"}],"genres":[{"name":"Jazz"}],"path":"Ann/Album/1.flac"})";
const std::string second =
    R"({"id":"s2","title":"Two","artist":"Ann","album":"Album","albumId":"al1","suffix":"flac",)"
    R"("artists":[{"id":"ar1","name":"Ann"}],"genres":[{"name":"Jazz"}],"path":"Ann/Album/2.flac"})";

TEST(ValueSharing, SongsDecodedThroughOneShareTheirEqualValuesAndStayTheSame) {
    ValueSharing sharing;
    Song a, b;
    {
        // The Scope makes sharing current for its lifetime; once it closes, current() is nullptr
        // again.
        const ValueSharing::Scope scope(sharing);
        a = decoded(first);
        b = decoded(second);
    }
    // Equal texts and lists are one value; different ones are not.
    EXPECT_TRUE(a.album.sharesWith(b.album));
    EXPECT_TRUE(a.artist.sharesWith(b.artist));
    EXPECT_TRUE(a.suffix.sharesWith(b.suffix));
    EXPECT_TRUE(a.artists.sharesWith(b.artists));
    EXPECT_TRUE(a.genres.sharesWith(b.genres));
    // The paths differ, so each song keeps its own.
    EXPECT_FALSE(a.path.sharesWith(b.path));
    EXPECT_EQ(*b.path, "Ann/Album/2.flac");
    // Sharing changes nothing a reader sees, the stored text included.
    EXPECT_EQ(a, decoded(first));
    EXPECT_EQ(toJSONText(b), toJSONText(decoded(second)));

    // Outside the scope every decode has values of its own.
    const Song c = decoded(first);
    EXPECT_FALSE(c.album.sharesWith(a.album));
    EXPECT_EQ(ValueSharing::current(), nullptr);
}

} // namespace
} // namespace sorvalind::test
