/*
 * Filters song lists down to what may play, and applies the offline rules to moving the queue:
 * whether next has somewhere to go, how a play request shrinks to its downloaded songs, and how a
 * current entry that cannot play steps forward to one that can.
 */
#include "playback/playback_availability.h"

#include <algorithm>

namespace sorvalind {

std::vector<Song> PlaybackAvailability::availableSongs(const std::vector<Song>& songs) const {
    std::vector<Song> kept;
    for (const Song& song : songs)
        if (isAvailable(song)) kept.push_back(song);
    return kept;
}

std::vector<SharedSong> PlaybackAvailability::availableSongs(const std::vector<SharedSong>& songs) const {
    std::vector<SharedSong> kept;
    for (const SharedSong& song : songs)
        if (isAvailable(*song)) kept.push_back(song);
    return kept;
}

bool canGoNext(const QueueState& queue, const PlaybackAvailability& availability) {
    if (!queue.current) return false;
    auto anyAvailable = [&](QueueState::Entries entries) {
        return std::any_of(entries.begin(), entries.end(),
                           [&](const QueueEntry& entry) { return availability.isAvailable(*entry.song); });
    };
    if (anyAvailable(queue.manual) || anyAvailable(queue.context)) return true;
    // Without repeat all, no available upcoming entry leaves next nowhere to go; with it, the
    // history plays again.
    if (queue.repeatMode != RepeatMode::all) return false;
    // Online the replayed history can always play; offline it counts only if one of its songs, the
    // current one included, is downloaded.
    if (!availability.offline) return true;
    if (availability.isDownloaded(*queue.current->song)) return true;
    return std::any_of(queue.history.begin(), queue.history.end(),
                       [&](const QueueEntry& entry) { return availability.isDownloaded(*entry.song); });
}

std::optional<PlayRequest> servablePlayRequest(PlayRequest request,
                                               const PlaybackAvailability& availability) {
    if (!availability.offline) return request;
    const auto& songs = request.songs;
    const Song* start = nullptr;
    // An index in range is used first; otherwise startingAt names the start song, and a start song
    // that is not downloaded makes the whole request unservable rather than starting elsewhere.
    if (request.startingIndex && *request.startingIndex >= 0 &&
        *request.startingIndex < static_cast<std::int64_t>(songs.size())) {
        start = songs[static_cast<std::size_t>(*request.startingIndex)].get();
    } else if (request.startingAt) {
        auto found = std::find_if(songs.begin(), songs.end(),
                                  [&](const SharedSong& song) { return song->id == *request.startingAt; });
        if (found != songs.end()) start = found->get();
    }
    if (start && !availability.isDownloaded(*start)) return std::nullopt;

    PlayRequest kept;
    kept.songs = availability.availableSongs(songs);
    if (kept.songs.empty()) return std::nullopt;
    if (!request.startingIndex) {
        kept.startingAt = request.startingAt;
        return kept;
    }
    // The new index counts the downloaded songs before the asked row: rows 0 to 4 with rows 1 and
    // 3 downloaded turn index 3 into 1, where row 3 now stands in the kept list.
    const auto before = static_cast<std::size_t>(
        std::clamp<std::int64_t>(*request.startingIndex, 0, static_cast<std::int64_t>(songs.size())));
    kept.startingIndex =
        std::count_if(songs.begin(), songs.begin() + static_cast<std::ptrdiff_t>(before),
                      [&](const SharedSong& song) { return availability.isDownloaded(*song); });
    // The start song's identifier goes along too, however it was found.
    if (start) kept.startingAt = start->id;
    return kept;
}

bool skipToAvailable(QueueState& queue, const PlaybackAvailability& availability) {
    if (!availability.offline || !queue.current || availability.isDownloaded(*queue.current->song))
        return false;
    // Stepped on a copy (it shares the entries): without a download ahead the
    // queue must stay where it was, not run into the history.
    QueueState stepped = queue;
    // Repeat off keeps advance from wrapping into the history during the search; the caller's mode
    // is put back once a download is found.
    stepped.repeatMode = RepeatMode::off;
    // Bounds the walk to the upcoming entries plus the current one.
    const std::size_t steps = stepped.manual.size() + stepped.context.size() + 1;
    for (std::size_t step = 0; step < steps && stepped.current; ++step) {
        if (availability.isDownloaded(*stepped.current->song)) {
            stepped.repeatMode = queue.repeatMode;
            queue = std::move(stepped);
            return true;
        }
        stepped.advance();
    }
    return false;
}

} // namespace sorvalind
