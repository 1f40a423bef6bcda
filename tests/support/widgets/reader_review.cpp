/*
 * Speaks AT-SPI over D-Bus in two ways. ReaderReview::start finds the accessibility bus and this
 * process's service on it, then runs a thread that walks the accessible tree one level at a time
 * over its own connection. At each level it pauses in waitAt until goAhead or stop, and it merges
 * names only from walks that finished. ReaderBusEvents connects on the GUI thread, subscribes to
 * Object, Focus and Window signals, registers for them with the registry, and records each signal
 * that arrives. Its catchUp renames a hidden marker widget until that rename's event returns,
 * which also yields the program's service name; its questions are asynchronous calls awaited while
 * the loop turns.
 */
#include "support/widgets/reader_review.h"

#include "support/widgets/gui_wait.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QList>
#include <QVariant>
#include <QWidget>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <utility>
#include <vector>

namespace sorvalind::test {
namespace {

const QString accessibleInterface = QStringLiteral("org.a11y.atspi.Accessible");
const QString rootPath = QStringLiteral("/org/a11y/atspi/accessible/root");
const QString nullPath = QStringLiteral("/org/a11y/atspi/null");
// The state bit of an object that shows on screen.
constexpr unsigned showingBit = 25;
// A list or table reads its first items, as a reader's review reads the
// first screenfuls.
constexpr int childLimit = 60;

// An object's address on the bus: the connection name that owns it and its object path.
struct Node {
    QString service;
    QString path;
};

QDBusMessage call(const QDBusConnection& bus, const QString& service, const QString& path,
                  const QString& interface, const QString& method, const QVariantList& arguments = {}) {
    QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, method);
    message.setArguments(arguments);
    // Blocks the calling thread for up to 20 seconds; a failure or timeout returns an error
    // message, which firstAnswer turns into an invalid QVariant.
    return bus.call(message, QDBus::Block, 20000);
}

QVariant firstAnswer(const QDBusMessage& reply) {
    // Error replies and replies with no arguments give an invalid QVariant, so each caller's
    // conversion falls back to empty, zero or false.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return {};
    return reply.arguments().front();
}

// One object's reference, a (service, path) structure.
Node readNode(const QDBusArgument& argument) {
    Node node;
    QDBusObjectPath path;
    argument.beginStructure();
    argument >> node.service >> path;
    argument.endStructure();
    node.path = path.path();
    return node;
}

std::vector<Node> references(const QVariant& answer) {
    std::vector<Node> nodes;
    const auto argument = answer.value<QDBusArgument>();
    // Any other signature, including that of an invalid answer, yields no nodes.
    if (argument.currentSignature() != QStringLiteral("a(so)")) return nodes;
    argument.beginArray();
    while (!argument.atEnd())
        nodes.push_back(readNode(argument));
    argument.endArray();
    return nodes;
}

std::optional<Node> reference(const QVariant& answer) {
    const auto argument = answer.value<QDBusArgument>();
    if (argument.currentSignature() != QStringLiteral("(so)")) return std::nullopt;
    return readNode(argument);
}

QVariant property(const QDBusConnection& bus, const Node& node, const QString& name) {
    const QDBusMessage reply =
        call(bus, node.service, node.path, QStringLiteral("org.freedesktop.DBus.Properties"),
             QStringLiteral("Get"), {accessibleInterface, name});
    // Properties.Get wraps the value in a D-Bus variant, which is unwrapped here; a failed call
    // yields an invalid QVariant.
    return firstAnswer(reply).value<QDBusVariant>().variant();
}

bool showing(const QVariant& state) {
    const auto argument = state.value<QDBusArgument>();
    if (argument.currentSignature() != QStringLiteral("au")) return false;
    QList<unsigned> words;
    argument >> words;
    // The state is an array of 32-bit words, and the showing bit lies in the first word; for
    // example, 0x02000000 has exactly bit 25 set and gives true, while an empty array gives false.
    return !words.isEmpty() && (words.front() & (1u << showingBit)) != 0;
}

} // namespace

