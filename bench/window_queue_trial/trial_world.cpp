#include "window_queue_trial/trial_world.h"

#include "store_bench/bench_timing.h"
#include "sync_bench/server_side.h"

#include "loopback/audio/audio_fixtures.h"
#include "loopback/fake_library.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

namespace sorvalind::bench {

namespace {

using namespace std::chrono_literals;

// Ten minutes of sound: no song ends while the trial runs.
constexpr int songSeconds = 600;

std::shared_ptr<const std::string> songFile() {
    const fixtures::Tone tone{8000, 1, 16, 8000LL * songSeconds};
    std::ifstream in(fixtures::flac(fixtures::programFolder("window-queue-trial"), "song", tone),
                     std::ios::binary);
    return std::make_shared<const std::string>(std::istreambuf_iterator<char>(in),
                                               std::istreambuf_iterator<char>());
}

// Polls `done` until it holds; gives up, with what the program said, when
// the program ends or `deadline` passes.
template <class Done>
void waitFor(test::ChildProcess& child, std::chrono::steady_clock::time_point deadline, const char* what,
             Done done) {
    while (!done()) {
        if (!child.running() || std::chrono::steady_clock::now() > deadline)
            throw std::runtime_error(std::string("the program did not reach ") + what + ": " + child.err());
        std::this_thread::sleep_for(2ms);
    }
}

} // namespace

TrialWorld::TrialWorld(const std::filesystem::path& program, int songs)
    : library_(loopback::GeneratedLibrary::scaled(songs)), server_(generatedServer(library_)),
      profile_(program) {
    if (!session_.startKeyring()) throw std::runtime_error("no keyring");
    if (!session_.startSoundServer()) throw std::runtime_error("no sound server");
    // The login is seeded into the same keyring as the program reads.
    ::setenv("DBUS_SESSION_BUS_ADDRESS", session_.busAddress().c_str(), 1);
    session_.enter(profile_);
    profile_.set("SORVALIND_EXIT_AFTER_FIRST_PAINT", "stay");
    // Every song is the same file, served once from memory, and says so:
    // a play resumed within a song reads a byte range, and a file of
    // another length than its song's is no valid answer. The first start's
    // sync brings these songs into the store.
    const auto file = songFile();
    server_->withLibrary([&](loopback::FakeLibrary& served) {
        for (auto& song : served.songs) {
            song["size"] = file->size();
            song["duration"] = songSeconds;
            song["suffix"] = "flac";
            song["contentType"] = "audio/flac";
        }
    });
    server_->setMethod("stream", [file](const loopback::FakeRequest& request, httplib::Response& response) {
        loopback::serveBytes(request, response, *file, "audio/flac");
    });
    seeded_.emplace(profile_, *server_);
    seeded_->saveLogin();
    seeded_->saveLibrary(library_);
    kept_ = profile_.root() / "kept-store";
}

ProgramRun TrialWorld::start() {
    const std::size_t asked = server_->requestCount("search3");
    ProgramRun run;
    const auto spawned = std::chrono::steady_clock::now();
    run.child = profile_.start();
    run.meter.emplace(run.child->pid());
    const auto deadline = spawned + 300s;
    constexpr std::string_view mark = "first-paint home ";
    waitFor(*run.child, deadline, "its painted home page",
            [&] { return run.child->out().find(mark) != std::string::npos; });
    {
        const std::string out = run.child->out();
        std::istringstream line(out.substr(out.find(mark) + mark.size()));
        long long nanoseconds = 0;
        line >> nanoseconds >> run.residentAtPaint;
        const auto since = std::chrono::nanoseconds(nanoseconds) - spawned.time_since_epoch();
        run.toPaint = std::chrono::duration<double>(since).count();
    }
    waitFor(*run.child, deadline, "its window", [&] {
        for (const auto& window : display().topWindows()) {
            const auto box = window.shown && !window.title.empty() ? display().box(window.id) : std::nullopt;
            if (box && box->width >= 600 && box->height >= 400) run.window = window.id;
        }
        return run.window != 0;
    });
    // Each library page and the empty one after the last.
    const auto pages = static_cast<std::size_t>(library_.pageCount() + 1);
    waitFor(*run.child, deadline, "the end of its sync",
            [&] { return server_->requestCount("search3") >= asked + pages; });
    return run;
}

std::string TrialWorld::title(const ProgramRun& run) {
    for (const auto& window : display().topWindows())
        if (window.id == run.window) return window.title;
    return {};
}

// The store's file and the log and index files beside it.
std::vector<std::filesystem::path> TrialWorld::storeFiles() const {
    const auto file = seeded_->libraryFile();
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(file.parent_path()))
        if (entry.path().filename().string().rfind(file.filename().string(), 0) == 0)
            files.push_back(entry.path());
    return files;
}

void TrialWorld::keepStore() {
    std::filesystem::remove_all(kept_);
    std::filesystem::create_directories(kept_);
    for (const auto& file : storeFiles())
        std::filesystem::copy_file(file, kept_ / file.filename());
}

void TrialWorld::putStoreBack() {
    for (const auto& file : storeFiles())
        std::filesystem::remove(file);
    for (const auto& entry : std::filesystem::directory_iterator(kept_))
        std::filesystem::copy_file(entry.path(),
                                   seeded_->libraryFile().parent_path() / entry.path().filename());
}

} // namespace sorvalind::bench
