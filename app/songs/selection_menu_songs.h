#pragma once
// The songs a song table's context menu acts on: its selection as it stands
// when the menu opens. The menu is built from the first selected song in
// display order and whether it is the only one; the songs themselves are
// made only when an item runs, from a snapshot of the rows and the
// selection, so opening a menu on a library-sized selection neither walks
// nor copies it.
//
// Built on the GUI thread, which owns the rows.

#include "songs/prepared_song_rows.h"
#include "songs/song_menu.h"

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace sorvalind {

// None when no identifier names a row. `gather` is the rows' own
// selectedSongsInDisplayOrder for `ids`, which the caller may also hand to
// a play on a worker.
std::optional<SongMenuSongs> selectionMenuSongs(const PreparedSongRows& rows,
                                                const std::set<std::string>& ids,
                                                std::function<std::vector<SharedSong>()> gather);

} // namespace sorvalind
