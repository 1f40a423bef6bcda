/*
 * Turns MenuItem trees into QMenu contents: fillMenu walks the items in order, adding separators,
 * actions and, through addSubmenu, nested menus that recurse back into fillMenu.
 */
#include "songs/menu_widgets.h"

#include "kit/symbols.h"

#include <QAction>
#include <QIcon>
#include <QMenu>
#include <QPalette>

namespace sorvalind {
namespace {

QString menuText(const std::string& title) {
    // Qt reads a single "&" as a mnemonic mark, so each is doubled: "Rock & Roll" becomes "Rock &&
    // Roll" and shows as typed.
    return QString::fromStdString(title).replace(QLatin1Char('&'), QStringLiteral("&&"));
}

QIcon symbolFor(const QMenu& menu, const MenuItem& item) {
    if (item.symbol.empty()) return {};
    return symbolIcon(QString::fromStdString(item.symbol), menu.palette().color(QPalette::WindowText));
}

} // namespace

QMenu* addSubmenu(QMenu& menu, const MenuItem& submenu) {
    QMenu* sub = menu.addMenu(symbolFor(menu, submenu), menuText(submenu.title));
    sub->setEnabled(submenu.enabled);
    fillMenu(*sub, submenu);
    return sub;
}

void fillMenu(QMenu& menu, const MenuItem& content) {
    for (const MenuItem& item : content.items) {
        switch (item.kind) {
        case MenuItem::Kind::separator:
            menu.addSeparator();
            break;
        case MenuItem::Kind::submenu:
            addSubmenu(menu, item);
            break;
        case MenuItem::Kind::action: {
            QAction* action = menu.addAction(symbolFor(menu, item), menuText(item.title));
            action->setEnabled(item.enabled);
            // The action is copied into the slot, which lives as long as the menu; an empty action
            // does nothing.
            QObject::connect(action, &QAction::triggered, &menu, [run = item.action] {
                if (run) run();
            });
            break;
        }
        }
    }
}

} // namespace sorvalind
