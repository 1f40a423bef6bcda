/*
 * Runs a private Xvfb server and a single Xlib connection to it. Through that connection the tests
 * list top-level windows, read their titles, geometry and stacking, send keyboard and pointer
 * input, and grab the screen. The constructor starts the server, waits for the display number it
 * reports, and connects; each later method uses that connection and ends with XSync, so its
 * requests are processed before it returns. Keys and pointer mostly go through XTest, like a real
 * device, except pressFunctionKey, which sends events straight to a window, and close, which sends
 * a WM_DELETE_WINDOW message.
 */
#include "real_display/x_display.h"

// Before Xlib, whose macros (None, Bool, Status) break Qt's headers.
#include <QImage>

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <stdexcept>
#include <thread>

namespace sorvalind::test {

// Owns the connection and closes it when destroyed, which lets XDisplay's destructor close it
// before the server is released.
struct XDisplay::Client {
    ::Display* display = nullptr;
    ~Client() {
        if (display) XCloseDisplay(display);
    }
};

namespace {

// An X error (a window gone between listing and asking) is no failure here.
int ignoreErrors(::Display*, XErrorEvent*) {
    // Returning 0 lets the program carry on; the failing call still reports failure through its
    // own status, which the callers here check.
    return 0;
}

// Prefers the UTF-8 _NET_WM_NAME and falls back to WM_NAME only when that gives nothing; at most
// 1024 32-bit units (4096 bytes) of the property are read.
std::string windowTitle(::Display* display, ::Window window) {
    const Atom netName = XInternAtom(display, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    std::string title;
    if (XGetWindowProperty(display, window, netName, 0, 1024, False, utf8, &type, &format, &count, &after,
                           &data) == Success &&
        data) {
        // Only an 8-bit UTF8_STRING value is taken; any other type leaves the title empty, so
        // WM_NAME is tried.
        if (type == utf8 && format == 8) title.assign(reinterpret_cast<const char*>(data), count);
        XFree(data);
    }
    if (title.empty()) {
        char* name = nullptr;
        if (XFetchName(display, window, &name) && name) {
            title = name;
            XFree(name);
        }
    }
    return title;
}

// A value not listed in the switch falls through to space.
KeySym keySymbol(XKey key) {
    switch (key) {
    case XKey::space:
        return XK_space;
    case XKey::down:
        return XK_Down;
    case XKey::up:
        return XK_Up;
    case XKey::right:
        return XK_Right;
    case XKey::tab:
        return XK_Tab;
    case XKey::letterF:
        return XK_f;
    case XKey::letterQ:
        return XK_q;
    }
    return XK_space;
}

} // namespace

XDisplay::XDisplay(const std::filesystem::path& scratch) : client_(std::make_unique<Client>()) {
    // The server picks a free display number and writes it once it accepts
    // clients; only clients of this machine may connect.
    DaemonProcess::Options options;
    options.arguments = {"-displayfd", "3", "-screen", "0", "1600x1000x24", "-nolisten", "tcp"};
    options.readyFd = 3;
    options.log = scratch / "xvfb.log";
    server_ = std::make_unique<DaemonProcess>("Xvfb", options);
    // Waits up to 60 seconds for the number. An empty or missing line throws, and so does a failed
    // connection, so a constructed XDisplay always has an open connection.
    const auto number = server_->readyLine(std::chrono::seconds(60));
    if (!number || number->empty()) throw std::runtime_error("Xvfb reported no display");
    name_ = ":" + *number;
    // Xlib's error handler is process-wide. Without this one, a request on a window that has just
    // vanished would end the test process instead of making the call fail.
    XSetErrorHandler(ignoreErrors);
    client_->display = XOpenDisplay(name_.c_str());
    if (!client_->display) throw std::runtime_error("cannot connect to Xvfb on " + name_);
}

XDisplay::~XDisplay() {
    // The client goes first, so the connection closes while the server still runs; the server's
    // DaemonProcess is released after it.
    client_.reset();
    server_.reset();
}

std::vector<TopWindow> XDisplay::topWindows() {
    ::Display* display = client_->display;
    ::Window root = 0;
    ::Window parent = 0;
    ::Window* children = nullptr;
    unsigned int count = 0;
    std::vector<TopWindow> windows;
    // Waits for this connection's pending requests, so the tree reflects them.
    XSync(display, False);
    // XQueryTree lists the root's children from the bottom of the stack to the top; above() relies
    // on this order. A failed query gives an empty list.
    if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) return windows;
    for (unsigned int i = 0; i < count; ++i) {
        XWindowAttributes attributes{};
        // A child that vanished after the listing fails here and is left out.
        if (!XGetWindowAttributes(display, children[i], &attributes)) continue;
        windows.push_back(
            {children[i], windowTitle(display, children[i]), attributes.map_state == IsViewable});
    }
    if (children) XFree(children);
    return windows;
}

std::optional<TopWindow> XDisplay::shownWindow(const std::string& title) {
    for (const auto& window : topWindows())
        if (window.shown && window.title == title) return window;
    return std::nullopt;
}

bool XDisplay::above(const std::string& upper, const std::string& lower) {
    int upperAt = -1;
    int lowerAt = -1;
    const auto windows = topWindows();
    for (int i = 0; i < static_cast<int>(windows.size()); ++i) {
        if (!windows[i].shown) continue;
        if (windows[i].title == upper) upperAt = i;
        if (windows[i].title == lower) lowerAt = i;
    }
    // A higher index is higher in the stack; with several shown windows of one title, the topmost
    // one counts. For example, lower at 2 and upper at 5 gives true, while a title that is absent
    // gives false.
    return upperAt >= 0 && lowerAt >= 0 && upperAt > lowerAt;
}

void XDisplay::close(unsigned long window) {
    ::Display* display = client_->display;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    // This is the message a window manager sends when asked to close, so the program runs its own
    // close handling instead of the window being destroyed.
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &event);
    XSync(display, False);
}

