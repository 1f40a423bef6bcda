#pragma once
// When the status line is news a screen reader is told, rather than text it
// reads when it looks: the library going offline, and the answer to a
// refresh the user asked for that cannot start (offline, or no client until
// the login is unlocked or given again), which the status line gives: it
// says why. Nothing is told of the state the window starts in.
//
// The library window's thread (the GUI thread) only; no Qt, no model.

#include <optional>
#include <string>

namespace sorvalind {

class StatusNews {
public:
    // What the window shows as it renders.
    struct Shown {
        bool offline = false;
        bool syncing = false;
        std::string status;
    };

    // The user asked for a refresh, which now runs (`running`) or could not
    // start.
    void refreshAsked(bool running) noexcept;
    // Whether the status line shown is news to tell now; called once per
    // render, with what it shows.
    bool isNews(const Shown& shown);

private:
    // Offline when last rendered; none before the first render.
    std::optional<bool> offline_;
    bool answerNow_ = false;
};

} // namespace sorvalind
