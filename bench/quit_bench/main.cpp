// Quitting with work in flight: the program signed in to a plain-Subsonic
// loopback server of a generated library (100,000 songs by default), on a
// profile whose store already holds that library from an earlier sync, so
// that each start runs a library-sized sync over it; meanwhile the
// library's favourites (one song in 22, a job list of thousands) download
// by themselves, three at a time, slowly, each finished job changing the
// stored list; and again on a server that has none of their files, where
// each job fails at once and the changes of the list come one after the
// other. Each run starts the program, waits for its painted home page
// and for the sync to have asked for a given page (the pages asked for
// spread over the whole sync, its last page and the end of the run
// included), then sends SIGTERM and takes the time to the process's exit.
// The same profile serves every run, so a later start carries on the sync
// and the downloads the quit before interrupted, as after a real quit.
// Against, in turns in the same run: the same quit on a demo-sized library
// (100 songs), whose sync is over at once. Goal: within 0.5 s at either
// size, worst case included.
//
// With --playing, a third case in the same turns: the favourites download
// as MP3 at 192 kbit/s, which the server transcodes (slowly, as above), and
// the first song of a saved queue of the whole library plays through the
// sound server: it is started
// by the desktop's media keys (MPRIS Play) once the home page shows, and
// the quit comes once its stream was asked for and the downloads run.
//
// Needs a session bus with an unlocked keyring for the password, and for
// --playing a sound server:
//   scripts/with-keyring [scripts/with-pulse] quit_bench <path of sorvalind> [runs] [--songs N]
//       [--playing]

#include "cold_start_bench/program_arguments.h"
#include "store_bench/bench_timing.h"
#include "sync_bench/server_side.h"

#include "loopback/audio/audio_fixtures.h"
#include "loopback/fake_subsonic_server.h"
#include "loopback/generated_library.h"
#include "real_display/seeded_profile.h"
#include "support/child_process.h"
#include "support/program_profile.h"

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using namespace sorvalind;
using namespace std::chrono_literals;

namespace {

// A loopback server of `songs` generated songs, answering library pages
// uncompressed, whose favourites download as a real FLAC at 64 KiB/s, or,
// without `flac`, fail. With `mp3`, they download as that MP3 at 192 kbit/s
// instead, as slowly, and a saved queue of the library from its first song
// that is not a favourite plays through the sound server.
struct World {
    loopback::GeneratedLibrary library;
    std::unique_ptr<loopback::FakeSubsonicServer> server;
    test::ProgramProfile profile;
    std::optional<test::SeededProfile> seeded;
    // The queue's song, when one plays, and the queue.
    std::optional<std::string> playing;
    std::vector<std::string> playedQueue;

    World(const std::filesystem::path& program, int songs, const std::optional<std::string>& flac,
          const std::optional<std::string>& mp3 = std::nullopt)
        : library(loopback::GeneratedLibrary::scaled(songs)), profile(program) {
        server = bench::generatedServer(library);
        std::map<int, std::string> transcoded;
        if (mp3) transcoded[192] = *mp3;
        for (int i = 0; flac && i < library.shape().songs; ++i) {
            if (library.song(i).starred)
                server->setMedia(library.song(i).id,
                                 {.original = *flac, .contentType = "audio/flac", .mp3 = transcoded});
            else if (mp3 && !playing)
                playing = library.song(i).id;
        }
        server->injectFault(loopback::FakeFault::throttle(64 * 1024), 1'000'000, "download");
        profile.set("DBUS_SESSION_BUS_ADDRESS", std::getenv("DBUS_SESSION_BUS_ADDRESS"));
        seeded.emplace(profile, *server);
        seeded->saveLogin();
        seeded->setBool("automaticallyDownloadFavorites", true);
        seeded->saveLibrary(library);
        if (playing) {
            // Transcoded downloads are "stream" requests too; the played
            // song's stream is served at once.
            server->injectFault(loopback::FakeFault::throttle(64 * 1024), 1'000'000, "stream");
            server->setMedia(*playing, {.original = *flac, .contentType = "audio/flac", .mp3 = {}});
            seeded->setString("favoriteDownloadQuality", "mp3_192");
            // The whole library from that song on, as a double-click in
            // the songs list leaves it: each finished download re-plans
            // what follows the song.
            std::vector<std::string> queue;
            bool from = false;
            for (int i = 0; i < library.shape().songs; ++i) {
                from = from || library.song(i).id == *playing;
                if (from) queue.push_back(library.song(i).id);
            }
            playedQueue = std::move(queue);
            profile.set("PULSE_SERVER", std::getenv("PULSE_SERVER"));
        }
    }

