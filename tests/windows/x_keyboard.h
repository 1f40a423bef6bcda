#pragma once
// The test's X server's keyboard, pressed through the XTest extension as a
// real keyboard presses it: the server gives each key to the window that
// has the keyboard, with the state of its modifiers and locks (Caps Lock
// locking as it does on a desktop). Keys are named as X names them ("a",
// "Caps_Lock").
//
// Xlib stays inside the source file: its macros clash with other headers.
// The test's own thread only.

#include <memory>

namespace sorvalind::test {

class XKeyboard {
public:
    // On the X server of DISPLAY; null without one, or without XTest.
    static std::unique_ptr<XKeyboard> open();
    ~XKeyboard();
    XKeyboard(const XKeyboard&) = delete;
    XKeyboard& operator=(const XKeyboard&) = delete;

    void press(const char* key);
    void release(const char* key);
    void click(const char* key);

private:
    struct Client;
    explicit XKeyboard(std::unique_ptr<Client> client);
    void send(const char* key, bool pressed);

    std::unique_ptr<Client> client_;
};

} // namespace sorvalind::test
