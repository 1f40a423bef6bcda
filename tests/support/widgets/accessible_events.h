#pragma once
// What Qt tells a screen reader while a test runs: an update handler that
// stands in for the desktop's accessibility bridge and keeps each event with
// the name and value the reader would read at that moment. One at a time;
// the bridge takes the events back when it goes. GUI thread only.

#include <QAccessible>
#include <QObject>
#include <QPointer>
#include <QString>

#include <vector>

namespace sorvalind::test {

struct AccessibleEventSeen {
    QPointer<QObject> object;
    QAccessible::Event type = QAccessible::InvalidEvent;
    // The item of the object the event is about (a tile, a link), or -1
    // for the object itself.
    int child = -1;
    // The object's accessible name, description and value as the event went
    // out.
    QString name;
    QString description;
    QString value;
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

} // namespace sorvalind::test
