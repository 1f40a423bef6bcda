#pragma once
// The space bar plays and pauses in the library window, unless text is
// being typed, a modal window, dialog or popup is up, a modifier is held, or
// the key belongs to another window. A focused button, check box, drop-down
// or slider keeps the key too: Space is how a Linux desktop presses the
// focused control, and the keyboard has no other way to press it. The shortcut is an invisible widget:
// while it is in a shown window it keeps the application's key rule
// "Space plays and pauses" (kit/key_rules.h), and it gives the rule up when
// hidden, destroyed or moved to another parent.
// A handled press reaches no other widget; held down, the key toggles once
// and its repeats are swallowed.
//
// GUI thread only.

#include <QKeyEvent>
#include <QWidget>

#include <functional>

namespace sorvalind {

// What the decision needs to know of one key press.
struct SpaceKeyFacts {
    int key = 0;
    Qt::KeyboardModifiers modifiers;
    bool autoRepeat = false;
    // The press belongs to the shortcut's window and that window is active.
    bool inHostWindow = false;
    bool windowActive = false;
    // A modal widget or window, or a popup, is up.
    bool modalOrPopup = false;
    // The focus is in text the user can type into.
    bool typingText = false;
    // The focus is a control that Space presses or opens.
    bool pressableFocus = false;
};

enum class SpaceKeyVerdict { pass, swallow, toggle };

SpaceKeyVerdict judgeSpaceKey(const SpaceKeyFacts& facts);

// Whether `focus` (or the spin box, editable combo box or editing item view
// it belongs to) takes typed text.
bool isTypingText(const QWidget* focus);

// Whether `focus` is a button, check box, drop-down or slider, which take
// Space themselves.
bool isPressedBySpace(const QWidget* focus);

class PlaybackKeyboardShortcut : public QWidget {
    Q_OBJECT
public:
    PlaybackKeyboardShortcut(std::function<void()> toggle, QWidget* parent = nullptr);
    ~PlaybackKeyboardShortcut() override;

    void setToggle(std::function<void()> toggle) { toggle_ = std::move(toggle); }
    bool monitoring() const noexcept { return monitoring_; }

protected:
    bool event(QEvent* event) override;

private:
    void startMonitoring();
    void stopMonitoring();
    // True when the press was handled and must go no further.
    bool consume(QObject* receiver, QKeyEvent* event);
    void noteRelease(const QKeyEvent* event);

    std::function<void()> toggle_;
    bool monitoring_ = false;
    // The time stamp of the last Space release the toolkit did not mark as
    // a repeat.
    quint64 lastSpaceRelease_ = 0;
};

} // namespace sorvalind
