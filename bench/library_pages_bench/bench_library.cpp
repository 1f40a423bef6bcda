#include "library_pages_bench/bench_library.h"

#include "loopback/generated_library.h"
#include "runtime/async_call.h"

#include "platform/qt_main_actor.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

#include <stdexcept>
#include <string>

#include <unistd.h>

namespace sorvalind::bench {

// The model's surroundings, none of which the benchmarks exercise.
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

// Covers that answer on the next turn with a thumbnail-sized picture.
class InstantArtwork final : public ArtworkSource {
public:
    // No raw cover data and nothing cached, so every cover request goes through image().
    void data(const std::string&, std::shared_ptr<APIClient>, Reply reply) override { reply(nullptr); }
    DecodedImagePointer cachedImage(const std::string&) const override { return nullptr; }
    void image(const std::string& id, std::shared_ptr<APIClient>, ImageReply reply) override {
        // A zero-length single shot defers the reply to a later turn of the event loop, so callers
        // never get the picture inside their own call.
        QTimer::singleShot(0, [id, reply = std::move(reply)] {
            auto image = std::make_unique<DecodedImage>(DecodedImage{300, 300, 300 * 4, {}});
            // Every byte gets one value in 0..199 from the hash of the id, so covers with
            // different ids usually differ and one id always looks the same within a run.
            image->pixels.assign(image->byteCount(),
                                 static_cast<std::uint8_t>(std::hash<std::string>{}(id) % 200));
            // Ownership moves from the unique_ptr into a DecodedImagePointer whose deleter deletes
            // it.
            reply(DecodedImagePointer(image.release(), [](const DecodedImage* gone) { delete gone; }));
        });
    }
    TaskHandle shutdown() override { return {}; }
};

// Kept behind a unique_ptr so the addresses the environment refers to stay fixed for the model's
// life.
struct BenchLibrary::Parts {
    explicit Parts(std::filesystem::path base) : paths(std::move(base)) {}
    QtMainActor main;
    InMemoryPreferences preferences;
    BenchPaths paths;
    NoPasteboard pasteboard;
    NoWorkspace workspace;
};

// The name and process id keep concurrent benchmark runs out of each other's folders.
BenchLibrary::BenchLibrary(int songs, const char* name)
    : base_(std::filesystem::temp_directory_path() /
            (std::string("sorvalind-") + name + "-" + std::to_string(getpid()))),
      parts_(std::make_unique<Parts>(base_)) {
    const auto folder = AppModel::serverFolder(base_, std::nullopt);
    std::filesystem::create_directories(folder);
    {
        // This block ends, destroying the generated library and the repository, before the model
        // is made over the same file.
        const loopback::GeneratedLibrary library(loopback::GeneratedLibrary::scaled(songs));
        LibraryRepository repository((folder / "Library.sqlite").string(), parts_->main);
        // The lambda captures library and repository by reference, so it must be done before the
        // block ends.
        callSync(workers_, [&] {
            for (int page = 0; page < library.pageCount(); ++page)
                repository.ingest(library.page(page), "bench");
            repository.finishSync("bench");
        });
    }
    // No session, path monitor or playback factory, and the credential loader throws, so nothing
    // in the model can reach a server.
    const AppEnvironment environment{
        .mainActor = parts_->main,
        .workers = workers_,
        .wallClock = systemWallClock(),
        .makeSession = {},
        .credentialLoader = [](const std::string&, bool) -> std::string { throw std::runtime_error("none"); },
        .preferences = parts_->preferences,
        .paths = parts_->paths,
        .makePathMonitor = {},
        .pasteboard = parts_->pasteboard,
        .workspace = parts_->workspace,
        .makePlayback = {},
        .makeArtwork = [](const std::filesystem::path&) { return std::make_unique<InstantArtwork>(); },
    };
    AppModel::make(environment, std::nullopt,
                   [this](Outcome<std::shared_ptr<AppModel>> made) { model_ = made.get(); });
    // Returns only after the reply has stored the model, with no time limit.
    spin([this] { return model_ != nullptr; });
}

BenchLibrary::~BenchLibrary() {
    if (model_) {
        const TaskHandle down = model_->shutdown();
        // The model must finish shutting down before it is released and before its files are
        // deleted.
        spin([&] { return down.isFinished(); });
        model_.reset();
    }
    // The error_code overload keeps a failed removal from throwing out of a destructor.
    std::error_code ignored;
    std::filesystem::remove_all(base_, ignored);
}

void BenchLibrary::load() {
    const TaskHandle loaded = model_->load();
    spin([&] { return loaded.isFinished(); });
}

void spin(const std::function<bool()>& done) {
    // WaitForMoreEvents blocks while idle, so `done` is checked again only after some event wakes
    // the thread.
    while (!done())
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

PaintWatch::PaintWatch(QWidget& widget, std::function<bool()> ready)
    : QObject(&widget), widget_(widget), ready_(std::move(ready)) {
    // Installed on the application rather than the widget so paints of every descendant pass
    // through here.
    qApp->installEventFilter(this);
}

bool PaintWatch::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Paint && watched->isWidgetType()) {
        auto* painted = static_cast<QWidget*>(watched);
        // Counts a paint only while `ready()` holds.
        if ((painted == &widget_ || widget_.isAncestorOf(painted)) && ready_()) ++paints_;
    }
    // Passes every event on and never consumes it.
    return QObject::eventFilter(watched, event);
}

StallTimer::StallTimer() : timer_(new QTimer(this)) {
    // A precise timer keeps the 5 ms interval to millisecond accuracy, so a wide gap means the
    // thread was busy.
    timer_->setTimerType(Qt::PreciseTimer);
    timer_->setInterval(5);
    connect(timer_, &QTimer::timeout, this, [this] {
        const auto now = std::chrono::steady_clock::now();
        // For firings at 0, 5 and 42 ms, the longest gap becomes 0.037 s.
        longest_ = std::max(longest_, std::chrono::duration<double>(now - last_).count());
        last_ = now;
    });
}

void StallTimer::start() {
    longest_ = 0;
    // Resetting `last_` makes the first gap count from start() rather than from construction.
    last_ = std::chrono::steady_clock::now();
    timer_->start();
}

} // namespace sorvalind::bench
