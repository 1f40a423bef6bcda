#pragma once
// Gives a widget class of the kit an accessible interface of its own: the
// factory answers when Qt asks for that class by name, and it is installed
// once per process, when the first widget of the class is made.
//
// GUI thread only.

#include <QAccessible>
#include <QObject>
#include <QString>

namespace sorvalind {

template <class Widget, class Interface>
QAccessibleInterface* accessibleFor(const QString& className, QObject* object) {
    if (className != QLatin1String(Widget::staticMetaObject.className())) return nullptr;
    auto* widget = qobject_cast<Widget*>(object);
    return widget ? new Interface(widget) : nullptr;
}

template <class Widget, class Interface> void installAccessibleOnce() {
    static const bool installed = (QAccessible::installFactory(&accessibleFor<Widget, Interface>), true);
    (void)installed;
}

} // namespace sorvalind
