#pragma once
// The reader layer's filters of every event of the application: each is
// made and installed once, owned by the application and gone with it.
//
// GUI thread only.

#include <QApplication>
#include <QObject>
#include <QPointer>

namespace sorvalind {

// Installs a `Filter` (a QObject made with its parent) on the application,
// unless one is installed already or there is no application yet.
template <class Filter> void installApplicationFilterOnce() {
    static QPointer<QObject> installed;
    if (installed || qApp == nullptr) return;
    installed = new Filter(qApp);
    qApp->installEventFilter(installed);
}

} // namespace sorvalind
