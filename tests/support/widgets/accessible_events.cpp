#include "support/widgets/accessible_events.h"

#include <QAccessibleInterface>

namespace sorvalind::test {
namespace {

std::vector<AccessibleEventSeen>& events() {
    static std::vector<AccessibleEventSeen> all;
    return all;
}

QAccessible::UpdateHandler& previous() {
    static QAccessible::UpdateHandler handler = nullptr;
    return handler;
}

void record(QAccessibleEvent* event) {
    AccessibleEventSeen seen;
    seen.object = event->object();
    seen.type = event->type();
    seen.child = event->child();
    // An event about an item of a view names the view, and the item by its
    // child number.
    if (event->child() < 0 && event->type() != QAccessible::ObjectDestroyed)
        if (QAccessibleInterface* read = event->accessibleInterface()) {
            seen.name = read->text(QAccessible::Name);
            seen.description = read->text(QAccessible::Description);
            seen.value = read->text(QAccessible::Value);
        }
    events().push_back(std::move(seen));
}

bool within(const QObject* object, const QObject* root) {
    for (; object != nullptr; object = object->parent())
        if (object == root) return true;
    return false;
}

} // namespace

AccessibleEvents::AccessibleEvents() {
    events().clear();
    previous() = QAccessible::installUpdateHandler(&record);
}

AccessibleEvents::~AccessibleEvents() {
    QAccessible::installUpdateHandler(previous());
    events().clear();
}

const std::vector<AccessibleEventSeen>& AccessibleEvents::seen() const noexcept {
    return events();
}

void AccessibleEvents::clear() {
    events().clear();
}

std::vector<AccessibleEventSeen> AccessibleEvents::about(const QObject* object,
                                                         QAccessible::Event type) const {
    std::vector<AccessibleEventSeen> found;
    for (const AccessibleEventSeen& seen : events())
        if (seen.type == type && seen.object == object) found.push_back(seen);
    return found;
}

std::vector<AccessibleEventSeen> AccessibleEvents::under(const QObject* root, QAccessible::Event type) const {
    std::vector<AccessibleEventSeen> found;
    for (const AccessibleEventSeen& seen : events())
        if (seen.type == type && within(seen.object, root)) found.push_back(seen);
    return found;
}

} // namespace sorvalind::test
