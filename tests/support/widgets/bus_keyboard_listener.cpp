/*
 * Registers a keyboard listener with the accessibility registry over a private bus connection and
 * records what it hears. start() opens a uniquely named connection and builds the listener, whose
 * constructor puts an Answerer on its own thread at the listener path. start() then registers
 * under every modifier mask, asks for focus events and waits until the program answers a question.
 * The Answerer parses each NotifyEvent, records it in Shared under the mutex and replies whether
 * the key is consumed. GivenBack, on the GUI thread, records keys that come back to windows.
 */
#include "support/widgets/bus_keyboard_listener.h"

#include "support/widgets/gui_wait.h"
#include "support/widgets/reader_review.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusVirtualObject>
#include <QKeyEvent>
#include <QList>
#include <QTest>
#include <QVariant>
#include <QWindow>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <utility>

namespace sorvalind::test {
namespace {

const QString registryService = QStringLiteral("org.a11y.atspi.Registry");
const QString registryPath = QStringLiteral("/org/a11y/atspi/registry");
const QString controllerPath = QStringLiteral("/org/a11y/atspi/registry/deviceeventcontroller");
const QString controllerInterface = QStringLiteral("org.a11y.atspi.DeviceEventController");
// Where libatspi puts a process's first keyboard listener.
const QString listenerPath = QStringLiteral("/org/a11y/atspi/listeners/0");
// The kinds of key event, as bits of a mask: pressed and released.
constexpr uint pressedAndReleased = 0b11;
// A NotifyEvent whose type field is 0 counts as a press; any other type counts as a release.
constexpr uint pressedEvent = 0;
// Every combination of the eight modifier bits, each registered on its own.
constexpr uint modifierMasks = 256;
constexpr std::chrono::seconds answerBound{20};

// A key a listener would hear alone; none, for every key.
struct KeyDefinition {
    int keycode = 0;
    int keysym = 0;
    QString keystring;
    int unused = 0;
};

// Told of each key before the program gets it, free to consume it, for this
// session's programs only.
struct ListenerMode {
    bool synchronous = true;
    bool preemptive = true;
    bool global = false;
};

// These operators fix the wire layout, field by field in declaration order. A key is a structure
// of int, int, string and int; a mode is a structure of three bools.
QDBusArgument& operator<<(QDBusArgument& argument, const KeyDefinition& key) {
    argument.beginStructure();
    argument << key.keycode << key.keysym << key.keystring << key.unused;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, KeyDefinition& key) {
    argument.beginStructure();
    argument >> key.keycode >> key.keysym >> key.keystring >> key.unused;
    argument.endStructure();
    return argument;
}

QDBusArgument& operator<<(QDBusArgument& argument, const ListenerMode& mode) {
    argument.beginStructure();
    argument << mode.synchronous << mode.preemptive << mode.global;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, ListenerMode& mode) {
    argument.beginStructure();
    argument >> mode.synchronous >> mode.preemptive >> mode.global;
    argument.endStructure();
    return argument;
}

void registerTypes() {
    static const bool registered = [] {
        qDBusRegisterMetaType<KeyDefinition>();
        qDBusRegisterMetaType<QList<KeyDefinition>>();
        qDBusRegisterMetaType<ListenerMode>();
        return true;
    }();
    (void)registered;
}

bool isReaderModifier(const QString& name) {
    return name == QStringLiteral("Insert") || name == QStringLiteral("Caps_Lock");
}

// Answers each key the registry hands on, on the thread it lives on.
class Answerer final : public QDBusVirtualObject {
public:
    explicit Answerer(std::shared_ptr<BusKeyboardListener::Shared> shared) : shared_(std::move(shared)) {}

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.member() != QStringLiteral("NotifyEvent") || message.arguments().isEmpty()) return false;
        // The first argument is the event structure. All seven fields are read in order before
        // endStructure, though only type and name are used.
        const auto event = message.arguments().front().value<QDBusArgument>();
        uint type = 0;
        int keysym = 0;
        uint hardwareCode = 0;
        uint modifiers = 0;
        int timestamp = 0;
        QString name;
        bool isText = false;
        event.beginStructure();
        event >> type >> keysym >> hardwareCode >> modifiers >> timestamp >> name >> isText;
        event.endStructure();
        ListenedKey key{.pressed = type == pressedEvent, .name = name, .readerModifierDown = false};
        bool consumed = false;
        {
            std::lock_guard lock(shared_->mutex);
            // The flag changes before it is copied into the key, so an Insert press is itself
            // stored with the modifier down, and its release with it up.
            if (isReaderModifier(name)) shared_->readerModifierDown = key.pressed;
            key.readerModifierDown = shared_->readerModifierDown;
            shared_->heard.push_back(key);
            // The test's rule runs with the mutex held. It must not call heard(), presses(),
            // hears() or clear() on this listener, because they take the same non-recursive mutex.
            consumed = shared_->consumes && shared_->consumes(key);
        }
        // The reply carries the bool that decides consumption. True keeps the key from the
        // program.
        connection.send(message.createReply(QVariant(consumed)));
        return true;
    }
    QString introspect(const QString&) const override { return {}; }

private:
    std::shared_ptr<BusKeyboardListener::Shared> shared_;
};

