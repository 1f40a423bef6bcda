// The player bar's work for one position publication: which widgets get a
// paint event, whether what they paint stays inside the position row
// (elapsed time, slider, total time), and how many layout requests it
// sets off, against the same bar with nothing published (the floor: zero).

#include "player_views_bench/bench_world.h"
#include "player_views_bench/figures.h"
#include "store_bench/bench_timing.h"

#include "songs/player_bar.h"
#include "songs/position_slider.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPaintEvent>

#include <cstdio>
#include <map>

namespace sorvalind::bench {
namespace {

class EventCounter : public QObject {
public:
    explicit EventCounter(QWidget& root) : root_(root) { qApp->installEventFilter(this); }
    ~EventCounter() override { qApp->removeEventFilter(this); }

    void reset() {
        paints.clear();
        painted = QRegion();
        layoutRequests = 0;
    }

    std::map<QString, int> paints;
    // What was painted, in the bar's coordinates.
    QRegion painted;
    int layoutRequests = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (!widget || (widget != &root_ && !root_.isAncestorOf(widget))) return false;
        if (event->type() == QEvent::Paint) {
            const QString name = widget->accessibleName().isEmpty()
                                     ? QString::fromLatin1(widget->metaObject()->className())
                                     : widget->accessibleName();
            ++paints[name];
            const QRegion region = static_cast<QPaintEvent*>(event)->region();
            for (const QRect& rect : region)
                painted += QRect(widget->mapTo(&root_, rect.topLeft()), rect.size());
        }
        if (event->type() == QEvent::LayoutRequest) ++layoutRequests;
        return false;
    }

private:
    QWidget& root_;
};

QRect rowRect(PlayerBar& bar) {
    QRect row;
    for (QWidget* part :
         {static_cast<QWidget*>(bar.elapsedText()), static_cast<QWidget*>(bar.positionSlider()),
          static_cast<QWidget*>(bar.totalText())})
        row |= QRect(part->mapTo(&bar, QPoint(0, 0)), part->size());
    return row;
}

} // namespace

void barFigures(BenchWorld& world, const std::vector<Song>& songs) {
    PlayerBar bar(world.model(), PlayerBarActions{});
    bar.resize(1200, bar.sizeHint().height());
    bar.show();
    PlayerBarState state;
    state.current = songs.at(0);
    state.duration = 240;
    state.position = 10;
    state.isPlaying = true;
    state.canGoNext = true;
    bar.present(state);
    spinFor(100);
    EventCounter counter(bar);
    // The floor: a turn of the event loop with nothing published.
    counter.reset();
    spinFor(30);
    const int quietPaints = static_cast<int>(counter.paints.size());
    const int quietLayouts = counter.layoutRequests;

    const QRect row = rowRect(bar);
    int ticks = 0;
    int layouts = 0;
    int outside = 0;
    std::map<QString, int> paints;
    Samples gui;
    for (double position = 11; position < 41; position += 1, ++ticks) {
        counter.reset();
        state.position = position;
        QElapsedTimer timer;
        timer.start();
        bar.present(state);
        // The repaint and any layout run on the next turns of the loop.
        QApplication::processEvents();
        QApplication::processEvents();
        gui.add(static_cast<double>(timer.nsecsElapsed()) / 1e9);
        layouts += counter.layoutRequests;
        if (!row.contains(counter.painted.boundingRect())) ++outside;
        for (const auto& [name, count] : counter.paints)
            paints[name] += count;
    }
    std::printf("Player bar, %d position publications (floor: nothing published, %d paints, %d layout "
                "requests):\n",
                ticks, quietPaints, quietLayouts);
    std::printf(
        "  GUI time per publication %s; layout requests %d (goal 0); publications that painted outside "
        "the position row %d (goal 0)\n",
        duration(gui.median()).c_str(), layouts, outside);
    std::printf("  paint events:");
    for (const auto& [name, count] : paints)
        std::printf(" %s %d;", name.toUtf8().constData(), count);
    std::printf("\n");
}

} // namespace sorvalind::bench
