/*
 * Records Qt accessibility update events by installing an update handler, reading each event's
 * interface at the moment it fires. The record and the handler it replaced are single statics
 * shared by every AccessibleEvents, so constructing one clears what was recorded, and destroying
 * it restores the earlier handler. about() and under() filter the record by type and by object or
 * subtree. HeldReading snapshots the name, description, value and role of a tree at construction.
 * stale() replays later change events onto that snapshot and lists nodes whose current texts or
 * role differ, meaning changes made without an event.
 */
#include "support/widgets/accessible_events.h"

#include <QAccessibleInterface>

#include <algorithm>

namespace sorvalind::test {
namespace {

std::vector<AccessibleEventSeen>& events() {
    static std::vector<AccessibleEventSeen> all;
    return all;
}

// The handler found on install, restored by the destructor.
QAccessible::UpdateHandler& previous() {
    static QAccessible::UpdateHandler handler = nullptr;
    return handler;
}

// The texts are copied now because the interface may change or vanish before a test looks.
void record(QAccessibleEvent* event) {
    AccessibleEventSeen seen;
    seen.object = event->object();
    seen.type = event->type();
    seen.child = event->child();
    // An event about an item of a view names the view, and the item by its
    // child number; what is read is the item's.
    if (event->type() != QAccessible::ObjectDestroyed)
        if (QAccessibleInterface* read = event->accessibleInterface(); read && read->isValid()) {
            seen.id = QAccessible::uniqueId(read);
            seen.name = read->text(QAccessible::Name);
            seen.description = read->text(QAccessible::Description);
            seen.value = read->text(QAccessible::Value);
            seen.state = read->state();
        }
    if (event->type() == QAccessible::StateChanged)
        seen.changed = static_cast<QAccessibleStateChangeEvent*>(event)->changedStates();
    events().push_back(std::move(seen));
}

// The object itself counts as within, and a null object is never within.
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

// from_ is the number of events recorded so far, so stale() replays only the events that came
// after the snapshot.
HeldReading::HeldReading(QObject& root, const AccessibleEvents& events)
    : events_(events), from_(events.seen().size()) {
    read(QAccessible::queryAccessibleInterface(&root), QString());
}

void HeldReading::read(QAccessibleInterface* node, const QString& above) {
    if (node == nullptr || !node->isValid()) return;
    Held held;
    held.role = node->role();
    held.name = node->text(QAccessible::Name);
    held.description = node->text(QAccessible::Description);
    held.value = node->text(QAccessible::Value);
    QString here = held.name;
    if (here.isEmpty() && node->object() != nullptr)
        here = QString::fromLatin1(node->object()->metaObject()->className());
    // Builds a readable path from names, using the class name when a node has none, e.g. "Player >
    // QPushButton > Play".
    held.path = above.isEmpty() ? here : above + QStringLiteral(" > ") + here;
    const QString path = held.path;
    held_.insert_or_assign(QAccessible::uniqueId(node), std::move(held));
    // Reads at most 600 children per node, which bounds the walk through very long views.
    const int count = std::min(node->childCount(), 600);
    for (int i = 0; i < count; ++i)
        read(node->child(i), path);
}

QStringList HeldReading::stale() const {
    std::map<QAccessible::Id, Held> held = held_;
    const std::vector<AccessibleEventSeen>& seen = events_.seen();
    // The min keeps the loop empty if the record was cleared and is now shorter than at the
    // snapshot.
    for (std::size_t i = std::min(from_, seen.size()); i < seen.size(); ++i) {
        const auto at = held.find(seen[i].id);
        // Skips events without an id (destroyed objects or unreadable interfaces) and events about
        // nodes the snapshot did not hold.
        if (seen[i].id == 0 || at == held.end()) continue;
        if (seen[i].type == QAccessible::NameChanged) at->second.name = seen[i].name;
        if (seen[i].type == QAccessible::DescriptionChanged) at->second.description = seen[i].description;
        if (seen[i].type == QAccessible::ValueChanged) at->second.value = seen[i].value;
    }
    QStringList found;
    const auto differs = [&](const Held& node, const char* what, const QString& was, const QString& is) {
        if (was != is)
            found << node.path + QStringLiteral(": ") + QString::fromLatin1(what) + QStringLiteral(" \"") +
                         was + QStringLiteral("\" is \"") + is + QLatin1Char('"');
    };
    for (const auto& [id, node] : held) {
        QAccessibleInterface* now = QAccessible::accessibleInterface(id);
        // Nodes that are gone or invalid are skipped rather than reported.
        if (now == nullptr || !now->isValid()) continue;
        differs(node, "name", node.name, now->text(QAccessible::Name));
        differs(node, "description", node.description, now->text(QAccessible::Description));
        differs(node, "value", node.value, now->text(QAccessible::Value));
        if (node.role != now->role())
            found << node.path + QStringLiteral(": role %1 is %2").arg(int(node.role)).arg(int(now->role()));
    }
    return found;
}

} // namespace sorvalind::test
