/*
 * Turns a queue into the runs a player start covers, and picks a downloaded file for a song.
 * planPlayback copies the queue into the plan and slices that copy's entry list from the current
 * index, so the runs stay valid as long as the plan lives; groupDownloads and chooseDownload then
 * give each song the record it plays from.
 */
#include "playback/playback_plan.h"

#include <filesystem>
#include <system_error>

namespace sorvalind {

PlaybackPlan planPlayback(const QueueState& queue) {
    PlaybackPlan plan;
    plan.queue = queue;
    if (!queue.current) return plan;
    // The current entry, the manual part and the context lie together in
    // the queue's list.
    const QueueState::Entries all = plan.queue.entries();
    const std::size_t at = plan.queue.currentIndex();
    if (plan.queue.repeatMode == RepeatMode::one) {
        // Repeat one: a single run holding only the current entry, which follows itself.
        plan.runs.emplace_back(all.subspan(at, 1));
        plan.repeatContext = true;
        return plan;
    }
    plan.runs.emplace_back(all.subspan(at));
    if (plan.queue.repeatMode == RepeatMode::all) {
        // With five entries and current at index 2, the runs are entries 2–4, then 0–1.
        plan.runs.emplace_back(all.subspan(0, at));
        plan.repeatContext = true;
    }
    return plan;
}

std::vector<QueueEntry> PlaybackPlan::entries() const {
    std::vector<QueueEntry> all;
    for (const QueueState::Entries& run : runs)
        all.insert(all.end(), run.begin(), run.end());
    return all;
}

DownloadsBySong groupDownloads(std::vector<DownloadRecord> records) {
    DownloadsBySong grouped;
    for (DownloadRecord& record : records) {
        std::string songID = record.song.id;
        grouped[songID].push_back(std::move(record));
    }
    return grouped;
}

std::optional<DownloadRecord> chooseDownload(const std::vector<DownloadRecord>& records,
                                             DownloadQuality wanted,
                                             const std::function<bool(const std::string& path)>& fileExists) {
    std::optional<DownloadRecord> fallback;
    for (const DownloadRecord& record : records) {
        if (!fileExists(record.path)) continue;
        // An exact quality match returns at once; otherwise the first existing file in list order
        // is kept as the fallback.
        if (record.quality == wanted) return record;
        if (!fallback) fallback = record;
    }
    return fallback;
}

bool downloadedFileExists(const std::string& path) noexcept {
    std::error_code error;
    // The error_code overload reports failure as false instead of throwing.
    return std::filesystem::is_regular_file(path, error);
}

} // namespace sorvalind
