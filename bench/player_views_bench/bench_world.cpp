/*
 * Builds the world for the player view benchmarks. It makes an application model on the GUI
 * executor with a silent output that renders on its own serial queue, recording now-playing and
 * remote command centers, and HeldArtwork as the cover source. HeldArtwork keeps each image
 * request until deliver() answers all of them with one shared picture. The constructor waits up to
 * 60 s for the model and throws if it is missing or never built a cover source. The destructor
 * shuts the model down before freeing the parts it refers to and removing the scratch folder.
 */
#include "player_views_bench/bench_world.h"

#include "audio/null_output.h"
#include "http/network_security.h"
#include "kit/gui_executor.h"
#include "loopback/generated_library.h"
#include "model/controller_playback.h"
#include "runtime/thread_executor.h"
#include "services/in_memory_preferences.h"
#include "support/recording_now_playing.h"

#include <QApplication>
#include <QElapsedTimer>

#include <chrono>
#include <stdexcept>

#include <unistd.h>

namespace sorvalind::bench {

class BenchPaths final : public AppPaths {
public:
    explicit BenchPaths(std::filesystem::path base) : base_(std::move(base)) {}
    std::filesystem::path applicationSupport() const override { return base_; }
    std::filesystem::path caches() const override { return base_ / "cache"; }

private:
    std::filesystem::path base_;
};

class NoPasteboard final : public Pasteboard {
public:
    void setString(const std::string&) override {}
};

class NoWorkspace final : public Workspace {
public:
    bool openFolder(const std::filesystem::path&) override { return false; }
    bool openURL(const std::string&) override { return false; }
};

void HeldArtwork::data(const std::string&, std::shared_ptr<APIClient>, Reply reply) {
    reply(nullptr);
}

DecodedImagePointer HeldArtwork::cachedImage(const std::string& id) const {
    // Answers only for ids already delivered, so a cover looks cached just after deliver() has
    // answered it.
    return delivered_.contains(id) ? picture_ : nullptr;
}

void HeldArtwork::image(const std::string& id, std::shared_ptr<APIClient>, ImageReply reply) {
    // The request is counted and kept unanswered until deliver().
    ++started_;
    held_.emplace_back(id, std::move(reply));
}

std::size_t HeldArtwork::deliver(const std::function<void(const std::string&)>& each) {
    // One 36 by 36 mid-grey picture, made on the first delivery, is shared by every reply.
    if (!picture_) {
        auto picture = std::make_shared<DecodedImage>();
        picture->width = 36;
        picture->height = 36;
        picture->bytesPerLine = 36 * 4;
        picture->pixels.assign(picture->bytesPerLine * 36, 0x80);
        picture_ = picture;
    }
    // Taking the queue first means a reply that starts a new request adds to a fresh `held_` for
    // the next deliver(), not to the list being walked.
    auto held = std::move(held_);
    held_.clear();
    for (auto& [id, reply] : held) {
        // The id is marked before `each` and the reply run, so cachedImage already answers for it
        // inside both.
        delivered_.insert(id);
        if (each) each(id);
        reply(picture_);
    }
    // Counts only the requests answered here, for example 3 with 3 held, not any queued during the
    // replies.
    return held.size();
}

struct BenchWorld::Parts {
    // Declared first, so it is destroyed last, after everything that may post to it.
    WorkerPool workers{2, "player-views-bench"};
    // The silent output renders on a thread of its own, as the
    // application's outputs do: its ticks are no work of the GUI thread.
    SerialQueue ticks{"player-views-bench-output"};
    InMemoryPreferences preferences;
    BenchPaths paths;
    NoPasteboard pasteboard;
    NoWorkspace workspace;
    RecordingNowPlayingCenter nowPlaying;
    RecordingRemoteCommandCenter commands;
    explicit Parts(const std::filesystem::path& base) : paths(base) {}
};

BenchWorld::BenchWorld()
    : base_(std::filesystem::temp_directory_path() /
            ("sorvalind-player-views-bench-" + std::to_string(getpid()))) {
    std::filesystem::create_directories(AppModel::serverFolder(base_, std::nullopt));
    // Made in the body, after `base_` is set and its folder exists.
    parts_ = std::make_unique<Parts>(base_);
    Parts& parts = *parts_;
    const AppEnvironment environment{
        .mainActor = guiExecutor(),
        .workers = parts.workers,
        .wallClock = systemWallClock(),
        .makeSession = [] { return NetworkSecurity::session(); },
        .credentialLoader = [](const std::string&, bool) -> std::string { throw std::runtime_error("none"); },
        .preferences = parts.preferences,
        .paths = parts.paths,
        .makePathMonitor = {},
        .pasteboard = parts.pasteboard,
        .workspace = parts.workspace,
        .nowPlaying = &parts.nowPlaying,
        .remoteCommands = &parts.commands,
        .makePlayback = makeControllerPlaybackFactory({
            .mainActor = guiExecutor(),
            .workers = parts.workers,
            .makeOutput =
                [&ticks = parts.ticks, sound = sound_] {
                    // Every output made renders on the one shared ticks queue; `sound_` is copied
                    // into the lambda when the environment is built.
                    return std::make_unique<WatchedOutput>(std::make_unique<NullOutput>(ticks), sound);
                },
            .makeSession = [] { return NetworkSecurity::session(); },
            .nowPlaying = parts.nowPlaying,
            .remoteCommands = parts.commands,
        }),
        .makeArtwork =
            [this](const std::filesystem::path&) {
                auto artwork = std::make_unique<HeldArtwork>();
                // Keeps a raw pointer to the source the model takes ownership of, valid only while
                // the model holds it.
                artwork_ = artwork.get();
                return std::unique_ptr<ArtworkSource>(std::move(artwork));
            },
    };
    AppModel::make(environment, std::nullopt,
                   [&](Outcome<std::shared_ptr<AppModel>> made) { model_ = made.get(); });
    if (!spinUntil([&] { return model_ != nullptr; }, 60)) throw std::runtime_error("no model");
    // Shows the model called makeArtwork while it was being made.
    if (!artwork_) throw std::runtime_error("the model made no cover source");
}

BenchWorld::~BenchWorld() {
    if (model_) {
        const TaskHandle down = model_->shutdown();
        spinUntil([&] { return down.isFinished(); }, 60);
        model_.reset();
    }
    // Released only after the model, since the environment handed to the model refers to these
    // parts.
    parts_.reset();
    std::error_code ignored;
    std::filesystem::remove_all(base_, ignored);
}

std::vector<Song> generatedSongs(int count) {
    // The library is scaled to `count`, so songs 0 to count-1 all exist.
    const loopback::GeneratedLibrary library(loopback::GeneratedLibrary::scaled(count));
    std::vector<Song> songs;
    songs.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        songs.push_back(library.song(i));
    return songs;
}

bool spinUntil(const std::function<bool()>& done, int seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        // Handles events for at most 20 ms per call without waiting for more, so the deadline is
        // checked often; if `done` holds at once, no events are handled.
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

double elapsedSeconds(const QElapsedTimer& timer) {
    // For example 1,500,000 ns gives 0.0015 s.
    return static_cast<double>(timer.nsecsElapsed()) / 1e9;
}

void spinFor(int milliseconds) {
    QElapsedTimer timer;
    timer.start();
    // Serves events in 5 ms batches until the time has passed; zero or a negative value returns at
    // once.
    while (timer.elapsed() < milliseconds)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
}

} // namespace sorvalind::bench
