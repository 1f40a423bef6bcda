#pragma once
// A window of another program on the test's X server: it speaks to the
// server over a connection of its own, so that the server and Qt take it for
// another client's. It takes the keyboard as a window manager gives it on a
// click, and gives it back to a window of this program as one does when the
// user returns; a key released meanwhile goes to it, and this program never
// sees the release.
//
// Xlib stays inside the source file: its macros clash with other headers.
// The test's own thread only.

#include <memory>

namespace sorvalind::test {

class OtherProgramWindow {
public:
    // Shown on the X server of DISPLAY; null without one.
    static std::unique_ptr<OtherProgramWindow> open();
    ~OtherProgramWindow();
    OtherProgramWindow(const OtherProgramWindow&) = delete;
    OtherProgramWindow& operator=(const OtherProgramWindow&) = delete;

    void takeKeyboard();
    // `window` is the X window of one of this program's windows.
    void giveKeyboardTo(unsigned long window);

private:
    struct Client;
    explicit OtherProgramWindow(std::unique_ptr<Client> client);

    std::unique_ptr<Client> client_;
};

} // namespace sorvalind::test
