#pragma once
// Everything the application does with a key (and with the pointer's
// presses that undo a key's work) before, or instead of, the widget it goes
// to. One application event filter runs these rules, each named for what it
// does, in this order, and the first rule that takes an event ends its way:
//
// - spacePlaysAndPauses: Space plays and pauses in a library window
//   (songs/playback_keyboard_shortcut.h), one rule per shown window.
// - sideButtonsGoBackAndForward: the pointer's Back and Forward buttons
//   move through a library window's pages (library_window/library_window.h).
// - errorBannerWaitsForThePointer: the error banner holds a change while a
//   click or double click is under way in its window
//   (library_window/error_banner.h).
// - shownOnlyKeysReachTheFocusedWidget: a key that the menus print beside
//   a command but that a view serves itself (Space beside Play) is never
//   taken as a shortcut (the key table's rows that are not registered).
// - returnPressesTheFocusedButton: Return and keypad Enter press the
//   focused button or link as Space does.
// - menusOpenedByKeysStartOnTheirFirstItem: a menu that the keyboard opens
//   (the Menu key, Shift+F10, Space on a menu button) highlights its first
//   item and tells a screen reader of it, as Down would.
// - itemViewsTellTheirItemLast: a tree, table, list or grid taking the
//   keyboard tells a screen reader of its current item after itself, so the
//   last focus a reader hears of is the item the keyboard is on.
// - ringsFollowTheKeyboard: whatever the others let through shows or hides
//   the focus rings (kit/focus_visibility.h).
//
// The rules without a window of their own are on from the application's
// start; the others are added by their owners while they need them.
//
// GUI thread only.

#include <QObject>

#include <functional>
#include <memory>
#include <vector>

class QEvent;

namespace sorvalind {

enum class KeyRule {
    spacePlaysAndPauses,
    sideButtonsGoBackAndForward,
    errorBannerWaitsForThePointer,
    shownOnlyKeysReachTheFocusedWidget,
    returnPressesTheFocusedButton,
    menusOpenedByKeysStartOnTheirFirstItem,
    itemViewsTellTheirItemLast,
    ringsFollowTheKeyboard,
};

class KeyRules final : public QObject {
    Q_OBJECT
public:
    // True when the event was handled and must go no further.
    using Handler = std::function<bool(QObject* watched, QEvent* event)>;

    // The application's one, with the rules that need no owner; null before
    // the application exists and after it is gone.
    static KeyRules* instance();

    // Runs `handler` as `rule` for `owner` until removed; an owner removes
    // its rules before its own parts go.
    void add(KeyRule rule, const QObject* owner, Handler handler);
    void remove(KeyRule rule, const QObject* owner);
    bool has(KeyRule rule, const QObject* owner) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit KeyRules(QObject* application);
    void addApplicationRules();
    struct Entry {
        KeyRule rule;
        const QObject* owner;
        std::unique_ptr<Handler> handler;
    };
    void insert(Entry entry);
    void tidy();

    // In the order they run; within a rule the newest first.
    std::vector<Entry> entries_;
    // While an event is on its way through the rules, rules added wait and
    // rules removed are kept (a handler may remove itself) until it went
    // through.
    int dispatching_ = 0;
    bool untidy_ = false;
    std::vector<Entry> waiting_;
    std::vector<std::unique_ptr<Handler>> retired_;
};

} // namespace sorvalind
