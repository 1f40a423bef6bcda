/*
 * Checks how LibraryRepository::edit changes a stored song, album or artist and queues a
 * PendingEdit, and how acknowledge and pendingEdits work on that queue. storeSong first ingests a
 * one-song page under generation "g" so a song row exists to edit. The queue keeps one entry per
 * item and kind, and a later edit replaces the value. acknowledge removes an entry only when its
 * value still matches. A failed queue write also undoes the item's change, so the row write and
 * the queue write succeed or fail together.
 */
#include "store_test_support.h"

#include "errors/database_error.h"

namespace sorvalind::test {
namespace {

using EditsTest = StoreTest;
using Edits = std::vector<LibraryRepository::PendingEdit>;

// Wraps the song, with any albums and artists, in one SearchPage so a test can store it before
// editing.
void storeSong(LibraryRepository& store, const Song& song, std::vector<Album> albums = {},
               std::vector<Artist> artists = {}) {
    store.ingest(SearchPage::make(std::move(artists), std::move(albums), {song}), "g");
}

TEST_F(EditsTest, SongFavouriteAndRating) {
    auto& store = open();
    auto song = Song::make("s1", "One", "Ann");
    song.starred = "2024-01-01";
    storeSong(store, song);
    // Snapshot of the counters, so the test can show that each of the two edits below moved the
    // songs counter.
    auto before = store.revisions();

    // Only the identifier of the argument counts.
    auto unfavourite = store.edit(Song::make("s1", "Whatever"), "favorite", 0);
    ASSERT_TRUE(unfavourite);
    EXPECT_EQ(unfavourite->title, "One");
    EXPECT_EQ(unfavourite->starred, std::nullopt);
    // The starred column holds a 0/1 flag, while the returned song's starred is nullopt here and
    // "pending" after favouriting.
    EXPECT_EQ(value("SELECT starred FROM songs"), "0");
    auto favourite = store.edit(song, "favorite", 1);
    EXPECT_EQ(favourite->starred, "pending");
    EXPECT_EQ(value("SELECT starred FROM songs"), "1");
    EXPECT_EQ(store.revisions().songs, before.songs + 2);

    // Song ratings are queued unbounded; the push bounds them.
    EXPECT_EQ(store.edit(song, "rating", 7)->userRating, 7);
    EXPECT_EQ(value("SELECT rating FROM songs"), "7");
    // Song keys are "id:kind" with no prefix. The favourite set to 0 and then 1 collapses into one
    // entry holding the later value.
    EXPECT_EQ(store.pendingEdits(), (Edits{{"s1:favorite", "s1", "favorite", 1, LibraryItemKind::song},
                                           {"s1:rating", "s1", "rating", 7, LibraryItemKind::song}}));

    // The same value again changes no row, so no counter moves.
    auto revisions = store.revisions();
    store.edit(song, "rating", 7);
    EXPECT_EQ(store.revisions(), revisions);

    // A song that is not stored gives nullopt and queues nothing, so the queue still has its two
    // entries.
    EXPECT_EQ(store.edit(Song::make("missing", "x"), "favorite", 1), std::nullopt);
    EXPECT_EQ(store.pendingEdits().size(), 2u);
}

TEST_F(EditsTest, AlbumAndArtistEditsStoreUnknownItemsAsDetailRows) {
    auto& store = open();
    auto album = Album::make("al1", "Album", "Ann");
    auto rated = store.rate(album, 7);
    // A rating of 7 is clamped to 5, and -2 is clamped to 0 below. The unknown album is written as
    // a row whose generation is "detail".
    EXPECT_EQ(rated.userRating, 5);
    EXPECT_EQ(value("SELECT id||'|'||title||'|'||artist||'|'||generation FROM albums"),
              "al1|Album|Ann|detail");
    EXPECT_EQ(store.rate(album, -2).userRating, 0);

    auto artist = Artist::make("ar1", "Ann");
    store.edit(artist, "favorite", 1);
    auto latest = store.edit(artist, "favorite", 0);
    EXPECT_EQ(latest.starred, std::nullopt);
    // Only the second and third counters moved: two album ratings and two artist favourites. Album
    // and artist edits return the item itself, not an optional.
    EXPECT_EQ(store.revisions(), (LibraryRevisions{0, 2, 2, 0, 0}));
    EXPECT_EQ(store.pendingEdits(),
              (Edits{{"album:al1:rating", "al1", "rating", 0, LibraryItemKind::album},
                     {"artist:ar1:favorite", "ar1", "favorite", 0, LibraryItemKind::artist}}));
}

TEST_F(EditsTest, StoredAlbumKeepsItsColumnsAndGeneration) {
    auto& store = open();
    auto album = Album::make("al1", "Album", "Ann");
    storeSong(store, Song::make("s1", "One"), {album});
    // The stored album wins over the argument's other fields.
    auto edited = store.edit(Album::make("al1", "Renamed"), "favorite", 1);
    // The stored name "Album" comes back, not the argument's "Renamed", and the row keeps
    // generation "g".
    EXPECT_EQ(edited.name, "Album");
    EXPECT_EQ(edited.starred, "pending");
    EXPECT_EQ(value("SELECT title||'|'||generation FROM albums"), "Album|g");
    // An unknown kind changes nothing but is still queued.
    EXPECT_EQ(store.edit(album, "shuffle", 3), edited);
    // The "shuffle" entry sits next to the favourite entry, so two entries are queued.
    EXPECT_EQ(store.pendingEdits().size(), 2u);
}

TEST_F(EditsTest, AcknowledgeRemovesOnlyTheSameValue) {
    auto& store = open();
    storeSong(store, Song::make("s1", "One"));
    store.edit(Song::make("s1", "One"), "rating", 3);
    auto sent = store.pendingEdits().front();
    store.edit(Song::make("s1", "One"), "rating", 4);
    // The sent value 3 no longer matches the queued 4, so the newer edit stays until an
    // acknowledge carries 4.
    store.acknowledge(sent);
    EXPECT_EQ(store.pendingEdits(), (Edits{{"s1:rating", "s1", "rating", 4, LibraryItemKind::song}}));
    sent.value = 4;
    store.acknowledge(sent);
    EXPECT_TRUE(store.pendingEdits().empty());
}

TEST_F(EditsTest, UnexpectedTargetReadsAsSongEdit) {
    auto& store = open();
    // 'Album' is not one of the target texts pendingEdits maps to a kind, so the row is read as a
    // song edit.
    raw().execute("INSERT INTO edits VALUES('x:favorite','x','favorite',1,'Album')");
    EXPECT_EQ(store.pendingEdits(), (Edits{{"x:favorite", "x", "favorite", 1, LibraryItemKind::song}}));
}

TEST_F(EditsTest, FailedEditChangesNeitherItemNorQueue) {
    auto& store = open();
    storeSong(store, Song::make("s1", "One"));
    auto before = store.revisions();
    // Queueing fails after the song row was rewritten.
    raw().execute("CREATE TRIGGER refuse BEFORE INSERT ON edits BEGIN SELECT RAISE(ABORT,'refused'); END;");
    try {
        store.edit(Song::make("s1", "One"), "favorite", 1);
        // Reached only if edit returned without throwing.
        FAIL() << "no failure";
    } catch (const DatabaseError& error) {
        EXPECT_EQ(error.message(), "refused");
    }
    // Counters, the starred flag and the queue all show no trace of the failed edit.
    EXPECT_EQ(store.revisions(), before);
    EXPECT_EQ(value("SELECT starred FROM songs"), "0");
    EXPECT_TRUE(store.pendingEdits().empty());
}

} // namespace
} // namespace sorvalind::test
