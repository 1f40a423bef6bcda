// Playback with a queue of 10, 10,000 and 100,000 songs, through the real
// application model: its playback controller and pipeline (on the silent
// output), its store, and the queue panel on screen, against the loopback
// server. For each length:
//  - the GUI thread's time (its CPU time, from the call until the reload,
//    the save and the panel have settled) for next, previous, an automatic
//    track change, pause and a seek;
//  - the time from a play of the whole list from a row (a double-click in
//    the songs table) to the song's stream request reaching the server, and
//    to its sound: the position moving, not buffering; and the time to the
//    sound of another row played as soon as the one before sounds;
//  - a double-click in the songs table as the table hands it over (its
//    prepared rows' order, gathered on a worker): the time to the song's
//    first audio rendered by the output, from a silent player, and the
//    resident set it adds once settled (VmRSS after minus before, nothing
//    trimmed, as a user's tools read it);
//  - the resident memory the queue adds (the list itself is the library's),
//    and the peak above the one-song queue while it is made;
//  - the bytes the store writes for a track change and for a pause;
//  - the GUI thread's time for shuffle on and off, and the bytes the store
//    writes for one, against the size of the queue's stored text;
//  - "Play Selection" of every row: the GUI thread's time and the time to
//    the stream request; and the GUI thread's time to open (and close) the
//    songs table's context menu on that selection, and to add the
//    selection to the queue from it;
//  - the resident memory after ten new queues, each shuffled on and off,
//    above one queue;
//  - a restore as a start makes it, the library's list shown: the
//    controller's, from the store, on the GUI thread, and the memory it
//    keeps and its peak above a one-song queue.
// Memory figures are taken after malloc_trim, so that they count what is
// kept, not what the allocator has not handed back yet, and once the
// workers have let go of what they free: the resident set read until it
// holds still.
// Each figure is printed with its ratio to the figure of the 10-song queue,
// and the 100,000-song figures against their goals. Nothing asserts.
//
// Usage: queue_scale_bench [largest]   (100000)

#include "player_views_bench/bench_world.h"
#include "store_bench/bench_timing.h"
#include "sync_bench/io_counters.h"

