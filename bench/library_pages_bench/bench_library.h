#pragma once
// What the library page benchmarks share: a generated store of the given
// size under a scratch folder, an application model over it (no server,
// covers that answer on the next turn), the GUI thread spun until a
// condition holds, a watch for a widget's first paint, and a 5 ms timer
// whose largest gap is the longest stall of the GUI thread.
//
// GUI thread only; build a QApplication first.

#include "model/app_model.h"
#include "runtime/thread_executor.h"
#include "services/in_memory_preferences.h"

#include <QObject>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>

class QTimer;
class QWidget;

namespace sorvalind::bench {

class BenchLibrary {
public:
    // Writes a generated library of `songs` songs into a fresh store and
    // makes the model over it (not yet loaded).
    explicit BenchLibrary(int songs, const char* name);
    ~BenchLibrary();
    BenchLibrary(const BenchLibrary&) = delete;
    BenchLibrary& operator=(const BenchLibrary&) = delete;

    const std::shared_ptr<AppModel>& model() const noexcept { return model_; }
    WorkerPool& workers() noexcept { return workers_; }
    // Runs model()->load() to its end.
    void load();

private:
    struct Parts;
    std::filesystem::path base_;
    WorkerPool workers_{4, "bench"};
    std::unique_ptr<Parts> parts_;
    std::shared_ptr<AppModel> model_;
};

// Serves the GUI thread's events until `done()`.
void spin(const std::function<bool()>& done);

// Counts the paints of a widget or any widget inside it that come while
// `ready()` holds.
class PaintWatch final : public QObject {
public:
    PaintWatch(QWidget& widget, std::function<bool()> ready);
    bool painted() const noexcept { return paints_ > 0; }
    void reset() noexcept { paints_ = 0; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget& widget_;
    std::function<bool()> ready_;
    int paints_ = 0;
};

// A 5 ms timer on the GUI thread; the largest gap between two firings is
// the longest time the thread served nothing else.
class StallTimer final : public QObject {
public:
    StallTimer();
    void start();
    // The largest gap since start(), in seconds.
    double longestGap() const noexcept { return longest_; }

private:
    QTimer* timer_;
    std::chrono::steady_clock::time_point last_;
    double longest_ = 0;
};

} // namespace sorvalind::bench
