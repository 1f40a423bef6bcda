/*
 * Opens an Xlib connection of its own and a small window on it, waits until the server reports the
 * window mapped, then moves keyboard focus to that window or to a given one. The connection and
 * the window live together in Client, whose destructor releases both.
 */
#include "other_program_window.h"

#include <X11/Xlib.h>

namespace sorvalind::test {

struct OtherProgramWindow::Client {
    ::Display* display = nullptr;
    ::Window window = 0;
    // A Client whose display never opened has nothing to release; the window goes before the
    // connection that created it.
    ~Client() {
        if (display == nullptr) return;
        if (window != 0) XDestroyWindow(display, window);
        XCloseDisplay(display);
    }
};

std::unique_ptr<OtherProgramWindow> OtherProgramWindow::open() {
    auto client = std::make_unique<Client>();
    client->display = XOpenDisplay(nullptr);
    if (client->display == nullptr) return nullptr;
    ::Display* display = client->display;
    client->window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 120, 80, 0, 0, 0);
    XSelectInput(display, client->window, StructureNotifyMask);
    XMapWindow(display, client->window);
    // The keyboard goes only to a window that shows.
    XEvent event;
    // XWindowEvent blocks on this window's structure events, so any that come before MapNotify are
    // read and dropped.
    do
        XWindowEvent(display, client->window, StructureNotifyMask, &event);
    while (event.type != MapNotify);
    return std::unique_ptr<OtherProgramWindow>(new OtherProgramWindow(std::move(client)));
}

OtherProgramWindow::OtherProgramWindow(std::unique_ptr<Client> client) : client_(std::move(client)) {}

OtherProgramWindow::~OtherProgramWindow() = default;

void OtherProgramWindow::takeKeyboard() {
    XSetInputFocus(client_->display, client_->window, RevertToParent, CurrentTime);
    // XSync returns only once the server has handled the focus request, so the caller's next wait
    // sees its effect.
    XSync(client_->display, False);
}

void OtherProgramWindow::giveKeyboardTo(unsigned long window) {
    XSetInputFocus(client_->display, window, RevertToParent, CurrentTime);
    XSync(client_->display, False);
}

} // namespace sorvalind::test
