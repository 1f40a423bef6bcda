#include "songs/prepared_song_rows.h"

#include "runtime/cancellation.h"

#include <algorithm>
#include <charconv>
#include <numeric>
#include <utility>

namespace sorvalind {
namespace {

constexpr std::uint32_t kNone = UINT32_MAX;

// The list index a row identifier ("<index>:<song id>") names, when a row
// shows that song there. A row's song keeps the identifier of the list's
// song at its index through edits, so the list alone tells.
std::optional<std::uint32_t> listIndexOf(std::string_view id, const std::vector<Song>& list,
                                         const std::vector<std::uint32_t>& positions) {
    const std::size_t colon = id.find(':');
    if (colon == std::string_view::npos || colon == 0) return std::nullopt;
    std::uint32_t index = 0;
    const auto [end, error] = std::from_chars(id.data(), id.data() + colon, index);
    if (error != std::errc() || end != id.data() + colon) return std::nullopt;
    // Only the canonical decimal spelling names a row ("03:x" does not).
    if (colon > 1 && id.front() == '0') return std::nullopt;
    if (index >= positions.size() || positions[index] == kNone) return std::nullopt;
    if (list[index].id != id.substr(colon + 1)) return std::nullopt;
    return index;
}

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
    std::vector<std::uint32_t> positions(list_ ? list_->size() : 0, kNone);
    for (std::size_t p = 0; p < rows_.size(); ++p) {
        if (p % 2048 == 0) throwIfCancelled(stop);
        positions[rows_[p].index] = static_cast<std::uint32_t>(p);
    }
    positionOfIndex_ = std::make_shared<const std::vector<std::uint32_t>>(std::move(positions));
}

const std::vector<std::uint32_t>& PreparedSongRows::positions() const noexcept {
    static const std::vector<std::uint32_t> none;
    return positionOfIndex_ ? *positionOfIndex_ : none;
}

std::optional<std::size_t> PreparedSongRows::rowByID(std::string_view id) const {
    if (!list_) return std::nullopt;
    const std::vector<std::uint32_t>& positions = this->positions();
    if (const auto index = listIndexOf(id, *list_, positions)) return positions[*index];
    return std::nullopt;
}

std::vector<std::uint32_t> PreparedSongRows::rowsBySongID(std::string_view songID) const {
    std::vector<std::uint32_t> positions;
    if (!index_ || !list_) return positions;
    const std::vector<std::uint32_t>& at = this->positions();
    for (const std::size_t i : index_->find(*list_, songID))
        if (i < at.size() && at[i] != kNone) positions.push_back(at[i]);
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
    return gather(nullptr);
}

KnownStart PreparedSongRows::knownStart(std::size_t row) const {
    const SongTableRow& shown = rows_[row];
    // An edited song is copied, as the list copies it; the others point
    // into the library's list.
    const bool edited = !list_ || shown.index >= list_->size() || shown.song != &(*list_)[shown.index];
    SharedSong song = edited ? std::make_shared<const Song>(*shown.song) : SharedSong(list_, shown.song);
    return {std::move(song), rows_.size()};
}

std::function<std::vector<SharedSong>()> PreparedSongRows::selectedSongsInDisplayOrder(Selection ids) const {
    // Only up to the first identifier that names a row, as a rule the first.
    if (!ids || std::none_of(ids->begin(), ids->end(),
                             [&](const std::string& id) { return rowByID(id).has_value(); }))
        return {};
    return gather(std::move(ids));
}

std::function<std::vector<SharedSong>()> PreparedSongRows::gather(Selection ids) const {
    if (!list_) return [] { return std::vector<SharedSong>(); };
    // The rows that show an edited song, by list index: few, found through
    // the songs' index rather than by walking the rows.
    std::vector<std::pair<std::uint32_t, SharedSong>> edited;
    for (const std::unique_ptr<Song>& home : edited_) {
        SharedSong copy;
        for (const std::uint32_t position : rowsBySongID(home->id)) {
            const SongTableRow& row = rows_[position];
            if (row.song != home.get()) continue;
            if (!copy) copy = std::make_shared<const Song>(*home);
            edited.emplace_back(row.index, copy);
        }
    }
    std::sort(edited.begin(), edited.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    return [list = list_, positions = positionOfIndex_, ids = std::move(ids), edited = std::move(edited)] {
        const std::vector<std::uint32_t>& at = *positions;
        // The list index shown at each display position, for the rows asked
        // for: marked, then read in display order, with no sort.
        std::vector<std::uint32_t> shown(at.size(), kNone);
        if (ids) {
            for (const std::string& id : *ids)
                if (const auto index = listIndexOf(id, *list, at)) shown[at[*index]] = *index;
        } else {
            for (std::size_t index = 0; index < at.size(); ++index)
                if (at[index] != kNone) shown[at[index]] = static_cast<std::uint32_t>(index);
        }
        // Each song points into the list, which lives as long as any of
        // them: the queue holds the library's values, not copies.
        std::vector<SharedSong> songs;
        songs.reserve(ids ? ids->size() : at.size());
        for (const std::uint32_t index : shown) {
            if (index == kNone) continue;
            const auto found =
                std::lower_bound(edited.begin(), edited.end(), index,
                                 [](const auto& pair, std::uint32_t i) { return pair.first < i; });
            if (found != edited.end() && found->first == index)
                songs.push_back(found->second);
            else
                songs.emplace_back(list, &(*list)[index]);
        }
        return songs;
    };
}

std::optional<PreparedSongRows::SelectionHead>
PreparedSongRows::selectionHead(const std::set<std::string>& ids) const {
    // Whether a second identifier names a row: the first two, as a rule.
    std::size_t named = 0;
    for (auto id = ids.begin(); id != ids.end() && named < 2; ++id)
        if (rowByID(*id)) ++named;
    if (named == 0) return std::nullopt;
    // The rows from the top until one is selected, and beside them the
    // identifiers' rows one by one: whichever ends first gives the first.
    std::optional<std::size_t> lowest;
    auto id = ids.begin();
    for (std::size_t row = 0; row < rows_.size(); ++row) {
        if (ids.contains(rows_[row].id())) return SelectionHead{row, named == 1};
        if (id == ids.end()) break;
        if (const auto position = rowByID(*id); position && (!lowest || *position < *lowest))
            lowest = position;
        ++id;
    }
    if (!lowest) return std::nullopt;
    return SelectionHead{*lowest, named == 1};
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
