#include "reader/secret_field_keys.h"

#include "kit/modifier_keys.h"

#include <QAccessible>
#include <QApplication>
#include <QApplicationStateChangeEvent>
#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QScopedValueRollback>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <deque>
#include <memory>
#include <utility>

namespace sorvalind {
namespace {

// How long keys wait for a Tab the listeners keep. They answer within
// milliseconds, Qt gives a key back unanswered after a tenth of a second,
// and a listener that took the Tab as its own command never gives it back;
// a busy machine may take longer for each, and a key that went before the
// Tab would land in the field the Tab left.
constexpr std::chrono::milliseconds landingBound{1000};
// How long a reader's command is known when the listeners give it back.
// They do within a tenth of a second, answered or not; a busy machine may
// take longer. One they consumed never comes back, and is forgotten.
constexpr std::chrono::milliseconds givenBound = landingBound;
constexpr std::size_t givenLimit = 64;

bool isSecret(const QObject* object) {
    const auto* field = qobject_cast<const QLineEdit*>(object);
    return field != nullptr && field->echoMode() != QLineEdit::Normal;
}

// Where a key sent to `receiver` goes: a window hands it to its focus.
QObject* keyTarget(QObject* receiver) {
    return receiver->isWindowType() ? QApplication::focusWidget() : receiver;
}

// Whether Tab (or Shift+Tab, `forward` false) from the keyboard's place in
// the window of `receiver` is likely to put it in a password field: the
// next control Tab stops on is one, or the window holds one and where Tab
// goes cannot be told.
bool mayMoveIntoSecretField(QObject* receiver, bool forward) {
    QWidget* from = receiver->isWidgetType() ? static_cast<QWidget*>(receiver) : QApplication::focusWidget();
    if (from == nullptr) return false;
    QWidget* window = from->window();
    const QList<QLineEdit*> fields = window->findChildren<QLineEdit*>();
    if (std::none_of(fields.begin(), fields.end(), [](const QLineEdit* field) {
            return field->echoMode() != QLineEdit::Normal && field->isVisible();
        }))
        return false;
    QWidget* next = from;
    for (int step = 0; step < 10000; ++step) {
        next = forward ? next->nextInFocusChain() : next->previousInFocusChain();
        if (next == nullptr || next == from) return true;
        if (next->window() == window && next->isVisible() && next->isEnabled() &&
            (next->focusPolicy() & Qt::TabFocus) && next->focusProxy() == nullptr)
            return isSecret(next);
    }
    return true;
}

// The keys readers take for their own modifier.
bool isReaderModifier(int key) {
    return key == Qt::Key_Insert || key == Qt::Key_CapsLock;
}

// The Lock bit of the window system's modifier state (X's and xkb's alike),
// which a key carries while Caps Lock locks.
constexpr quint32 lockModifier = 0x2;

constexpr Qt::KeyboardModifiers commandModifiers = Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;

// Tab and Shift+Tab, which move the keyboard.
bool movesKeyboard(const QKeyEvent& key) {
    return (key.key() == Qt::Key_Tab || key.key() == Qt::Key_Backtab) &&
           !(key.modifiers() & commandModifiers);
}

// Keys that end what is typed into a field.
bool endsField(const QKeyEvent& key) {
    return key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter || key.key() == Qt::Key_Escape;
}

// The keypad's keys without a character: a reader's review commands.
bool isKeypadCommand(const QKeyEvent& key) {
    return (key.modifiers() & Qt::KeypadModifier) && key.text().isEmpty();
}

std::unique_ptr<QKeyEvent> unheard(const QKeyEvent& key) {
    // Made here, not by the window system: no listener hears it.
    return std::make_unique<QKeyEvent>(key.type(), key.key(), key.modifiers(), key.nativeScanCode(),
                                       key.nativeVirtualKey(), key.nativeModifiers(), key.text(),
                                       key.isAutoRepeat(), key.count());
}

} // namespace

SecretFieldKeys::SecretFieldKeys(QObject* parent) : QObject(parent) {
    landing_.setSingleShot(true);
    landing_.setInterval(landingBound);
    // After a Tab given back meanwhile, which is handled first.
    connect(&landing_, &QTimer::timeout, this, [this] { landLater(); });
}

SecretFieldKeys::~SecretFieldKeys() = default;

bool SecretFieldKeys::look(QObject* receiver, QEvent* event) {
    switch (event->type()) {
    case QEvent::FocusIn:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ApplicationStateChange:
        break;
    default:
        return false;
    }
    if (receiver == nullptr || QThread::currentThread() != thread()) return false;
    switch (event->type()) {
    case QEvent::FocusIn:
        // The Tab the keys wait for has moved the keyboard.
        if (waiting_) landLater();
        return false;
    case QEvent::ApplicationStateChange:
        // A key held as the program loses the keyboard is released where
        // the keyboard went.
        if (static_cast<QApplicationStateChangeEvent*>(event)->applicationState() != Qt::ApplicationActive)
            readerModifier_ = 0;
        return false;
    default:
        return key(receiver, *static_cast<QKeyEvent*>(event));
    }
}

// True when the key was taken from the listeners.
bool SecretFieldKeys::key(QObject* receiver, QKeyEvent& key) {
    const int code = key.key();
    // Followed whether or not a reader listens: one may come while it is
    // down.
    if (key.spontaneous() && isReaderModifier(code)) {
        readerModifier_ = key.type() == QEvent::KeyPress ? code : 0;
        return false;
    }
    // Listeners hear keys only through the bridge.
    if (!QAccessible::isActive()) return false;
    if (!key.spontaneous()) {
        // The reader's command, given back by the listeners or for want of
        // their answer, is no part of a password.
        if (!delivering_ && isSecret(keyTarget(receiver)) && isRemembered(key)) return true;
        // The listeners give a key back once they answered: a Tab back
        // moves the keyboard as it is handled.
        if (waiting_ && key.type() == QEvent::KeyPress && movesKeyboard(key)) landLater();
        return false;
    }
    if (isModifierKey(code) || (waiting_ && key.type() == QEvent::KeyRelease && movesKeyboard(key)))
        return false;
    if (waiting_ && isWaitedFor(key)) {
        // No listener kept the Tab: the window hands it on to its focus now.
        landLater();
        return false;
    }
    // The reader's own keys are the reader's, whether keys wait or not.
    if (isReadersCommand(key)) {
        if (waiting_ || isSecret(keyTarget(receiver))) remember(key);
        return false;
    }
    if (isKeypadCommand(key)) return false;
    if (waiting_) {
        held_.push_back({receiver, unheard(key)});
        return true;
    }
    if (movesKeyboard(key)) {
        if (key.type() == QEvent::KeyPress &&
            mayMoveIntoSecretField(receiver,
                                   key.key() == Qt::Key_Tab && !(key.modifiers() & Qt::ShiftModifier)))
            wait(key);
        return false;
    }
    if (!isSecret(keyTarget(receiver)) || endsField(key)) return false;
    const std::unique_ptr<QKeyEvent> typed = unheard(key);
    const QScopedValueRollback delivering(delivering_, true);
    QCoreApplication::sendEvent(receiver, typed.get());
    key.setAccepted(typed->isAccepted());
    return true;
}

// A key typed while the reader's modifier is held. Caps Lock is the
// reader's only while it locks nothing: a reader that takes it for its own
// takes its lock away (Orca does), and a capital typed while a locking Caps
// Lock is still down is a character like any other.
bool SecretFieldKeys::isReadersCommand(const QKeyEvent& key) const {
    return readerModifier_ != 0 &&
           !(readerModifier_ == Qt::Key_CapsLock && (key.nativeModifiers() & lockModifier) != 0);
}

void SecretFieldKeys::remember(const QKeyEvent& command) {
    forgetStale();
    if (given_.size() == givenLimit) given_.pop_front();
    given_.push_back({command.type(), command.key(), command.modifiers(), command.text(),
                      command.nativeScanCode(), command.nativeVirtualKey(),
                      std::chrono::steady_clock::now()});
}

void SecretFieldKeys::forgetStale() {
    const auto since = std::chrono::steady_clock::now() - givenBound;
    while (!given_.empty() && given_.front().at < since)
        given_.pop_front();
}

// True when `key` is a reader's command given back, which it then forgets.
bool SecretFieldKeys::isRemembered(const QKeyEvent& key) {
    forgetStale();
    const auto found = std::find_if(given_.begin(), given_.end(), [&](const Given& given) {
        return given.type == key.type() && given.key == key.key() && given.modifiers == key.modifiers() &&
               given.text == key.text() && given.scanCode == key.nativeScanCode() &&
               given.virtualKey == key.nativeVirtualKey();
    });
    if (found == given_.end()) return false;
    given_.erase(found);
    return true;
}

void SecretFieldKeys::wait(const QKeyEvent& move) {
    waiting_ = true;
    waitingFor_ = {&move, move.key(), move.timestamp()};
    landing_.start();
}

// The very event that started the wait, handed on through the window.
bool SecretFieldKeys::isWaitedFor(const QKeyEvent& key) const {
    return &key == waitingFor_.event && key.type() == QEvent::KeyPress && key.key() == waitingFor_.key &&
           key.timestamp() == waitingFor_.timestamp;
}

// Once the event that moved the keyboard has been handled.
void SecretFieldKeys::landLater() {
    if (landingQueued_) return;
    landingQueued_ = true;
    QMetaObject::invokeMethod(
        this, [this] { land(); }, Qt::QueuedConnection);
}

void SecretFieldKeys::land() {
    landingQueued_ = false;
    if (!waiting_) return;
    waiting_ = false;
    waitingFor_ = {};
    landing_.stop();
    std::deque<Held> held = std::exchange(held_, {});
    const QScopedValueRollback delivering(delivering_, true);
    for (const Held& key : held)
        if (key.receiver) QCoreApplication::sendEvent(key.receiver, key.event.get());
}

} // namespace sorvalind
