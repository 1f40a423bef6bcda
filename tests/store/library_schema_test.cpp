/*
 * Tests the on-disk library schema and the store's handling of the database file. A new file gets
 * the full current schema at user_version 6 in WAL mode. Each earlier version migrates to the same
 * object texts and keeps its rows. Newer or unknown versions are refused with the file and its log
 * left byte for byte as found, and a failing migration rolls back. The tests work through the
 * StoreTest fixture: open() builds the repository on file(), value() and column() read one result
 * or a column of rows, and repository.reset() drops the store so the file can be inspected or
 * reopened.
 */
#include "old_library_files.h"
#include "store_test_support.h"

#include "errors/database_error.h"
#include "store/pieced_text.h"

#include <cstdint>
#include <fstream>
#include <iterator>

namespace sorvalind::test {
namespace {

using SchemaTest = StoreTest;

// Reads the whole file in binary mode, so byte-for-byte comparisons see exactly what is on disk
// with no newline translation.
std::string fileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Sorted as SQLite's default binary ordering sorts them, so "album_fts" comes before "albums"
// because '_' sorts below 's'. Each LIKE pattern uses '_' as a one-character wildcard. '%fts_%'
// therefore drops only names with at least one character after "fts", which keeps the virtual
// tables themselves and removes their shadow tables.
const std::vector<std::string> currentObjects = {"album_fts",
                                                 "albums",
                                                 "albums_ad",
                                                 "albums_ai",
                                                 "albums_au",
                                                 "artist_fts",
                                                 "artists",
                                                 "artists_ad",
                                                 "artists_ai",
                                                 "artists_au",
                                                 "downloads",
                                                 "edits",
                                                 "playlist_entries",
                                                 "playlists",
                                                 "song_artists",
                                                 "song_artists_artist",
                                                 "song_fts",
                                                 "song_genres",
                                                 "song_genres_name",
                                                 "songs",
                                                 "songs_ad",
                                                 "songs_ai",
                                                 "songs_album",
                                                 "songs_artist",
                                                 "songs_au",
                                                 "songs_title",
                                                 "state"};

// Every object the program made (SQLite's own and the full-text shadow
// tables left out), with its text.
const char* schemaQuery =
    "SELECT type||' '||name||': '||sql FROM sqlite_master WHERE sql IS NOT NULL AND name NOT "
    "LIKE '%fts_%' ORDER BY name";

// A freshly created file must list exactly these names, with no SQLite-internal ones, and declare
// its column orders and trigger text exactly.
TEST_F(SchemaTest, NewFileGetsTheWholeCurrentSchema) {
    open();
    EXPECT_EQ(value("PRAGMA user_version"), "6");
    EXPECT_EQ(value("PRAGMA journal_mode"), "wal");
    EXPECT_EQ(
        column("SELECT name FROM sqlite_master WHERE name NOT LIKE '%fts_%' AND name NOT LIKE 'sqlite_%' "
               "ORDER BY name"),
        currentObjects);
    // Ordering by cid gives declaration order, so "target" comes last, as the column that step 6
    // adds.
    EXPECT_EQ(column("SELECT name FROM pragma_table_info('edits') ORDER BY cid"),
              (std::vector<std::string>{"id", "song_id", "kind", "value", "target"}));
    EXPECT_EQ(
        column("SELECT name FROM pragma_table_info('songs') ORDER BY cid"),
        (std::vector<std::string>{"id", "title", "artist", "album", "album_id", "disc", "track", "starred",
                                  "rating", "play_count", "created", "played", "json", "generation"}));
    // The WHEN clause means updates that leave title, artist and album alone do not touch
    // song_fts, as the last test checks.
    EXPECT_EQ(value("SELECT sql FROM sqlite_master WHERE name='songs_au'"),
              "CREATE TRIGGER songs_au AFTER UPDATE ON songs WHEN old.title != new.title OR old.artist != "
              "new.artist OR old.album != new.album BEGIN DELETE FROM song_fts WHERE id=old.id; INSERT INTO "
              "song_fts VALUES(new.id,new.title,new.artist,new.album); END");
}

// The file format is fixed: every object's text, the full-text tables' own
// included, is exactly what the earliest files hold, and writing and
// finishing a synchronisation leaves it so.
TEST_F(SchemaTest, TheSchemaTextIsUnchangedByteForByte) {
    // Unlike schemaQuery, this list covers every row in sqlite_master, including the full-text
    // shadow tables and the sqlite_autoindex entries. coalesce turns the autoindexes' NULL text
    // into an empty string.
    const std::vector<std::string> expected = {
        "table album_fts: CREATE VIRTUAL TABLE album_fts USING fts5(id "
        "UNINDEXED,title,artist,tokenize='unicode61 remove_diacritics 2',prefix='2 3 4')",
        "table album_fts_config: CREATE TABLE 'album_fts_config'(k PRIMARY KEY, v) WITHOUT ROWID",
        "table album_fts_content: CREATE TABLE 'album_fts_content'(id INTEGER PRIMARY KEY, c0, c1, c2)",
        "table album_fts_data: CREATE TABLE 'album_fts_data'(id INTEGER PRIMARY KEY, block BLOB)",
        "table album_fts_docsize: CREATE TABLE 'album_fts_docsize'(id INTEGER PRIMARY KEY, sz BLOB)",
        "table album_fts_idx: CREATE TABLE 'album_fts_idx'(segid, term, pgno, PRIMARY KEY(segid, term)) "
        "WITHOUT ROWID",
        "table albums: CREATE TABLE albums(id TEXT PRIMARY KEY,title TEXT NOT NULL,artist TEXT NOT NULL,json "
        "TEXT NOT NULL,generation TEXT NOT NULL)",
        "trigger albums_ad: CREATE TRIGGER albums_ad AFTER DELETE ON albums BEGIN DELETE FROM album_fts "
        "WHERE id=old.id; END",
        "trigger albums_ai: CREATE TRIGGER albums_ai AFTER INSERT ON albums BEGIN INSERT INTO album_fts "
        "VALUES(new.id,new.title,new.artist); END",
        "trigger albums_au: CREATE TRIGGER albums_au AFTER UPDATE ON albums WHEN old.title != new.title OR "
        "old.artist != new.artist BEGIN DELETE FROM album_fts WHERE id=old.id; INSERT INTO album_fts "
        "VALUES(new.id,new.title,new.artist); END",
        "table artist_fts: CREATE VIRTUAL TABLE artist_fts USING fts5(id UNINDEXED,name,tokenize='unicode61 "
        "remove_diacritics 2',prefix='2 3 4')",
        "table artist_fts_config: CREATE TABLE 'artist_fts_config'(k PRIMARY KEY, v) WITHOUT ROWID",
        "table artist_fts_content: CREATE TABLE 'artist_fts_content'(id INTEGER PRIMARY KEY, c0, c1)",
        "table artist_fts_data: CREATE TABLE 'artist_fts_data'(id INTEGER PRIMARY KEY, block BLOB)",
        "table artist_fts_docsize: CREATE TABLE 'artist_fts_docsize'(id INTEGER PRIMARY KEY, sz BLOB)",
        "table artist_fts_idx: CREATE TABLE 'artist_fts_idx'(segid, term, pgno, PRIMARY KEY(segid, term)) "
        "WITHOUT ROWID",
        "table artists: CREATE TABLE artists(id TEXT PRIMARY KEY,name TEXT NOT NULL,json TEXT NOT "
        "NULL,generation TEXT NOT NULL)",
        "trigger artists_ad: CREATE TRIGGER artists_ad AFTER DELETE ON artists BEGIN DELETE FROM artist_fts "
        "WHERE id=old.id; END",
        "trigger artists_ai: CREATE TRIGGER artists_ai AFTER INSERT ON artists BEGIN INSERT INTO artist_fts "
        "VALUES(new.id,new.name); END",
        "trigger artists_au: CREATE TRIGGER artists_au AFTER UPDATE ON artists WHEN old.name != new.name "
        "BEGIN DELETE FROM artist_fts WHERE id=old.id; INSERT INTO artist_fts VALUES(new.id,new.name); END",
        "table downloads: CREATE TABLE downloads(id TEXT PRIMARY KEY,song_id TEXT NOT NULL,quality TEXT NOT "
        "NULL,json TEXT NOT NULL)",
        "table edits: CREATE TABLE edits(id TEXT PRIMARY KEY,song_id TEXT NOT NULL,kind TEXT NOT NULL,value "
        "INTEGER NOT NULL, target TEXT NOT NULL DEFAULT 'song')",
        "table playlist_entries: CREATE TABLE playlist_entries(playlist_id TEXT NOT NULL REFERENCES "
        "playlists(id) ON DELETE CASCADE,position INTEGER NOT NULL,song_id TEXT NOT NULL,json TEXT NOT "
        "NULL,PRIMARY KEY(playlist_id,position))",
        "table playlists: CREATE TABLE playlists(id TEXT PRIMARY KEY,name TEXT NOT NULL,json TEXT NOT NULL)",
        "table song_artists: CREATE TABLE song_artists(song_id TEXT NOT NULL REFERENCES songs(id) ON DELETE "
        "CASCADE,artist_id TEXT NOT NULL,name TEXT NOT NULL,role TEXT NOT NULL,PRIMARY "
        "KEY(song_id,artist_id,role))",
        "index song_artists_artist: CREATE INDEX song_artists_artist ON song_artists(artist_id,song_id)",
        "table song_fts: CREATE VIRTUAL TABLE song_fts USING fts5(id "
        "UNINDEXED,title,artist,album,tokenize='unicode61 remove_diacritics 2',prefix='2 3 4')",
        "table song_fts_config: CREATE TABLE 'song_fts_config'(k PRIMARY KEY, v) WITHOUT ROWID",
        "table song_fts_content: CREATE TABLE 'song_fts_content'(id INTEGER PRIMARY KEY, c0, c1, c2, c3)",
        "table song_fts_data: CREATE TABLE 'song_fts_data'(id INTEGER PRIMARY KEY, block BLOB)",
        "table song_fts_docsize: CREATE TABLE 'song_fts_docsize'(id INTEGER PRIMARY KEY, sz BLOB)",
        "table song_fts_idx: CREATE TABLE 'song_fts_idx'(segid, term, pgno, PRIMARY KEY(segid, term)) "
        "WITHOUT ROWID",
        "table song_genres: CREATE TABLE song_genres(song_id TEXT NOT NULL REFERENCES songs(id) ON DELETE "
        "CASCADE,name TEXT NOT NULL,PRIMARY KEY(song_id,name))",
        "index song_genres_name: CREATE INDEX song_genres_name ON song_genres(name COLLATE BINARY,song_id)",
        "table songs: CREATE TABLE songs(id TEXT PRIMARY KEY,title TEXT NOT NULL,artist TEXT NOT NULL,album "
        "TEXT NOT NULL,album_id TEXT,disc INTEGER,track INTEGER,starred INTEGER NOT NULL,rating "
        "INTEGER,play_count INTEGER,created TEXT,played TEXT,json TEXT NOT NULL,generation TEXT NOT NULL)",
        "trigger songs_ad: CREATE TRIGGER songs_ad AFTER DELETE ON songs BEGIN DELETE FROM song_fts WHERE "
        "id=old.id; END",
        "trigger songs_ai: CREATE TRIGGER songs_ai AFTER INSERT ON songs BEGIN INSERT INTO song_fts "
        "VALUES(new.id,new.title,new.artist,new.album); END",
        "index songs_album: CREATE INDEX songs_album ON songs(album_id,disc,track)",
        "index songs_artist: CREATE INDEX songs_artist ON songs(artist COLLATE NOCASE)",
        "trigger songs_au: CREATE TRIGGER songs_au AFTER UPDATE ON songs WHEN old.title != new.title OR "
        "old.artist != new.artist OR old.album != new.album BEGIN DELETE FROM song_fts WHERE id=old.id; "
        "INSERT INTO song_fts VALUES(new.id,new.title,new.artist,new.album); END",
        "index songs_title: CREATE INDEX songs_title ON songs(title COLLATE NOCASE)",
        "index sqlite_autoindex_albums_1: ",
        "index sqlite_autoindex_artists_1: ",
        "index sqlite_autoindex_downloads_1: ",
        "index sqlite_autoindex_edits_1: ",
        "index sqlite_autoindex_playlist_entries_1: ",
        "index sqlite_autoindex_playlists_1: ",
        "index sqlite_autoindex_song_artists_1: ",
        "index sqlite_autoindex_song_genres_1: ",
        "index sqlite_autoindex_songs_1: ",
        "index sqlite_autoindex_state_1: ",
        "table state: CREATE TABLE state(key TEXT PRIMARY KEY,value TEXT NOT NULL)"};
    // The check runs twice, once straight after creation and once after writes and syncs, so
    // neither step may rewrite any object's text.
    auto& store = open();
    const char* everything =
        "SELECT type||' '||name||': '||coalesce(sql,'') FROM sqlite_master ORDER BY name";
    EXPECT_EQ(column(everything), expected);

    // Forty songs go into the first sync. The second carries only the first song, so finishing it
    // runs over a changed set of rows.
    std::vector<Song> songs;
    for (int index = 0; index < 40; ++index)
        songs.push_back(Song::make("s" + std::to_string(index), "Song " + std::to_string(index)));
    store.ingest(SearchPage::make({}, {}, songs), "g1");
    store.finishSync("g1");
    store.ingest(SearchPage::make({}, {}, {songs.front()}), "g2");
    store.finishSync("g2");
    EXPECT_EQ(column(everything), expected);
}

// Each earlier version, with the data its migrations must carry over.
struct OldFile {
    // The user_version that createLibraryFile builds the old file at.
    int version;
    // Whether migrating from this version passes through the step that strips "error" from each
    // download job and compacts the file.
    bool repairsDownloadJobs;
    // Whether migration fills song_artists from a song's JSON, giving s1 the credit ar1 Ann.
    bool addsCredits;
};

// Lets googletest print a parameter as "version N" in failure output instead of its raw bytes.
void PrintTo(const OldFile& file, std::ostream* out) {
    *out << "version " << file.version;
}

// Combines the store fixture with one OldFile per instantiation.
class MigrationTest : public StoreTest, public ::testing::WithParamInterface<OldFile> {};

TEST_P(MigrationTest, EarlierVersionEndsWithTheCurrentSchemaAndKeepsItsData) {
    const auto old = GetParam();
    {
        // The old file is built and filled inside its own block, so its connection ends before the
        // store opens the file. s1 has an artist only in its JSON, s2 already has a credit row and
        // s3 has no artist at all. The filler table of a 200000-byte zeroblob is dropped at once,
        // which leaves free pages behind.
        auto database = createLibraryFile(file(), old.version);
        database.execute(R"(
INSERT INTO songs VALUES('s1','One','Ann','','a1',1,1,0,0,0,NULL,NULL,'{"artist":"Ann","artistId":"ar1","id":"s1","title":"One"}','g');
INSERT INTO songs VALUES('s2','Two','Bo','','a1',1,2,0,0,0,NULL,NULL,'{"artistId":"ar2","artists":[{"id":"ar2","name":"Bo"}],"id":"s2","title":"Two"}','g');
INSERT INTO songs VALUES('s3','Three','Unknown Artist','','a1',1,3,0,0,0,NULL,NULL,'{"id":"s3","title":"Three"}','g');
INSERT INTO song_artists VALUES('s2','ar2','Bo','artist');
INSERT INTO edits(id,song_id,kind,value) VALUES('s1:favorite','s1','favorite',1);
INSERT INTO state VALUES('downloadJobs','[{"song":"s1","error":"boom"},{"song":"s2"}]');
CREATE TABLE filler(x); INSERT INTO filler VALUES(zeroblob(200000)); DROP TABLE filler;
)");
    }
    // A precondition for the compaction check at the end: without free pages, "0" would prove
    // nothing.
    ASSERT_GT(std::stoi(value("PRAGMA freelist_count")), 0);

    auto& store = open();

    // Every version, 6 included, must end at the current version.
    EXPECT_EQ(value("PRAGMA user_version"), "6");
    // The migrated file and a new one hold the same objects, texts included.
    auto migrated = column(schemaQuery);
    // A second, freshly created file in its own directory supplies the schema text to compare
    // against.
    test::TempDir other;
    // Constructing a repository on a new path creates the current schema there.
    LibraryRepository fresh((other.path() / "Library.sqlite").string(), mainActor);
    // Reads the fresh file's rows through a separate read-only connection, using the same query as
    // the migrated side.
    auto expected = [&] {
        Database database((other.path() / "Library.sqlite").string(), SQLITE_OPEN_READONLY);
        auto statement = database.prepare(schemaQuery);
        std::vector<std::string> rows;
        while (statement.step())
            rows.emplace_back(*statement.columnText(0));
        return rows;
    }();
    // schemaQuery leaves out rows with NULL text, such as autoindexes, and the full-text shadow
    // tables, so this compares the program's own objects text for text.
    EXPECT_EQ(migrated, expected);

    // The edit was inserted without a target, so it takes the column's default 'song' and reads
    // back as LibraryItemKind::song.
    EXPECT_EQ(store.pendingEdits(), (std::vector<LibraryRepository::PendingEdit>{
                                        {"s1:favorite", "s1", "favorite", 1, LibraryItemKind::song}}));
    // When credits are added, s1 gains one from its JSON and s3, with no artist id, gains none. s2
    // keeps exactly its existing row, since (song_id, artist_id, role) is its primary key.
    EXPECT_EQ(
        column("SELECT song_id||' '||artist_id||' '||name||' '||role FROM song_artists ORDER BY song_id"),
        old.addsCredits ? (std::vector<std::string>{"s1 ar1 Ann artist", "s2 ar2 Bo artist"})
                        : (std::vector<std::string>{"s2 ar2 Bo artist"}));
    // The repair removes the "error" field and keeps the jobs themselves. Older versions that skip
    // it keep the stored text unchanged.
    EXPECT_EQ(value("SELECT value FROM state WHERE key='downloadJobs'"),
              old.repairsDownloadJobs ? R"([{"song":"s1"},{"song":"s2"}])"
                                      : R"([{"song":"s1","error":"boom"},{"song":"s2"}])");
    // Only the migrations through the job-list repair compact the file.
    if (old.repairsDownloadJobs)
        EXPECT_EQ(value("PRAGMA freelist_count"), "0");
    else
        EXPECT_NE(value("PRAGMA freelist_count"), "0");
}

// Version 6 is the current one, so no migration step runs for it. Both of its flags are false, and
// its free pages stay. The name generator yields test names such as "version3".
INSTANTIATE_TEST_SUITE_P(EveryEarlierVersion, MigrationTest,
                         ::testing::Values(OldFile{1, true, true}, OldFile{2, true, true},
                                           OldFile{3, false, true}, OldFile{4, false, true},
                                           OldFile{5, false, false}, OldFile{6, false, false}),
                         [](const auto& info) { return "version" + std::to_string(info.param.version); });

// A version 2 file passes through the job-list repair. A downloadJobs value that is not valid JSON
// is removed instead of failing the open, and other state keys such as "queue" are kept.
TEST_F(SchemaTest, UnreadableDownloadJobsAreDropped) {
    {
        auto database = createLibraryFile(file(), 2);
        database.execute("INSERT INTO state VALUES('downloadJobs','[{\"song\":'),('queue','[]');");
    }
    auto& store = open();
    EXPECT_EQ(store.state("downloadJobs"), std::nullopt);
    EXPECT_EQ(store.state("queue"), "[]");
}

// Opens and closes twice. The reset ends the store, and with it its log, before each read.
// Identical bytes show that opening a file already at the current version writes nothing.
TEST_F(SchemaTest, CurrentVersionOpensWithoutWriting) {
    open();
    repository.reset();
    auto before = fileBytes(file());
    open();
    repository.reset();
    EXPECT_EQ(fileBytes(file()), before);
}

// A newer program's file stays exactly as it was, whether its journal is a
// rollback journal or a WAL that still holds pages (a writer ended without
// its checkpoint).
TEST_F(SchemaTest, NewerOrUnknownVersionIsRefusedAndLeftUntouched) {
    // "7" is above the current version and "-1" is a version no build knows. Both must be refused,
    // under both journal modes.
    for (const char* version : {"7", "-1"}) {
        for (bool wal : {false, true}) {
            SCOPED_TRACE(std::string(version) + (wal ? " wal" : " rollback journal"));
            // Clears the files left by the previous iteration, so each case starts from nothing.
            std::filesystem::remove(file());
            std::filesystem::remove(file().string() + "-wal");
            std::filesystem::remove(file().string() + "-shm");
            // Held in an optional so the writer can be closed at a chosen point.
            std::optional<Database> writer;
            writer.emplace(file().string(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
            // With autocheckpoint off, committed pages stay in the WAL and are not copied into the
            // main file.
            if (wal) writer->execute("PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0;");
            writer->execute(
                std::string("CREATE TABLE future(x); INSERT INTO future VALUES(1); PRAGMA user_version=") +
                version + ";");
            std::filesystem::path copy = folder.path() / "copy";
            if (wal) {
                // Copies taken while the writer still holds the WAL's pages.
                std::filesystem::copy_file(file(), copy, std::filesystem::copy_options::overwrite_existing);
                std::filesystem::copy_file(file().string() + "-wal", copy.string() + "-wal",
                                           std::filesystem::copy_options::overwrite_existing);
                // Closing the writer would copy the WAL into the file. The copies taken before the
                // close are moved back, so the file looks like one whose writer died before its
                // checkpoint. Removing -shm leaves no index from the closed connection.
                writer.reset();
                std::filesystem::remove(file().string() + "-shm");
                std::filesystem::rename(copy, file());
                std::filesystem::rename(copy.string() + "-wal", file().string() + "-wal");
                // Confirms the case really has pages waiting in the log.
                ASSERT_GT(std::filesystem::file_size(file().string() + "-wal"), 0u);
            }
            // In the rollback-journal case this is the close. In the WAL case the writer is
            // already gone, and this does nothing.
            writer.reset();
            auto before = fileBytes(file());
            auto walBefore = wal ? fileBytes(file().string() + "-wal") : std::string();

            // The open must throw. Returning normally fails the test.
            try {
                open();
                FAIL() << "opened";
            } catch (const DatabaseError& error) {
                EXPECT_EQ(error.message(), "This library needs a newer Sorvalind version");
            }
            // The refusal must not touch the main file.
            EXPECT_EQ(fileBytes(file()), before);
            // It must not checkpoint or reset the found log either, or the newer program would
            // lose the writes still in it.
            if (wal) {
                EXPECT_EQ(fileBytes(file().string() + "-wal"), walBefore);
            }
        }
    }
}

// Step 6 adds "target" to edits, so its ALTER fails here with SQLite's duplicate-column error. The
// version must stay 5, and the row written before the open must survive, which shows the
// migration's changes are undone as a whole.
TEST_F(SchemaTest, FailedMigrationRollsBackAndLeavesTheVersion) {
    {
        // A version 5 file that already has the column step 6 adds.
        auto database = createLibraryFile(file(), 5);
        database.execute("ALTER TABLE edits ADD COLUMN target TEXT; INSERT INTO state VALUES('k','v');");
    }
    try {
        open();
        FAIL() << "opened";
    } catch (const DatabaseError& error) {
        EXPECT_EQ(error.message(), "duplicate column name: target");
    }
    EXPECT_EQ(value("PRAGMA user_version"), "5");
    EXPECT_EQ(value("SELECT value FROM state WHERE key='k'"), "v");
}

// The "missing" directory does not exist, so SQLite cannot create the file. errorDescription adds
// the "Local library: " prefix to the message.
TEST_F(SchemaTest, FileThatCannotBeOpenedFails) {
    try {
        LibraryRepository store((folder.path() / "missing" / "Library.sqlite").string(), mainActor);
        FAIL() << "opened";
    } catch (const DatabaseError& error) {
        EXPECT_EQ(error.message(), "Unable to open database");
        EXPECT_EQ(error.errorDescription(), "Local library: Unable to open database");
    }
    // A plain text file with no database header must also fail to open, with a DatabaseError of
    // any message.
    std::ofstream(file()) << "not a database at all, but long enough to have a header of some kind......";
    EXPECT_THROW(open(), DatabaseError);
}

// A second close is accepted silently. After close, each listed operation throws "The library is
// closed". revisions() instead returns a default LibraryRevisions.
TEST_F(SchemaTest, ClosedStoreFailsEveryOperationAndClosesTwice) {
    auto& store = open();
    store.close();
    store.close();
    // Fails the test both when the call succeeds and, through the uncaught exception, when it
    // throws anything other than a DatabaseError.
    auto expectClosed = [](auto call) {
        try {
            call();
            ADD_FAILURE() << "no failure";
        } catch (const DatabaseError& error) {
            EXPECT_EQ(error.message(), "The library is closed");
        }
    };
    expectClosed([&] { store.state("queue"); });
    expectClosed([&] { store.setState("queue", "[]"); });
    expectClosed([&] { store.pendingEdits(); });
    expectClosed([&] { store.playlists(); });
    expectClosed([&] { store.ingest(SearchPage::make({}, {}, {}), "g"); });
    expectClosed([&] { store.finishSync("g"); });
    EXPECT_EQ(store.revisions(), LibraryRevisions());
}

// Quitting closes the store: the close copies the log into the file and
// removes it, whatever it holds (here a long queue's 8 MiB, saved right
// before, below the size at which copies start), and the next open reads
// everything from the file.
TEST_F(SchemaTest, ClosingCopiesTheLogAndRemovesIt) {
    const std::string queue(8 * 1024 * 1024, 'q');
    auto& store = open();
    // One 8 MiB write saved through the playback path.
    store.savePlayback(PiecedText(queue), std::nullopt, 0);
    // A log larger than the queue shows that the write still sits in the WAL and has not been
    // copied into the file.
    ASSERT_GT(std::filesystem::file_size(file().string() + "-wal"), queue.size());
    store.close();
    // After the close, neither the log nor the shared-memory index is left on disk.
    EXPECT_FALSE(std::filesystem::exists(file().string() + "-wal"));
    EXPECT_FALSE(std::filesystem::exists(file().string() + "-shm"));
    // The queue's bytes are now in the main file itself.
    EXPECT_GT(std::filesystem::file_size(file()), queue.size());
    // Ends the store so the next open starts a new connection reading from the file.
    repository.reset();

    EXPECT_EQ(open().state("queue"), queue);
}

// A run that ended without its close (a crash, a kill, an older build that
// kept the log) leaves a log of its writes. The next open copies it into the
// file and empties it before it writes anything itself: its own writes start
// the log afresh instead of going after the found one.
TEST_F(SchemaTest, ALogFoundAtTheOpenIsEmptiedBeforeItsWrites) {
    const std::string log = file().string() + "-wal";
    const std::string queue(4 * 1024 * 1024, 'f');
    // Creates a current file first and closes it, so the raw connection below finds a complete
    // schema.
    open();
    repository.reset();
    {
        // A raw connection with autocheckpoint off and keepLogOnClose set keeps its write in the
        // log after it closes, as a run that never reached its close would.
        Database ended(file().string(), SQLITE_OPEN_READWRITE);
        ended.execute("PRAGMA wal_autocheckpoint=0");
        ended.keepLogOnClose();
        auto insert = ended.prepare("INSERT INTO state VALUES('queue',?)");
        insert.bind(1, queue);
        // step returns true while rows remain. An INSERT returns none, so the empty loop just runs
        // the statement to completion.
        while (insert.step()) {
        }
    }
    // The found log must hold the whole queue for the checks below to mean anything.
    ASSERT_GT(std::filesystem::file_size(log), queue.size());
    const std::uintmax_t fileBefore = std::filesystem::file_size(file());

    auto& store = open();
    // The open must copy the found log into the file and truncate it to zero bytes before doing
    // anything else.
    EXPECT_EQ(std::filesystem::file_size(log), 0u) << "the open kept the log it found";
    // The main file grows by much of the queue's size, which shows the found pages were copied in
    // and not discarded.
    EXPECT_GT(std::filesystem::file_size(file()), fileBefore + queue.size() / 2);
    // One small write after the open: if it went after the found log, the log would still be over
    // 4 MiB.
    store.setState("position", "1.5");
    EXPECT_LT(std::filesystem::file_size(log), 1024u * 1024) << "the open's writes went after the found log";
    // Both values read back: the queue from the copied log and the position from the new write.
    EXPECT_EQ(store.state("queue"), queue);
    EXPECT_EQ(store.state("position"), "1.5");
}

// raw() gives a direct connection, so the schema's triggers and foreign keys are tested without
// the store's own code.
TEST_F(SchemaTest, UnchangedTextsLeaveTheFullTextRowAndDeletesCascade) {
    open();
    auto database = raw();
    // SQLite enforces foreign keys, and so ON DELETE CASCADE, only on connections that switch them
    // on.
    database.execute(R"(PRAGMA foreign_keys=ON;
INSERT INTO songs VALUES('s1','One','Ann','Alb','a1',1,1,0,0,0,NULL,NULL,'{}','g');
INSERT INTO song_artists VALUES('s1','ar1','Ann','artist');
INSERT INTO song_genres VALUES('s1','Rock');)");
    // The full-text row's rowid is kept so the next check can tell whether the row was rewritten.
    auto rowid = value("SELECT rowid FROM song_fts WHERE id='s1'");
    // Only json and generation change, so songs_au's WHEN clause is false and the full-text row
    // keeps its rowid.
    database.execute("UPDATE songs SET json='{\"x\":1}', generation='h' WHERE id='s1'");
    EXPECT_EQ(value("SELECT rowid FROM song_fts WHERE id='s1'"), rowid);
    // A title change fires songs_au, which deletes and reinserts the full-text row with the new
    // title.
    database.execute("UPDATE songs SET title='Uno' WHERE id='s1'");
    EXPECT_EQ(value("SELECT title FROM song_fts WHERE id='s1'"), "Uno");
    // The delete fires songs_ad to clear song_fts and cascades to the song's credits and genres.
    database.execute("DELETE FROM songs WHERE id='s1'");
    EXPECT_EQ(value("SELECT count(*) FROM song_fts"), "0");
    EXPECT_EQ(value("SELECT count(*) FROM song_artists"), "0");
    EXPECT_EQ(value("SELECT count(*) FROM song_genres"), "0");
}

} // namespace
} // namespace sorvalind::test
