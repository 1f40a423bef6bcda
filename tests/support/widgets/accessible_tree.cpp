/*
 * Builds a screen reader's view of a widget tree and checks it for faults. accessibleNodes starts
 * a depth-first walk at the root's accessible interface. walk records each visible node's role,
 * texts, state and object with a readable path, and stops early inside item views.
 * accessibilityFaults then goes over the flat list, using isControl, holdsMarkup and, for
 * drop-downs, the box's own current text and the selected cell of its list.
 */
#include "support/widgets/accessible_tree.h"

#include <QAccessibleInterface>
#include <QComboBox>
#include <QObject>
#include <QRegularExpression>

#include <algorithm>

namespace sorvalind::test {
namespace {

// Gives the words used in paths. A role not listed shows as "role" and its number, so messages
// still tell unlisted roles apart.
QString roleName(QAccessible::Role role) {
    switch (role) {
    case QAccessible::Button:
        return QStringLiteral("button");
    case QAccessible::CheckBox:
        return QStringLiteral("check box");
    case QAccessible::RadioButton:
        return QStringLiteral("radio button");
    case QAccessible::ComboBox:
        return QStringLiteral("combo box");
    case QAccessible::Slider:
        return QStringLiteral("slider");
    case QAccessible::SpinBox:
        return QStringLiteral("spin box");
    case QAccessible::EditableText:
        return QStringLiteral("field");
    case QAccessible::List:
        return QStringLiteral("list");
    case QAccessible::ListItem:
        return QStringLiteral("list item");
    case QAccessible::Table:
        return QStringLiteral("table");
    case QAccessible::Tree:
        return QStringLiteral("tree");
    case QAccessible::TreeItem:
        return QStringLiteral("tree item");
    case QAccessible::Cell:
        return QStringLiteral("cell");
    case QAccessible::Link:
        return QStringLiteral("link");
    case QAccessible::PageTab:
        return QStringLiteral("tab");
    case QAccessible::PageTabList:
        return QStringLiteral("tab list");
    case QAccessible::Window:
        return QStringLiteral("window");
    case QAccessible::Dialog:
        return QStringLiteral("dialog");
    default:
        return QStringLiteral("role %1").arg(int(role));
    }
}

// Appends `node` to `out` and then recurses into its children in order, so a parent always comes
// before everything under it. An invalid or invisible node is dropped together with its whole
// subtree, because the recursion stops there.
void walk(QAccessibleInterface* node, const QString& above, int itemLimit, std::vector<AccessibleNode>& out) {
    if (node == nullptr || !node->isValid()) return;
    const QAccessible::State state = node->state();
    if (state.invisible) return;
    AccessibleNode seen;
    seen.role = node->role();
    seen.name = node->text(QAccessible::Name);
    seen.description = node->text(QAccessible::Description);
    seen.value = node->text(QAccessible::Value);
    seen.state = state;
    seen.object = node->object();
    // Without a name, the label falls back to the class name, with "#" and the object name when
    // one is set, e.g. button QPushButton#apply.
    QString here = roleName(seen.role);
    if (!seen.name.isEmpty())
        here += QStringLiteral(" \"") + seen.name + QLatin1Char('"');
    else if (seen.object != nullptr) {
        const QString objectName = seen.object->objectName();
        here += QLatin1Char(' ') + QString::fromLatin1(seen.object->metaObject()->className()) +
                (objectName.isEmpty() ? QString() : QLatin1Char('#') + objectName);
    }
    seen.path = above.isEmpty() ? here : above + QStringLiteral(" > ") + here;
    // Unnamed panes say nothing to the reader of a message: the path keeps
    // what is named.
    const QString path = seen.name.isEmpty() && !isControl(seen.role) && !above.isEmpty() ? above : seen.path;
    out.push_back(std::move(seen));
    // `seen` was moved into `out`, so the role is read back from out.back().
    const bool itemView = node->tableInterface() != nullptr || out.back().role == QAccessible::List ||
                          out.back().role == QAccessible::Tree;
    const int count = node->childCount();
    // Example: a list of 5000 rows with the default limit of 600 walks rows 0 to 599 only. Nodes
    // that are not item views walk all their children.
    const int limit = itemView ? std::min(count, itemLimit) : count;
    for (int i = 0; i < limit; ++i)
        walk(node->child(i), path, itemLimit, out);
}

// The item a screen reader takes for a drop-down's choice: the selected
// one of its list of choices, which it reads also while the list is closed.
QString selectedInList(QObject* box) {
    QAccessibleInterface* read = QAccessible::queryAccessibleInterface(box);
    // The box's first accessible child is taken as its list. A missing step or an empty selection
    // gives an empty string.
    QAccessibleInterface* list = read ? read->child(0) : nullptr;
    QAccessibleTableInterface* table = list ? list->tableInterface() : nullptr;
    const QList<QAccessibleInterface*> cells =
        table ? table->selectedCells() : QList<QAccessibleInterface*>();
    return cells.isEmpty() ? QString() : cells.front()->text(QAccessible::Name);
}

} // namespace

std::vector<AccessibleNode> accessibleNodes(QObject& root, int itemLimit) {
    std::vector<AccessibleNode> nodes;
    walk(QAccessible::queryAccessibleInterface(&root), QString(), itemLimit, nodes);
    return nodes;
}

bool isControl(QAccessible::Role role) {
    switch (role) {
    case QAccessible::Button:
    case QAccessible::ButtonMenu:
    case QAccessible::ButtonDropDown:
    case QAccessible::ButtonDropGrid:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::ComboBox:
    case QAccessible::Slider:
    case QAccessible::SpinBox:
    case QAccessible::Dial:
    case QAccessible::EditableText:
    case QAccessible::List:
    case QAccessible::ListItem:
    case QAccessible::Table:
    case QAccessible::Tree:
    case QAccessible::TreeItem:
    case QAccessible::Link:
    case QAccessible::PageTab:
    case QAccessible::PageTabList:
        return true;
    default:
        return false;
    }
}

bool holdsMarkup(const QString& text) {
    // Matches an opening, closing or self-closing tag such as <b>, </b> or <br/>, or an entity
    // such as &amp;, &#38; or &#x26;. A lone "&" does not match, because an entity needs its
    // closing ";".
    static const QRegularExpression markup(QStringLiteral(
        R"(<\s*/?\s*[A-Za-z][A-Za-z0-9]*(\s[^<>]*)?/?\s*>|&(#[0-9]+|#x[0-9A-Fa-f]+|[A-Za-z]+);)"));
    return markup.match(text).hasMatch();
}

QStringList accessibilityFaults(const std::vector<AccessibleNode>& nodes) {
    QStringList faults;
    for (const AccessibleNode& node : nodes) {
        // The first three checks form one chain, so a node gets only the first naming message that
        // fits. For example, an unnamed drop-down with an empty value is reported only as having
        // no name.
        if (isControl(node.role) && node.name.trimmed().isEmpty())
            faults << QStringLiteral("no name: ") + node.path;
        // A widget the keyboard stops on says what it is, whatever its role.
        else if (node.state.focusable && node.object && node.object->isWidgetType() &&
                 node.name.trimmed().isEmpty())
            faults << QStringLiteral("focusable without a name: ") + node.path;
        // A drop-down is named for what it chooses; its choice is its value.
        else if (node.role == QAccessible::ComboBox && node.name == node.value)
            faults << QStringLiteral("named by its value: ") + node.path;
        // These checks run besides the naming chain, so one drop-down can give several lines. Both
        // compare against the box's currentText().
        if (const auto* box = qobject_cast<const QComboBox*>(node.object);
            box != nullptr && node.role == QAccessible::ComboBox) {
            if (node.value != box->currentText())
                faults << QStringLiteral("a value that is not its choice: ") + node.path;
            if (selectedInList(node.object) != box->currentText())
                faults << QStringLiteral("a list of choices without its choice: ") + node.path;
        }
        if (holdsMarkup(node.name)) faults << QStringLiteral("markup in the name: ") + node.path;
        // The description line quotes the text, so the markup shows in the message.
        if (holdsMarkup(node.description))
            faults << QStringLiteral("markup in the description \"") + node.description +
                          QStringLiteral("\": ") + node.path;
    }
    return faults;
}

} // namespace sorvalind::test