    // Whether the played song's stream and at least one transcoded
    // download have been asked for.
    bool playsAndDownloads() const {
        bool streams = false, downloads = false;
        for (const auto& request : server->requests()) {
            if (request.restMethod != "stream") continue;
            if (request.param("id") == *playing)
                streams = true;
            else if (request.param("format") == "mp3")
                downloads = true;
        }
        return streams && downloads;
    }

    // The pages a whole sync asks for: each library page and the empty one
    // after the last.
    int syncPages() const { return library.pageCount() + 1; }

    // Starts the program, waits for its home page and, when `page` is
    // given, for its sync to ask for that many pages, and returns the
    // seconds from SIGTERM to its exit.
    double quitTime(std::optional<int> page) {
        const std::size_t asked = server->requestCount("search3");
        // Each run plays the song from its start: a quit saves where it
        // stood, and runs that carried on from there would play past its
        // end after a few.
        if (playing) seeded->saveQueue(playedQueue, 0);
        const auto child = profile.start();
        const auto deadline = std::chrono::steady_clock::now() + 120s;
        const auto waitFor = [&](const auto& done, const char* what) {
            while (!done()) {
                if (!child->running() || std::chrono::steady_clock::now() > deadline) {
                    std::fprintf(stderr, "the program did not reach %s: %s\n", what, child->err().c_str());
                    for (const auto& request : server->requests())
                        if (request.restMethod != "search3")
                            std::fprintf(stderr, "  asked: %s %s %s\n", request.restMethod.c_str(),
                                         request.param("id").value_or("").c_str(),
                                         request.param("format").value_or("").c_str());
                    std::exit(1);
                }
                std::this_thread::sleep_for(2ms);
            }
        };
        waitFor([&] { return child->out().find("first-paint home") != std::string::npos; }, "its home page");
        if (page)
            waitFor(
                [&] { return server->requestCount("search3") >= asked + static_cast<std::size_t>(*page); },
                "the page");
        if (playing) {
            // Play from the desktop's media keys, again until the song's
            // stream is asked for (the first may come before the program
            // serves them).
            server->clearRequests();
            auto pressed = std::chrono::steady_clock::now() - 1s;
            waitFor(
                [&] {
                    if (playsAndDownloads()) return true;
                    if (std::chrono::steady_clock::now() - pressed >= 1s) {
                        pressed = std::chrono::steady_clock::now();
                        (void)std::system("dbus-send --session --type=method_call "
                                          "--dest=org.mpris.MediaPlayer2.sorvalind /org/mpris/MediaPlayer2 "
                                          "org.mpris.MediaPlayer2.Player.Play >/dev/null 2>&1");
                    }
                    return false;
                },
                "its song playing with downloads in flight");
            // A moment of sound through the server.
            std::this_thread::sleep_for(300ms);
        }
        const auto begin = bench::Clock::now();
        child->signal(SIGTERM);
        if (child->wait(30s) != 0) {
            std::fprintf(stderr, "the program did not quit well: %s\n", child->err().c_str());
            std::exit(1);
        }
        return bench::secondsSince(begin);
    }
};

std::string fileText(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string favouriteFlac() {
    const fixtures::Tone tone{8000, 1, 16, 8000LL * 10};
    return fileText(fixtures::flac(fixtures::programFolder("quit-bench"), "song", tone));
}

std::string favouriteMp3() {
    const fixtures::Tone tone{44100, 2, 16, 44100LL * 10};
    return fileText(fixtures::mp3(fixtures::programFolder("quit-bench"), "song", tone, 192));
}

void print(const char* what, int songs, const bench::Samples& samples) {
    std::printf("  %s, %d songs: median %s, p90 %s, worst %s\n", what, songs,
                bench::duration(samples.median()).c_str(), bench::duration(samples.quantile(0.9)).c_str(),
                bench::duration(samples.quantile(1.0)).c_str());
}

} // namespace

int main(int argc, char** argv) {
    std::vector<char*> given;
    bool withPlaying = false;
    for (int i = 0; i < argc; ++i) {
        if (std::string(argv[i]) == "--playing")
            withPlaying = true;
        else
            given.push_back(argv[i]);
    }
    if (given.size() < 2 || !std::getenv("DBUS_SESSION_BUS_ADDRESS") ||
        (withPlaying && !std::getenv("PULSE_SERVER"))) {
        std::fprintf(stderr, "usage: scripts/with-keyring [scripts/with-pulse] quit_bench <sorvalind> [runs] "
                             "[--songs N] [--playing]\n");
        return 2;
    }
    const std::filesystem::path program = given[1];
    const auto arguments =
        bench::programArguments(static_cast<int>(given.size()), given.data(), {.runs = 20, .songs = 100'000});
    const int runs = arguments.runs;
    const int songs = arguments.songs;
    QCoreApplication application(argc, argv);
    const std::string flac = favouriteFlac();
    constexpr int demoSongs = 100;
    World large(program, songs, flac);
    World failing(program, songs, std::nullopt);
    World demo(program, demoSongs, flac);
    std::optional<World> playing;
    if (withPlaying) playing.emplace(program, songs, flac, favouriteMp3());
    for (World* world : {&large, &failing, &demo})
        world->profile.set("SORVALIND_EXIT_AFTER_FIRST_PAINT", "stay");
    if (playing) playing->profile.set("SORVALIND_EXIT_AFTER_FIRST_PAINT", "stay");

    bench::Samples midSync, midSyncFailing, small, withSound;
    demo.quitTime(1);
    for (int run = 0; run < runs; ++run) {
        // From the first page to the empty one after the last, evenly.
        const int page = 1 + run * (large.syncPages() - 1) / std::max(1, runs - 1);
        midSync.add(large.quitTime(page));
        midSyncFailing.add(failing.quitTime(page));
        if (playing) withSound.add(playing->quitTime(page));
        small.add(demo.quitTime(1));
    }
    std::printf("quit_bench: SIGTERM to exit with a sync and downloads in flight, %d runs\n", runs);
    print("mid-sync, downloads succeeding", songs, midSync);
    print("mid-sync, downloads failing", songs, midSyncFailing);
    if (playing) {
        print("mid-sync, MP3 downloads and a song playing", songs, withSound);
        std::printf("  with a song playing / demo, medians: %s\n",
                    bench::ratio(withSound.median(), small.median()).c_str());
    }
    print("demo", demoSongs, small);
    double worst = std::max(midSync.quantile(1.0), midSyncFailing.quantile(1.0));
    if (playing) worst = std::max(worst, withSound.quantile(1.0));
    std::printf("  mid-sync / demo, medians: %s and %s; worst: %s (goal: every quit within 0.5 s) %s\n",
                bench::ratio(midSync.median(), small.median()).c_str(),
                bench::ratio(midSyncFailing.median(), small.median()).c_str(),
                bench::ratio(worst, small.quantile(1.0)).c_str(),
                worst <= 0.5 && small.quantile(1.0) <= 0.5 ? "PASS" : "FAIL");
    return 0;
}
