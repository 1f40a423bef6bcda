#include "support/widgets/bus_keyboard_listener.h"

#include "support/widgets/gui_wait.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVirtualObject>
#include <QKeyEvent>
#include <QList>
#include <QTest>
#include <QVariant>
#include <QWindow>

#include <algorithm>
#include <chrono>
#include <utility>

namespace sorvalind::test {

namespace {

// A key the listener asks for by its code; none asked for is every key.
struct ListenedKey {
    int code = 0;
    int symbol = 0;
    QString text;
    int unused = 0;
};

// How the listener hears: synchronously (keys wait for its answer), able to
// keep a key, and from this desktop's applications rather than the whole
// display.
struct ListeningMode {
    bool synchronous = true;
    bool preemptive = true;
    bool global = false;
};

QDBusArgument& operator<<(QDBusArgument& argument, const ListenedKey& key) {
    argument.beginStructure();
    argument << key.code << key.symbol << key.text << key.unused;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, ListenedKey& key) {
    argument.beginStructure();
    argument >> key.code >> key.symbol >> key.text >> key.unused;
    argument.endStructure();
    return argument;
}

QDBusArgument& operator<<(QDBusArgument& argument, const ListeningMode& mode) {
    argument.beginStructure();
    argument << mode.synchronous << mode.preemptive << mode.global;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, ListeningMode& mode) {
    argument.beginStructure();
    argument >> mode.synchronous >> mode.preemptive >> mode.global;
    argument.endStructure();
    return argument;
}

} // namespace

} // namespace sorvalind::test

Q_DECLARE_METATYPE(sorvalind::test::ListenedKey)
Q_DECLARE_METATYPE(sorvalind::test::ListeningMode)

namespace sorvalind::test {

namespace {

const QString registry = QStringLiteral("org.a11y.atspi.Registry");
const QString listenerPath = QStringLiteral("/org/sorvalind/test/keyboard_listener");
const QString controller = QStringLiteral("/org/a11y/atspi/registry/deviceeventcontroller");
const QString controllerInterface = QStringLiteral("org.a11y.atspi.DeviceEventController");
// The registry matches a key's modifiers exactly: a listener for every key
// registers under each set of the eight modifier bits.
constexpr uint modifierSets = 256;
// Presses and releases, a bit for each (the registry's own list of its
// arguments, which says otherwise, is not what it takes).
constexpr uint keyEvents = (1u << 0) | (1u << 1);

QDBusMessage call(const QDBusConnection& bus, const QString& path, const QString& interface,
                  const QString& method, const QVariantList& arguments = {}) {
    QDBusMessage message = QDBusMessage::createMethodCall(registry, path, interface, method);
    message.setArguments(arguments);
    return bus.call(message, QDBus::Block, 20000);
}

// The address of the session's accessibility bus.
QString accessibilityBus() {
    QDBusMessage message =
        QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                       QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress"));
    const QDBusMessage reply = QDBusConnection::sessionBus().call(message, QDBus::Block, 20000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return {};
    return reply.arguments().front().toString();
}

} // namespace

// The object the registry tells each key to.
class BusKeyboardListener::Endpoint final : public QDBusVirtualObject {
public:
    explicit Endpoint(BusKeyboardListener& owner) : owner_(owner) {}

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.member() != QStringLiteral("NotifyEvent")) return false;
        ++owner_.heard_;
        // Never kept: the bridge hands every key on.
        connection.send(message.createReply(QVariantList{false}));
        return true;
    }
    QString introspect(const QString&) const override { return {}; }

private:
    BusKeyboardListener& owner_;
};

std::unique_ptr<BusKeyboardListener> BusKeyboardListener::start() {
    qDBusRegisterMetaType<ListenedKey>();
    qDBusRegisterMetaType<QList<ListenedKey>>();
    qDBusRegisterMetaType<ListeningMode>();
    const QString address = accessibilityBus();
    if (address.isEmpty()) return nullptr;
    QDBusConnection bus = QDBusConnection::connectToBus(address, QStringLiteral("bus-keyboard-listener"));
    if (!bus.isConnected()) return nullptr;
    std::unique_ptr<BusKeyboardListener> listener(new BusKeyboardListener(bus));
    if (!bus.registerVirtualObject(listenerPath, listener->endpoint_.get())) return nullptr;
    for (uint mask = 0; mask < modifierSets; ++mask) {
        const QDBusMessage reply = call(
            bus, controller, controllerInterface, QStringLiteral("RegisterKeystrokeListener"),
            {QVariant::fromValue(QDBusObjectPath(listenerPath)), QVariant::fromValue(QList<ListenedKey>{}),
             mask, keyEvents, QVariant::fromValue(ListeningMode{})});
        if (reply.type() != QDBusMessage::ReplyMessage) return nullptr;
    }
    // Qt's bridge hands keys out only while some reader listens for events.
    call(bus, QStringLiteral("/org/a11y/atspi/registry"), registry, QStringLiteral("RegisterEvent"),
         {QStringLiteral("focus:")});
    return listener;
}

BusKeyboardListener::BusKeyboardListener(QDBusConnection bus)
    : bus_(std::move(bus)), endpoint_(std::make_unique<Endpoint>(*this)) {
    qApp->installEventFilter(this);
}

BusKeyboardListener::~BusKeyboardListener() {
    qApp->removeEventFilter(this);
    for (uint mask = 0; mask < modifierSets; ++mask)
        for (const uint type : {0u, 1u})
            call(bus_, controller, controllerInterface, QStringLiteral("DeregisterKeystrokeListener"),
                 {QVariant::fromValue(QDBusObjectPath(listenerPath)),
                  QVariant::fromValue(QList<ListenedKey>{}), mask, type});
    bus_.unregisterObject(listenerPath);
    const QString name = bus_.name();
    bus_ = QDBusConnection(QString());
    // The registry forgets a listener whose connection went.
    QDBusConnection::disconnectFromBus(name);
}

bool BusKeyboardListener::hearsKeysOf(QWindow& window) {
    const int before = heard_;
    auto pressed = std::chrono::steady_clock::now() - std::chrono::seconds(1);
    return waitUntil(
        [&] {
            if (heard_ > before) return true;
            // Until the bridge took in the listener, now and then.
            if (std::chrono::steady_clock::now() - pressed > std::chrono::milliseconds(300)) {
                pressed = std::chrono::steady_clock::now();
                QTest::keyClick(&window, Qt::Key_Shift);
            }
            return false;
        },
        std::chrono::seconds(20));
}

bool BusKeyboardListener::gaveBack(QEvent::Type type, int key) const {
    return std::any_of(givenBack_.begin(), givenBack_.end(),
                       [&](const Key& given) { return given.type == type && given.key == key; });
}

void BusKeyboardListener::clear() {
    heard_ = 0;
    givenBack_.clear();
}

bool BusKeyboardListener::eventFilter(QObject* receiver, QEvent* event) {
    // The bridge gives a key back to the window it took it from, as an
    // event of the program's own.
    if ((event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) && !event->spontaneous() &&
        receiver->isWindowType())
        givenBack_.push_back({event->type(), static_cast<QKeyEvent*>(event)->key()});
    return false;
}

} // namespace sorvalind::test
