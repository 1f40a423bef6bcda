#pragma once
// Where each song identifier stands in one song list: every position of it,
// ascending (a playlist may hold a song twice). Made once per published list,
// off the main actor, and held beside the list.
//
// The index holds positions only, some 30 bytes per song: a look-up compares
// identifiers in the list it is handed, which must have the identifiers of
// the list the index was made from at the same positions (a list whose songs
// were edited in place still has). Given any other list it finds nothing
// wrong, only less: a position whose song has another identifier is never
// returned.
// Const members: any thread. Made on one thread; the constructor throws
// CancellationError when `stop` is requested (checked every 2048 songs).

#include "library/song.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <stop_token>
#include <string_view>
#include <vector>

namespace sorvalind {

class SongPositions {
public:
    SongPositions() = default;
    explicit SongPositions(const std::vector<Song>& songs, const std::stop_token& stop = {});

    // Every position of `id` in `songs`, ascending; empty when it has none.
    std::span<const std::size_t> find(const std::vector<Song>& songs, std::string_view id) const noexcept;

private:
    // The run of `positions_` that holds one identifier's positions; a slot
    // with no positions is free.
    struct Slot {
        std::uint32_t first = 0;
        std::uint32_t count = 0;
    };
    std::size_t home(std::string_view id) const noexcept;

    std::vector<Slot> slots_; // open addressing, a power of two long, at most half full
    std::vector<std::size_t> positions_;
};

} // namespace sorvalind