QDBusMessage registryCall(const QString& path, const QString& interface, const QString& method,
                          const QVariantList& arguments) {
    QDBusMessage message = QDBusMessage::createMethodCall(registryService, path, interface, method);
    message.setArguments(arguments);
    return message;
}

// Whether the registry lists an event listener of the client `client`.
bool listensForEvents(const QDBusConnection& bus, const QString& client) {
    const QDBusMessage reply =
        bus.call(registryCall(registryPath, registryService, QStringLiteral("GetRegisteredEvents"), {}),
                 QDBus::Block, int(std::chrono::milliseconds(answerBound).count()));
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return false;
    const auto listeners = reply.arguments().front().value<QDBusArgument>();
    bool found = false;
    listeners.beginArray();
    while (!listeners.atEnd()) {
        QString listener;
        QString event;
        listeners.beginStructure();
        listeners >> listener >> event;
        listeners.endStructure();
        found = found || listener == client;
    }
    listeners.endArray();
    return found;
}

// Whether the program answers a question asked now: its bridge takes in the
// registry's news of a listener, sent before, as it comes, and then answers.
bool programAnswers(const QDBusConnection& bus, const QString& program) {
    // The question goes to the program's root accessible over this separate connection. The
    // program answers on the GUI thread, so the call is asynchronous, and the wait below polls
    // instead of blocking the thread that must answer.
    const QDBusMessage question = QDBusMessage::createMethodCall(
        program, QStringLiteral("/org/a11y/atspi/accessible/root"),
        QStringLiteral("org.a11y.atspi.Accessible"), QStringLiteral("GetRoleName"));
    const QDBusPendingCall answer =
        bus.asyncCall(question, int(std::chrono::milliseconds(answerBound).count()));
    return waitUntil([&] { return answer.isFinished(); }, answerBound) && !answer.isError();
}

} // namespace

// Notes each key the bridge gives back: it sends a key to the window it took
// it from, as an event of the program's own.
class BusKeyboardListener::GivenBack final : public QObject {
public:
    struct Key {
        QEvent::Type type = QEvent::None;
        int key = 0;
    };
    std::vector<Key> keys;

    GivenBack() { qApp->installEventFilter(this); }

protected:
    bool eventFilter(QObject* receiver, QEvent* event) override {
        // Keeps only synthesized key events sent to a window object; spontaneous ones come from
        // the window system. Returning false lets every event go on to its receiver.
        if ((event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) &&
            !event->spontaneous() && receiver->isWindowType())
            keys.push_back({event->type(), static_cast<QKeyEvent*>(event)->key()});
        return false;
    }
};

std::unique_ptr<BusKeyboardListener> BusKeyboardListener::start(Consumes consumes) {
    registerTypes();
    const QString address = accessibilityBus();
    if (address.isEmpty()) return nullptr;
    // connectToBus returns the existing connection when a name is already in use. Numbering the
    // names keeps each listener on a connection of its own.
    static int made = 0;
    QDBusConnection bus =
        QDBusConnection::connectToBus(address, QStringLiteral("bus-keyboard-listener-%1").arg(++made));
    const QString program = bus.isConnected() ? ownService(bus) : QString();
    // The listener is built before the checks, so every early return below destroys it, which
    // unregisters and disconnects. With an empty program, the destructor skips waiting on the
    // registry.
    std::unique_ptr<BusKeyboardListener> listener(new BusKeyboardListener(bus, program, std::move(consumes)));
    if (program.isEmpty()) return nullptr;
    // Makes 256 calls, one for each mask from 0 to 255. Each passes an empty key list, meaning
    // every key, and both event kinds. The first reply that is not a plain reply abandons the
    // start.
    for (uint mask = 0; mask < modifierMasks; ++mask) {
        const QDBusMessage registered = bus.call(registryCall(
            controllerPath, controllerInterface, QStringLiteral("RegisterKeystrokeListener"),
            {QVariant::fromValue(QDBusObjectPath(listenerPath)), QVariant::fromValue(QList<KeyDefinition>()),
             mask, pressedAndReleased, QVariant::fromValue(ListenerMode())}));
        if (registered.type() != QDBusMessage::ReplyMessage) return nullptr;
    }
    // The bridge hands keys to keyboard listeners only while some client listens for events, so
    // "focus:" is registered on the same connection.
    const QDBusMessage focusEvents = bus.call(registryCall(
        registryPath, registryService, QStringLiteral("RegisterEvent"), {QStringLiteral("focus:")}));
    if (focusEvents.type() != QDBusMessage::ReplyMessage) return nullptr;
    if (!programAnswers(bus, program)) return nullptr;
    return listener;
}

