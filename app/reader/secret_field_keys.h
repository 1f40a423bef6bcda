#pragma once
// Keys typed into a password field reach the field without passing the
// keyboard listeners of the accessibility bus, so that no character of a
// password reaches a screen reader, however fast it is typed. Qt (6.4)
// hands every key to those listeners first, its character with it, and
// gives it to the window once they answered. Orca 43 speaks each key aloud
// unless it has taken in that a password field has the keyboard, and it
// takes in what a program tells only between keys: a key typed at once
// after Tab or a click into the field comes before the field's focus, and
// is spoken.
//
// What still reaches the listeners from a password field: a modifier key
// alone (Ctrl stops speech), the reader's own modifier (Insert or Caps
// Lock) and every key while it is held (the reader's commands), the
// keypad's keys without a character (its review commands), and Tab,
// Shift+Tab, Return, Enter and Escape, which leave or end the field. Keys
// typed while a Tab that may put the keyboard in a password field is with
// the listeners wait until it has moved the keyboard, and then go to where
// it put it, past the listeners; the reader's commands and keypad keys
// typed meanwhile are the reader's, and go to the listeners as they come.
//
// The reader's modifier counts as held from its press to its release, and
// no longer than the program has the keyboard: a release that went to
// another program is never seen here.
//
// It sees each event before any application event filter does, from the
// application's notify (secret_field_keys_application.h): Qt's bridge
// installs its listeners' filter on the application again each time a
// client of the bus registers or drops an event listener, and the filter
// installed last acts first.
//
// GUI thread only.

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QtGlobal>

#include <deque>
#include <memory>

class QEvent;
class QKeyEvent;

namespace sorvalind {

class SecretFieldKeys final : public QObject {
public:
    explicit SecretFieldKeys(QObject* parent = nullptr);
    ~SecretFieldKeys() override;

    // Sees `event` on its way to `receiver`, before the application does
    // anything with it; true when it took the event, which then goes no
    // further. Events of other threads pass untouched.
    bool look(QObject* receiver, QEvent* event);

private:
    bool key(QObject* receiver, QKeyEvent& key);
    void wait(const QKeyEvent& move);
    bool isWaitedFor(const QKeyEvent& key) const;
    void landLater();
    void land();

    struct Held {
        QPointer<QObject> receiver;
        std::unique_ptr<QKeyEvent> event;
    };
    // The Tab waited for, known by its address while it may still be on its
    // way through the window, and by what it holds, as another event may
    // come at the same address later.
    struct Move {
        const QEvent* event = nullptr;
        int key = 0;
        quint64 timestamp = 0;
    };

    QTimer landing_;
    std::deque<Held> held_;
    bool waiting_ = false;
    Move waitingFor_;
    bool landingQueued_ = false;
    bool readerModifierHeld_ = false;
};

} // namespace sorvalind