#include "http/network_security.h"
#include "kit/gui_executor.h"
#include "library/json_coding.h"
#include "library/song_positions.h"
#include "loopback/audio/audio_fixtures.h"
#include "loopback/fake_subsonic_server.h"
#include "model/app_model.h"
#include "playback/library_songs.h"
#include "playback/playback_controller.h"
#include "playback/playback_saves.h"
#include "runtime/async_call.h"
#include "server/api_client.h"
#include "server/server_configuration.h"
#include "songs/prepared_song_rows.h"
#include "songs/queue_panel.h"
#include "songs/queue_table_view.h"
#include "songs/selection_menu_songs.h"
#include "songs/song_menu.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <malloc.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace sorvalind::bench {
namespace {

constexpr double songSeconds = 3;
constexpr int rounds = 7;
constexpr int slowTick = 250;

double threadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

std::string fileText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Runs the event loop, sleeping between events, until `done` holds; a
// timer wakes the loop every `tick` so that a condition no event announces
// is seen too.
void waitUntil(const std::function<bool()>& done, int tick = 5, int seconds = 60) {
    QTimer heartbeat;
    heartbeat.start(tick);
    QElapsedTimer bound;
    bound.start();
    while (!done()) {
        if (bound.elapsed() > seconds * 1000) throw std::runtime_error("waited too long");
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
}

struct Figures {
    std::size_t length = 0;
    double next = 0, previous = 0, automatic = 0, pause = 0, seek = 0;
    double playToStream = 0, playToSound = 0, playAgainToSound = 0;
    double tableToAudio = 0, tableMemory = 0;
    double memory = 0, peak = 0;
    double trackChangeBytes = 0, pauseBytes = 0;
    double shuffleOn = 0, shuffleOff = 0, shuffleBytes = 0, queueText = 0;
    double selectionGui = 0, selectionToStream = 0;
    double menuGui = 0, enqueueGui = 0;
    double tenQueues = 0;
    double restoreKept = 0, restorePeak = 0, restoreGui = 0;
};

// The least of the samples: on a machine shared with other builds the
// GUI thread's CPU time only grows with the load.
double best(const Samples& samples) {
    return *std::min_element(samples.values().begin(), samples.values().end());
}

class Rig {
public:
    Rig(BenchWorld& world, loopback::FakeSubsonicServer& server, const std::string& audio,
        std::filesystem::path folder)
        : world_(world), server_(server), audio_(audio), folder_(std::move(folder)) {
        controller_ = world.model()->playback().controller();
        if (!controller_) throw std::runtime_error("the model has no playback controller");
        api_ = std::make_shared<APIClient>(ServerConfiguration(server.baseUrl(), "alice", true), "sesame",
                                           guiExecutor(), NetworkSecurity::session());
        controller_->configure(api_);
        panel_ = std::make_unique<QueuePanel>(world.model());
        panel_->resize(360, 760);
        panel_->show();
    }
    ~Rig() {
        panel_.reset();
        controller_->stop();
        settle();
    }

    Figures measure(std::size_t length) {
        // The library's list, as the songs table holds it; every song three
        // seconds long so that one plays to its end quickly.
        std::vector<Song> made = generatedSongs(static_cast<int>(std::max<std::size_t>(length, 10)));
        made.resize(length);
        for (Song& song : made) {
            song.duration = songSeconds;
            song.suffix = "flac";
        }
        auto list = std::make_shared<const std::vector<Song>>(std::move(made));
        const std::size_t start = length / 2;
        for (std::size_t index = start >= 12 ? start - 12 : 0; index < std::min(length, start + 24); ++index)
            server_.setMedia((*list)[index].id, {audio_, "audio/flac", {}});

        Figures figures;
        figures.length = length;
        // The memory before: a queue of one song, the list already held.
        playFrom(list, 0, 1);
        settle();
        const std::size_t before = keptBytes();

        // The whole list played once: what the queue, the pipeline's
        // sources and the save of the entries leave resident.
        resetPeakResident();
        playFrom(list, start, list->size());
        settle();
        controller_->pause();
        settle();
        figures.peak = static_cast<double>(peakResidentBytes()) - static_cast<double>(before);
        const std::size_t oneQueue = keptBytes();
        figures.memory = static_cast<double>(oneQueue) - static_cast<double>(before);

        // A double-click in the table as the table hands it over, from a
        // silent player: to the song's first audio, and what it leaves
        // resident, untrimmed, against a one-song queue.
        {
            const PreparedSongRows rows = PreparedSongRows::make(list, SongSortOrder{}, {});
            playFrom(list, 0, 1);
            controller_->pause();
            const std::size_t untrimmed = settledBytes();
            Samples toAudio;
            for (int round = 0; round < 5; ++round) {
                controller_->pause();
                settle();
                waitUntil([&] { return world_.sound().silent(); }, 1);
                const std::string& id = (*list)[start + static_cast<std::size_t>(round % 3)].id;
                const auto shown = std::find_if(rows.rows().begin(), rows.rows().end(),
                                                [&](const SongTableRow& row) { return row.song->id == id; });
                const auto row = static_cast<std::int64_t>(shown - rows.rows().begin());
                const auto begin = std::chrono::steady_clock::now();
                controller_->playInBackground(rows.songsInDisplayOrder(), std::nullopt, row, std::nullopt,
                                              rows.knownStart(static_cast<std::size_t>(row)));
                try {
                    waitUntil(
                        [&] {
                            const auto since = world_.sound().soundSince();
                            return since && *since >= begin;
                        },
                        1);
                } catch (const std::exception&) {
                    const auto* current = controller_->queue().value().current;
                    std::fprintf(stderr,
                                 "no sound: current %s (wanted %s), playing %d, buffering %d, error %s\n",
                                 current ? current->song->id.c_str() : "none", id.c_str(),
                                 controller_->isPlaying().value(), controller_->buffering().value(),
                                 controller_->error().value().value_or("none").c_str());
                    throw;
                }
                toAudio.add(std::chrono::duration<double>(*world_.sound().soundSince() - begin).count());
                if (round == 0) {
                    controller_->pause();
                    figures.tableMemory =
                        static_cast<double>(settledBytes()) - static_cast<double>(untrimmed);
                }
            }
            figures.tableToAudio = toAudio.median();
        }

        // A double-click in the table: the whole list plays from the row.
        Samples toStream, toSound;
        for (int round = 0; round < 5; ++round) {
            settle();
            const std::size_t row = start + static_cast<std::size_t>(round % 3);
            const auto begin = std::chrono::steady_clock::now();
            toStream.add(toStreamRequest((*list)[row].id, [&] { playFrom(list, row, list->size()); }, begin));
            toSound.add(toSoundOf((*list)[row].id, begin));
            settle();
        }
        figures.playToStream = toStream.median();
        figures.playToSound = toSound.median();
        // Another row as soon as the last one sounds: that play's save of
        // the new queue still runs.
        Samples againToSound;
        for (int round = 0; round < 3; ++round) {
            settle();
            const std::size_t first = start + static_cast<std::size_t>(round % 3);
            toSoundOf((*list)[first].id, std::chrono::steady_clock::now(),
                      [&] { playFrom(list, first, list->size()); });
            const std::size_t row = first + 1;
            againToSound.add(toSoundOf((*list)[row].id, std::chrono::steady_clock::now(),
                                       [&] { playFrom(list, row, list->size()); }));
        }
        figures.playAgainToSound = againToSound.median();
        controller_->pause();
        settle();

        // Shuffle on and off from the player bar, paused and playing.
        figures.queueText = static_cast<double>(controller_->queue().value().encodeText().size());
        Samples on, off, shuffleBytes;
        for (int round = 0; round < 4; ++round) {
            if (round == 2) guiTime([&] { controller_->toggle(); });
            const IOCounts written = ioCounts();
            on.add(guiTime([&] { controller_->toggleShuffle(); }));
            shuffleBytes.add(static_cast<double>((ioCounts() - written).writtenBytes));
            off.add(guiTime([&] { controller_->toggleShuffle(); }));
        }
        controller_->pause();
        settle();
        figures.shuffleOn = best(on);
        figures.shuffleOff = best(off);
        figures.shuffleBytes = shuffleBytes.median();

        // "Play Selection" with every row of the table selected.
        {
            PreparedSongRows rows = PreparedSongRows::make(list, SongSortOrder{}, {});
            std::set<std::string> ids;
            for (const SongTableRow& row : rows.rows())
                ids.insert(row.id());
            auto selection = std::make_shared<const std::set<std::string>>(std::move(ids));
            const std::string first = rows.rows().front().song->id;
            server_.setMedia(first, {audio_, "audio/flac", {}});
            auto playSelection = [&] {
                if (auto songs = rows.selectedSongsInDisplayOrder(selection))
                    controller_->playInBackground(std::move(songs), std::nullopt, std::nullopt, std::nullopt);
            };
            Samples gui, wall;
            for (int round = 0; round < 3; ++round) {
                gui.add(guiTime(playSelection));
                // The time to the request, watched as closely as the
                // double-click's (which costs the GUI thread its wake-ups).
                settle();
                wall.add(toStreamRequest(first, playSelection));
                settle();
            }
            figures.selectionGui = best(gui);
            figures.selectionToStream = wall.median();

            // The songs table's context menu opened on that selection, and
            // closed again: it is built on the GUI thread.
            SongMenuActions actions;
            actions.canShare = [](const Song&, bool, SongShareDestination) { return true; };
            Samples menu;
            for (int round = 0; round < 5; ++round) {
                const double start = threadSeconds();
                if (auto songs =
                        selectionMenuSongs(rows, *selection, rows.selectedSongsInDisplayOrder(selection)))
                    songMenuFor(std::move(*songs), false, {}, actions);
                menu.add(threadSeconds() - start);
            }
            figures.menuGui = best(menu);

            // Its "Add to Queue", into a queue of one song, as the table
            // wires it: the songs, their entries and the queue are made on
            // a worker.
            actions.enqueueInBackground = [&](bool next) {
                if (auto songs = rows.selectedSongsInDisplayOrder(selection))
                    controller_->enqueueInBackground(std::move(songs), next);
            };
            Samples enqueue;
            for (int round = 0; round < 3; ++round) {
                playFrom(list, 0, 1);
                controller_->pause();
                settle();
                auto songs =
                    selectionMenuSongs(rows, *selection, rows.selectedSongsInDisplayOrder(selection));
                if (!songs) break;
                const MenuItem item = songMenuFor(std::move(*songs), false, {}, actions);
                const MenuItem* add = item.find("Add to Queue");
                enqueue.add(
                    guiTime([&] { add->action(); },
                            [&] { return controller_->queue().value().manual.size() == list->size(); }));
            }
            if (!enqueue.values().empty()) figures.enqueueGui = best(enqueue);

            // The steps below go through the selection's queue again.
            playSelection();
            settle();
            controller_->pause();
            settle();
        }

        Samples next, previous, pause, seek, automatic, changeBytes, pauseBytes;
        for (int round = 0; round < rounds; ++round) {
            const IOCounts written = ioCounts();
            next.add(guiTime([&] { controller_->next(); }));
            changeBytes.add(static_cast<double>((ioCounts() - written).writtenBytes));
            previous.add(guiTime([&] { controller_->previous(); }));
            seek.add(guiTime([&] { controller_->seek(1.0); }));
            guiTime([&] { controller_->toggle(); });
            const IOCounts paused = ioCounts();
            pause.add(guiTime([&] { controller_->pause(); }));
            pauseBytes.add(static_cast<double>((ioCounts() - paused).writtenBytes));
        }
        for (int round = 0; round < 5; ++round) {
            // Near the end, playing: the pipeline moves on by itself.
            controller_->seek(songSeconds - 0.4);
            controller_->toggle();
            settle();
            const std::string playing = controller_->queue().value().current->id;
            try {
                automatic.add(changeTime([&] {
                    const auto* current = controller_->queue().value().current;
                    return current && current->id != playing;
                }));
            } catch (const std::exception&) {
                std::fprintf(stderr, "no track change: playing %d, position %.2f, error %s\n",
                             controller_->isPlaying().value(), controller_->position().value(),
                             controller_->error().value().value_or("none").c_str());
                throw;
            }
            // Back to the same song for the next round.
            controller_->pause();
            controller_->seek(0);
            settle();
            controller_->previous();
            settle();
        }
        figures.next = next.median();
        figures.previous = previous.median();
        figures.pause = pause.median();
        figures.seek = seek.median();
        figures.automatic = automatic.median();
        figures.trackChangeBytes = changeBytes.median();
        figures.pauseBytes = pauseBytes.median();

        // Ten new queues, each shuffled on and off: what stays above one.
        for (int round = 0; round < 10; ++round) {
            playFrom(list, (start + static_cast<std::size_t>(round)) % length, list->size());
            settle();
            controller_->toggleShuffle();
            settle();
            controller_->toggleShuffle();
            settle();
        }
        controller_->pause();
        settle();
        figures.tenQueues = static_cast<double>(keptBytes()) - static_cast<double>(oneQueue);

        // A restore as a start makes it, with the library's list shown: the
        // controller's, from the store, its decode sharing the list's songs.
        // The GUI thread's time, then the memory it keeps and its peak above
        // a one-song queue, the stored text written back in between.
        const LibrarySongs shown{list, std::make_shared<const SongPositions>(*list)};
        controller_->shareLibrarySongs(shown);
        TaskHandle restoring;
        figures.restoreGui =
            guiTime([&] { restoring = controller_->restore(); }, [&] { return restoring.isFinished(); });
        {
            std::string text = controller_->queue().value().encodeText();
            const std::string cursor = toJSONText(QueueCursor::of(controller_->queue().value()));
            // Paused, so that nothing saves over the text while the
            // memory settles.
            playFrom(list, 0, 1);
            settle();
            controller_->pause();
            settle();
            LibraryRepository& store = world_.model()->repository();
            callSync(store.executor(), [&] { store.savePlayback(text, cursor, 0); });
        }
        const std::size_t unrestored = keptBytes();
        resetPeakResident();
        restoring = controller_->restore();
        waitUntil([&] { return restoring.isFinished(); });
        settle();
        figures.restorePeak = static_cast<double>(peakResidentBytes()) - static_cast<double>(unrestored);
        figures.restoreKept = static_cast<double>(keptBytes()) - static_cast<double>(unrestored);
        if (controller_->queue().value().entries().size() != length)
            throw std::runtime_error("the restore brought back another queue");
        return figures;
    }

private:
    void playFrom(const std::shared_ptr<const std::vector<Song>>& list, std::size_t row, std::size_t count) {
        // As the songs table hands a play over: the songs point into its
        // list and are gathered on a worker, the row's song known at once.
        const std::size_t start = std::min(row, count - 1);
        controller_->playInBackground(
            [list, count] {
                std::vector<SharedSong> songs;
                songs.reserve(count);
                for (std::size_t index = 0; index < count; ++index)
                    songs.emplace_back(list, &(*list)[index]);
                return songs;
            },
            std::nullopt, static_cast<std::int64_t>(start), std::nullopt,
            KnownStart{SharedSong(list, &(*list)[start]), count});
    }

    void settle(int tick = 5) {
        try {
            waitUntil(
                [&] {
                    return controller_->starting().isFinished() && controller_->loading().isFinished() &&
                           controller_->persistence().isFinished();
                },
                tick);
        } catch (const std::exception&) {
            std::fprintf(stderr, "unsettled: starting %d loading %d saving %d\n",
                         !controller_->starting().isFinished(), !controller_->loading().isFinished(),
                         !controller_->persistence().isFinished());
            throw;
        }
        if (!panel_) return;
        panel_->flush();
        panel_->table().viewport()->repaint();
    }

    // The resident set once what the workers free has gone back: trimmed
    // and read until two readings 100 ms apart are within 256 KiB, or 5 s.
    std::size_t keptBytes() {
        settle();
        malloc_trim(0);
        std::size_t last = residentBytes();
        for (int round = 0; round < 50; ++round) {
            QElapsedTimer pause;
            pause.start();
            waitUntil([&] { return pause.elapsed() >= 100; });
            malloc_trim(0);
            const std::size_t now = residentBytes();
            const std::size_t change = now > last ? now - last : last - now;
            last = now;
            if (change <= 256 * 1024) break;
        }
        return last;
    }

    // The resident set once settled, nothing trimmed: read until two
    // readings 100 ms apart are within 256 KiB, or 5 s.
    std::size_t settledBytes() {
        settle();
        std::size_t last = residentBytes();
        for (int round = 0; round < 50; ++round) {
            QElapsedTimer pause;
            pause.start();
            waitUntil([&] { return pause.elapsed() >= 100; });
            const std::size_t now = residentBytes();
            const std::size_t change = now > last ? now - last : last - now;
            last = now;
            if (change <= 256 * 1024) break;
        }
        return last;
    }

    // The time from `play` to the server's stream request for `id` (not one
    // left from the play before), at the moment the server read it.
    double toStreamRequest(const std::string& id, const std::function<void()>& play,
                           std::chrono::steady_clock::time_point begin = std::chrono::steady_clock::now()) {
        server_.clearRequests();
        play();
        std::optional<std::chrono::steady_clock::time_point> received;
        waitUntil(
            [&] {
                const auto requests = server_.requests();
                const auto stream = std::find_if(requests.begin(), requests.end(), [&](const auto& request) {
                    return request.restMethod == "stream" && request.param("id") == id;
                });
                if (stream != requests.end()) received = stream->received;
                return received.has_value();
            },
            1);
        return std::chrono::duration<double>(*received - begin).count();
    }

    // The time from `begin` until the song `id` sounds: current, playing,
    // not buffering, its position past where it started.
    double toSoundOf(const std::string& id, std::chrono::steady_clock::time_point begin,
                     const std::function<void()>& play = {}) {
        if (play) play();
        waitUntil(
            [&] {
                const auto* current = controller_->queue().value().current;
                return current && current->song->id == id && controller_->isPlaying().value() &&
                       !controller_->buffering().value() && controller_->position().value() > 0;
            },
            1);
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    }

    // The GUI thread's CPU time from `action` until `done` holds and the
    // reload, the save and the panel have settled. The waits wake on a slow
    // heartbeat: the work ends through events on this thread anyway, and
    // each wake-up costs the thread time of its own (a long queue's save
    // takes seconds on its workers, and a 5 ms heartbeat would count a
    // few hundred of them).
    double guiTime(const std::function<void()>& action, const std::function<bool()>& done = {}) {
        settle();
        const double start = threadSeconds();
        action();
        if (done) waitUntil(done, slowTick);
        settle(slowTick);
        return threadSeconds() - start;
    }

    // The GUI thread's CPU time from the turn of the event loop in which
    // `changed` came to hold (the pipeline's report handled there) until
    // the reload, the save and the panel have settled.
    double changeTime(const std::function<bool()>& changed) {
        QTimer heartbeat;
        heartbeat.start(5);
        QElapsedTimer bound;
        bound.start();
        double turn = threadSeconds();
        while (!changed()) {
            if (bound.elapsed() > 60'000) throw std::runtime_error("no change");
            turn = threadSeconds();
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
        settle();
        return threadSeconds() - turn;
    }

    BenchWorld& world_;
    loopback::FakeSubsonicServer& server_;
    const std::string& audio_;
    std::filesystem::path folder_;
    PlaybackController* controller_ = nullptr;
    std::shared_ptr<APIClient> api_;
    std::unique_ptr<QueuePanel> panel_;
};

void print(const std::vector<Figures>& all) {
    const Figures& floor = all.front();
    struct Row {
        const char* name;
        double Figures::*field;
        bool bytes;
        double goal; // at the largest length; 0: none
    };
    const std::vector<Row> rows = {
        {"next (GUI thread)", &Figures::next, false, 0.016},
        {"previous (GUI thread)", &Figures::previous, false, 0.016},
        {"automatic track change (GUI thread)", &Figures::automatic, false, 0.016},
        {"pause (GUI thread)", &Figures::pause, false, 0.016},
        {"seek (GUI thread)", &Figures::seek, false, 0.016},
        {"play from a row to stream request", &Figures::playToStream, false, 0.100},
        {"play from a row to sound", &Figures::playToSound, false, 0},
        {"another row at once, to sound", &Figures::playAgainToSound, false, 0},
        {"table's double-click to first audio", &Figures::tableToAudio, false, 0},
        {"table's play: resident added (untrimmed)", &Figures::tableMemory, true, 64.0 * 1024 * 1024},
        {"resident memory added", &Figures::memory, true, 64.0 * 1024 * 1024},
        {"peak while a new queue is made", &Figures::peak, true, 128.0 * 1024 * 1024},
        {"bytes written per track change", &Figures::trackChangeBytes, true, 64.0 * 1024},
        {"bytes written per pause", &Figures::pauseBytes, true, 0},
        {"shuffle on (GUI thread, best)", &Figures::shuffleOn, false, 0.016},
        {"shuffle off (GUI thread, best)", &Figures::shuffleOff, false, 0.016},
        {"queue's stored text", &Figures::queueText, true, 0},
        {"bytes written per shuffle toggle", &Figures::shuffleBytes, true, 0},
        {"Play Selection (GUI thread, best)", &Figures::selectionGui, false, 0.016},
        {"Play Selection to stream request", &Figures::selectionToStream, false, 0.100},
        {"song menu on the selection (GUI)", &Figures::menuGui, false, 0.016},
        {"its Add to Queue (GUI thread, best)", &Figures::enqueueGui, false, 0.016},
        {"memory after ten queues, above one", &Figures::tenQueues, true, 64.0 * 1024 * 1024},
        {"restore (GUI thread)", &Figures::restoreGui, false, 0.016},
        {"restore: memory kept", &Figures::restoreKept, true, 64.0 * 1024 * 1024},
        {"restore: peak", &Figures::restorePeak, true, 128.0 * 1024 * 1024},
    };
    auto text = [](double value, bool bytes) {
        char buffer[64];
        if (!bytes) return duration(value);
        if (std::abs(value) >= 1024 * 1024)
            std::snprintf(buffer, sizeof buffer, "%.1f MiB", value / (1024 * 1024));
        else
            std::snprintf(buffer, sizeof buffer, "%.1f KiB", value / 1024);
        return std::string(buffer);
    };
    std::printf("%-42s", "queue length");
    for (const Figures& figures : all)
        std::printf(" %26zu", figures.length);
    std::printf("   goal at %zu\n", all.back().length);
    for (const Row& row : rows) {
        std::printf("%-42s", row.name);
        for (const Figures& figures : all) {
            const double value = figures.*row.field;
            const double base = floor.*row.field;
            std::string cell = text(value, row.bytes);
            if (&figures != &floor && base > 0) cell += " (" + ratio(value, base) + ")";
            std::printf(" %26s", cell.c_str());
        }
        if (row.goal > 0) {
            const double last = all.back().*row.field;
            std::printf("   %s %s", last <= row.goal ? "met, under" : "MISSED, over",
                        text(row.goal, row.bytes).c_str());
        }
        std::printf("\n");
    }
    std::printf("(ratios are to the %zu-song figure; memory is the resident set added by the queue, the list "
                "itself excluded)\n",
                floor.length);
    const Figures& last = all.back();
    if (last.queueText > 0)
        std::printf("a shuffle toggle writes %.2fx the queue's stored text (goal: at most 2x)\n",
                    last.shuffleBytes / last.queueText);
    if (floor.playToSound > 0)
        std::printf(
            "play from a row to sound at %zu songs: %s of the %zu-song queue's (goal: at most 1.2x)\n",
            last.length, ratio(last.playToSound, floor.playToSound).c_str(), floor.length);
    if (floor.tableToAudio > 0)
        std::printf(
            "table's double-click to first audio at %zu songs: %s of the %zu-song list's (goal: at most "
            "1.2x)\n",
            last.length, ratio(last.tableToAudio, floor.tableToAudio).c_str(), floor.length);
    double load[3] = {0, 0, 0};
    if (getloadavg(load, 3) == 3) std::printf("load average: %.2f %.2f %.2f\n", load[0], load[1], load[2]);
}

} // namespace
} // namespace sorvalind::bench

int main(int argc, char** argv) {
    using namespace sorvalind;
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    guiExecutor();
    const std::size_t largest = argc > 1 ? static_cast<std::size_t>(std::atol(argv[1])) : 100'000;
    try {
        bench::installIOCounters();
        const auto folder = fixtures::temporaryFolder("queue-scale-bench");
        const fixtures::Tone tone{48000, 2, 16, static_cast<std::int64_t>(48000 * bench::songSeconds)};
        const std::string audio = bench::fileText(fixtures::flac(folder, "song", tone));
        loopback::FakeSubsonicServer server;
        std::vector<bench::Figures> all;
        {
            bench::BenchWorld world;
            bench::Rig rig(world, server, audio, folder);
            for (const std::size_t length : {std::size_t{10}, largest / 10, largest}) {
                std::printf("measuring a queue of %zu...\n", length);
                all.push_back(rig.measure(length));
            }
        }
        bench::spinFor(500);
        bench::print(all);
        std::filesystem::remove_all(folder);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "queue_scale_bench: %s\n", error.what());
        return 1;
    }
    return 0;
}
