#pragma once
// What the demo's main window shows, told on standard output for whoever
// started it (and for CI, which checks the demo a newcomer sees): "demo:
// preparing the library" when the demo's page shows, "demo: the library
// shows" when the library window does, the failure when the demo cannot
// start, and "demo: the sign-in form shows" should a sign-in form ever show
// before the library: the demo asks nobody to type. It stops watching once
// the library shows.
//
// GUI thread only. The session outlives the report.

#include "kit/model_adapter.h"

#include <QObject>

#include <cstdio>

namespace sorvalind {

class DemoSession;

class DemoReport final : public QObject {
public:
    // Watches every widget of the application; writes to `out`.
    DemoReport(const DemoSession& session, std::FILE* out, QObject* parent = nullptr);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void line(const char* text);

    std::FILE* out_;
    ModelAdapter watch_;
    bool preparing_ = false;
    bool libraryShown_ = false;
};

} // namespace sorvalind
