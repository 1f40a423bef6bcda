/*
 * Describes a song table's selection for its context menu, deferring the full song list to all().
 */
#include "songs/selection_menu_songs.h"

#include "library/queue_entry.h"
#include "library/song.h"

#include <functional>
#include <utility>
#include <vector>

namespace sorvalind {

std::optional<SongMenuSongs> selectionMenuSongs(const PreparedSongRows& rows,
                                                const std::set<std::string>& ids,
                                                std::function<std::vector<SharedSong>()> gather) {
    if (!gather) return std::nullopt;
    const auto head = rows.selectionHead(ids);
    if (!head) return std::nullopt;
    SongMenuSongs songs;
    songs.first = *rows.rows()[head->row].song;
    songs.single = head->single;
    // gather moves into the closure, so songs are copied only when an item calls all().
    songs.all = [gather = std::move(gather)] {
        std::vector<Song> made;
        for (const SharedSong& song : gather())
            made.push_back(*song);
        return made;
    };
    return songs;
}

} // namespace sorvalind
