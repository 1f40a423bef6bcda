#pragma once
// What a screen reader finds under a window: the accessible tree as Qt hands
// it to the desktop's accessibility bus, walked depth-first, and the faults a
// user of one meets in it. GUI thread only.

#include <QAccessible>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

class QObject;

namespace sorvalind::test {

struct AccessibleNode {
    // The roles and names from the root down, for messages.
    QString path;
    QAccessible::Role role = QAccessible::NoRole;
    QString name;
    QString description;
    QString value;
    QAccessible::State state;
    // The widget (or item view) the node belongs to; null for none.
    QObject* object = nullptr;
};

// The visible nodes under `root` (itself first); invisible ones and their
// children are left out. An item view's children past `itemLimit` are not
// walked.
std::vector<AccessibleNode> accessibleNodes(QObject& root, int itemLimit = 600);

// Whether a user moves to the node or presses it: buttons, boxes, sliders,
// fields, views and their items.
bool isControl(QAccessible::Role role);

// Whether `text` holds markup a screen reader would read out (tags or
// character entities).
bool holdsMarkup(const QString& text);

// One line for each control or focusable widget without a name, each
// drop-down named by its current choice or whose value or list of choices
// does not hold that choice, and each name or description with markup.
QStringList accessibilityFaults(const std::vector<AccessibleNode>& nodes);

} // namespace sorvalind::test
