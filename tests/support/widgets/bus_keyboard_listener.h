#pragma once
// A keyboard listener on the accessibility bus, registered as Orca 43
// registers its own: every key, pressed and released, under each of the 256
// modifier masks, synchronously and free to consume it. It listens for focus
// events too, as a reader does: Qt's bridge hands keys to the keyboard
// listeners only while some client listens for events. It answers on a
// connection and a thread of its own, at once, as another process would,
// whatever the GUI thread is doing; it consumes the keys its test says, as a
// reader consumes its commands.
//
// It also notes the keys the bridge gives back to the program's windows once
// the listeners answered, which the bridge sends as events of the program's
// own.
//
// Its coming and going is what any client's is to the program's bridge:
// start() and the destructor return once the bridge has taken it in (the
// registry has the change, and the program has answered a question asked
// after that), so that a key typed next meets the bridge as it is then.
//
// Made, read and ended on the GUI thread, which must keep turning its event
// loop meanwhile (the program answers there). Needs Qt's accessibility
// bridge on the bus (scripts/with-reader).

#include <QDBusConnection>
#include <QEvent>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QThread>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class QWindow;

namespace sorvalind::test {

// One key the bridge handed the keyboard listeners.
struct ListenedKey {
    bool pressed = false;
    // As the bridge names it: its character, or "Tab", "Insert",
    // "Caps_Lock", "Return", ...
    QString name;
    // Whether a reader's modifier (Insert or Caps Lock) was down as it came,
    // by what this listener heard.
    bool readerModifierDown = false;
};

class BusKeyboardListener {
public:
    // Whether the listener consumes a key: the program then never gets it.
    // Asked on the listener's own thread.
    using Consumes = std::function<bool(const ListenedKey&)>;

    // Registered and taken in by the program's bridge; null when the bridge
    // is not on the bus.
    static std::unique_ptr<BusKeyboardListener> start(Consumes consumes = {});
    // Gone from the bus, and the program's bridge has taken that in.
    ~BusKeyboardListener();
    BusKeyboardListener(const BusKeyboardListener&) = delete;
    BusKeyboardListener& operator=(const BusKeyboardListener&) = delete;

    std::vector<ListenedKey> heard() const;
    // The names of the keys pressed, in order.
    QStringList presses() const;
    // Whether a press of one of `characters` was heard.
    bool heardAnyOf(const QString& characters) const;
    // Waits until it has heard the key `name` pressed (or released); false
    // when it does not within a generous bound. The registry hands a key on
    // when it can, later than the program on a loaded machine.
    bool hears(const QString& name, bool pressed = true) const;
    // Waits until the bridge hands the keys of `window` to the listener,
    // pressing Shift there now and then until one is heard; false when none
    // is within the bound.
    bool hearsKeysOf(QWindow& window) const;
    // Whether the bridge gave a window of the program back `type` (a press
    // or a release) of `key` since the last clear.
    bool gaveBack(QEvent::Type type, int key) const;
    // Waits until the bridge has given back every key it holds for the
    // listeners; false when it does not within the bound. It gives them
    // back in order, and never frees one whose receiver went meanwhile: a
    // test waits for this before its windows go. Presses Shift in `window`.
    bool gaveBackEveryKey(QWindow& window) const;
    void clear();

    // Where the keys it heard and its rule live, shared with its thread.
    struct Shared {
        mutable std::mutex mutex;
        std::vector<ListenedKey> heard;
        Consumes consumes;
        bool readerModifierDown = false;
    };

private:
    class GivenBack;
    BusKeyboardListener(QDBusConnection bus, QString program, Consumes consumes);

    QDBusConnection bus_;
    // The program's name on the bus, which answers the questions that show
    // its bridge has taken a change in.
    QString program_;
    std::shared_ptr<Shared> shared_;
    QThread thread_;
    std::unique_ptr<QObject> answerer_;
    std::unique_ptr<GivenBack> givenBack_;
};

} // namespace sorvalind::test