BusKeyboardListener::BusKeyboardListener(QDBusConnection bus, QString program, Consumes consumes)
    : bus_(std::move(bus)), program_(std::move(program)), shared_(std::make_shared<Shared>()),
      givenBack_(std::make_unique<GivenBack>()) {
    shared_->consumes = std::move(consumes);
    // The thread is started and the answerer moved onto it before registration. From the first
    // NotifyEvent on, answers come from that thread while the GUI thread is busy or waiting.
    thread_.start();
    auto answerer = std::make_unique<Answerer>(shared_);
    answerer->moveToThread(&thread_);
    bus_.registerVirtualObject(listenerPath, answerer.get());
    answerer_ = std::move(answerer);
}

BusKeyboardListener::~BusKeyboardListener() {
    const QString name = bus_.name();
    const QString client = bus_.baseService();
    const QString address = accessibilityBus();
    bus_.unregisterObject(listenerPath);
    // bus_ is emptied before disconnectFromBus, so this object no longer holds a handle on the
    // named connection.
    bus_ = QDBusConnection(QString());
    QDBusConnection::disconnectFromBus(name);
    if (!program_.isEmpty() && !address.isEmpty()) {
        // The registry drops a client's listeners once the bus tells it the
        // client has gone.
        const QString probeName = name + QStringLiteral("-gone");
        {
            // The probe uses a name of its own and lives in an inner scope, so its handle is gone
            // before disconnectFromBus. It waits until the registry stops listing the old unique
            // name, then questions the program so that its bridge has handled the removal too.
            const QDBusConnection probe = QDBusConnection::connectToBus(address, probeName);
            if (probe.isConnected() &&
                waitUntil([&] { return !listensForEvents(probe, client); }, answerBound))
                programAnswers(probe, program_);
        }
        QDBusConnection::disconnectFromBus(probeName);
    }
    thread_.quit();
    thread_.wait();
}

std::vector<ListenedKey> BusKeyboardListener::heard() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->heard;
}

QStringList BusKeyboardListener::presses() const {
    QStringList names;
    for (const ListenedKey& key : heard())
        if (key.pressed) names << key.name;
    return names;
}

bool BusKeyboardListener::heardAnyOf(const QString& characters) const {
    const QStringList names = presses();
    // Only one-character names count, so "Tab" or "Return" never match. Example: with "xq", a
    // press named "q" matches.
    return std::any_of(names.begin(), names.end(),
                       [&](const QString& name) { return name.size() == 1 && characters.contains(name); });
}

bool BusKeyboardListener::hears(const QString& name, bool pressed) const {
    return waitUntil(
        [&] {
            const std::vector<ListenedKey> keys = heard();
            return std::any_of(keys.begin(), keys.end(), [&](const ListenedKey& key) {
                return key.name == name && key.pressed == pressed;
            });
        },
        answerBound);
}

bool BusKeyboardListener::hearsKeysOf(QWindow& window) const {
    const std::size_t before = heard().size();
    // `pressed` starts a second in the past, so the first poll presses Shift at once. Later polls
    // press again only after 300 ms, until the count of heard keys grows or the bound runs out.
    auto pressed = std::chrono::steady_clock::now() - std::chrono::seconds(1);
    return waitUntil(
        [&] {
            if (heard().size() > before) return true;
            if (std::chrono::steady_clock::now() - pressed > std::chrono::milliseconds(300)) {
                pressed = std::chrono::steady_clock::now();
                QTest::keyClick(&window, Qt::Key_Shift);
            }
            return false;
        },
        answerBound);
}

bool BusKeyboardListener::gaveBack(QEvent::Type type, int key) const {
    return std::any_of(givenBack_->keys.begin(), givenBack_->keys.end(),
                       [&](const GivenBack::Key& given) { return given.type == type && given.key == key; });
}

bool BusKeyboardListener::gaveBackEveryKey(QWindow& window) const {
    // A key pressed now comes back after every key held before it.
    const std::size_t from = givenBack_->keys.size();
    QTest::keyClick(&window, Qt::Key_Shift);
    return waitUntil(
        [&] {
            const auto& keys = givenBack_->keys;
            // The start is clamped to the current size, so a clear() meanwhile cannot put the
            // iterator past the end.
            return std::any_of(keys.begin() + std::ptrdiff_t(std::min(from, keys.size())), keys.end(),
                               [](const GivenBack::Key& given) {
                                   return given.type == QEvent::KeyRelease && given.key == Qt::Key_Shift;
                               });
        },
        answerBound);
}

void BusKeyboardListener::clear() {
    givenBack_->keys.clear();
    std::lock_guard lock(shared_->mutex);
    shared_->heard.clear();
}

} // namespace sorvalind::test
