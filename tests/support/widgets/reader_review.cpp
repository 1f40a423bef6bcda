#include "support/widgets/reader_review.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QList>
#include <QVariant>

#include <unistd.h>

#include <algorithm>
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

struct Node {
    QString service;
    QString path;
};

QDBusMessage call(const QDBusConnection& bus, const QString& service, const QString& path,
                  const QString& interface, const QString& method, const QVariantList& arguments = {}) {
    QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, method);
    message.setArguments(arguments);
    return bus.call(message, QDBus::Block, 20000);
}

QVariant firstAnswer(const QDBusMessage& reply) {
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return {};
    return reply.arguments().front();
}

// The address of the session's accessibility bus.
QString accessibilityBus() {
    const QDBusMessage reply =
        call(QDBusConnection::sessionBus(), QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
             QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress"));
    return firstAnswer(reply).toString();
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

// This process's name on `bus`, as the registry lists the applications.
QString ownService(const QDBusConnection& bus) {
    const QDBusMessage children = call(bus, QStringLiteral("org.a11y.atspi.Registry"), rootPath,
                                       accessibleInterface, QStringLiteral("GetChildren"));
    for (const Node& application : references(firstAnswer(children))) {
        const QDBusMessage pid =
            call(bus, QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                 QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetConnectionUnixProcessID"),
                 {application.service});
        if (firstAnswer(pid).toUInt() == static_cast<unsigned>(::getpid())) return application.service;
    }
    return {};
}

QVariant property(const QDBusConnection& bus, const Node& node, const QString& name) {
    const QDBusMessage reply =
        call(bus, node.service, node.path, QStringLiteral("org.freedesktop.DBus.Properties"),
             QStringLiteral("Get"), {accessibleInterface, name});
    return firstAnswer(reply).value<QDBusVariant>().variant();
}

bool showing(const QVariant& state) {
    const auto argument = state.value<QDBusArgument>();
    if (argument.currentSignature() != QStringLiteral("au")) return false;
    QList<unsigned> words;
    argument >> words;
    return !words.isEmpty() && (words.front() & (1u << showingBit)) != 0;
}

} // namespace

std::unique_ptr<ReaderReview> ReaderReview::start() {
    const QString address = accessibilityBus();
    if (address.isEmpty()) return nullptr;
    const QString name = QStringLiteral("reader-review-probe");
    QString service;
    {
        QDBusConnection bus = QDBusConnection::connectToBus(address, name);
        if (bus.isConnected()) service = ownService(bus);
    }
    QDBusConnection::disconnectFromBus(name);
    if (service.isEmpty()) return nullptr;
    std::unique_ptr<ReaderReview> review(new ReaderReview(address, service));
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
    stopping_ = true;
    {
        std::lock_guard lock(mutex_);
        pause_.reset();
    }
    resumed_.notify_all();
    // The question under way waits for this thread's answer.
    while (!ended_)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    if (thread_.joinable()) thread_.join();
}

bool ReaderReview::waitAt(Pause pause) {
    std::unique_lock lock(mutex_);
    pause_ = pause;
    resumed_.wait(lock, [&] { return !pause_ || stopping_; });
    return !stopping_;
}

void ReaderReview::run() {
    const QString connection = QStringLiteral("reader-review");
    {
        QDBusConnection bus = QDBusConnection::connectToBus(address_, connection);
        const auto ask = [&] {
            ++requests_;
            return !stopping_;
        };
        for (int walk = 0; bus.isConnected() && !stopping_; ++walk) {
            std::set<QString> names;
            std::vector<Node> level{{service_, rootPath}};
            bool whole = true;
            for (int depth = 0; whole && !level.empty(); ++depth) {
                // The level's state, names and child counts, then the
                // children by those counts.
                std::vector<std::pair<Node, int>> counted;
                for (const Node& node : level) {
                    if (!(whole = ask())) break;
                    const QDBusMessage state =
                        call(bus, node.service, node.path, accessibleInterface, QStringLiteral("GetState"));
                    if (!showing(firstAnswer(state))) continue;
                    if (!(whole = ask())) break;
                    names.insert(property(bus, node, QStringLiteral("Name")).toString());
                    if (!(whole = ask())) break;
                    const int count =
                        std::min(property(bus, node, QStringLiteral("ChildCount")).toInt(), childLimit);
                    if (count > 0) counted.emplace_back(node, count);
                }
                if (!whole || counted.empty()) break;
                if (!(whole = waitAt({walk, depth}))) break;
                std::vector<Node> next;
                for (const auto& [node, count] : counted)
                    for (int index = 0; index < count && whole; ++index) {
                        whole = ask();
                        const QDBusMessage child = call(bus, node.service, node.path, accessibleInterface,
                                                        QStringLiteral("GetChildAtIndex"), {index});
                        if (std::optional<Node> found = reference(firstAnswer(child));
                            found && found->path != nullPath)
                            next.push_back(std::move(*found));
                    }
                level = std::move(next);
            }
            if (!whole) break;
            {
                std::lock_guard lock(mutex_);
                names_.merge(names);
            }
            ++walks_;
        }
    }
    QDBusConnection::disconnectFromBus(connection);
    ended_ = true;
}

} // namespace sorvalind::test
