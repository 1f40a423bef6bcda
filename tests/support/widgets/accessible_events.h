#pragma once
// What Qt tells a screen reader while a test runs: an update handler that
// stands in for the desktop's accessibility bridge and keeps each event with
// the name and value the reader would read at that moment. One at a time;
// the bridge takes the events back when it goes. GUI thread only.

#include <QAccessible>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <map>
#include <vector>

namespace sorvalind::test {

struct AccessibleEventSeen {
    QPointer<QObject> object;
    QAccessible::Event type = QAccessible::InvalidEvent;
    // The item of the object the event is about (a tile, a link), or -1
    // for the object itself.
    int child = -1;
    // The node the event is about, as the bridge names it to a client.
    QAccessible::Id id = 0;
    // The object's accessible name, description and value as the event went
    // out (the item's, for an event about an item).
    QString name;
    QString description;
    QString value;
    QAccessible::State state;
    // The states an event of a state change says changed.
    QAccessible::State changed;
};

class AccessibleEvents {
public:
    AccessibleEvents();
    ~AccessibleEvents();
    AccessibleEvents(const AccessibleEvents&) = delete;
    AccessibleEvents& operator=(const AccessibleEvents&) = delete;

    const std::vector<AccessibleEventSeen>& seen() const noexcept;
    void clear();
    // The events of `type` about `object` itself (not its children).
    std::vector<AccessibleEventSeen> about(const QObject* object, QAccessible::Event type) const;
    // The events of `type` about `root` or anything under it.
    std::vector<AccessibleEventSeen> under(const QObject* root, QAccessible::Event type) const;
};

// What a client holds of the nodes under a root that it read once and since
// then only followed the events: the desktop's bridge hands out a node's
// name, description, value and role when asked, and a client keeps them
// until an event tells of a change. Qt has no event for a new role.
class HeldReading {
public:
    // Reads every node under `root`, hidden ones and items too, and
    // follows what `events` tell from now on.
    HeldReading(QObject& root, const AccessibleEvents& events);

    // One line for each node read that is still there and reads otherwise
    // now than the client holds after the events told since the reading.
    QStringList stale() const;

private:
    struct Held {
        QString path;
        QAccessible::Role role = QAccessible::NoRole;
        QString name;
        QString description;
        QString value;
    };
    void read(QAccessibleInterface* node, const QString& above);

    const AccessibleEvents& events_;
    std::size_t from_;
    std::map<QAccessible::Id, Held> held_;
};

} // namespace sorvalind::test