QString accessibilityBus() {
    const QDBusMessage reply =
        call(QDBusConnection::sessionBus(), QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
             QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress"));
    // Empty when the session bus gives no answer, since an invalid QVariant converts to an empty
    // string.
    return firstAnswer(reply).toString();
}

QString ownService(const QDBusConnection& bus) {
    const QDBusMessage children = call(bus, QStringLiteral("org.a11y.atspi.Registry"), rootPath,
                                       accessibleInterface, QStringLiteral("GetChildren"));
    // Each registered application is matched by asking the bus daemon for the process id behind
    // its connection name, and the first one that matches getpid() is returned.
    for (const Node& application : references(firstAnswer(children))) {
        const QDBusMessage pid =
            call(bus, QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                 QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetConnectionUnixProcessID"),
                 {application.service});
        if (firstAnswer(pid).toUInt() == static_cast<unsigned>(::getpid())) return application.service;
    }
    return {};
}

std::unique_ptr<ReaderReview> ReaderReview::start() {
    const QString address = accessibilityBus();
    if (address.isEmpty()) return nullptr;
    const QString name = QStringLiteral("reader-review-probe");
    QString service;
    {
        // The probe connection is scoped so that it is destroyed before disconnectFromBus below;
        // the walk thread opens its own named connection.
        QDBusConnection bus = QDBusConnection::connectToBus(address, name);
        if (bus.isConnected()) service = ownService(bus);
    }
    QDBusConnection::disconnectFromBus(name);
    if (service.isEmpty()) return nullptr;
    std::unique_ptr<ReaderReview> review(new ReaderReview(address, service));
    // The raw pointer stays valid because the destructor calls stop, which joins this thread
    // before the object goes.
    review->thread_ = std::thread([raw = review.get()] { raw->run(); });
    return review;
}

ReaderReview::ReaderReview(QString address, QString service)
    : address_(std::move(address)), service_(std::move(service)) {}

ReaderReview::~ReaderReview() {
    stop();
}

std::optional<ReaderReview::Pause> ReaderReview::pause() const {
    std::lock_guard lock(mutex_);
    // The copy is made under the lock because the review thread writes pause_ in waitAt.
    return pause_;
}

void ReaderReview::goAhead() {
    {
        std::lock_guard lock(mutex_);
        pause_.reset();
    }
    resumed_.notify_all();
}

std::set<QString> ReaderReview::names() const {
    std::lock_guard lock(mutex_);
    return names_;
}

void ReaderReview::stop() {
    // stopping_ is set before the pause is cleared, so a waitAt woken here returns false and run
    // ends its walk instead of continuing.
    stopping_ = true;
    {
        std::lock_guard lock(mutex_);
        pause_.reset();
    }
    resumed_.notify_all();
    // The question under way waits for this thread's answer.
    while (!ended_)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    // ended_ is set only after run has disconnected, so by this point the thread has only to
    // return.
    if (thread_.joinable()) thread_.join();
}

bool ReaderReview::waitAt(Pause pause) {
    std::unique_lock lock(mutex_);
    pause_ = pause;
    // goAhead clears pause_ and stop sets stopping_; either one ends the wait, and the result
    // tells them apart.
    resumed_.wait(lock, [&] { return !pause_ || stopping_; });
    return !stopping_;
}

void ReaderReview::run() {
    const QString connection = QStringLiteral("reader-review");
    {
        QDBusConnection bus = QDBusConnection::connectToBus(address_, connection);
        const auto ask = [&] {
            // Counts every question before it is asked; a false result ends the walk as
            // unfinished.
            ++requests_;
            return !stopping_;
        };
        // Walks repeat until stop is called or the connection drops, and the walk number goes into
        // each Pause so a test can wait for a particular walk and level.
        for (int walk = 0; bus.isConnected() && !stopping_; ++walk) {
            std::set<QString> names;
            // Each walk starts again at this program's application root.
            std::vector<Node> level{{service_, rootPath}};
            bool whole = true;
            for (int depth = 0; whole && !level.empty(); ++depth) {
                // The level's state, names and child counts, then the
                // children by those counts.
                std::vector<std::pair<Node, int>> counted;
                for (const Node& node : level) {
                    // whole stays true only while no stop has been seen, so a stop in the middle
                    // of a level leaves the walk unfinished.
                    if (!(whole = ask())) break;
                    const QDBusMessage state =
                        call(bus, node.service, node.path, accessibleInterface, QStringLiteral("GetState"));
                    // An object that does not show gives no name and no children, so its subtree
                    // is never visited.
                    if (!showing(firstAnswer(state))) continue;
                    if (!(whole = ask())) break;
                    names.insert(property(bus, node, QStringLiteral("Name")).toString());
                    if (!(whole = ask())) break;
                    // Child counts are capped, so a table that reports 500 rows is asked only for
                    // its first 60.
                    const int count =
                        std::min(property(bus, node, QStringLiteral("ChildCount")).toInt(), childLimit);
                    if (count > 0) counted.emplace_back(node, count);
                }
                // A level with no counted children ends the walk as finished.
                if (!whole || counted.empty()) break;
                // The pause falls between reading the counts and asking for the children, so a
                // test can change the windows in that gap.
                if (!(whole = waitAt({walk, depth}))) break;
                std::vector<Node> next;
                for (const auto& [node, count] : counted)
                    for (int index = 0; index < count && whole; ++index) {
                        whole = ask();
                        const QDBusMessage child = call(bus, node.service, node.path, accessibleInterface,
                                                        QStringLiteral("GetChildAtIndex"), {index});
                        // A failed call, or the null path returned for an index that no longer
                        // exists, adds nothing, so the next level holds only objects that
                        // answered.
                        if (std::optional<Node> found = reference(firstAnswer(child));
                            found && found->path != nullPath)
                            next.push_back(std::move(*found));
                    }
                level = std::move(next);
            }
            // An unfinished walk adds no names and is not counted.
            if (!whole) break;
            {
                std::lock_guard lock(mutex_);
                // merge moves into names_ only the names it does not already hold.
                names_.merge(names);
            }
            ++walks_;
        }
    }
    // The connection object went out of scope above, so this drops the named connection itself.
    QDBusConnection::disconnectFromBus(connection);
    // Set last, so stop keeps turning the GUI event loop until no question of this thread can
    // still be waiting for an answer.
    ended_ = true;
}

std::unique_ptr<ReaderBusEvents> ReaderBusEvents::start() {
    const QString address = accessibilityBus();
    if (address.isEmpty()) return nullptr;
    QDBusConnection bus = QDBusConnection::connectToBus(address, QStringLiteral("reader-bus-events"));
    if (!bus.isConnected()) return nullptr;
    std::unique_ptr<ReaderBusEvents> events(new ReaderBusEvents(bus));
    // Matches every sender and path on each family's interface; received is a slot, so it runs on
    // the GUI thread's loop.
    for (const QString& family :
         {QStringLiteral("Object"), QStringLiteral("Focus"), QStringLiteral("Window")})
        bus.connect(QString(), QString(), QStringLiteral("org.a11y.atspi.Event.") + family, QString(),
                    events.get(), SLOT(received(QDBusMessage)));
    // The registry tells the bridge of a new listener, and the bridge sends
    // from then on. A window's activation goes out only while a client
    // listens for window events, as a reader does.
    const QString registry = QStringLiteral("org.a11y.atspi.Registry");
    for (const QString& kind :
         {QStringLiteral("object:"), QStringLiteral("focus:"), QStringLiteral("window:")})
        call(bus, registry, QStringLiteral("/org/a11y/atspi/registry"), registry,
             QStringLiteral("RegisterEvent"), {kind});
    // The listener is returned only once the marker's own event has come back.
    return events->catchUp() ? std::move(events) : nullptr;
}

// The marker widget is created but never shown; only its accessible name changes.
ReaderBusEvents::ReaderBusEvents(QDBusConnection bus)
    : bus_(std::move(bus)), marker_(std::make_unique<QWidget>()) {}

ReaderBusEvents::~ReaderBusEvents() {
    const QString name = bus_.name();
    // Drops this object's handle before closing the named connection.
    bus_ = QDBusConnection(QString());
    QDBusConnection::disconnectFromBus(name);
}

bool ReaderBusEvents::catchUp() {
    QWidget* marker = marker_.get();
    // The marker's accessible id is also the last segment of its bus path, which is how received
    // assigns ids to events.
    const QAccessible::Id id = QAccessible::uniqueId(QAccessible::queryAccessibleInterface(marker));
    const auto marked = [&] {
        return std::any_of(seen_.begin(), seen_.end(), [&](const BusEvent& event) {
            return event.id == id && event.detail == QStringLiteral("accessible-name");
        });
    };
    const auto sent = std::chrono::steady_clock::now();
    // The bridge may not send yet: the mark again, now and then, until one
    // arrives.
    const bool arrived = waitUntil(
        [&] {
            if (marked()) return true;
            // The first mark is sent at once and later marks whenever 200 ms × marks have passed
            // since the start: mark 2 after 200 ms, mark 3 after 400 ms, and so on, until the
            // 20-second bound.
            if (marks_ == 0 ||
                std::chrono::steady_clock::now() - sent > std::chrono::milliseconds(200 * marks_))
                marker->setAccessibleName(QStringLiteral("mark %1").arg(++marks_));
            return false;
        },
        std::chrono::seconds(20));
    // The marker's events come from this program, so their sender gives its service name; the last
    // such event wins.
    for (const BusEvent& event : seen_)
        if (event.id == id) service_ = event.service;
    // Marker events are removed, so seen_ keeps only events from before the catch-up.
    std::erase_if(seen_, [&](const BusEvent& event) { return event.id == id; });
    return arrived;
}

void ReaderBusEvents::received(const QDBusMessage& message) {
    const QVariantList arguments = message.arguments();
    // Event signals carry a detail, two integers and a variant; shorter messages are ignored.
    if (arguments.size() < 4) return;
    BusEvent event;
    // The family is the last dotted segment, so org.a11y.atspi.Event.Focus gives Focus.
    event.family = message.interface().section(QLatin1Char('.'), -1);
    event.signal = message.member();
    event.detail = arguments.at(0).toString();
    event.detail1 = arguments.at(1).toInt();
    event.detail2 = arguments.at(2).toInt();
    const QVariant data = arguments.at(3).value<QDBusVariant>().variant();
    // A window event carries the window's title, which is no text of a change.
    if (data.metaType() == QMetaType::fromType<QString>() && event.family != QStringLiteral("Window"))
        event.text = data.toString();
    event.service = message.service();
    event.path = message.path();
    if (event.path.startsWith(QStringLiteral("/org/a11y/atspi/accessible/")))
        event.id = event.path.section(QLatin1Char('/'), -1).toUInt();
    seen_.push_back(std::move(event));
}

QVariant ReaderBusEvents::ask(const BusEvent& event, const QString& interface, const QString& method,
                              const QVariantList& arguments) {
    QDBusMessage message = QDBusMessage::createMethodCall(event.service, event.path, interface, method);
    message.setArguments(arguments);
    // The program answers on this thread: its loop turns while the answer
    // comes.
    const QDBusPendingCall answer = bus_.asyncCall(message, 20000);
    // A wait that times out, or a call that fails, gives an invalid QVariant, which the callers
    // turn into an empty result.
    if (!waitUntil([&] { return answer.isFinished(); }, std::chrono::seconds(20))) return {};
    return firstAnswer(answer.reply());
}

QString ReaderBusEvents::roleName(const BusEvent& event) {
    return ask(event, accessibleInterface, QStringLiteral("GetRoleName")).toString();
}

QString ReaderBusEvents::name(const BusEvent& event) {
    return ask(event, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
               {accessibleInterface, QStringLiteral("Name")})
        .value<QDBusVariant>()
        .variant()
        .toString();
}

QString ReaderBusEvents::text(const QObject& object) {
    // An end offset of -1 asks for the text up to its end.
    return ask(node(object), QStringLiteral("org.a11y.atspi.Text"), QStringLiteral("GetText"), {0, -1})
        .toString();
}

QVariant ReaderBusEvents::currentValue(const QObject& object) {
    return ask(node(object), QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
               {QStringLiteral("org.a11y.atspi.Value"), QStringLiteral("CurrentValue")})
        .value<QDBusVariant>()
        .variant();
}

BusEvent ReaderBusEvents::node(const QObject& object) const {
    BusEvent at;
    at.service = service_;
    at.id = QAccessible::uniqueId(QAccessible::queryAccessibleInterface(const_cast<QObject*>(&object)));
    // The path is built from the accessible id, the same form that received parses back into an
    // id.
    at.path = QStringLiteral("/org/a11y/atspi/accessible/") + QString::number(at.id);
    return at;
}

} // namespace sorvalind::test
