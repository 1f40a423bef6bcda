#pragma once
// When the status line is news a screen reader is told, rather than text it
// reads when it looks: the library going offline, coming back online, and
// the answer to a refresh the user asked for that cannot start (offline, or
// no client until the login is unlocked or given again), which the status
// line gives: it says why. Coming back online is told with the status
// line's first text of the online state: the offline text can stay a moment
// longer while a refresh that going offline cancelled winds down. Nothing
// is told of the state the window starts in: a start is not a coming back.
//
// The library window's thread (the GUI thread) only; no Qt, no model.

#include <optional>
#include <string>
#include <string_view>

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
    // render, with what it shows and the status line's text while offline.
    bool isNews(const Shown& shown, std::string_view offlineStatus);

private:
    // Offline when last rendered; none before the first render.
    std::optional<bool> offline_;
    bool backOnlineUntold_ = false;
    bool answerNow_ = false;
};

} // namespace sorvalind
