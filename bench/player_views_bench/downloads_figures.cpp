// The downloads page with 2,000 jobs (three of them transferring) and
// 20,000 records: the GUI thread's time per `jobs` publication (a progress
// tick of the three transfers), from the list taking the new jobs to its
// painted viewport, against a bare diff of the jobs (one pass comparing
// them with the jobs before and keeping the changed ones); and a job that
// finishes, which must not reset the model.

#include "player_views_bench/bench_world.h"
#include "player_views_bench/counting_delegate.h"
#include "player_views_bench/figures.h"
#include "store_bench/bench_timing.h"

#include "songs/downloads_list.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QSignalSpy>

#include <cstdio>

namespace sorvalind::bench {
namespace {

constexpr std::size_t jobCount = 2'000;
constexpr std::size_t recordCount = 20'000;
constexpr std::size_t transferring = 3;

// Like the list, the diff keeps the jobs it last saw and compares the new
// ones with them.
std::size_t bareDiff(std::vector<DownloadJob>& kept, const std::vector<DownloadJob>& after) {
    std::size_t changed = 0;
    if (kept.size() != after.size()) return after.size();
    for (std::size_t at = 0; at < after.size(); ++at) {
        if (kept[at].song.id != after[at].song.id || kept[at].quality != after[at].quality)
            return after.size();
        if (!(kept[at] == after[at])) {
            kept[at] = after[at];
            ++changed;
        }
    }
    return changed;
}

} // namespace

void downloadsFigures(BenchWorld& world, const std::vector<Song>& songs) {
    std::vector<DownloadJob> jobs;
    jobs.reserve(jobCount);
    for (std::size_t at = 0; at < jobCount; ++at) {
        DownloadJob job(songs.at(at), DownloadQuality::original);
        if (at < transferring) {
            job.status = std::string(DownloadJob::downloading);
            job.receivedBytes = 1000;
            job.expectedBytes = 8'000'000;
            job.progress = 1000.0 / 8'000'000.0;
            job.resumeAutomatically = true;
        }
        jobs.push_back(std::move(job));
    }
    std::vector<DownloadRecord> records;
    records.reserve(recordCount);
    for (std::size_t at = 0; at < recordCount; ++at) {
        DownloadRecord record;
        record.song = songs.at(jobCount + at);
        record.quality = DownloadQuality::mp3_320;
        record.path = "/music/offline/" + record.song.id + ".mp3";
        record.bytes = 4'000'000 + static_cast<std::int64_t>(at);
        records.push_back(std::move(record));
    }

    DownloadsList list(world.model().get(), DownloadsList::Actions{});
    CountingDelegate counting(list);
    list.resize(900, 760);
    list.show();
    list.rows().setContents(jobs, records);
    spinFor(100);

    Samples gui;
    Samples withLoop;
    Samples floor;
    std::vector<DownloadJob> kept = jobs;
    QSignalSpy resets(&list.rows(), &QAbstractItemModel::modelReset);
    counting.reset();
    for (int tick = 0; tick < 40; ++tick) {
        for (std::size_t at = 0; at < transferring; ++at) {
            DownloadJob& job = jobs[at];
            *job.receivedBytes += 64 * 1024;
            job.progress = static_cast<double>(*job.receivedBytes) / static_cast<double>(*job.expectedBytes);
        }
        QElapsedTimer timer;
        timer.start();
        list.rows().setJobs(jobs);
        // Qt paints what the publication marked changed when it delivers
        // the posted update requests; the event loop's own poll for other
        // sources is not the publication's work, and comes after.
        QCoreApplication::sendPostedEvents();
        gui.add(elapsedSeconds(timer));
        QApplication::processEvents();
        withLoop.add(elapsedSeconds(timer));
        QElapsedTimer bare;
        bare.start();
        bareDiff(kept, jobs);
        floor.add(elapsedSeconds(bare));
        QApplication::processEvents();
    }
    std::printf("Downloads with %zu jobs (%zu transferring) and %zu records: GUI time per jobs publication "
                "%s, bare diff %s, ratio %s (goal 2x); resets %lld; size hints %zu for %zu rows painted\n",
                jobCount, transferring, recordCount, duration(gui.median()).c_str(),
                duration(floor.median()).c_str(), ratio(gui.median(), floor.median()).c_str(),
                static_cast<long long>(resets.size()), counting.sizeHints, counting.paints);
    std::printf("  with one more pass of the event loop: %s, ratio %s\n", duration(withLoop.median()).c_str(),
                ratio(withLoop.median(), floor.median()).c_str());

    // The first transfer finishes: its job leaves, its record arrives.
    DownloadRecord finished;
    finished.song = jobs.front().song;
    finished.quality = jobs.front().quality;
    finished.path = "/music/offline/" + finished.song.id + ".flac";
    finished.bytes = 8'000'000;
    jobs.erase(jobs.begin());
    records.insert(records.begin(), finished);
    resets.clear();
    counting.reset();
    QElapsedTimer timer;
    timer.start();
    // As the page takes one publication of each.
    list.rows().setJobs(jobs);
    list.rows().setRecords(records);
    list.viewport()->repaint();
    const double finishing = elapsedSeconds(timer);
    std::printf("  a finishing job: %s, model resets %lld (goal 0), size hints %zu\n",
                duration(finishing).c_str(), static_cast<long long>(resets.size()), counting.sizeHints);
}

} // namespace sorvalind::bench
