/*
 * Opens the X server named by DISPLAY, refuses it if it lacks XTest, and for each key name looks
 * up the keysym, then its keycode, then fakes a press or release and syncs before returning.
 */
#include "x_keyboard.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace sorvalind::test {

struct XKeyboard::Client {
    ::Display* display = nullptr;
    ~Client() {
        if (display) XCloseDisplay(display);
    }
};

// On either early return, the Client destructor closes any display already opened, so a refused
// server leaves nothing open.
std::unique_ptr<XKeyboard> XKeyboard::open() {
    auto client = std::make_unique<Client>();
    client->display = XOpenDisplay(nullptr);
    if (client->display == nullptr) return nullptr;
    int event = 0;
    int error = 0;
    int major = 0;
    int minor = 0;
    if (!XTestQueryExtension(client->display, &event, &error, &major, &minor)) return nullptr;
    return std::unique_ptr<XKeyboard>(new XKeyboard(std::move(client)));
}

XKeyboard::XKeyboard(std::unique_ptr<Client> client) : client_(std::move(client)) {}

XKeyboard::~XKeyboard() = default;

void XKeyboard::press(const char* key) {
    send(key, true);
}

void XKeyboard::release(const char* key) {
    send(key, false);
}

void XKeyboard::click(const char* key) {
    send(key, true);
    send(key, false);
}

void XKeyboard::send(const char* key, bool pressed) {
    const KeyCode code = XKeysymToKeycode(client_->display, XStringToKeysym(key));
    XTestFakeKeyEvent(client_->display, code, pressed ? True : False, CurrentTime);
    // Waits until the server has handled the event, so the test's next check sees the key already
    // changed.
    XSync(client_->display, False);
}

} // namespace sorvalind::test
