/*
 * Writes one flushed line to `out` for each stage the demo's window reaches, from two sources: a
 * watch on the session's failure, and an event filter on the whole application that sees every
 * widget's Show event. The demo page is reported on its first show only, and the library window
 * once, after which the filter removes itself.
 */
#include "shell/demo_report.h"

#include "shell/demo_page.h"
#include "shell/demo_session.h"
#include "shell/sign_in_form.h"

#include "library_window/library_window.h"

#include <QApplication>
#include <QEvent>

#include <string>

namespace sorvalind {

DemoReport::DemoReport(const DemoSession& session, std::FILE* out, QObject* parent)
    : QObject(parent), out_(out) {
    watch_.watch(session.failure(), [this, &session] {
        if (const auto& failure = session.failure().value())
            line(("demo: " + std::string(DemoPage::failedText) + " " + *failure).c_str());
    });
    qApp->installEventFilter(this);
}

bool DemoReport::eventFilter(QObject* watched, QEvent* event) {
    // Returning false everywhere lets each Show through unchanged; the filter only observes.
    if (event->type() != QEvent::Show || libraryShown_) return false;
    if (qobject_cast<ConnectionSettingsView*>(watched)) {
        line("demo: the sign-in form shows");
    } else if (qobject_cast<DemoPage*>(watched) && !preparing_) {
        preparing_ = true;
        line("demo: preparing the library");
    } else if (qobject_cast<LibraryWindow*>(watched)) {
        libraryShown_ = true;
        line("demo: the library shows");
        qApp->removeEventFilter(this);
    }
    return false;
}

void DemoReport::line(const char* text) {
    std::fprintf(out_, "%s\n", text);
    std::fflush(out_);
}

} // namespace sorvalind
