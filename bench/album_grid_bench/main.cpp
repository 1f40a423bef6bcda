// The "Albums" page from its creation to its first painted grid (the first
// paint of the grid's viewport with tiles in it, as the screen gets it), over the
// loaded model of a large generated store, against the store's own read of
// every album in the grid's default order, timed in the same run. The page
// reads that same list on the store's queue, keeps the given albums and
// paints the visible tiles; the ratio is the cost of everything above the
// read.
//
// Then a change of the grid's sort to its repaint in the new order, for each
// sort, against the store's read of every album in that order.
//
// Then the grid scrolled one viewport per step from top to bottom over
// covers that answer at once: every artwork request against the tiles that
// came at least 1 % on screen, the pictures held against the tiles on screen
// plus a row, and each step's paint of the viewport (before and after its
// covers came) against a bare paint of as many pictures into an image of
// the viewport's size.
//
// Usage: album_grid_bench [--songs N] [--only route|sort|scroll]   (default
// 100000 songs; albums scale with the songs; --only runs one part, for a
// profiler). Prints the figures and their ratios; nothing here asserts a
// time.

#include "library_window/album_grid.h"
#include "library_window/album_grid_view.h"
#include "library_window/albums_page.h"

#include "kit/gui_executor.h"
#include "loopback/generated_library.h"
#include "model/app_model.h"
#include "platform/qt_main_actor.h"
#include "runtime/async_call.h"
#include "runtime/thread_executor.h"
#include "services/in_memory_preferences.h"

#include <QApplication>
#include <QEvent>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <time.h>

#include <unistd.h>

namespace {

using namespace sorvalind;
using Clock = std::chrono::steady_clock;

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

double seconds(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Notes a paint of the grid's viewport with the tiles of its current inputs
// in it; the paint itself ends before the event loop's turn returns.
class GridPaint final : public QObject {
public:
    explicit GridPaint(const AlbumGrid& grid) : grid_(grid) {}
    bool painted = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && grid_.isReady() && grid_.gridModel().rowCount() > 0)
            painted = true;
        return QObject::eventFilter(watched, event);
    }

private:
    const AlbumGrid& grid_;
};

// Covers that answer on the next turn with a thumbnail-sized picture,
// counting the requests and the pictures alive.
struct ArtworkCounts {
    int requests = 0;
    int alive = 0;
};

class InstantArtwork final : public ArtworkSource {
public:
    explicit InstantArtwork(ArtworkCounts& counts) : counts_(counts) {}
    void data(const std::string&, std::shared_ptr<APIClient>, Reply reply) override { reply(nullptr); }
    DecodedImagePointer cachedImage(const std::string&) const override { return nullptr; }
    void image(const std::string& id, std::shared_ptr<APIClient>, ImageReply reply) override {
        ++counts_.requests;
        QTimer::singleShot(0, [this, id, reply = std::move(reply)] {
            auto* image = new DecodedImage{400, 400, 400 * 4, {}};
            const auto shade = static_cast<std::uint8_t>(std::hash<std::string>{}(id) % 200);
            image->pixels.assign(image->byteCount(), shade);
            ++counts_.alive;
            reply(DecodedImagePointer(image, [&counts = counts_](const DecodedImage* gone) {
                --counts.alive;
                delete gone;
            }));
        });
    }
    TaskHandle shutdown() override { return {}; }

private:
    ArtworkCounts& counts_;
};

double threadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

double percentile(std::vector<double> values, double share) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const auto at = static_cast<std::size_t>(share * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(at, values.size() - 1)];
}

template <class Done> void spin(Done done) {
    while (!done())
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

} // namespace

