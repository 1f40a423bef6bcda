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
// Qt gives a key back to the window when the listeners did not consume it,
// and also when they did not answer within a tenth of a second: Orca 43,
// busy telling of a new focus, answers later, having consumed its command.
// A reader's command let through from a password field, or while keys
// wait for a Tab into one, never goes into a password field when it comes
// back.
//
// The reader's modifier counts as held from its press to its release, and
// no longer than the program has the keyboard: a release that went to
// another program is never seen here. Caps Lock counts only while it locks
// nothing, as when a reader takes it for its own.
//
// It sees each event before any application event filter does, from the
// application's notify (secret_field_keys_application.h): Qt's bridge
// installs its listeners' filter on the application again each time a
// client of the bus registers or drops an event listener, and the filter
// installed last acts first.
//
// GUI thread only.

#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QtGlobal>

#include <chrono>
#include <deque>
#include <memory>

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
    bool isReadersCommand(const QKeyEvent& key) const;
    void remember(const QKeyEvent& command);
    bool isRemembered(const QKeyEvent& key);
    void forgetStale();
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

    // A reader's command let through to the listeners, known by what Qt's
    // bridge copies of it when it gives it back.
    struct Given {
        QEvent::Type type = QEvent::None;
        int key = 0;
        Qt::KeyboardModifiers modifiers;
        QString text;
        quint32 scanCode = 0;
        quint32 virtualKey = 0;
        std::chrono::steady_clock::time_point at;
    };

    QTimer landing_;
    std::deque<Held> held_;
    bool waiting_ = false;
    Move waitingFor_;
    bool landingQueued_ = false;
    // The reader's modifier held (Qt's key), or 0.
    int readerModifier_ = 0;
    std::deque<Given> given_;
    // While it hands on keys of its own, which come back through here.
    bool delivering_ = false;
};

} // namespace sorvalind
