// The start-up benchmark's first floor: the least a Qt program does to put
// a window on screen, an empty 1180 x 780 window painted once, then the end.

#include "cold_start_bench/first_paint_line.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

#include <unistd.h>

namespace {

class FirstPaint final : public QObject {
protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && !seen_) {
            seen_ = true;
            QTimer::singleShot(0, [] {
                sorvalind::bench::printFirstPaintLine("bare");
                ::_exit(0);
            });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool seen_ = false;
};

} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QWidget window;
    FirstPaint paint;
    window.installEventFilter(&paint);
    window.resize(1180, 780);
    window.show();
    return application.exec();
}
