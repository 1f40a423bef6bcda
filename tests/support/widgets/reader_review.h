#pragma once
// A screen reader's review of this program's windows, as a client of the
// accessibility bus makes one (a reader's review mode, an inspector): from
// the application down, a level of the tree at a time, the state, name and
// child count of each object that shows, then its children by number, walk
// after walk. It runs on a thread of its own over a connection of its own,
// so its questions reach the program as a reader's do: between the GUI
// thread's events. Between reading a level and asking for its children it
// waits for the test's go-ahead, as a reader's user takes a moment before
// opening what they read: the test changes the windows meanwhile, so that
// the children are asked for by a count read before the change. An object
// gone between two questions is an answer like any other (an error, a null
// object), not a fault of the review.
//
// Made, driven and ended on the GUI thread, which must keep turning its
// event loop meanwhile (the program answers there). Needs Qt's
// accessibility bridge on the bus (scripts/with-reader).

#include <QAccessible>
#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <vector>

class QWidget;

namespace sorvalind::test {

// The address of the session's accessibility bus; empty when it has none.
QString accessibilityBus();
// This process's name on `bus`, as the registry lists the applications;
// empty when it is not listed.
QString ownService(const QDBusConnection& bus);

class ReaderReview {
public:
    // Where a review waits: after reading `level` (0 for the application)
    // of walk `walk` (from 0), before asking for that level's children.
    struct Pause {
        int walk = 0;
        int level = 0;
    };

    // Starts reviewing; null when the bridge is not on the bus.
    static std::unique_ptr<ReaderReview> start();
    ~ReaderReview();
    ReaderReview(const ReaderReview&) = delete;
    ReaderReview& operator=(const ReaderReview&) = delete;

    // Where the review waits for the go-ahead, if it does.
    std::optional<Pause> pause() const;
    void goAhead();
    // The walks finished so far, and the questions asked in all.
    int walks() const noexcept { return walks_.load(); }
    int requests() const noexcept { return requests_.load(); }
    // Every name read in the finished walks.
    std::set<QString> names() const;
    // Ends the review at its next question; the GUI thread keeps answering
    // until it has.
    void stop();

private:
    ReaderReview(QString address, QString service);
    void run();
    // Waits for the go-ahead; false when the review is to end.
    bool waitAt(Pause pause);

    const QString address_;
    const QString service_;
    std::atomic<bool> stopping_{false};
    std::atomic<bool> ended_{false};
    std::atomic<int> walks_{0};
    std::atomic<int> requests_{0};
    mutable std::mutex mutex_;
    std::condition_variable resumed_;
    std::optional<Pause> pause_;
    std::set<QString> names_;
    std::thread thread_;
};

// One event a client of the accessibility bus received from this program.
struct BusEvent {
    // The family (the interface "org.a11y.atspi.Event.<family>": "Object",
    // "Focus", "Window") and the signal ("StateChanged", "TextChanged",
    // "Focus", "Activate", ...).
    QString family;
    QString signal;
    // What changed: "showing", "focused", "insert", "accessible-name", ...
    QString detail;
    int detail1 = 0;
    int detail2 = 0;
    // The text an event of a text change carries.
    QString text;
    // Where the object is on the bus, and the program's id for it (0 for
    // the application).
    QString service;
    QString path;
    QAccessible::Id id = 0;
};

// What a screen reader receives of this program over the accessibility bus:
// it registers for every object, focus and window event, as a reader does, and keeps
// what Qt's bridge sends, after the program's own handlers had each update.
// Made, read and ended on the GUI thread, which must keep turning its event
// loop meanwhile (the events arrive there, and the program answers there).
// Needs Qt's accessibility bridge on the bus (scripts/with-reader).
class ReaderBusEvents : public QObject {
    Q_OBJECT
public:
    // Listening once the bridge sends events; null when it is not on the
    // bus or sends none.
    static std::unique_ptr<ReaderBusEvents> start();
    ~ReaderBusEvents() override;
    ReaderBusEvents(const ReaderBusEvents&) = delete;
    ReaderBusEvents& operator=(const ReaderBusEvents&) = delete;

    // Waits until every event sent so far has arrived; false when it did
    // not within the bound.
    bool catchUp();
    const std::vector<BusEvent>& seen() const noexcept { return seen_; }
    void clear() { seen_.clear(); }
    // What a client asks of the object an event is about: its role's name
    // ("notification", "password text") and its name; empty with no answer.
    QString roleName(const BusEvent& event);
    QString name(const BusEvent& event);
    // What a client reads of `object` when it asks, as a reader's "where
    // am I" does: its whole text and its current value; empty with no
    // answer.
    QString text(const QObject& object);
    QVariant currentValue(const QObject& object);

private slots:
    void received(const QDBusMessage& message);

private:
    explicit ReaderBusEvents(QDBusConnection bus);
    QVariant ask(const BusEvent& event, const QString& interface, const QString& method,
                 const QVariantList& arguments = {});
    // Where a client finds `object` on the bus.
    BusEvent node(const QObject& object) const;

    QDBusConnection bus_;
    std::vector<BusEvent> seen_;
    // The program's name on the bus, as its events give it.
    QString service_;
    // A widget that never shows, whose renaming marks how far the events
    // have come.
    std::unique_ptr<QWidget> marker_;
    int marks_ = 0;
};

} // namespace sorvalind::test
