// The player views at the scale of a large library (100,000 songs of the
// generated library): the queue panel, its covers, the downloads page and
// the player bar. Each figure is printed with its ratio to a floor measured
// in the same run; nothing here asserts a time.
//
// Usage: player_views_bench [songs] [bar|downloads|queue]   (100000 songs,
// every figure; naming one measures that one alone).

#include "player_views_bench/bench_world.h"
#include "player_views_bench/figures.h"

#include "kit/gui_executor.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    sorvalind::guiExecutor();
    const int count = argc > 1 ? std::atoi(argv[1]) : 100'000;
    const std::string only = argc > 2 ? argv[2] : "";
    auto wanted = [&only](const char* figure) { return only.empty() || only == figure; };
    try {
        auto songs = sorvalind::bench::generatedSongs(std::max(count, 22'000));
        {
            sorvalind::bench::BenchWorld world;
            if (wanted("bar")) sorvalind::bench::barFigures(world, songs);
            if (wanted("downloads")) sorvalind::bench::downloadsFigures(world, songs);
            songs.resize(static_cast<std::size_t>(count));
            if (wanted("queue")) sorvalind::bench::queueFigures(world, std::move(songs));
        }
        // What the model's end left queued runs before the application goes.
        sorvalind::bench::spinFor(1000);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "player_views_bench: %s\n", error.what());
        return 1;
    }
    return 0;
}
