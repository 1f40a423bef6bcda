#pragma once
// When the status line is news a screen reader is told, rather than text it
// reads when it looks: the library going offline, coming back online, and
// the answer to a refresh the user asked for or was told of as it started.
// A refresh that cannot start (offline, or no client until the login is
// unlocked or given again) is answered at once by the status line, which
// says why; one that runs is answered as it ends, by the error it met (the
// banner tells that one) or else by the status line it leaves. Coming back
// online is told with the status line's first text of the online state: the
// offline text can stay a moment longer while a refresh that going offline
// cancelled winds down. Nothing is told of the state the window starts in: a
// start is not a coming back.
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

    // A refresh to answer: the user asked for one, which now runs
    // (`running`) or could not start, or a reader was told one started.
    void answerRefresh(bool running) noexcept;
    // An error was told to a reader (the banner's message, shown anew).
    void errorTold() noexcept;
    // Whether the status line shown is news to tell now; called once per
    // render, with what it shows and the status line's text while offline.
    bool isNews(const Shown& shown, std::string_view offlineStatus);

private:
    enum class Answer { none, now, atEnd };

    // Offline when last rendered; none before the first render.
    std::optional<bool> offline_;
    bool backOnlineUntold_ = false;
    Answer answer_ = Answer::none;
    bool errorTold_ = false;
};

} // namespace sorvalind