int main(int argc, char** argv) {
    int songs = 100'000;
    std::string only;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--songs" && i + 1 < argc) {
            songs = std::max(100, std::atoi(argv[++i]));
        } else if (argument == "--only" && i + 1 < argc &&
                   std::set<std::string>{"route", "sort", "scroll"}.contains(argv[i + 1])) {
            only = argv[++i];
        } else {
            std::fprintf(stderr, "usage: album_grid_bench [--songs N] [--only route|sort|scroll]\n");
            return 2;
        }
    }
    const auto runs = [&only](const char* part) { return only.empty() || only == part; };
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    guiExecutor();

    const auto base =
        std::filesystem::temp_directory_path() / ("sorvalind-album-grid-bench-" + std::to_string(getpid()));
    const auto folder = AppModel::serverFolder(base, std::nullopt);
    std::filesystem::create_directories(folder);

    QtMainActor main;
    WorkerPool workers{4, "bench"};
    InMemoryPreferences preferences;
    BenchPaths paths{base};
    NoPasteboard pasteboard;
    NoWorkspace workspace;
    ArtworkCounts counts;
    {
        const loopback::GeneratedLibrary library(loopback::GeneratedLibrary::scaled(songs));
        LibraryRepository repository((folder / "Library.sqlite").string(), main);
        callSync(workers, [&] {
            for (int page = 0; page < library.pageCount(); ++page)
                repository.ingest(library.page(page), "bench");
            repository.finishSync("bench");
        });
    }

    const AppEnvironment environment{
        .mainActor = main,
        .workers = workers,
        .wallClock = systemWallClock(),
        .makeSession = {},
        .credentialLoader = [](const std::string&, bool) -> std::string { throw std::runtime_error("none"); },
        .preferences = preferences,
        .paths = paths,
        .makePathMonitor = {},
        .pasteboard = pasteboard,
        .workspace = workspace,
        .makePlayback = {},
        .makeArtwork = [&](const std::filesystem::path&) { return std::make_unique<InstantArtwork>(counts); },
    };
    std::shared_ptr<AppModel> model;
    AppModel::make(environment, std::nullopt,
                   [&](Outcome<std::shared_ptr<AppModel>> made) { model = made.get(); });
    spin([&] { return model != nullptr; });
    model->setRoute("Albums");
    const TaskHandle load = model->load();
    spin([&] { return load.isFinished(); });
    const std::size_t albums = model->albums().value()->size();
    std::printf("album_grid_bench: %d songs, %zu albums\n", songs, albums);

    LibraryRepository& repository = model->repository();
    const auto bare = [&](AlbumSort sort) {
        return callSync(repository.executor(), [&] {
            const auto start = Clock::now();
            [[maybe_unused]] const auto list = repository.albums("", sort);
            return seconds(start);
        });
    };

    const int rounds =
        std::getenv("ALBUM_GRID_BENCH_ROUNDS") ? std::atoi(std::getenv("ALBUM_GRID_BENCH_ROUNDS")) : 5;
    if (runs("route")) {
        double page = 1e9, floor = 1e9;
        for (int round = 0; round < rounds; ++round) {
            floor = std::min(floor, bare(AlbumSort::artist));
            const auto start = Clock::now();
            {
                AlbumsPage shown(model, PageChoice{PageKind::albums, "Albums", false},
                                 QStringLiteral("Albums"));
                GridPaint paint(shown.grid());
                shown.grid().view().viewport()->installEventFilter(&paint);
                shown.resize(1180, 780);
                shown.show();
                spin([&] { return paint.painted; });
                page = std::min(page, seconds(start));
            }
            QApplication::processEvents();
            floor = std::min(floor, bare(AlbumSort::artist));
        }
        std::printf("Route \"Albums\" to first painted grid: %.1f ms (best of %d)\n", page * 1e3, rounds);
        std::printf("Floor, the store's albums(\"\", artist): %.1f ms\n", floor * 1e3);
        std::printf("Ratio: %.2fx (goal <= 1.5x)\n", page / floor);
    }

    if (runs("sort")) {
        // Every sort in turn on one shown grid, so that each change moves
        // every tile.
        struct SortFigure {
            const char* name;
            AlbumSort sort;
            double repaint = 1e9;
            double floor = 1e9;
        };
        SortFigure figures[] = {{"title", AlbumSort::title},
                                {"year", AlbumSort::year},
                                {"added", AlbumSort::added},
                                {"artist", AlbumSort::artist}};
        AlbumsPage shown(model, PageChoice{PageKind::albums, "Albums", false}, QStringLiteral("Albums"));
        GridPaint paint(shown.grid());
        shown.grid().view().viewport()->installEventFilter(&paint);
        shown.resize(1180, 780);
        shown.show();
        spin([&] { return paint.painted; });
        for (int round = 0; round < rounds; ++round) {
            for (SortFigure& figure : figures) {
                figure.floor = std::min(figure.floor, bare(figure.sort));
                // From a settled grid: the last change's covers came and were painted.
                for (int turn = 0; turn < 4; ++turn)
                    QApplication::processEvents();
                paint.painted = false;
                const auto start = Clock::now();
                shown.grid().setSort(figure.sort);
                spin([&] { return paint.painted; });
                figure.repaint = std::min(figure.repaint, seconds(start));
            }
        }
        std::printf("\nSort change to repainted grid (best of %d), against the store's albums(\"\", sort):\n",
                    rounds);
        double worst = 0;
        for (const SortFigure& figure : figures) {
            std::printf("  %-6s %.1f ms, floor %.1f ms, ratio %.2fx\n", figure.name, figure.repaint * 1e3,
                        figure.floor * 1e3, figure.repaint / figure.floor);
            worst = std::max(worst, figure.repaint / figure.floor);
        }
        std::printf("Ratio, worst sort: %.2fx (goal <= 1.5x)\n", worst);
    }

    if (runs("scroll")) {
        const int requestsBefore = counts.requests;
        AlbumsPage shown(model, PageChoice{PageKind::albums, "Albums", false}, QStringLiteral("Albums"));
        shown.resize(1180, 780);
        shown.show();
        spin([&] { return shown.grid().isReady(); });
        AlbumGridView& view = shown.grid().view();
        QScrollBar& bar = *view.verticalScrollBar();
        bar.setValue(0);
        const auto settle = [] {
            for (int i = 0; i < 4; ++i)
                QApplication::processEvents();
        };
        settle();
        // Which covers are at least 1 % on screen, worked out here from the
        // tiles' geometry.
        const auto onScreen = [&] {
            std::set<int> rows;
            const QRectF area = view.viewport()->rect();
            for (int row = 0; row < view.model()->rowCount(); ++row) {
                const QRectF cover = view.tileLayout().artwork(view.visualRect(view.model()->index(row, 0)));
                if (cover.top() > area.bottom()) break;
                const QRectF seen = cover.intersected(area);
                if (seen.width() * seen.height() >= 0.01 * cover.width() * cover.height()) rows.insert(row);
            }
            return rows;
        };
        // Wall time and the GUI thread's own CPU time: on a busy machine the
        // first counts the waits for a core too.
        std::vector<double> paints, paintsCPU;
        const auto timedPaint = [&] {
            const double cpu = threadSeconds();
            const auto start = Clock::now();
            view.viewport()->repaint();
            paints.push_back(seconds(start));
            paintsCPU.push_back(threadSeconds() - cpu);
        };
        std::set<int> shownBefore;
        int appeared = 0, steps = 0, mostHeld = 0, mostVisible = 0, stepsOver = 0;
        std::size_t mostSlots = 0;
        for (;;) {
            timedPaint(); // the step's first frame, covers not yet in hand
            settle();
            timedPaint(); // with the covers
            const std::set<int> visible = onScreen();
            for (int row : visible)
                if (!shownBefore.count(row)) ++appeared;
            shownBefore = visible;
            const int held = counts.alive;
            mostHeld = std::max(mostHeld, held);
            mostVisible = std::max(mostVisible, static_cast<int>(visible.size()));
            mostSlots = std::max(mostSlots, view.loadingTileCount());
            if (held > static_cast<int>(visible.size()) + view.columnCount()) ++stepsOver;
            ++steps;
            if (bar.value() >= bar.maximum()) break;
            bar.setValue(std::min(bar.maximum(), bar.value() + view.viewport()->height()));
        }
        const int requests = counts.requests - requestsBefore;
        std::printf("\nScrolled %zu albums one viewport (%d px) per step: %d steps, %d columns\n", albums,
                    view.viewport()->height(), steps, view.columnCount());
        std::printf("Artwork requests: %d; tiles that came >= 1 %% on screen: %d (goal: equal)\n", requests,
                    appeared);
        std::printf(
            "Pictures held: at most %d (tiles on screen at most %d, %d to a row; artwork slots at most "
            "%zu); steps holding more than on screen + a row: %d (goal: 0)\n",
            mostHeld, mostVisible, view.columnCount(), mostSlots, stepsOver);

        // The floor: as many 400-pixel pictures as a viewport shows, scaled
        // into an image of the viewport's size.
        const QSize side = view.viewport()->size();
        QImage picture(400, 400, QImage::Format_ARGB32_Premultiplied);
        picture.fill(Qt::darkCyan);
        QImage target(side, QImage::Format_ARGB32_Premultiplied);
        const QSize cell = view.tileLayout().cell();
        const QRectF cover = view.tileLayout().artwork(QRect(QPoint(0, 0), cell));
        const int pictures = mostVisible;
        double bare = 1e9, bareCPU = 1e9;
        for (int round = 0; round < 20; ++round) {
            const double cpu = threadSeconds();
            const auto start = Clock::now();
            QPainter painter(&target);
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.fillRect(target.rect(), Qt::white);
            for (int i = 0; i < pictures; ++i) {
                const QPointF at((i % view.columnCount()) * cell.width(),
                                 (i / view.columnCount()) * cell.height());
                painter.drawImage(cover.translated(at), picture);
            }
            painter.end();
            bare = std::min(bare, seconds(start));
            bareCPU = std::min(bareCPU, threadSeconds() - cpu);
        }
        const double p95 = percentile(paints, 0.95), p95CPU = percentile(paintsCPU, 0.95);
        std::printf(
            "Viewport paint per frame, wall: p95 %.2f ms, median %.2f ms, worst %.2f ms over %zu frames "
            "(goal p95 <= 16 ms)\n",
            p95 * 1e3, percentile(paints, 0.5) * 1e3, percentile(paints, 1.0) * 1e3, paints.size());
        std::printf("Viewport paint per frame, GUI thread CPU: p95 %.2f ms, median %.2f ms, worst %.2f ms\n",
                    p95CPU * 1e3, percentile(paintsCPU, 0.5) * 1e3, percentile(paintsCPU, 1.0) * 1e3);
        std::printf(
            "Floor, %d pictures scaled into the viewport bare: %.2f ms wall, %.2f ms CPU; ratio of p95: "
            "%.2fx wall, %.2fx CPU\n",
            pictures, bare * 1e3, bareCPU * 1e3, p95 / bare, p95CPU / bareCPU);
    }

    const TaskHandle down = model->shutdown();
    spin([&] { return down.isFinished(); });
    model.reset();
    std::filesystem::remove_all(base);
    return 0;
}