void XDisplay::pressFunctionKey(unsigned long window, int number) {
    ::Display* display = client_->display;
    XSetInputFocus(display, window, RevertToPointerRoot, CurrentTime);
    XSync(display, False);
    // The program learns of the focus before the key arrives.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    XEvent event{};
    event.xkey.type = KeyPress;
    event.xkey.display = display;
    event.xkey.window = window;
    event.xkey.root = DefaultRootWindow(display);
    event.xkey.subwindow = None;
    event.xkey.time = CurrentTime;
    event.xkey.same_screen = True;
    // Keysyms F1 to F35 are consecutive, so a number of 5 gives XK_F1 + 4, which is F5. Unlike
    // XTest input, these events are marked as sent by a client.
    event.xkey.keycode = XKeysymToKeycode(display, static_cast<KeySym>(XK_F1 + number - 1));
    XSendEvent(display, window, True, KeyPressMask, &event);
    event.xkey.type = KeyRelease;
    XSendEvent(display, window, True, KeyReleaseMask, &event);
    XSync(display, False);
}

std::optional<WindowBox> XDisplay::box(unsigned long window) {
    ::Display* display = client_->display;
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display, window, &attributes)) return std::nullopt;
    int x = 0;
    int y = 0;
    ::Window child = 0;
    if (!XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child))
        return std::nullopt;
    // x and y are the window's top-left corner in root coordinates, which point() adds to offsets
    // relative to the window; width and height exclude the border.
    return WindowBox{x, y, attributes.width, attributes.height};
}

void XDisplay::focus(unsigned long window) {
    ::Display* display = client_->display;
    // Raising also moves the window to the end of topWindows' order.
    XRaiseWindow(display, window);
    XSetInputFocus(display, window, RevertToPointerRoot, CurrentTime);
    XSync(display, False);
    // The program learns of the focus before a key arrives.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
}

void XDisplay::typeKey(XKey key, bool control) {
    ::Display* display = client_->display;
    const KeyCode code = XKeysymToKeycode(display, keySymbol(key));
    const KeyCode controlCode = XKeysymToKeycode(display, XK_Control_L);
    // Control, when asked for, goes down before the key and up after it. typeKey(letterF, true)
    // thus sends Control down, f down, f up, Control up, to whichever window has focus.
    if (control) XTestFakeKeyEvent(display, controlCode, True, CurrentTime);
    XTestFakeKeyEvent(display, code, True, CurrentTime);
    XTestFakeKeyEvent(display, code, False, CurrentTime);
    if (control) XTestFakeKeyEvent(display, controlCode, False, CurrentTime);
    XSync(display, False);
}

