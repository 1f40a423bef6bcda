/*
 * Looks songs up in the shared library list through its index, and tells whether a song already
 * shares ownership with that list.
 */
#include "playback/library_songs.h"

namespace sorvalind {

SharedSong LibrarySongs::find(const Song& song) const {
    if (empty()) return nullptr;
    for (const std::size_t position : index->find(*list, song.id)) {
        const Song& listed = (*list)[position];
        if (listed == song) return SharedSong(list, &listed);
    }
    return nullptr;
}

bool LibrarySongs::lists(const std::string& id) const noexcept {
    return !empty() && !index->find(*list, id).empty();
}

bool LibrarySongs::holds(const SharedSong& song) const noexcept {
    // Neither orders before the other by owner, so both share one control block with the list.
    return list && !song.owner_before(list) && !list.owner_before(song);
}

} // namespace sorvalind
