/*
 * Implements the repository's read operations: each public method hands a lambda to perform(),
 * which runs it on the connection, and the file-local helpers do the work. Query texts from
 * songsQueryText, albumsQueryText and artistsQueryText carry their SQL and optional bindings,
 * which recordsOf binds and decodes into records. A genre filter is first resolved through a
 * grouped index cached on the connection and rebuilt when the genres counter moves. search() runs
 * its three queries inside one ReadTransaction, and listeningStatistics() streams every song into
 * an accumulator, checking for cancellation between rows.
 */
#include "store/fts_query.h"
#include "store/library_connection.h"
#include "store/library_query_text.h"

#include "runtime/cancellation.h"

namespace sorvalind {
namespace {

// Keeps the query's binding order, so each value still meets its placeholder; an absent value
// becomes a default-constructed Binding.
std::vector<Binding> bindingsOf(const QueryText& query) {
    std::vector<Binding> bindings;
    bindings.reserve(query.bindings.size());
    for (const auto& value : query.bindings)
        bindings.push_back(value ? Binding(*value) : Binding());
    return bindings;
}

// Column 0 of each row is decoded as T; a row that fails to decode fails the whole read.
template <class T> std::vector<T> recordsOf(LibraryConnection& connection, const QueryText& query) {
    return connection.records<T>(query.sql, bindingsOf(query));
}

// The cached grouping, rebuilt only when the set of genre names changed since
// it was built.
const GenreIndex& groupedGenres(LibraryConnection& connection) {
    // The cache is keyed by the genres revision counter: with an index built at 7, a write that
    // moves the counter to 8 makes the next call rebuild.
    const std::int64_t current = connection.revisions().genres;
    if (!connection.genreIndex || connection.genreIndex->first != current) {
        std::vector<std::string> names;
        auto lease = connection.statement("SELECT DISTINCT name FROM song_genres");
        while (lease->step()) {
            auto name = lease->columnText(0);
            // Rows whose name reads back as none are skipped, not stored as empty labels.
            if (name) names.emplace_back(*name);
        }
        // emplace replaces both the stamp and the index in one step, so the stamp always matches
        // the index beside it.
        connection.genreIndex.emplace(current, GenreIndex(names));
    }
    return connection.genreIndex->second;
}

std::vector<Song> songsOn(LibraryConnection& connection, const std::string& query, SongSort sort,
                          bool favorite, const std::optional<std::string>& albumID,
                          const std::optional<std::string>& artistID,
                          const std::optional<std::string>& genre) {
    std::optional<std::vector<std::string>> rawNames;
    if (genre) {
        // A label maps to the stored spellings grouped under it; a label with none matches no
        // song, so the query is skipped and an empty list returned.
        rawNames = groupedGenres(connection).rawNames(*genre);
        if (rawNames->empty()) return {};
    }
    return recordsOf<Song>(connection, songsQueryText(query, sort, favorite, albumID, artistID, rawNames));
}

std::vector<Album> albumsOn(LibraryConnection& connection, const std::string& query, AlbumSort sort,
                            bool favorite, const std::optional<std::string>& artistID) {
    return recordsOf<Album>(connection, albumsQueryText(query, sort, favorite, artistID));
}

std::vector<Artist> artistsOn(LibraryConnection& connection, const std::string& query) {
    return recordsOf<Artist>(connection, artistsQueryText(query));
}

std::int64_t countOf(LibraryConnection& connection, std::string_view sql) {
    auto count = connection.integer(sql);
    // A COUNT(*) always yields one row, so a missing row is treated as a store failure rather than
    // zero.
    if (!count) throw DatabaseError("The count returned no row");
    return *count;
}

// The statements of one read run on one snapshot, which also takes the
// store's read lock once for all of them instead of once each. Inside a
// transaction already, the statements simply join it.
class ReadTransaction {
public:
    explicit ReadTransaction(LibraryConnection& connection)
        : connection_(connection), open_(!connection.database().inTransaction()) {
        if (open_) connection_.run("BEGIN");
    }
    ~ReadTransaction() {
        // A joined transaction is neither committed nor rolled back here, since that would end the
        // caller's transaction early.
        if (!open_) return;
        // Ending a read changes nothing, so a failing COMMIT loses nothing;
        // the rollback only makes sure the connection leaves the transaction.
        try {
            connection_.run("COMMIT");
        } catch (...) {
            try {
                connection_.run("ROLLBACK");
            } catch (...) {
            }
        }
    }
    // Copying is refused so that no two objects would both try to end the same transaction.
    ReadTransaction(const ReadTransaction&) = delete;
    ReadTransaction& operator=(const ReadTransaction&) = delete;

private:
    LibraryConnection& connection_;
    bool open_;
};

} // namespace

std::vector<Song> LibraryRepository::songs(const std::string& query, SongSort sort, bool favorite,
                                           const std::optional<std::string>& albumID,
                                           const std::optional<std::string>& artistID,
                                           const std::optional<std::string>& genre) {
    return perform([&](LibraryConnection& connection) {
        return songsOn(connection, query, sort, favorite, albumID, artistID, genre);
    });
}

std::int64_t LibraryRepository::songCount() {
    return perform(
        [](LibraryConnection& connection) { return countOf(connection, "SELECT COUNT(*) FROM songs"); });
}

std::optional<Song> LibraryRepository::song(const std::string& id) {
    return perform([&](LibraryConnection& connection) {
        return connection.record<Song>("SELECT json FROM songs WHERE id=?", {id});
    });
}

std::optional<Album> LibraryRepository::album(const std::string& id) {
    return perform([&](LibraryConnection& connection) {
        return connection.record<Album>("SELECT json FROM albums WHERE id=?", {id});
    });
}

std::vector<Album> LibraryRepository::albums(const std::string& query, AlbumSort sort, bool favorite,
                                             const std::optional<std::string>& artistID) {
    return perform(
        [&](LibraryConnection& connection) { return albumsOn(connection, query, sort, favorite, artistID); });
}

std::vector<Artist> LibraryRepository::artists(const std::string& query) {
    return perform([&](LibraryConnection& connection) { return artistsOn(connection, query); });
}

SearchResults LibraryRepository::search(const std::string& text) {
    return perform([&](LibraryConnection& connection) {
        // All three lists read the same snapshot, so a write on another connection cannot land
        // between them; the destructor ends it once the results are built.
        const ReadTransaction snapshot(connection);
        SearchResults results;
        results.songs =
            songsOn(connection, text, SongSort::title, false, std::nullopt, std::nullopt, std::nullopt);
        results.albums = albumsOn(connection, text, AlbumSort::artist, false, std::nullopt);
        results.artists = artistsOn(connection, text);
        return results;
    });
}

std::vector<std::string> LibraryRepository::genres() {
    return perform([](LibraryConnection& connection) { return groupedGenres(connection).names(); });
}

ListeningStatistics LibraryRepository::listeningStatistics(std::stop_token stop) {
    return perform([&](LibraryConnection& connection) {
        ListeningStatistics::Accumulator accumulator;
        {
            // The block ends the statement lease before the counts below run on the same
            // connection.
            auto lease = connection.statement("SELECT json FROM songs ORDER BY id");
            for (;;) {
                // Checked before every step, so a stop lands between rows; even an empty table is
                // checked once.
                throwIfCancelled(stop);
                if (!lease->step()) break;
                accumulator.add(fromJSONText<Song>(LibraryConnection::jsonColumn(*lease)));
            }
        }
        ListeningStatistics statistics = accumulator.finish();
        // Unlike countOf, a missing count here reads as zero instead of failing the statistics.
        statistics.libraryAlbums = connection.integer("SELECT COUNT(*) FROM albums").value_or(0);
        statistics.libraryArtists = connection.integer("SELECT COUNT(*) FROM artists").value_or(0);
        statistics.lastSync = connection.text("SELECT value FROM state WHERE key=?", {"lastSync"});
        const bool running =
            connection.text("SELECT value FROM state WHERE key=?", {"syncCheckpoint"}).has_value();
        // finishSync() deletes the checkpoint and stores lastSync, so the figures are complete
        // only after a finished run with none begun since; e.g. an ingest left at page 3 keeps the
        // checkpoint and marks them partial.
        statistics.isPartial = running || !statistics.lastSync;
        return statistics;
    });
}

std::string LibraryRepository::ftsQuery(std::string_view text) {
    // The qualified name calls the free function; an unqualified call here would find this member
    // and recurse.
    return sorvalind::ftsQuery(text);
}

} // namespace sorvalind