void XDisplay::holdKey(XKey key, const std::function<void()>& whileHeld) {
    ::Display* display = client_->display;
    const KeyCode code = XKeysymToKeycode(display, keySymbol(key));
    // The key stays down for as long as whileHeld runs, so with auto-repeat on, the server itself
    // generates the repeats the program receives.
    XTestFakeKeyEvent(display, code, True, CurrentTime);
    XSync(display, False);
    whileHeld();
    XTestFakeKeyEvent(display, code, False, CurrentTime);
    XSync(display, False);
}

void XDisplay::click(unsigned long window, int x, int y) {
    point(window, x, y);
    pressButton();
}

void XDisplay::point(unsigned long window, int x, int y) {
    ::Display* display = client_->display;
    const auto where = box(window);
    // If the window's box cannot be read, the pointer stays where it was.
    if (!where) return;
    XTestFakeMotionEvent(display, DefaultScreen(display), where->x + x, where->y + y, CurrentTime);
    XSync(display, False);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
}

void XDisplay::pressButton(int count) {
    ::Display* display = client_->display;
    // Button 1 is pressed and then released count times, each release coming before the next
    // press.
    for (int press = 0; press < count; ++press) {
        XTestFakeButtonEvent(display, 1, True, CurrentTime);
        XTestFakeButtonEvent(display, 1, False, CurrentTime);
    }
    XSync(display, False);
}

bool XDisplay::grab(const std::filesystem::path& file) {
    ::Display* display = client_->display;
    const ::Window root = DefaultRootWindow(display);
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display, root, &attributes)) return false;
    struct ImageDeleter {
        void operator()(XImage* image) const noexcept { XDestroyImage(image); }
    };
    // The deleter frees the image on every return path after this.
    const std::unique_ptr<XImage, ImageDeleter> image(
        XGetImage(display, root, 0, 0, static_cast<unsigned int>(attributes.width),
                  static_cast<unsigned int>(attributes.height), AllPlanes, ZPixmap));
    if (!image) return false;
    QImage picture(image->width, image->height, QImage::Format_RGB32);
    for (int y = 0; y < image->height; ++y)
        for (int x = 0; x < image->width; ++x)
            picture.setPixel(x, y, static_cast<QRgb>(XGetPixel(image.get(), x, y)) | 0xff000000u);
    return picture.save(QString::fromStdString(file.string()), "PNG");
}

void XDisplay::setKeyRepeat(std::chrono::milliseconds delay, std::chrono::milliseconds interval) {
    ::Display* display = client_->display;
    XAutoRepeatOn(display);
    // Delay and interval are in milliseconds and apply to the core keyboard through XKB. For
    // example, 250 ms and 40 ms give about (1000 - 250) / 40 ≈ 18 repeats during a one-second
    // hold.
    XkbSetAutoRepeatRate(display, XkbUseCoreKbd, static_cast<unsigned int>(delay.count()),
                         static_cast<unsigned int>(interval.count()));
    XSync(display, False);
}

int XDisplay::pressesWhileHeld(XKey key, std::chrono::milliseconds held) {
    ::Display* display = client_->display;
    // A throwaway 50×50 window takes focus and receives the held key's events, so the count
    // reflects the server alone and no program is involved.
    const ::Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 50, 50, 0, 0, 0);
    XSelectInput(display, window, KeyPressMask | KeyReleaseMask | StructureNotifyMask);
    XMapRaised(display, window);
    XSync(display, False);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    XSetInputFocus(display, window, RevertToPointerRoot, CurrentTime);
    XSync(display, False);
    holdKey(key, [held] { std::this_thread::sleep_for(held); });
    int presses = 0;
    XEvent event{};
    // holdKey ends with XSync, so the events the server produced before the release are already
    // queued here. Counting only KeyPress gives the same result whether repeats arrive as
    // press-release pairs or as presses alone.
    while (XPending(display) > 0) {
        XNextEvent(display, &event);
        if (event.type == KeyPress) ++presses;
    }
    XDestroyWindow(display, window);
    XSync(display, False);
    return presses;
}

} // namespace sorvalind::test
