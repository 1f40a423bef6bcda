// The library's write-ahead log while many songs download: each job's start
// and end rewrites the stored list of jobs and adds its record, a stream of
// small commits with no idle moment between them. The log's file stays a
// few megabytes however many commits come, and the store's clean close
// leaves no log behind.

#include "download_manager_fixture.h"

#include "support/full_song.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <vector>

namespace sorvalind {
namespace {

using Fixture = test::DownloadManagerFixture;

struct DownloadLibraryLogTest : Fixture {
    std::filesystem::path log() const { return dir.path() / "Library.sqlite-wal"; }
    std::uintmax_t logSize() const {
        std::error_code error;
        const auto size = std::filesystem::file_size(log(), error);
        return error ? 0 : size;
    }
};

TEST_F(DownloadLibraryLogTest, TheLogStaysSmallWhileSongsDownloadAndTheCloseRemovesIt) {
    // A tenth of a second of audio each: what is measured is the store's
    // writes, not the transfers.
    const std::string shortFlac = test::readFile(fixtures::flac(audio, "short", {48000, 2, 16, 4800}));
    // Songs with every field, as favourites from a server come: the stored
    // list of jobs is a few hundred kilobytes at first. Without its copies
    // the log of this many grows past 12 MB.
    constexpr int count = 250;
    std::vector<Song> favourites;
    for (int n = 0; n < count; ++n) {
        Song song = test::fullSong(n);
        song.size = static_cast<std::int64_t>(shortFlac.size());
        song.duration.reset();
        song.samplingRate = 48000;
        bodies[song.id] = shortFlac;
        favourites.push_back(std::move(song));
    }
    manager->configure(api);
    manager->enqueue(favourites, DownloadQuality::original);

    std::uintmax_t largest = 0;
    // The bound only guards a hang, on a loaded machine.
    ASSERT_TRUE(main.runUntil(
        [&] {
            largest = std::max(largest, logSize());
            return manager->records().value().size() == favourites.size();
        },
        std::chrono::minutes(3)));
    shutdownManager();
    largest = std::max(largest, logSize());
    // Copies restart the log every megabyte or so; the bound leaves room for
    // a copy that runs behind a few commits.
    EXPECT_LE(largest, 6u << 20) << "the log grew with every commit";

    // The quit's close, with the downloads' last list just written.
    repository.reset();
    EXPECT_FALSE(std::filesystem::exists(log())) << "the close left the log for the next start";
}

} // namespace
} // namespace sorvalind
