#pragma once
// The song list the library's views hold, with its index: a restored queue
// points into it instead of keeping a copy of each song, as a queue played
// from that list does. Const members: any thread; the list and index are
// shared and never change.

#include "library/queue_entry.h"
#include "library/song.h"
#include "library/song_positions.h"

#include <memory>
#include <string>
#include <vector>

namespace sorvalind {

struct LibrarySongs {
    std::shared_ptr<const std::vector<Song>> list;
    std::shared_ptr<const SongPositions> index;

    bool empty() const noexcept { return !list || !index || list->empty(); }
    // The list's song equal to `song` (the same identifier and every value),
    // sharing the list; null when the list has no such song, so a song that
    // left the library or changed since keeps the caller's copy.
    SharedSong find(const Song& song) const;
    // Whether the list holds a song of that identifier, equal or not.
    bool lists(const std::string& id) const noexcept;
    // Whether `song` already points into the list.
    bool holds(const SharedSong& song) const noexcept;
};

} // namespace sorvalind
