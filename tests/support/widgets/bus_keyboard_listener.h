#pragma once
// A keyboard listener on the accessibility bus, registered with the bus's
// registry as a screen reader registers one (Orca: every key, under every
// set of modifiers, pressed and released, answered at once and never kept),
// with an event listener beside it, on which Qt's bridge starts handing
// keys out. Qt's bridge then holds each key the window system gives for
// it, and hands the window a copy once it has answered. Keeps what it heard
// and which keys the window was given back.
//
// Made, read and ended on the GUI thread, which must keep turning its event
// loop meanwhile (the registry asks the listener there, and the bridge's
// answers come there). Needs Qt's accessibility bridge on the bus
// (scripts/with-reader).

#include <QDBusConnection>
#include <QEvent>
#include <QObject>
#include <QString>

#include <memory>
#include <vector>

class QWindow;

namespace sorvalind::test {

class BusKeyboardListener final : public QObject {
public:
    // Registered; null when the bus or its registry is not there.
    static std::unique_ptr<BusKeyboardListener> start();
    ~BusKeyboardListener() override;
    BusKeyboardListener(const BusKeyboardListener&) = delete;
    BusKeyboardListener& operator=(const BusKeyboardListener&) = delete;

    // Waits until the bridge hands the keys of `window` through the
    // listener, pressing Shift there now and then until one is heard; false
    // when none was within the bound.
    bool hearsKeysOf(QWindow& window);

    // A key as the listener heard it, or as the window was given it back.
    struct Key {
        QEvent::Type type = QEvent::None;
        int key = 0;
    };
    const std::vector<Key>& givenBack() const noexcept { return givenBack_; }
    int heard() const noexcept { return heard_; }
    // Whether the window was given back `type` of `key` since the last
    // clear.
    bool gaveBack(QEvent::Type type, int key) const;
    void clear();

protected:
    bool eventFilter(QObject* receiver, QEvent* event) override;

private:
    class Endpoint;
    explicit BusKeyboardListener(QDBusConnection bus);

    QDBusConnection bus_;
    std::unique_ptr<Endpoint> endpoint_;
    int heard_ = 0;
    std::vector<Key> givenBack_;
};

} // namespace sorvalind::test
