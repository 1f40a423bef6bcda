#pragma once
// An X server of the test's own (Xvfb on a display number it picks itself)
// and what a test does there as a window manager and a user would: list the
// top-level windows with their titles, whether they are shown and their
// stacking order, ask a window to close, press a key in a window, click
// and double-click, and take a picture of the screen.
//
// Xlib stays inside the source file: its macros clash with other headers.
// The test's own thread only.

#include "real_display/daemon_process.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace sorvalind::test {

// The keys the tests type.
enum class XKey { space, down, up, right, tab, letterF, letterQ };

struct WindowBox {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

struct TopWindow {
    unsigned long id = 0;
    std::string title;
    bool shown = false;
};

class XDisplay {
public:
    // Starts the server and connects to it; throws std::runtime_error when
    // either fails within a generous bound.
    explicit XDisplay(const std::filesystem::path& scratch);
    ~XDisplay();
    XDisplay(const XDisplay&) = delete;
    XDisplay& operator=(const XDisplay&) = delete;

    // ":<number>", for the programs' DISPLAY.
    const std::string& name() const noexcept { return name_; }

    // The top-level windows, lowest first.
    std::vector<TopWindow> topWindows();
    // The shown window whose title is exactly `title`.
    std::optional<TopWindow> shownWindow(const std::string& title);
    // Whether the shown window `upper` lies above the shown window `lower`.
    bool above(const std::string& upper, const std::string& lower);

    // Asks the window to close, as a window manager's close button does.
    void close(unsigned long window);
    // Gives the window the keyboard and presses and releases a function key.
    void pressFunctionKey(unsigned long window, int number);

    // Where the window lies on the screen.
    std::optional<WindowBox> box(unsigned long window);
    // Gives the window the keyboard, as a window manager does on a click.
    void focus(unsigned long window);
    // Through the XTest extension, as the keyboard itself does (the server
    // decides the receiver and repeats a held key): press and release, with
    // Control held when asked.
    void typeKey(XKey key, bool control = false);
    // Holds the key down while `whileHeld` runs, then releases it.
    void holdKey(XKey key, const std::function<void()>& whileHeld);
    // Moves the pointer to (x, y) of the window and clicks the left button.
    void click(unsigned long window, int x, int y);
    // Moves the pointer to (x, y) of the window, where it rests a moment,
    // as a hand's does before a click.
    void point(unsigned long window, int x, int y);
    // Clicks the left button where the pointer is, `count` times in a row
    // (2: a double click); returns once the server has the clicks.
    void pressButton(int count = 1);
    // The whole screen as a PNG at `file`; false when it cannot be read or
    // written.
    bool grab(const std::filesystem::path& file);
    // The server's key repeat: the first repeat after `delay`, then one each
    // `interval`.
    void setKeyRepeat(std::chrono::milliseconds delay, std::chrono::milliseconds interval);
    // The presses a window of this client's own receives while `key` is held
    // for `held`: more than one when the server repeats held keys.
    int pressesWhileHeld(XKey key, std::chrono::milliseconds held);

private:
    struct Client;
    std::unique_ptr<DaemonProcess> server_;
    std::string name_;
    std::unique_ptr<Client> client_;
};

} // namespace sorvalind::test
