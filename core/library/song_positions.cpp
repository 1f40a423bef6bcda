#include "library/song_positions.h"

#include "runtime/cancellation.h"

#include <bit>
#include <functional>
#include <limits>
#include <stdexcept>

namespace sorvalind {

SongPositions::SongPositions(const std::vector<Song>& songs, const std::stop_token& stop) {
    if (songs.empty()) return;
    if (songs.size() > std::numeric_limits<std::uint32_t>::max() / 2)
        throw std::length_error("a song list too long to index");
    slots_.resize(std::bit_ceil(2 * songs.size()));
    // Each song's slot, found once. While they are collected, a slot's
    // `first` is the position of its identifier's first song.
    std::vector<std::uint32_t> slotOfSong(songs.size());
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t position = 0; position < songs.size(); ++position) {
        if (position % 2048 == 0) throwIfCancelled(stop);
        const std::string& id = songs[position].id;
        std::size_t slot = home(id);
        while (slots_[slot].count != 0 && songs[slots_[slot].first].id != id)
            slot = (slot + 1) & mask;
        if (slots_[slot].count++ == 0) slots_[slot].first = static_cast<std::uint32_t>(position);
        slotOfSong[position] = static_cast<std::uint32_t>(slot);
    }
    // Then each identifier's run: where it starts, filled in list order so
    // that its positions ascend.
    std::uint32_t next = 0;
    for (Slot& slot : slots_) {
        slot.first = next;
        next += slot.count;
        slot.count = 0;
    }
    positions_.resize(songs.size());
    for (std::size_t position = 0; position < songs.size(); ++position) {
        Slot& slot = slots_[slotOfSong[position]];
        positions_[slot.first + slot.count++] = position;
    }
}

std::size_t SongPositions::home(std::string_view id) const noexcept {
    return std::hash<std::string_view>{}(id) & (slots_.size() - 1);
}

std::span<const std::size_t> SongPositions::find(const std::vector<Song>& songs,
                                                 std::string_view id) const noexcept {
    if (slots_.empty()) return {};
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t slot = home(id); slots_[slot].count != 0; slot = (slot + 1) & mask) {
        const Slot& run = slots_[slot];
        const std::size_t first = positions_[run.first];
        if (first < songs.size() && songs[first].id == id) {
            // The list was edited in place only: every position still holds
            // this song, or the list is not the one indexed and the run is
            // cut where it stops matching.
            std::size_t count = 1;
            while (count < run.count && positions_[run.first + count] < songs.size() &&
                   songs[positions_[run.first + count]].id == id)
                ++count;
            return {positions_.data() + run.first, count};
        }
    }
    return {};
}

} // namespace sorvalind
