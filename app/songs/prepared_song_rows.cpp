#include "songs/prepared_song_rows.h"

#include "runtime/cancellation.h"

#include <algorithm>
#include <charconv>
#include <numeric>

namespace sorvalind {
namespace {

constexpr std::uint32_t kNone = UINT32_MAX;

} // namespace

PreparedSongRows PreparedSongRows::make(SongList songs, SongIndex index, const SongSortOrder& order,
                                        std::stop_token stop) {
    PreparedSongRows prepared;
    prepared.list_ = songs ? std::move(songs) : std::make_shared<const std::vector<Song>>();
    const std::vector<Song>& list = *prepared.list_;
    prepared.index_ = index ? std::move(index) : indexOf(list, stop);
    std::vector<SongTableRow> rows(list.size());
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (i % 2048 == 0) throwIfCancelled(stop);
        rows[i] = SongTableRow(static_cast<std::uint32_t>(i), list[i]);
    }
    prepared.rows_ = sortedRows(std::move(rows), order, stop);
    prepared.indexPositions(stop);
    return prepared;
}

PreparedSongRows PreparedSongRows::make(SongList songs, const SongSortOrder& order, std::stop_token stop) {
    return make(std::move(songs), nullptr, order, std::move(stop));
}

PreparedSongRows::SongIndex PreparedSongRows::indexOf(const std::vector<Song>& songs,
                                                      const std::stop_token& stop) {
    return std::make_shared<const SongPositions>(songs, stop);
}

PreparedSongRows PreparedSongRows::make(PreparedSongRows rows, const SongSortOrder& order,
                                        std::stop_token stop) {
    rows.rows_ = sortedRows(std::move(rows.rows_), order, stop);
    // The index runs over list indices, which a sort keeps.
    rows.indexPositions(stop);
    return rows;
}

void PreparedSongRows::indexPositions(const std::stop_token& stop) {
    positionOfIndex_.assign(list_ ? list_->size() : 0, kNone);
    for (std::size_t p = 0; p < rows_.size(); ++p) {
        if (p % 2048 == 0) throwIfCancelled(stop);
        positionOfIndex_[rows_[p].index] = static_cast<std::uint32_t>(p);
    }
}

std::optional<std::size_t> PreparedSongRows::rowByID(std::string_view id) const {
    const std::size_t colon = id.find(':');
    if (colon == std::string_view::npos || colon == 0) return std::nullopt;
    std::uint32_t index = 0;
    const auto [end, error] = std::from_chars(id.data(), id.data() + colon, index);
    if (error != std::errc() || end != id.data() + colon) return std::nullopt;
    // Only the canonical decimal spelling names a row ("03:x" does not).
    if (colon > 1 && id.front() == '0') return std::nullopt;
    if (index >= positionOfIndex_.size() || positionOfIndex_[index] == kNone) return std::nullopt;
    const std::size_t position = positionOfIndex_[index];
    if (rows_[position].song->id != id.substr(colon + 1)) return std::nullopt;
    return position;
}

std::vector<std::uint32_t> PreparedSongRows::rowsBySongID(std::string_view songID) const {
    std::vector<std::uint32_t> positions;
    if (!index_ || !list_) return positions;
    for (const std::size_t i : index_->find(*list_, songID))
        if (i < positionOfIndex_.size() && positionOfIndex_[i] != kNone)
            positions.push_back(positionOfIndex_[i]);
    std::sort(positions.begin(), positions.end());
    return positions;
}

std::set<std::size_t> PreparedSongRows::update(const Song& song) {
    std::set<std::size_t> changed;
    const Song* home = nullptr;
    for (std::uint32_t position : rowsBySongID(song.id)) {
        SongTableRow& row = rows_[position];
        if (*row.song == song) continue;
        if (home == nullptr) {
            edited_.push_back(std::make_unique<Song>(song));
            home = edited_.back().get();
        }
        row.setSong(*home);
        changed.insert(position);
    }
    return changed;
}

void PreparedSongRows::rebase(SongList songs) {
    if (!songs || !list_ || songs->size() != list_->size()) return;
    for (SongTableRow& row : rows_) {
        const Song& now = (*songs)[row.index];
        if (now.id != row.song->id) return; // not the same list: leave the rows as they are
    }
    for (SongTableRow& row : rows_) {
        const Song& now = (*songs)[row.index];
        if (row.song != &now) {
            if (*row.song == now)
                row.song = &now;
            else
                row.setSong(now);
        }
    }
    list_ = std::move(songs);
    edited_.clear();
}

std::function<std::vector<SharedSong>()> PreparedSongRows::songsInDisplayOrder() const {
    std::vector<std::uint32_t> positions(rows_.size());
    std::iota(positions.begin(), positions.end(), std::uint32_t{0});
    return songsAt(positions);
}

std::function<std::vector<SharedSong>()>
PreparedSongRows::selectedSongsInDisplayOrder(const std::set<std::string>& ids) const {
    // Marked, then read in display order: no sort of the positions.
    std::vector<bool> chosen(rows_.size(), false);
    for (const std::string& id : ids)
        if (const auto position = rowByID(id)) chosen[*position] = true;
    std::vector<std::uint32_t> positions;
    positions.reserve(ids.size());
    for (std::size_t position = 0; position < chosen.size(); ++position)
        if (chosen[position]) positions.push_back(static_cast<std::uint32_t>(position));
    if (positions.empty()) return {};
    return songsAt(positions);
}

std::function<std::vector<SharedSong>()>
PreparedSongRows::songsAt(const std::vector<std::uint32_t>& positions) const {
    std::vector<std::uint32_t> indices;
    indices.reserve(positions.size());
    std::vector<std::pair<std::uint32_t, SharedSong>> edited;
    for (std::size_t at = 0; at < positions.size(); ++at) {
        const SongTableRow& row = rows_[positions[at]];
        indices.push_back(row.index);
        if (row.song != &(*list_)[row.index])
            edited.emplace_back(static_cast<std::uint32_t>(at), std::make_shared<const Song>(*row.song));
    }
    return [list = list_, indices = std::move(indices), edited = std::move(edited)] {
        // Each song points into the list, which lives as long as any of
        // them: the queue holds the library's values, not copies.
        std::vector<SharedSong> songs;
        songs.reserve(indices.size());
        for (const std::uint32_t index : indices)
            songs.emplace_back(list, &(*list)[index]);
        for (const auto& [position, song] : edited)
            songs[position] = song;
        return songs;
    };
}

std::vector<Song> PreparedSongRows::selectedSongs(const std::set<std::string>& ids) const {
    std::vector<std::size_t> positions;
    positions.reserve(ids.size());
    for (const std::string& id : ids)
        if (const auto position = rowByID(id)) positions.push_back(*position);
    std::sort(positions.begin(), positions.end());
    std::vector<Song> songs;
    songs.reserve(positions.size());
    for (std::size_t position : positions)
        songs.push_back(*rows_[position].song);
    return songs;
}

} // namespace sorvalind
