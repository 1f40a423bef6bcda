#pragma once
// A song list's rows in display order with their lookups: a row's identifier
// to its display position, and a song's identifier to the positions of every
// row that shows it. The rows point into the list they were made from, which
// this value keeps alive, and into the edited songs it keeps itself. A song's
// rows are found through the list's index of positions by identifier, the
// one the application model builds beside its list, so preparing rows never
// hashes an identifier.
//
// Move-only; made on a worker, then owned by the GUI thread (one thread at a
// time).

#include "library/queue_entry.h"
#include "library/song_positions.h"
#include "songs/song_table_row.h"
#include "songs/song_table_sort.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace sorvalind {

class PreparedSongRows {
public:
    using SongList = std::shared_ptr<const std::vector<Song>>;
    // Every list index of each identifier, ascending (AppModel::SongIndex).
    using SongIndex = std::shared_ptr<const SongPositions>;

    PreparedSongRows() = default;
    PreparedSongRows(PreparedSongRows&&) noexcept = default;
    PreparedSongRows& operator=(PreparedSongRows&&) noexcept = default;
    PreparedSongRows(const PreparedSongRows&) = delete;
    PreparedSongRows& operator=(const PreparedSongRows&) = delete;

    // One row per song, sorted, its songs found through `index`, which must
    // describe `songs`. Throws CancellationError at its checks.
    static PreparedSongRows make(SongList songs, SongIndex index, const SongSortOrder& order,
                                 std::stop_token stop);
    // The same for a list without an index: one is built for it.
    static PreparedSongRows make(SongList songs, const SongSortOrder& order, std::stop_token stop);
    // The index of positions by identifier that the application model
    // builds for its list.
    static SongIndex indexOf(const std::vector<Song>& songs, const std::stop_token& stop);
    // The same rows (identities kept) sorted again.
    static PreparedSongRows make(PreparedSongRows rows, const SongSortOrder& order, std::stop_token stop);

    const std::vector<SongTableRow>& rows() const noexcept { return rows_; }
    std::size_t size() const noexcept { return rows_.size(); }

    // The display position of a row identifier ("<index>:<song id>").
    std::optional<std::size_t> rowByID(std::string_view id) const;
    // Every display position of a song, ascending; empty when it has none.
    std::vector<std::uint32_t> rowsBySongID(std::string_view songID) const;

    // Puts an edited song into the rows that show it and differ from it;
    // returns those display positions.
    std::set<std::size_t> update(const Song& song);

    // Points every row at the same position of `songs`, a list that holds the
    // same songs in the same places (a patched copy); rows differ only where
    // edits differ.
    void rebase(SongList songs);

    // A selection of row identifiers, shared and never changed once made, so
    // a worker may read it while the table makes the next one.
    using Selection = std::shared_ptr<const std::set<std::string>>;

    // Makes every row's song in display order, on any thread: it holds the
    // list, the rows' places and copies of the edited songs, so later changes
    // of these rows do not reach it. Here it costs only the edited songs'
    // copies, for a list of any length.
    std::function<std::vector<SharedSong>()> songsInDisplayOrder() const;
    // The song that list holds at `row` (a valid row), made as it makes it,
    // and the list's length: a play from the row starts with it before the
    // list is made.
    KnownStart knownStart(std::size_t row) const;

    // The songs of the given row identifiers, in display order; unknown
    // identifiers are ignored.
    std::vector<Song> selectedSongs(const std::set<std::string>& ids) const;
    // The same songs made as songsInDisplayOrder() makes them, on any
    // thread, where the identifiers are read too: a selection of a whole
    // library is neither copied nor walked here. None when no identifier
    // names a row.
    std::function<std::vector<SharedSong>()> selectedSongsInDisplayOrder(Selection ids) const;

    // The first of the rows the identifiers name, in display order, and
    // whether it is the only one; none when no identifier names a row. It
    // looks at about as many rows from the top, or identifiers, as the
    // fewer of the two needs, so a long selection that starts near the top
    // is not walked.
    struct SelectionHead {
        std::size_t row = 0;
        bool single = true;
    };
    std::optional<SelectionHead> selectionHead(const std::set<std::string>& ids) const;

    const SongList& list() const noexcept { return list_; }

private:
    void indexPositions(const std::stop_token& stop);
    // The songs of the rows `ids` names (every row when null), made on any
    // thread.
    std::function<std::vector<SharedSong>()> gather(Selection ids) const;
    const std::vector<std::uint32_t>& positions() const noexcept;

    SongList list_;
    // Shared with the list's owner; depends on the list alone, so a sort
    // and a rebase onto a patched copy keep it.
    SongIndex index_;
    std::vector<SongTableRow> rows_;
    // Display position by list index; made with the order and shared with
    // the gatherers of songs, which read it on a worker.
    std::shared_ptr<const std::vector<std::uint32_t>> positionOfIndex_;
    // Stable homes for edited songs the rows point at.
    std::vector<std::unique_ptr<Song>> edited_;
};

} // namespace sorvalind
