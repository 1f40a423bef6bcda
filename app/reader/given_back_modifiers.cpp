#include "reader/given_back_modifiers.h"

#include "kit/modifier_keys.h"
#include "reader/application_filter.h"

#include <QEvent>
#include <QKeyEvent>
#include <QObject>

#include <algorithm>
#include <chrono>
#include <deque>

namespace sorvalind {
namespace {

// How long a modifier's press is looked for among the copies given back.
// The listeners answer within milliseconds and Qt gives a key back
// unanswered after a tenth of a second, but only once the GUI thread is
// free again, which a page being built keeps busy for a second or more. A
// listener that kept the press as its own gives nothing back: the press is
// forgotten after this, so that it is not taken for a later one.
constexpr std::chrono::seconds givenBackBound{5};

class GivenBackModifiers final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* receiver, QEvent* event) override {
        switch (event->type()) {
        case QEvent::ShortcutOverride:
            return lookup(*receiver, *static_cast<QKeyEvent*>(event));
        case QEvent::KeyPress:
            return press(*receiver, *static_cast<QKeyEvent*>(event));
        default:
            return false;
        }
    }

private:
    using Clock = std::chrono::steady_clock;

    // A modifier's press as the window system gave it, which may come back.
    struct Pressed {
        int key = 0;
        // Another key was pressed after it: its chord went on.
        bool chorded = false;
        Clock::time_point at;
    };

    // True when the lookup goes no further.
    bool lookup(const QObject& receiver, QKeyEvent& key) {
        if (key.spontaneous()) {
            givingBack_ = 0;
            // The window system's press is looked up first at its window,
            // then at the window's focus.
            if (receiver.isWindowType()) note(key.key());
            return false;
        }
        if (givingBack_ == 0 || key.key() != givingBack_) return false;
        // Qt's second lookup of a copy given back: the press had its own.
        givingBack_ = 0;
        key.accept();
        return true;
    }

    void note(int key) {
        const Clock::time_point now = Clock::now();
        std::erase_if(pressed_, [now](const Pressed& press) { return now - press.at > givenBackBound; });
        if (isModifierKey(key)) {
            pressed_.push_back({key, false, now});
            return;
        }
        for (Pressed& press : pressed_)
            press.chorded = true;
    }

    // True when the press goes no further.
    bool press(const QObject& receiver, QKeyEvent& key) {
        if (!isModifierKey(key.key())) return false;
        if (key.spontaneous()) {
            // Handed to the focus at once, not to the listeners: it will not
            // come back.
            if (!receiver.isWindowType()) forget(key.key());
            return false;
        }
        if (!receiver.isWindowType()) {
            givingBack_ = 0;
            return false;
        }
        // The listeners give a key back to the window they took it from, as
        // an event of the program's own, which the window hands to its focus
        // after the lookup.
        if (forget(key.key())) {
            // Its chord did what it does: the press comes too late to be
            // part of it, and would be a press of its own (a menu that Alt+F
            // opened closes on Alt).
            key.accept();
            return true;
        }
        givingBack_ = key.key();
        return false;
    }

    // Forgets the oldest press of `key`; true when its chord went on.
    bool forget(int key) {
        const auto oldest = std::find_if(pressed_.begin(), pressed_.end(),
                                         [key](const Pressed& press) { return press.key == key; });
        if (oldest == pressed_.end()) return false;
        const bool chorded = oldest->chorded;
        pressed_.erase(oldest);
        return chorded;
    }

    std::deque<Pressed> pressed_;
    // The modifier whose copy given back the window is handing to its focus.
    int givingBack_ = 0;
};

} // namespace

void keepGivenBackModifiersFromShortcuts() {
    installApplicationFilterOnce<GivenBackModifiers>();
}

} // namespace sorvalind
